#include "app/sections/items/item_model.h"

#include "app/sections/items/item_logic.h"
#include "app/sections/section_host.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"

#include <QDebug>

#include <algorithm>

ItemModel::ItemModel(QObject *parent)
    : ItemPageModelBase(parent), logic_(std::make_unique<ItemLogic>(*this)),
      finished_([this](const QString &sectionId, const QString &fileId) {
          if (alive && unsafeSection() && unsafeSection()->id == sectionId)
              refreshTile(fileId);
      })
{
    SectionHost::get().itemModel = this;
    // A finished transfer of one of this section's files redraws that
    // file's tile only, a burst of them together.
    connect(&SynchronizationService::getInstance(), &SynchronizationService::fileTransferred, this,
            [this](const QString &sectionId, const QString &fileId) { finished_.add(sectionId, fileId); });
}

ItemModel::~ItemModel()
{
    if (alive)
        dispose();
}

SectionsPtr ItemModel::unsafeSection() const
{
    return SectionHost::get().section();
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

std::vector<AttachmentsPtr> ItemModel::shownItems()
{
    std::vector<AttachmentsPtr> out;
    for (const auto &item : section()->attachments)
        if ((item->file || item->headline) && item->status != -1)
            out.push_back(item);
    return out;
}

bool ItemModel::isAllSelect()
{
    return selection.size() == shownFiles().size();
}

void ItemModel::dispose()
{
    disposeBase();
    auto &host = SectionHost::get();
    if (host.itemModel == this)
        host.itemModel = nullptr;
}
