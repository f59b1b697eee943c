#include "library/section_service.h"

#include "account/current_user.h"
#include "base/async.h"
#include "base/error_capture.h"
#include "base/file_copy_job.h"
#include "base/file_presence.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/log.h"
#include "base/workers/worker_task.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/book_duplicator.h"
#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/map_view.h"
#include "books/sections.h"
#include "books/store/sqlite_service.h"
#include "media/common_util.h"
#include "sqlite/db_batch.h"
#include "sync/synchronization_service.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

namespace {
QVariant text(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The rows of one Book column pair written by every change of its sections.
void stampBook(DbBatch &batch, const QVariant &bookId, const QString &now, bool reorder)
{
    DbRow row;
    if (reorder)
        row.insert(QStringLiteral("reorderUpdateTime"), now);
    row.insert(QStringLiteral("updateTime"), now);
    batch.update(QStringLiteral("Book"), row, QStringLiteral("id = ?"), {bookId});
}

bool stillWanted(const SectionService::Wanted &wanted) { return !wanted || wanted(); }

// Whether a file is in its place in the book folder tree.
bool inBookTree(const File &file)
{
    const auto path =
        BookFolderTree::filePath(file.attachmentPath.value_or(QString()), file.originalFileName.value_or(QString()));
    return path && QFileInfo(*path).isFile();
}
} // namespace

void SectionService::addSectionRows(DbBatch &batch, const SectionsPtr &section, bool headlines)
{
    batch.insertRecord(QStringLiteral("Section"), *section, ConflictAlgorithm::Replace);
    for (const auto &item : section->attachments) {
        batch.insertRecord(QStringLiteral("Attachment"), *item, ConflictAlgorithm::Replace);
        if (item->file)
            batch.insertRecord(QStringLiteral("File"), *item->file, ConflictAlgorithm::Replace);
        else if (item->headline && headlines)
            batch.insert(QStringLiteral("Headline"), item->headline->toDBJson(), ConflictAlgorithm::Replace);
    }
}

QCoro::Task<bool> SectionService::save(BookPtr book, SectionsPtr section, bool existing, Wanted wanted)
{
    const QString now = FormatUtil::getTimeFormat();
    if (!section->id || section->id->isEmpty())
        section->id = FormatUtil::getUUID();
    if (!section->bookId)
        section->bookId = book->id;
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted))
        co_return false;
    book->updateTime = now;
    if (existing) {
        section->updateTime = now;
        stampBook(batch, text(book->id), now, false);
        batch.update(QStringLiteral("Section"), section->toDBJson(), QStringLiteral("id = ?"), {text(section->id)});
    } else {
        book->reorderUpdateTime = now;
        stampBook(batch, text(book->id), now, true);
        section->status = 1;
        if (!section->manualOrder)
            section->manualOrder = 0;
        batch.execute(QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ? AND "
                                     "manualOrder >= ?"),
                      {text(section->bookId), *section->manualOrder});
        batch.insertRecord(QStringLiteral("Section"), *section, ConflictAlgorithm::Replace);
    }
    int j = 0;
    for (const auto &item : section->attachments) {
        item->manualOrder = j++;
        batch.insertRecord(QStringLiteral("Attachment"), *item, ConflictAlgorithm::Replace);
        if (item->file)
            batch.insertRecord(QStringLiteral("File"), *item->file, ConflictAlgorithm::Replace);
        // A new section arrives whole (one imported from an archive has
        // headlines): an item without its record would not be listed.
        else if (!existing && item->headline)
            batch.insert(QStringLiteral("Headline"), item->headline->toDBJson(), ConflictAlgorithm::Replace);
    }
    co_await batch.commit();
    co_return true;
}

QCoro::Task<bool> SectionService::saveNew(BookPtr book, std::vector<SectionsPtr> sections, Wanted wanted)
{
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted))
        co_return false;
    if (!book->sections)
        book->sections = std::vector<SectionsPtr>{};
    auto &list = *book->sections;
    // Each new section goes on top, in the order given: sections made
    // together end at the top of the book with the last of them first.
    for (const SectionsPtr &section : sections) {
        if (!section->id || section->id->isEmpty())
            section->id = FormatUtil::getUUID();
        if (!section->bookId)
            section->bookId = book->id;
        section->status = 1;
        section->manualOrder = 0;
        batch.execute(QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ?"),
                      {text(section->bookId)});
        // Items keep their positions as orders, so the item order holds.
        int j = 0;
        for (const auto &item : section->attachments)
            item->manualOrder = j++;
        addSectionRows(batch, section, false);
        // The in-memory orders follow the rows: each new one pushes the
        // others down.
        for (const auto &other : list)
            other->manualOrder = other->manualOrder.value_or(0) + 1;
        list.insert(list.begin(), section);
    }
    const QString now = FormatUtil::getTimeFormat();
    stampBook(batch, text(book->id), now, true);
    book->reorderUpdateTime = now;
    book->updateTime = now;
    co_await batch.commit();
    co_return true;
}

QCoro::Task<bool> SectionService::remove(BookPtr book, std::vector<SectionsPtr> sections, Wanted wanted)
{
    const QString bookId = book->id.value_or(QString());
    const QString now = FormatUtil::getTimeFormat();
    bool mapChanged = false;
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted))
        co_return false;
    for (const auto &section : sections) {
        section->status = -1;
        batch.update(QStringLiteral("Section"), section->toDBJson(), QStringLiteral("id = ?"), {text(section->id)});
        if (!book->mapView)
            continue;
        auto &items = book->mapView->items;
        const auto before = items.size();
        std::erase_if(items, [&](const auto &item) { return item.sectionId == section->id; });
        if (items.size() != before) {
            book->mapView->updateTime = now;
            mapChanged = true;
        }
    }
    book->reorderUpdateTime = now;
    book->updateTime = now;
    stampBook(batch, text(book->id), now, true);
    co_await batch.commit();
    for (const auto &section : sections)
        BookFolderTree::removeSectionFolder(bookId, section->id.value_or(QString()));
    if (mapChanged)
        co_await MapViewService::save(*book, *book->mapView);
    co_return true;
}

QCoro::Task<std::vector<SectionsPtr>> SectionService::search(QString text, Wanted wanted)
{
    SQLIteService &store = SQLIteService::getInstance();
    std::vector<SectionsPtr> sections = co_await store.getSectionsBySearch(std::move(text));
    for (const SectionsPtr &section : sections) {
        std::vector<AttachmentsPtr> items = co_await store.getAttachmentsFromSectionId(section->id.value_or(QString()));
        // Items deleted here (not yet uploaded) give the tile no preview.
        std::erase_if(items, [](const AttachmentsPtr &item) { return !item || item->status == -1; });
        for (const AttachmentsPtr &item : items) {
            FilePtr file = co_await store.getFileFromId(item->id.value_or(QString()));
            if (file)
                item->file = std::move(file);
        }
        section->attachments = std::move(items);
        if (!stillWanted(wanted))
            co_return std::vector<SectionsPtr>();
    }
    co_return sections;
}

QCoro::Task<std::vector<SectionsPtr>> SectionService::bookmarked()
{
    std::vector<SectionsPtr> sections = co_await SQLIteService::getInstance().getBookmarkSections();
    co_return sections;
}

QCoro::Task<> SectionService::storeOrder(BookPtr book)
{
    if (!book->sections)
        co_return;
    const QString now = FormatUtil::getTimeFormat();
    // The in-memory orders first, so the next build sorts by them.
    int i = 0;
    for (const auto &section : *book->sections)
        section->manualOrder = i++;
    book->updateTime = now;
    book->reorderUpdateTime = now;
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    // One statement text for every row, so the batch prepares it once.
    static const QString sql = QStringLiteral("UPDATE Section SET manualOrder = ? WHERE id = ?");
    i = 0;
    for (const auto &section : *book->sections)
        batch.execute(sql, {i++, text(section->id)});
    stampBook(batch, text(book->id), now, true);
    co_await batch.commit();
}

QCoro::Task<std::vector<SectionsPtr>> SectionService::withoutLocalFiles(std::vector<SectionsPtr> sections)
{
    // Every live file's path first; the disk is asked on a worker when
    // there are many of them.
    std::vector<std::vector<QString>> paths(sections.size());
    std::vector<bool> unnamed(sections.size(), false);
    QStringList all;
    for (size_t i = 0; i < sections.size(); ++i) {
        for (const AttachmentsPtr &item : sections[i]->attachments) {
            if (!item || item->status < 0 || !item->file)
                continue;
            const auto path = BookFolderTree::filePath(item->file->attachmentPath.value_or(QString()),
                                                       item->file->originalFileName.value_or(QString()));
            if (!path) {
                unnamed[i] = true;
                continue;
            }
            paths[i].push_back(*path);
            all << *path;
        }
    }
    const QSet<QString> missing = co_await FilePresence::missing(all, FilePresence::RegularFile);
    std::vector<SectionsPtr> out;
    for (size_t i = 0; i < sections.size(); ++i) {
        const bool lacking = unnamed[i] || std::any_of(paths[i].begin(), paths[i].end(), [&](const QString &path) {
                                 return missing.contains(path);
                             });
        if (lacking)
            out.push_back(sections[i]);
    }
    co_return out;
}

QCoro::Task<SectionService::CopyResult> SectionService::copy(CopyRequest request)
{
    CopyResult result;
    const Wanted wanted = request.wanted;
    // The copies are the books of the account signed in when the copy
    // began. Another one may sign in while the disk is asked, the records
    // are made or the files are copied (then nothing is stored), or while
    // the rows are built and committed off the loop (then they are stored
    // but not sent under the new login).
    const QString user = CurrentUser::id();
    const auto goOn = [&] { return stillWanted(wanted) && CurrentUser::id() == user; };
    // The disk is asked first, before anything else is decided.
    std::vector<SectionsPtr> selected = request.sections;
    result.notLocal = co_await withoutLocalFiles(selected);
    if (!goOn())
        co_return result;
    const BookPtr current = request.current;
    const std::vector<BookPtr> &targets = request.targets;
    const QString now = FormatUtil::getTimeFormat();
    const bool intoCurrent = std::any_of(targets.begin(), targets.end(),
                                         [&](const BookPtr &target) { return target->id == current->id; });

    // Each section's order becomes its place in the manual order (deleted
    // ones keep their places among the others), in memory and, when copies
    // go into this book, in its row in the same batch: the shift below then
    // acts on the same orders, and each copy lands right after its source
    // whatever gaps the stored orders had.
    if (!current->sections)
        current->sections = std::vector<SectionsPtr>{};
    std::vector<SectionsPtr> ordered = *current->sections;
    std::stable_sort(ordered.begin(), ordered.end(), [](const SectionsPtr &a, const SectionsPtr &b) {
        return a->manualOrder.value_or(0) < b->manualOrder.value_or(0);
    });
    int order = 0;
    for (const auto &section : ordered)
        section->manualOrder = order++;

    std::erase_if(selected, [&](const SectionsPtr &s) {
        return std::find(result.notLocal.begin(), result.notLocal.end(), s) != result.notLocal.end();
    });
    if (selected.empty())
        co_return result;
    std::stable_sort(selected.begin(), selected.end(), [](const SectionsPtr &a, const SectionsPtr &b) {
        return a->manualOrder.value_or(0) > b->manualOrder.value_or(0);
    });

    // Every copy's records are made first and its files copied on a worker
    // before anything is stored. A failure, or a copy no longer wanted,
    // removes what was copied and leaves the books, their rows and the lists
    // in memory as they were.
    std::vector<std::pair<BookPtr, std::vector<SectionsPtr>>> made;
    const auto removeCopies = [&made] {
        for (const auto &[target, copies] : made)
            for (const auto &copy : copies)
                BookFolderTree::removeSectionFolder(target->id.value_or(QString()), copy->id.value_or(QString()));
    };
    const auto copyFailed = [&](const QString &why) {
        removeCopies();
        if (!why.isEmpty())
            Log::writeString(QStringLiteral("Section copy failed: ") + why);
        result.failed = selected;
    };
    // The records of thousands of items take tens of ms to make: a slice of
    // them per turn of the loop. Each source's item list is taken as it is
    // now, so the copy is of one state of the section.
    FileCopies files;
    try {
        size_t sinceTurn = 0;
        for (const BookPtr &target : targets) {
            made.emplace_back(target, std::vector<SectionsPtr>{});
            const bool same = target->id == current->id;
            const QString targetId = target->id.value_or(QString());
            for (const auto &source : selected) {
                const SectionsPtr copy = same ? BookDuplicator::duplicateWithoutItems(*source, targetId)
                                              : BookDuplicator::duplicateWithoutItems(*source, targetId, target->title());
                made.back().second.push_back(copy);
                const QString copyId = copy->id.value_or(QString());
                const std::vector<AttachmentsPtr> items = source->attachments;
                for (const AttachmentsPtr &item : items) {
                    if (!item || item->status < 0)
                        continue;
                    copy->attachments.push_back(BookDuplicator::duplicate(*item, targetId, copyId, &files));
                    if (++sinceTurn < recordsPerTurn)
                        continue;
                    sinceTurn = 0;
                    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                    if (!goOn()) {
                        removeCopies();
                        co_return result;
                    }
                }
            }
        }
    } catch (...) {
        ErrorCapture::report(std::current_exception());
        copyFailed(QString());
        co_return result;
    }
    const FileCopyJob::Result copied = co_await FileCopyJob::run(std::move(files), request.progress);
    if (!copied.ok) {
        copyFailed(copied.error);
        co_return result;
    }
    if (!goOn()) {
        removeCopies();
        co_return result;
    }

    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!stillWanted(wanted)) {
        removeCopies();
        co_return result;
    }

    // Each copy's order and title are decided here, on the loop; the rows
    // then go into the batch on a worker (10,000 rows for a section of 5,000
    // files held the loop for tens of ms), in the order in which they are
    // written. The copies are this coroutine's own until they are stored:
    // nothing else reads or changes them meanwhile.
    if (intoCurrent) {
        static const QString sql = QStringLiteral("UPDATE Section SET manualOrder = ? WHERE id = ?");
        for (const auto &section : ordered)
            batch.execute(sql, {*section->manualOrder, text(section->id)});
    }
    struct CopyRows {
        QVariantList shift;
        SectionsPtr copy;
    };
    struct TargetRows {
        QVariant id;
        bool same = false;
        std::vector<CopyRows> copies;
    };
    std::vector<TargetRows> plan;
    for (const auto &[target, copies] : made) {
        TargetRows &rows = plan.emplace_back();
        rows.id = text(target->id);
        rows.same = target->id == current->id;
        for (size_t i = 0; i < copies.size(); ++i) {
            const SectionsPtr &copy = copies[i];
            if (rows.same) {
                copy->manualOrder = selected[i]->manualOrder.value_or(0) + 1;
                const QString title = selected[i]->title.value_or(QString());
                copy->title = QCoreApplication::translate("SectionService", "Copy Of%1").arg(title);
                rows.copies.push_back({{text(current->id), *copy->manualOrder}, copy});
            } else {
                copy->manualOrder = 0;
                rows.copies.push_back({{rows.id}, copy});
            }
        }
    }
    // Held by the worker too: it outlives this coroutine if need be.
    struct Building {
        DbBatch batch;
        // The files of the copies into this book found in place.
        std::vector<FilePtr> present;
    };
    const auto building = std::make_shared<Building>(Building{std::move(batch), {}});
    auto buildRows = [building, plan = std::move(plan), now] {
        static const QString shiftFrom =
            QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ? AND manualOrder >= ?");
        static const QString shiftAll = QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ?");
        for (const TargetRows &target : plan) {
            stampBook(building->batch, target.id, now, true);
            for (const CopyRows &rows : target.copies) {
                building->batch.execute(target.same ? shiftFrom : shiftAll, rows.shift);
                addSectionRows(building->batch, rows.copy, true);
                if (!target.same)
                    continue;
                for (const auto &item : rows.copy->attachments)
                    if (item->file && inBookTree(*item->file))
                        building->present.push_back(item->file);
            }
        }
        return true;
    };
    try {
        co_await onWorker<bool>(std::move(buildRows));
    } catch (...) {
        removeCopies();
        throw;
    }
    if (!stillWanted(wanted)) {
        removeCopies();
        co_return result;
    }
    try {
        co_await building->batch.commit();
    } catch (...) {
        removeCopies();
        throw;
    }

    // The lists in memory follow the rows just written.
    std::vector<AttachmentsPtr> uploads;
    for (const auto &[target, copies] : made) {
        target->updateTime = now;
        target->reorderUpdateTime = now;
        if (!target->sections)
            target->sections = std::vector<SectionsPtr>{};
        if (target->id != current->id)
            result.otherBooks << target->id.value_or(QString());
        for (const auto &copy : copies) {
            const int at = *copy->manualOrder;
            for (const auto &other : *target->sections)
                if (other->manualOrder.value_or(0) >= at)
                    other->manualOrder = other->manualOrder.value_or(0) + 1;
            const auto index = std::min<size_t>(size_t(at), target->sections->size());
            target->sections->insert(target->sections->begin() + qsizetype(index), copy);
            for (const auto &item : copy->attachments)
                if (item->file)
                    uploads.push_back(item);
        }
    }
    result.present = std::move(building->present);
    // The page's redraw looks at every file of the new sections on disk:
    // after a large copy, a turn of its own, apart from the last slice of
    // uploads.
    const bool large = uploads.size() > uploadsPerTurn;
    co_await queueUploads(std::move(uploads), user);
    if (large)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The books are the previous account's once another one signed in: not
    // sent under the new one's login; that account's next synchronisation
    // sends them.
    if (CurrentUser::id() != user)
        result.otherBooks.clear();
    else
        result.intoCurrent = intoCurrent;
    co_return result;
}

QCoro::Task<> SectionService::queueUploads(std::vector<AttachmentsPtr> items, QString user)
{
    // Each upload looks its file up on disk and logs a line: thousands of
    // them in one go held the window for a tenth of a second, so they go a
    // slice per turn of the loop. Another account signing in meanwhile
    // (also while the rows were being written) cleared the queues for
    // itself; these files are the previous account's and its next
    // synchronisation uploads them.
    const std::chrono::milliseconds nextTurn(0);
    auto &sync = SynchronizationService::getInstance();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % uploadsPerTurn == 0) {
            if (i > 0)
                co_await QCoro::sleepFor(nextTurn);
            if (CurrentUser::id() != user)
                co_return;
        }
        sync.uploadFile(items[i], user);
    }
}

QCoro::Task<AttachmentsPtr> SectionService::importFile(QString bookId, SectionsPtr section, QString sourcePath,
                                                       std::optional<qint64> size)
{
    // The last component of the path, whatever the platform's separator.
    const QString name = QFileInfo(sourcePath).fileName();
    const auto type = FileUtil::getAttachmentType(name);
    if (name.isEmpty() || !type || type->isEmpty())
        co_return AttachmentsPtr();
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        co_return AttachmentsPtr();
    const QString sectionId = section->id.value_or(QString());
    const QString id = FormatUtil::getUUID();
    const auto folder = BookFolderTree::attachmentPath(bookId, sectionId, id);
    const auto target = folder ? BookFolderTree::filePath(*folder, name) : std::nullopt;
    if (!target)
        co_return AttachmentsPtr(); // a name that cannot be a single path component
    QString written;
    try {
        written = co_await FileUtil::saveFile(*target, sourcePath);
    } catch (...) {
        written.clear();
    }
    if (written.isEmpty() || !QFileInfo(*target).isFile()) {
        BookFolderTree::removeFileFolder(*folder);
        co_return AttachmentsPtr();
    }
    const QString now = FormatUtil::getTimeFormat();
    File::Args fileArgs;
    fileArgs.id = id;
    fileArgs.bookId = bookId;
    fileArgs.sectionId = sectionId;
    fileArgs.fileSize = FormatUtil::getSizeFormat(size.value_or(source.size()));
    fileArgs.fileUpdateTime = now;
    fileArgs.originalFileName = name;
    fileArgs.title = CommonUtil::getTitle(name);
    fileArgs.previewTitle = name;
    fileArgs.attachmentPath = *folder;
    fileArgs.attachmentType = *type;
    fileArgs.isUploaded = false;
    Attachments::Args args;
    args.id = id;
    args.bookId = bookId;
    args.sectionId = sectionId;
    args.sectionTitle = section->title.value_or(QString());
    args.file = File::create(fileArgs);
    args.createTime = now;
    args.updateTime = now;
    AttachmentsPtr item = Attachments::create(args);
    item->status = 1;
    co_return item;
}

void SectionService::discardImported(const std::vector<AttachmentsPtr> &items)
{
    for (const auto &item : items)
        if (item && item->file)
            BookFolderTree::removeFileFolder(item->file->attachmentPath.value_or(QString()));
}
