#pragma once

#include "app/model/base_page_model.h"
#include "model/record_ptr.h"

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

// The state of the section page of the current book. The book itself is not
// kept: it is looked up among the loaded books by the current book id on
// every use, so a reload by the synchronisation is seen at once, and a book
// that has gone closes the page.
class SectionModel : public BasePageModel {
    Q_OBJECT
public:
    explicit SectionModel(QObject *parent = nullptr);
    ~SectionModel() override;

    SectionLogic &logic() { return *logic_; }

    bool dropOnSectionItem = false;
    const std::vector<double> itemWidths{240, 280, 320, 360};
    std::vector<SectionsPtr> shownSections;
    // Selected sections, by record identity, in the order of selection.
    std::vector<SectionsPtr> selection;
    double itemWidth = 0;
    double pageWidth = 0;
    int columns = 3;
    int sectionSize;
    int divisions = 3;
    std::map<QString, std::shared_ptr<SectionController>> controllers;
    bool hasMapView = false;
    bool alive = true;

    BookPtr unsafeBook() const;
    bool isValid() const { return unsafeBook() != nullptr; }
    // The current book, or the placeholder "Invalid Book" (the page closes).
    BookPtr book();
    // The book's section list (the same list, not a copy).
    std::vector<SectionsPtr> &sections();
    bool downloaded();
    bool isNormal() const { return appBarModel.mode == EditState::normal; }
    bool isEdit() const { return appBarModel.mode == EditState::edit; }
    bool isReorder() const { return appBarModel.mode == EditState::reorder; }
    bool isAllSelect();
    bool isSelected(const SectionsPtr &section) const;
    CommonAppBarModel &getAppBarModel();

    // The controller registered for the section id, made on first use.
    std::shared_ptr<SectionController> controllerFor(const SectionsPtr &section);
    // Redraws one tile; nothing when it has no controller.
    void refreshTile(const QString &sectionId);

    void refresh();
    void dispose();

signals:
    // The book has gone: the page should close (emitted once).
    void closeRequested();

private:
    void _handleInvalidData();

    std::unique_ptr<SectionLogic> logic_;
    BookPtr placeholder_;
    bool closeAsked_ = false;
};
