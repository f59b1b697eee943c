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
class SectionModel;
class Book;

// The link from one section tile to its page: the tile's redraw and what it
// reads of the page.
class SectionController {
public:
    SectionController(SectionsPtr section, SectionModel *model) : section(std::move(section)), model(model) {}

    SectionsPtr section;
    SectionModel *model;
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
    TilePageModel<SectionModel, SectionController, SectionsPtr, &SectionController::section>;

// The state of the section page of the current book. The book itself is not
// kept: it is looked up among the loaded books by the current book id on
// every use, so a reload by the synchronisation is seen at once, and a book
// that has gone closes the page.
class SectionModel : public SectionPageModelBase {
    Q_OBJECT
public:
    explicit SectionModel(QObject *parent = nullptr);
    ~SectionModel() override;

    SectionLogic &logic() { return *logic_; }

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

    void dispose();

signals:
    // The transfer of one file of that section finished; the list redraws
    // that section's tile from that file alone.
    void fileTransferred(const QString &sectionId, const QString &fileId);

private:
    std::unique_ptr<SectionLogic> logic_;
    FinishedTransfers finished_;
};
