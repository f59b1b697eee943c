/*
 * Keeps the state of the item page and looks its book and section up through SectionHost on each
 * use. A refresh emits changed while both are found, and otherwise asks once for the page to
 * close. Tile controllers are kept by item id, so a single tile can be redrawn without the page.
 * The model registers itself with the host when built, and dispose takes it out again and ends its
 * updates.
 */
#include "app/model/item_model.h"

#include "app/logic/item_logic.h"
#include "app/model/section_host.h"
#include "model/attachments.h"
#include "model/book.h"
#include "model/sections.h"
#include "sync/synchronization_service.h"

#include <QDebug>

#include <algorithm>

ItemModel::ItemModel(QObject *parent) : BasePageModel(parent), logic_(std::make_unique<ItemLogic>(*this))
{
    SectionHost::get().itemModel = this;
    // A finished transfer of one of this section's files redraws the page.
    connect(&SynchronizationService::getInstance(), &SynchronizationService::sectionTileChanged, this,
            [this](const QString &sectionId) {
                // The unsafe lookup is used so that a late transfer signal cannot ask for the page
                // to close. A section without an id matches nothing.
                if (alive && unsafeSection() && unsafeSection()->id == sectionId)
                    emit changed();
            });
}

ItemModel::~ItemModel()
{
    if (alive)
        dispose();
}

BookPtr ItemModel::unsafeBook() const
{
    return SectionHost::get().book();
}

SectionsPtr ItemModel::unsafeSection() const
{
    return SectionHost::get().section();
}

// Callers can go on reading for the rest of a redraw after the book has gone. The placeholder is
// made on first need and reused, with an empty section list set on it.
BookPtr ItemModel::book()
{
    if (BookPtr found = unsafeBook())
        return found;
    _handleInvalidData();
    if (!placeholderBook_) {
        Book::Args args;
        args.id = QString();
        args.title = QStringLiteral("Invalid Book");
        placeholderBook_ = Book::create(args);
        placeholderBook_->sections = std::vector<SectionsPtr>{};
    }
    return placeholderBook_;
}

SectionsPtr ItemModel::section()
{
    if (SectionsPtr found = unsafeSection())
        return found;
    _handleInvalidData();
    if (!placeholderSection_) {
        Sections::Args args;
        args.id = QString();
        args.title = QStringLiteral("Invalid Section");
        placeholderSection_ = Sections::create(args);
    }
    return placeholderSection_;
}

bool ItemModel::canEdit()
{
    // Tests one bit: permissions 2, 3 and 6 pass, 1 and 4 do not.
    return (book()->permission & 2) != 0;
}

std::vector<AttachmentsPtr> ItemModel::shownFiles()
{
    std::vector<AttachmentsPtr> out;
    for (const auto &item : section()->attachments)
        if (item->file && item->status != -1)
            out.push_back(item);
    return out;
}

// Headlines count here but not in shownFiles: a file, a headline and a file give three items but
// two files, so an index into one list does not fit the other.
std::vector<AttachmentsPtr> ItemModel::shownItems()
{
    std::vector<AttachmentsPtr> out;
    for (const auto &item : section()->attachments)
        if ((item->file || item->headline) && item->status != -1)
            out.push_back(item);
    return out;
}

// Compares counts only, which relies on the selection holding shown files, each once.
bool ItemModel::isAllSelect()
{
    return selection.size() == shownFiles().size();
}

bool ItemModel::isSelected(const AttachmentsPtr &item) const
{
    return std::find(selection.begin(), selection.end(), item) != selection.end();
}

CommonAppBarModel &ItemModel::getAppBarModel()
{
    // Both values are worked out on each call, so read the bar's model through here after the
    // selection changes.
    appBarModel.allSelected = isAllSelect();
    appBarModel.selectedCount = int(selection.size());
    return appBarModel;
}

std::shared_ptr<AttachController> ItemModel::controllerFor(const AttachmentsPtr &item)
{
    const QString id = item->id.value_or(QString());
    auto it = controllers.find(id);
    if (it == controllers.end())
        it = controllers.emplace(id, std::make_shared<AttachController>(item, this)).first;
    else
        it->second->attachment = item;
    // A known id gets its old controller back with the newest record put in, so the redraw
    // callback set by the view survives a reload.
    return it->second;
}

void ItemModel::refreshTile(const QString &itemId)
{
    if (auto it = controllers.find(itemId); it != controllers.end())
        it->second->refresh();
}

void ItemModel::refresh()
{
    if (!alive)
        return;
    if (isValid())
        emit changed();
    else
        _handleInvalidData();
}

void ItemModel::_handleInvalidData()
{
    if (closeAsked_ || !alive)
        return;
    // Set before the signal goes out, so a slot that calls book() or section() again does not ask
    // twice.
    closeAsked_ = true;
    emit closeRequested();
}

void ItemModel::dispose()
{
    alive = false;
    disconnect(this, &ItemModel::changed, nullptr, nullptr);
    auto &host = SectionHost::get();
    // A newer page may have registered itself in the meantime; its entry must stay.
    if (host.itemModel == this)
        host.itemModel = nullptr;
}
