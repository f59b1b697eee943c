/*
 * Answers what the item page shows and may edit by asking the host for its section on each call.
 * The lists are built from section(), which puts a placeholder in for a missing section, so they
 * need no null check. Finished transfers arrive by signal, are gathered in finished_ and come back
 * as redraws of single tiles.
 */
#include "app/sections/items/item_page_state.h"

#include "app/sections/section_host.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"

ItemPageState::ItemPageState(std::shared_ptr<SectionHost> host, QObject *parent)
    : ItemPageModelBase(std::move(host), parent),
      finished_([this](const QString &sectionId, const QString &fileId) {
          // The signal brings transfers of other sections too, so the id is compared with the
          // section current at this moment.
          if (alive && unsafeSection() && unsafeSection()->id == sectionId)
              refreshTile(fileId);
      })
{
    // A finished transfer of one of this section's files redraws that
    // file's tile only, a burst of them together.
    connect(&SynchronizationService::getInstance(), &SynchronizationService::fileTransferred, this,
            [this](const QString &sectionId, const QString &fileId) { finished_.add(sectionId, fileId); });
}

ItemPageState::~ItemPageState() = default;

SectionsPtr ItemPageState::unsafeSection() const
{
    return host().section();
}

SectionsPtr ItemPageState::section()
{
    if (SectionsPtr found = unsafeSection())
        return found;
    _handleInvalidData();
    // Built once and reused; the request to close is repeated on each call without a section.
    if (!placeholderSection_) {
        Sections::Args args;
        args.id = QString();
        args.title = QStringLiteral("Invalid Section");
        placeholderSection_ = Sections::create(args);
    }
    return placeholderSection_;
}

bool ItemPageState::canEdit()
{
    // A permission of 3 allows editing (3 & 2 is 2), 1 does not.
    return (book()->permission & 2) != 0;
}

std::vector<AttachmentsPtr> ItemPageState::shownFiles()
{
    std::vector<AttachmentsPtr> out;
    for (const auto &item : section()->attachments)
        if (item->file && item->status != -1)
            out.push_back(item);
    return out;
}

std::vector<AttachmentsPtr> ItemPageState::shownItems()
{
    std::vector<AttachmentsPtr> out;
    for (const auto &item : section()->attachments)
        if ((item->file || item->headline) && item->status != -1)
            out.push_back(item);
    return out;
}

bool ItemPageState::isAllSelect()
{
    // Compares counts only, so no files and no selection (0 == 0) also gives true.
    return selection.size() == shownFiles().size();
}
