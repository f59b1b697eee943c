#pragma once

#include "app/model/base_page_model.h"
#include "model/record_ptr.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ItemLogic;
class ItemModel;

// The link from one item tile to its page.
class AttachController {
public:
    AttachController(AttachmentsPtr attachment, ItemModel *model) : attachment(std::move(attachment)), model(model) {}

    AttachmentsPtr attachment;
    ItemModel *model;
    // Redraws the tile; set by the view while the tile is shown.
    std::function<void()> state;

    void refresh()
    {
        if (state)
            state();
    }
};

// The state of the item page of the current section. Neither the book nor
// the section is kept: both are looked up among the loaded books by the
// current ids on every use, and the page closes when either has gone.
class ItemModel : public BasePageModel {
    Q_OBJECT
public:
    explicit ItemModel(QObject *parent = nullptr);
    ~ItemModel() override;

    ItemLogic &logic() { return *logic_; }

    bool alive = true;
    double itemWidth = 180;
    bool dragging = false;
    double pageWidth = 0;
    double pageHeight = 0;
    std::map<QString, std::shared_ptr<AttachController>> controllers;
    // Selected file items, by record identity, in the order of selection.
    std::vector<AttachmentsPtr> selection;

    BookPtr unsafeBook() const;
    SectionsPtr unsafeSection() const;
    bool isValid() const { return unsafeBook() && unsafeSection(); }
    // The current book or section, else a placeholder ("Invalid Book",
    // "Invalid Section") after asking for the page to close.
    BookPtr book();
    SectionsPtr section();
    bool canEdit();
    bool isNormal() const { return appBarModel.mode == EditState::normal; }
    bool isEdit() const { return appBarModel.mode == EditState::edit; }
    bool isReorder() const { return appBarModel.mode == EditState::reorder; }
    // The entries holding a file and not deleted locally, in list order.
    std::vector<AttachmentsPtr> shownFiles();
    // The entries the page lists (files and headlines not deleted locally).
    std::vector<AttachmentsPtr> shownItems();
    bool isAllSelect();
    bool isSelected(const AttachmentsPtr &item) const;
    CommonAppBarModel &getAppBarModel();

    std::shared_ptr<AttachController> controllerFor(const AttachmentsPtr &item);
    void refreshTile(const QString &itemId);

    void refresh();
    void dispose();

signals:
    // The book or section has gone: the page should close (emitted once).
    void closeRequested();

private:
    void _handleInvalidData();

    std::unique_ptr<ItemLogic> logic_;
    BookPtr placeholderBook_;
    SectionsPtr placeholderSection_;
    bool closeAsked_ = false;
};
