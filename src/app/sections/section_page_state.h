#pragma once

#include "app/sections/items/finished_transfers.h"
#include "app/sections/tile_page_model.h"
#include "base/records/record_ptr.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class SectionLogic;
class SectionPageState;
class Book;

// The link from one section tile to its page: the tile's redraw and what it
// reads of the page.
class SectionController {
public:
    SectionController(SectionsPtr section, SectionPageState *model) : section(std::move(section)), model(model) {}

    SectionsPtr section;
    SectionPageState *model;
    // Redraws the tile; set by the view while the tile is shown.
    std::function<void()> state;

    bool isEdit() const;
    bool isSelect() const;
    bool isGrid() const;
    bool hasPermission() const;
    bool downloaded() const;
    SectionLogic &modelLogic() const;
    void setDropOnSectionItem(bool value);
    void refresh()
    {
        if (state)
            state();
    }
};

using SectionPageModelBase =
    TilePageModel<SectionPageState, SectionController, SectionsPtr, &SectionController::section>;

// The state of the section page of the current book: what the page draws
// and the SectionLogic works on. The book itself is not kept: it is looked up
// among the loaded books by the current book id on every use, so a reload by
// the synchronisation is seen at once, and a book that has gone closes the
// page. The SectionModel deriving from it owns the logic.
class SectionPageState : public SectionPageModelBase {
    Q_OBJECT
public:
    ~SectionPageState() override;

    // The logic working on this state, owned by the model.
    virtual SectionLogic &logic() = 0;

    bool dropOnSectionItem = false;
    const std::vector<double> itemWidths{240, 280, 320, 360};
    std::vector<SectionsPtr> shownSections;
    double itemWidth = 0;
    double pageWidth = 0;
    int columns = 3;
    int sectionSize;
    int divisions = 3;
    bool hasMapView = false;

    bool isValid() const { return unsafeBook() != nullptr; }
    // The book's section list (the same list, not a copy).
    std::vector<SectionsPtr> &sections();
    bool downloaded();
    bool isAllSelect();

signals:
    // The transfer of one file of that section finished; the list redraws
    // that section's tile from that file alone.
    void fileTransferred(const QString &sectionId, const QString &fileId);

protected:
    explicit SectionPageState(std::shared_ptr<SectionHost> host, QObject *parent = nullptr);

private:
    FinishedTransfers finished_;
};
