#pragma once

#include "app/sections/items/finished_transfers.h"
#include "app/sections/tile_page_model.h"
#include "base/records/record_ptr.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ItemLogic;
class ItemPageState;

// The link from one item tile to its page.
class AttachController {
public:
    AttachController(AttachmentsPtr attachment, ItemPageState *model)
        : attachment(std::move(attachment)), model(model)
    {
    }

    AttachmentsPtr attachment;
    ItemPageState *model;
    // Redraws the tile; set by the view while the tile is shown.
    std::function<void()> state;

    void refresh()
    {
        if (state)
            state();
    }
};

using ItemPageModelBase =
    TilePageModel<ItemPageState, AttachController, AttachmentsPtr, &AttachController::attachment>;

// The state of the item page of the current section: what the page draws and
// the ItemLogic works on. Neither the book nor the section is kept: both are
// looked up among the loaded books by the current ids on every use, and the
// page closes when either has gone. The ItemModel deriving from it owns the
// logic.
class ItemPageState : public ItemPageModelBase {
    Q_OBJECT
public:
    ~ItemPageState() override;

    // The logic working on this state, owned by the model.
    virtual ItemLogic &logic() = 0;

    double itemWidth = 180;
    bool dragging = false;
    double pageWidth = 0;
    double pageHeight = 0;
    // The base's selection holds file items only.

    SectionsPtr unsafeSection() const;
    bool isValid() const { return unsafeBook() && unsafeSection(); }
    // The current section, else the placeholder "Invalid Section" after
    // asking for the page to close.
    SectionsPtr section();
    bool canEdit();
    // The entries holding a file and not deleted locally, in list order.
    std::vector<AttachmentsPtr> shownFiles();
    // The entries the page lists (files and headlines not deleted locally).
    std::vector<AttachmentsPtr> shownItems();
    bool isAllSelect();

protected:
    explicit ItemPageState(std::shared_ptr<SectionHost> host, QObject *parent = nullptr);

private:
    SectionsPtr placeholderSection_;
    FinishedTransfers finished_;
};
