/*
 * Turns each change to a section's items into one database batch. Every operation gets its batch,
 * asks whether the change is still wanted, changes the records in memory, queues their rows and
 * commits. Operations that add, delete or reorder call writeOrder before writeTimes, because
 * writeTimes stores the section record and must find the new reorder time already in it. The
 * records are not rolled back when a commit fails; a shared flag then makes the next writeOrder
 * queue every position again.
 */
#include "library/item_service.h"

#include "books/attachments.h"
#include "books/book.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "books/store/sqlite_service.h"
#include "base/format_util.h"
#include "sqlite/db_batch.h"

#include <algorithm>

namespace {
// An absent value is passed as a null QVariant, which keeps it distinct from an empty string.
QVariant text(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

bool stillWanted(const ItemService::Wanted &wanted) { return !wanted || wanted(); }
} // namespace

// Makes each entry's order its position in the list. Moving the last of four items to position 1
// turns orders 0, 3, 1, 2 into 0, 1, 2, 3 and queues three rows; the first one is skipped. The
// flag is cleared as soon as the rows are queued, before their commit.
void ItemService::writeOrder(DbBatch &batch, Sections &section, const QString &time)
{
    // One statement text for every row, so the batch prepares it once.
    static const QString sql = QStringLiteral("UPDATE Attachment SET manualOrder = ? WHERE id = ?");
    int i = 0;
    for (const auto &item : section.attachments) {
        const int position = i++;
        // An entry whose order already is its position has that order in
        // its row too, so only the entries that moved are written: one item
        // inserted or moved in a section of thousands rewrites the rows
        // after it, a deletion none. After a failed commit the rows may lag
        // behind the list, and every order is written again.
        if (!*_ordersUnsure && item->manualOrder == position)
            continue;
        item->manualOrder = position;
        batch.execute(sql, {position, text(item->id)});
    }
    *_ordersUnsure = false;
    section.reorderUpdateTime = time;
}

void ItemService::writeTimes(DbBatch &batch, Book &book, Sections &section, const QString &time)
{
    batch.update(QStringLiteral("Book"), DbRow{{QStringLiteral("updateTime"), time}}, QStringLiteral("id = ?"),
                 {text(book.id)});
    // The time is set before toDBJson is called, so the row written is built from the new value.
    section.updateTime = time;
    batch.update(QStringLiteral("Section"), section.toDBJson(), QStringLiteral("id = ?"), {text(section.id)});
    book.updateTime = time;
}

// Raises the flag again when the commit fails, since writeOrder has already lowered it and the
// list in memory keeps orders the rows may not have. The exception goes on to the caller.
QCoro::Task<> ItemService::commit(DbBatch &batch, std::shared_ptr<bool> ordersUnsure)
{
    try {
        co_await batch.commit();
    } catch (...) {
        *ordersUnsure = true;
        throw;
    }
}

QCoro::Task<bool> ItemService::insert(BookPtr book, SectionsPtr section, std::vector<AttachmentsPtr> items, int index,
                                      Wanted wanted)
{
    // Getting the batch may suspend, and the page can close meanwhile, so the question comes after
    // it and before the list is touched.
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted))
        co_return false;
    const QString now = FormatUtil::getTimeFormat();
    auto &list = section->attachments;
    index = std::clamp(index, 0, int(list.size()));
    for (const auto &item : items) {
        // Each new item gets its final position at once, so writeOrder skips it and rewrites only
        // those pushed back. Two items inserted at 1 into a list of three take 1 and 2, and the
        // former 1 and 2 become 3 and 4.
        item->manualOrder = index;
        list.insert(list.begin() + index, item);
        ++index;
        batch.insertRecord(QStringLiteral("Attachment"), *item, ConflictAlgorithm::Replace);
        if (item->file)
            batch.insertRecord(QStringLiteral("File"), *item->file, ConflictAlgorithm::Replace);
        if (item->headline)
            batch.insert(QStringLiteral("Headline"), item->headline->toDBJson(), ConflictAlgorithm::Replace);
    }
    writeOrder(batch, *section, now);
    writeTimes(batch, *book, *section, now);
    // The copy lives in this coroutine's frame, so a commit that ends after the writer is gone
    // still has a flag to set.
    const std::shared_ptr<bool> unsure = _ordersUnsure;
    co_await commit(batch, unsure);
    co_return true;
}

QCoro::Task<bool> ItemService::update(BookPtr book, SectionsPtr section, AttachmentsPtr item, Wanted wanted)
{
    const QString now = FormatUtil::getTimeFormat();
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted))
        co_return false;
    // A file row is written only for an item that has one; the item's own row takes nothing but
    // the new time.
    if (item->file)
        batch.update(QStringLiteral("File"), item->file->toDBJson(), QStringLiteral("id = ?"), {text(item->file->id)});
    batch.update(QStringLiteral("Attachment"), DbRow{{QStringLiteral("updateTime"), now}}, QStringLiteral("id = ?"),
                 {text(item->id)});
    writeTimes(batch, *book, *section, now);
    const std::shared_ptr<bool> unsure = _ordersUnsure;
    co_await commit(batch, unsure);
    co_return true;
}

QCoro::Task<bool> ItemService::updateHeadline(BookPtr book, SectionsPtr section, HeadlinePtr headline, Wanted wanted)
{
    const QString now = FormatUtil::getTimeFormat();
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted))
        co_return false;
    batch.update(QStringLiteral("Headline"), headline->toDBJson(), QStringLiteral("id = ?"), {text(headline->id)});
    // A headline has the same id as its item, so the headline's id also finds the Attachment row.
    batch.update(QStringLiteral("Attachment"), DbRow{{QStringLiteral("updateTime"), now}}, QStringLiteral("id = ?"),
                 {text(headline->id)});
    writeTimes(batch, *book, *section, now);
    const std::shared_ptr<bool> unsure = _ordersUnsure;
    co_await commit(batch, unsure);
    co_return true;
}

QCoro::Task<bool> ItemService::remove(BookPtr book, SectionsPtr section, std::vector<AttachmentsPtr> items,
                                      Wanted wanted)
{
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted))
        co_return false;
    for (const auto &item : items) {
        // The entry is marked but stays in the list, so the positions of the others do not shift.
        item->status = -1;
        batch.update(QStringLiteral("Attachment"), DbRow{{QStringLiteral("status"), -1}}, QStringLiteral("id = ?"),
                     {text(item->id)});
    }
    const QString now = FormatUtil::getTimeFormat();
    writeOrder(batch, *section, now);
    writeTimes(batch, *book, *section, now);
    const std::shared_ptr<bool> unsure = _ordersUnsure;
    co_await commit(batch, unsure);
    // Reached only when the commit succeeded, because a failed one throws past this loop.
    for (const auto &item : items)
        if (item->file)
            BookFolderTree::removeFileFolder(item->file->attachmentPath.value_or(QString()));
    co_return true;
}

QCoro::Task<bool> ItemService::storeOrder(BookPtr book, SectionsPtr section, Wanted wanted)
{
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted))
        co_return false;
    // The caller has already rearranged the list; its present sequence is what gets numbered.
    const QString now = FormatUtil::getTimeFormat();
    writeOrder(batch, *section, now);
    writeTimes(batch, *book, *section, now);
    const std::shared_ptr<bool> unsure = _ordersUnsure;
    co_await commit(batch, unsure);
    co_return true;
}
