/*
 * Merges a local book with the server's copy, section by section and item by item, and queues the
 * file transfers that follow from it. _mergeBook picks the winner of the book record by
 * updateTime, then settles pictures, the book row and the sections; mergeSections and
 * mergeSectionItems repeat the choice one level down. Database writes collect in one DbBatch that
 * the caller commits, while folder removals and transfers start during the merge. A row's status
 * steers it: 0 is compared by time, 1 is kept as a local addition, -1 is left out as a local
 * deletion. Order has its own time, so one side can win the content and the other the order.
 */
#include "sync/synchronization_service.h"

#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "sqlite/db_batch.h"
#include "books/store/sqlite_service.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "base/file_presence.h"
#include "base/format_util.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// Stands for any missing time the merge compares.
const QString kDefaultTime = QStringLiteral("2020-01-01T00:00:00.000000Z");

// Throws instead of returning an invalid time: Qt sorts an invalid QDateTime before every valid
// one, so a missing time would quietly lose each comparison.
QDateTime instant(const std::optional<QString> &time, const char *what)
{
    if (!time)
        throw std::runtime_error(std::string("merge: missing ") + what);
    const QDateTime t = FormatUtil::parseServerTime(*time);
    if (!t.isValid())
        throw std::runtime_error(std::string("merge: unreadable ") + what + ": " + time->toStdString());
    return t;
}

// Strictly earlier, so equal times give false and the way a caller asks decides the tie: the local
// book record wins it, while for sections, items and both kinds of order the server wins it.
bool earlier(const std::optional<QString> &a, const std::optional<QString> &b, const char *what)
{
    return instant(a, what) < instant(b, what);
}

// A bare stat: a sync checks every item of every downloaded book.
bool fileExists(const std::optional<QString> &path) { return path && FilePresence::exists(*path); }

// Where a file item's content lies once downloaded; none when its ids name
// no folder.
std::optional<QString> downloadedPath(const QString &bookId, const QString &sectionId, const Attachments &item)
{
    const auto folder = BookFolderTree::fileFolder(bookId, sectionId, item.id.value_or(QString()));
    if (!folder || !item.file)
        return std::nullopt;
    return *folder + QLatin1Char('/') + item.file->originalFileName.value_or(QString());
}

// The downloaded files a local-only merge of the book looks for.
QStringList expectedFiles(const Book &book)
{
    // The conditions match those under which _mergeLocalOnlyBook looks for a file: a downloaded
    // book, a section and an item not deleted, and a file already uploaded. A path left out here
    // would not be wrong there, but would cost a stat of its own.
    QStringList expected;
    if (!book.download || !book.sections)
        return expected;
    const QString bookId = book.id.value_or(QString());
    for (const auto &section : *book.sections) {
        if (section->status == -1)
            continue;
        for (const auto &item : section->attachments)
            if (item->status != -1 && item->file && item->file->isUploaded.value_or(false))
                if (const auto path = downloadedPath(bookId, section->id.value_or(QString()), *item))
                    expected << *path;
    }
    return expected;
}

// Sort by manualOrder ascending; equal orders: the later createTime first.
template <class Ptr>
void sortByOrder(std::vector<Ptr> &list)
{
    // With orders 1, 0, 0 and the last item created after the second, the result is last, second,
    // first. An item without a createTime gets an invalid QDateTime and so comes after the dated
    // ones of the same order.
    std::stable_sort(list.begin(), list.end(), [](const Ptr &a, const Ptr &b) {
        const int oa = a->manualOrder.value_or(0), ob = b->manualOrder.value_or(0);
        if (oa != ob)
            return oa < ob;
        const QDateTime ca = a->createTime ? FormatUtil::parseServerTime(*a->createTime) : QDateTime();
        const QDateTime cb = b->createTime ? FormatUtil::parseServerTime(*b->createTime) : QDateTime();
        return ca > cb;
    });
}

void writeFileOrHeadline(DbBatch &batch, const Attachments &item)
{
    if (item.file)
        batch.insertRecord(QStringLiteral("File"), *item.file, ConflictAlgorithm::Replace);
    if (item.headline)
        batch.insert(QStringLiteral("Headline"), item.headline->toDBJson(), ConflictAlgorithm::Replace);
}

void deleteItemRows(DbBatch &batch, const QString &id)
{
    // An item's File and Headline rows share its id, so both tables are cleared without knowing
    // which kind it was.
    batch.deleteRows(QStringLiteral("File"), QStringLiteral("id = ?"), {id});
    batch.deleteRows(QStringLiteral("Headline"), QStringLiteral("id = ?"), {id});
    batch.deleteRows(QStringLiteral("Attachment"), QStringLiteral("id = ?"), {id});
}

// A time later than the given one: now, or just after it when it lies ahead
// of this machine's clock.
QString timeAfter(const std::optional<QString> &time)
{
    // The result must exceed the given time even if this clock is slow: with the clock at
    // 12:00:00.000 and a given time of 12:00:05.000 it is 12:00:05.001. A missing or unreadable
    // time simply gives now.
    QDateTime next = QDateTime::currentDateTimeUtc();
    if (time) {
        const QDateTime t = FormatUtil::parseServerTime(*time);
        if (t.isValid() && t >= next)
            next = t.addMSecs(1);
    }
    return FormatUtil::getTimeFormat(next);
}

} // namespace

void SynchronizationService::setItemIds(Attachments &item, const QString &bookId, const QString &sectionId)
{
    // The ids the server put in the item are overwritten with those of the book and section being
    // merged, so that rows and the attachment path belong there. The file and headline take the
    // item's own id, which deleteItemRows relies on. Call this before the item is written.
    item.bookId = bookId;
    item.sectionId = sectionId;
    const QString id = item.id.value_or(QString());
    if (item.file) {
        item.file->id = item.id;
        item.file->bookId = bookId;
        item.file->sectionId = sectionId;
        item.file->attachmentPath = BookFolderTree::attachmentPathText(bookId, sectionId, id);
    }
    if (item.headline) {
        item.headline->id = item.id;
        item.headline->bookId = bookId;
        item.headline->sectionId = sectionId;
    }
}

// Goes through the times _mergeBook would compare, with the same fallbacks and filters, and throws
// on the first one that is missing or unreadable. It changes nothing, so running it first finds a
// bad time before any folder is removed or transfer queued. A new comparison in the merge needs
// its counterpart here.
void SynchronizationService::checkMergeTimes(const Book *local, const Book &server)
{
    // Bit 2 of the permission is the right to edit: 3 & 2 is 2, so times count; 1 & 2 is 0, so
    // they do not.
    const bool mayEdit = (server.permission & 2) != 0;
    if (!mayEdit)
        return; // the server's copy is taken whole: nothing is compared
    instant(server.updateTime, "book updateTime");
    if (!local)
        return;
    instant(local->updateTime, "book updateTime");
    // The parsed values are dropped throughout; what counts is that instant() did not throw. A
    // missing local order time falls back to the default and a missing server one to the server's
    // updateTime, as in the merge.
    instant(local->reorderUpdateTime ? local->reorderUpdateTime : std::optional<QString>(kDefaultTime),
            "book reorderUpdateTime");
    instant(server.reorderUpdateTime ? server.reorderUpdateTime : server.updateTime, "book reorderUpdateTime");
    if (!local->sections || !server.sections)
        return;
    std::map<QString, const Sections *> serverSections;
    for (const auto &s : *server.sections)
        if (s->status >= 0)
            serverSections[s->id.value_or(QString())] = s.get();
    for (const auto &ls : *local->sections) {
        auto found = serverSections.find(ls->id.value_or(QString()));
        // Times are compared just for a local section of status 0 that the server still has.
        // Additions and deletions made here are settled by their status alone, so a bad time on
        // them does no harm.
        if (ls->status != 0 || found == serverSections.end())
            continue;
        const Sections &ss = *found->second;
        instant(ss.updateTime, "section updateTime");
        instant(ls->updateTime, "section updateTime");
        instant(ls->reorderUpdateTime ? ls->reorderUpdateTime : std::optional<QString>(kDefaultTime),
                "section reorderUpdateTime");
        instant(ss.reorderUpdateTime ? ss.reorderUpdateTime : ss.updateTime, "section reorderUpdateTime");
        std::map<QString, const Attachments *> serverItems;
        for (const auto &si : ss.attachments)
            serverItems[si->id.value_or(QString())] = si.get();
        for (const auto &li : ls->attachments) {
            auto item = serverItems.find(li->id.value_or(QString()));
            if (li->status != 0 || item == serverItems.end())
                continue;
            instant(item->second->updateTime, "item updateTime");
            instant(li->updateTime, "item updateTime");
        }
    }
}

// Looks at additions (1) and deletions (-1) alone. A row edited here that kept status 0 does not
// count; such an edit shows in its updateTime.
bool SynchronizationService::hasPendingChanges(const Book &book)
{
    if (!book.sections)
        return false;
    for (const auto &s : *book.sections) {
        if (s->status == 1 || s->status == -1)
            return true;
        for (const auto &a : s->attachments)
            if (a->status == 1 || a->status == -1)
                return true;
    }
    return false;
}

// The batch is committed after the whole merge, so an exception from _mergeBook leaves before any
// of the collected rows is committed.
QCoro::Task<BookPtr> SynchronizationService::mergeBook(BookPtr local, BookPtr server)
{
    const auto keep = keepWhileRunning();
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    BookPtr merged = co_await _mergeBook(local, server, batch);
    co_await batch.commit();
    co_return merged;
}

// Makes one look-up for a whole chunk of books, whose answers _mergeLocalOnlyBook then uses in
// place of one look-up per book.
QCoro::Task<SynchronizationService::Presence> SynchronizationService::lookForFiles(std::vector<BookPtr> books)
{
    QStringList expected;
    for (const BookPtr &book : books)
        expected += expectedFiles(*book);
    Presence presence;
    // Books that expect no files are entered too; otherwise each would start a look-up of its own
    // later.
    for (const BookPtr &book : books)
        presence.books.insert(book->id.value_or(QString()));
    presence.missing = co_await FilePresence::missing(expected);
    // Needed beside the missing set: a path in neither set was not looked at, which is not the
    // same as being present.
    presence.checked = QSet<QString>(expected.begin(), expected.end());
    co_return presence;
}

// Used when there is no server copy to merge with. Nothing is compared; deleted rows are dropped
// from the lists and files are sent or fetched as needed. The given book is changed in place and
// returned, and no rows are written here.
QCoro::Task<BookPtr> SynchronizationService::_mergeLocalOnlyBook(BookPtr book)
{
    const QString bookId = book->id.value_or(QString());
    const bool coverExists = fileExists(BookCopyFiles::coverPath(bookId, book->userId));
    // The cover and map-view picture go up while the server does not hold
    // them, at every run until it does; never again once it does.
    if (book->isCanSync)
        co_await sendPicturesNotOnServer(book, coverExists);
    // Without a coverUpdateTime there is no sign that a cover was ever set, so a missing file is
    // then left alone.
    if (!coverExists && book->coverUpdateTime)
        queueCoverDownload(*book);

    if (book->sections) {
        // Which downloaded files are missing is found first, for all of them
        // at once; an item added while that ran is checked on its own below.
        // A book of the chunk's look-up takes its answers (shared, not
        // copied) from there.
        QSet<QString> missing, checked;
        if (_presence.books.contains(bookId)) {
            missing = _presence.missing;
            checked = _presence.checked;
        } else {
            const QStringList expected = expectedFiles(*book);
            missing = co_await FilePresence::missing(expected);
            checked = QSet<QString>(expected.begin(), expected.end());
        }
        std::vector<SectionsPtr> kept;
        for (const auto &section : *book->sections) {
            // Deleted rows leave the merged book and their local folders go;
            // their stored files stay on the server until it has accepted
            // the book without them (clearAcceptedRows), so a refused upload
            // leaves the server's book whole.
            if (section->status == -1) {
                if (book->isCanSync)
                    BookFolderTree::removeSectionFolder(bookId, section->id.value_or(QString()));
                continue;
            }
            const QString sectionId = section->id.value_or(QString());
            std::vector<AttachmentsPtr> items;
            for (const auto &item : section->attachments) {
                const QString itemId = item->id.value_or(QString());
                if (item->status == -1) {
                    // The folder goes when the book is synchronised and the file had been
                    // uploaded; the item leaves the list in any case.
                    if (book->isCanSync && item->file && item->file->isUploaded.value_or(false))
                        BookFolderTree::removeFileFolder(bookId, sectionId, itemId);
                    continue;
                }
                if (item->file) {
                    // A file not yet uploaded is sent even if the book is not marked as
                    // downloaded. The flag matters for fetching alone.
                    if (!item->file->isUploaded.value_or(false)) {
                        uploadFile(item, accountOf(*book));
                    } else if (book->download) {
                        const auto path = downloadedPath(bookId, sectionId, *item);
                        // A path the look-up covered is answered from its sets, any other by a
                        // stat. An item whose ids give no path counts as not present, so its
                        // download is asked for.
                        const bool present = path
                            && (checked.contains(*path) ? !missing.contains(*path) : fileExists(*path));
                        if (!present)
                            downloadFile(item->file, accountOf(*book));
                    }
                }
                items.push_back(item);
            }
            section->attachments = std::move(items);
            kept.push_back(section);
        }
        book->sections = std::move(kept);
    }
    co_return book;
}

// The caller commits the batch. The objects passed in are changed, and the result is one of them,
// not a copy. The report tells whether local content survived in a book whose server record won.
QCoro::Task<BookPtr> SynchronizationService::_mergeBook(BookPtr local, BookPtr server, DbBatch &batch,
                                                        MergeReport *report)
{
    MergeReport ignored;
    MergeReport &outcome = report ? *report : ignored;
    // Without a server copy the batch stays untouched. With neither side the result is an empty
    // book rather than null.
    if (!server) {
        if (local)
            co_return co_await _mergeLocalOnlyBook(local);
        co_return std::make_shared<Book>();
    }
    const bool hasLocal = local != nullptr;
    if (!hasLocal) {
        // The local side stands for an empty book older than any server change.
        local = std::make_shared<Book>();
        local->id = server->id;
        local->userId = server->userId;
        local->updateTime = kDefaultTime;
        local->sections = std::vector<SectionsPtr>{};
        local->newBook = 0;
    }
    if (!server->sections)
        server->sections = std::vector<SectionsPtr>{};
    if (!local->sections)
        local->sections = std::vector<SectionsPtr>{};

    const bool mayEdit = (server->permission & 2) != 0;
    // Equal times leave the local record in place. Without the right to edit, the comparison is
    // not even evaluated, so the times may then be missing.
    const bool localWins = mayEdit && !earlier(local->updateTime, server->updateTime, "book updateTime");
    if (!local->reorderUpdateTime)
        local->reorderUpdateTime = kDefaultTime;
    if (!server->reorderUpdateTime)
        server->reorderUpdateTime = server->updateTime;
    // The local order wins when the user may edit, had the book already and reordered it later
    // than the server. Local 10:05 against server 10:00 keeps the local order; equal times give
    // the server's.
    const bool serverOrderWins = !(mayEdit && hasLocal
                                   && earlier(server->reorderUpdateTime, local->reorderUpdateTime,
                                              "book reorderUpdateTime"));

    BookPtr merged = localWins ? local : server;
    // Whether files are kept here is a choice of this device, so an existing book keeps its flag.
    // A new one is downloaded if the user owns it, and otherwise as autoDownload() says.
    if (hasLocal)
        merged->download = local->download;
    else
        merged->download = server->ownerId && server->ownerId == server->userId ? true : autoDownload();
    // Rights come from the server even when the local record wins.
    merged->permission = server->permission;

    const QString bookId = merged->id.value_or(QString());
    const QString account = merged->userId.value_or(CurrentUser::id());
    // A book new to this account: another account's copy is parked (its
    // files stay at its own address).
    if (!hasLocal)
        SQLIteService::parkOtherCopies(batch, bookId, account);

    // This may set newBook on the merged book, so it has to run before the row is written from
    // that object.
    co_await mergeCoverAndMapView(local, server, *merged, localWins, hasLocal, batch);
    writeMergedBookRow(*merged, *local, hasLocal, batch);
    // Since merged is the same object as local or server, its section list is replaced after
    // mergeSections has finished reading both.
    merged->sections = mergeSections(*merged, *local, *server, mayEdit, serverOrderWins, batch, outcome);
    if (!serverOrderWins)
        outcome.keptLocal = true;
    if (localWins) {
        outcome.keptLocal = false; // the local record goes up as it is
    } else if (outcome.keptLocal) {
        // The server's record won, yet the merged book holds local content
        // the server lacks: it carries the local order time and a change
        // time past the server's, so it is sent until the server has it.
        if (!serverOrderWins)
            merged->reorderUpdateTime = local->reorderUpdateTime;
        merged->updateTime = timeAfter(server->updateTime);
        // Queued after writeMergedBookRow, whose statement would otherwise put the server's times
        // back.
        batch.execute(QStringLiteral("UPDATE Book SET updateTime = ?, reorderUpdateTime = ? WHERE id = ?"),
                      {merged->updateTime.value_or(QString()), merged->reorderUpdateTime.value_or(QString()), bookId});
    }
    co_return merged;
}

QCoro::Task<> SynchronizationService::mergeCoverAndMapView(BookPtr local, BookPtr server, Book &merged,
                                                          bool localWins, bool hasLocal, DbBatch &batch)
{
    const QString bookId = merged.id.value_or(QString());
    const QString account = merged.userId.value_or(CurrentUser::id());
    // When the local record wins, nothing of the server's pictures is taken over. Local ones are
    // sent if the book is synchronised, and a missing cover is asked for.
    if (localWins) {
        const bool coverExists = fileExists(BookCopyFiles::coverPath(bookId, account));
        if (local->isCanSync)
            co_await sendPicturesNotOnServer(local, coverExists);
        if (!coverExists)
            queueCoverDownload(*local);
    } else {
        // The files of this account's copy, at their own address: another
        // account's copy of the book keeps its own.
        takeServerPictures(batch, *server, hasLocal ? local.get() : nullptr);
        const auto files = BookCopyFiles::folderOf(bookId, account);
        // A differing cover time means another picture, so the old file goes first and cannot pass
        // for the new one. An equal time leaves the file alone.
        if (server->coverUpdateTime && server->coverUpdateTime != local->coverUpdateTime) {
            if (files)
                QFile::remove(*files + QStringLiteral("/Cover.png"));
            queueCoverDownload(*server);
        }
        if (!server->mapView) {
            // No map view on the server's winning copy means it has none now, so the local file
            // must not linger.
            if (files)
                QFile::remove(*files + QStringLiteral("/MapView.json"));
        } else {
            saveMapView(*server);
            if (server->mapView->defaultImage == 0)
                downloadMapViewPicture(*server);
        }
        // Bit 1 is set whatever the two sides held, and their other bits are kept: server 0 and
        // local 2 give 3.
        merged.newBook = server->newBook | local->newBook | 1;
    }
}

void SynchronizationService::writeMergedBookRow(Book &merged, const Book &local, bool hasLocal, DbBatch &batch)
{
    // The shift is of the books of the account the book is written for
    // (the run's), whoever is signed in by now.
    if (!hasLocal) {
        // Must come before the insert, or the new book would be shifted as well. Books at 0, 1, 2
        // move to 1, 2, 3 and the new one takes 0. IS, unlike =, also matches a null userId in
        // SQLite.
        batch.execute(QStringLiteral("UPDATE Book SET manualOrder = manualOrder + 1 WHERE userId IS ?"),
                      {merged.userId.value_or(CurrentUser::id())});
        merged.manualOrder = 0;
        batch.insertRecord(QStringLiteral("Book"), merged, ConflictAlgorithm::Replace);
    } else {
        // A book's place in the list is kept from the local side, whichever record won.
        merged.manualOrder = local.manualOrder;
        batch.update(QStringLiteral("Book"), merged.toDBJson(), QStringLiteral("id = ?"), {local.id.value_or(QString())});
    }
}

std::vector<SectionsPtr> SynchronizationService::mergeSections(Book &merged, Book &local, Book &server, bool mayEdit,
                                                              bool serverOrderWins, DbBatch &batch,
                                                              MergeReport &outcome)
{
    const QString bookId = merged.id.value_or(QString());
    // Sections: the server's live sections by id, in the server's order.
    std::vector<SectionsPtr> serverOrder;
    // Holds the server sections not yet dealt with. Each local section removes its match, whatever
    // becomes of it, and what remains at the end is new to this device.
    std::map<QString, SectionsPtr> index;
    int position = 0;
    for (const auto &s : *server.sections) {
        if (s->status < 0)
            continue;
        // Positions count live sections alone: with statuses 0, -1, 0 the first gets 0 and the
        // third 1. The numbers the server sent are replaced.
        s->manualOrder = position++;
        serverOrder.push_back(s);
        index[s->id.value_or(QString())] = s;
    }

    std::vector<SectionsPtr> sections;
    for (const auto &ls : *local.sections) {
        const QString sid = ls->id.value_or(QString());
        auto found = index.find(sid);
        SectionsPtr ss = found == index.end() ? nullptr : found->second;
        // A reader's local changes do not count: a section the server lacks is deleted even if it
        // was added here, and statuses and times are not looked at.
        if (!mayEdit) {
            index.erase(sid);
            if (!ss) {
                batch.deleteRows(QStringLiteral("Section"), QStringLiteral("id = ?"), {sid});
                BookFolderTree::removeSectionFolder(bookId, sid);
            } else {
                // The server's items replace the local ones: items added
                // here or removed by the owner go with their files.
                std::set<QString> serverItems;
                for (const auto &si : ss->attachments)
                    serverItems.insert(si->id.value_or(QString()));
                for (const auto &li : ls->attachments) {
                    const QString iid = li->id.value_or(QString());
                    if (serverItems.count(iid))
                        continue;
                    BookFolderTree::removeFileFolder(bookId, sid, iid);
                    deleteItemRows(batch, iid);
                }
                writeSectionAsNew(merged, *ss, batch);
                sections.push_back(ss);
            }
            continue;
        }
        if (ls->status == 0) {
            // Status 0 means it was neither added nor deleted here, so its absence on the server
            // is taken as a deletion made elsewhere.
            if (!ss) {
                BookFolderTree::removeSectionFolder(bookId, sid);
                batch.deleteRows(QStringLiteral("Section"), QStringLiteral("id = ?"), {sid});
                continue;
            }
            index.erase(sid);
            // The winning position is copied to the other side, so it holds whichever of the two
            // is chosen below.
            if (serverOrderWins)
                ls->manualOrder = ss->manualOrder;
            else
                ss->manualOrder = ls->manualOrder;
            SectionsPtr chosen;
            // The server's section is taken unless the local one is strictly newer: at 10:00 on
            // both sides the server wins, while at the book level the same tie goes to the local
            // record.
            if (!earlier(ss->updateTime, ls->updateTime, "section updateTime")) {
                ss->bookId = bookId;
                batch.update(QStringLiteral("Section"), ss->toDBJson(), QStringLiteral("id = ?"), {sid});
                chosen = ss;
            } else {
                chosen = ls;
                outcome.keptLocal = true;
            }
            // The items are merged whichever section was chosen, since an older section may hold
            // newer items. Items or an item order kept from here also mark the book for sending.
            if (mergeSectionItems(merged, *ls, *ss, *chosen, local.isCanSync, batch))
                outcome.keptLocal = true;
            sections.push_back(chosen);
        } else if (ls->status == -1) {
            // Not restored; its stored files go once the server accepts the
            // book without it.
            index.erase(sid);
            if (local.isCanSync)
                BookFolderTree::removeSectionFolder(bookId, sid);
        } else if (ls->status == 1) {
            // Erased from the index so that a server section with the same id is not added a
            // second time by the last loop.
            index.erase(sid);
            sections.push_back(ls);
            for (const auto &item : ls->attachments)
                if (item->file && !item->file->isUploaded.value_or(false))
                    uploadFile(item, accountOf(merged));
        }
    }
    for (const auto &ss : serverOrder) {
        if (!index.count(ss->id.value_or(QString())))
            continue;
        writeSectionAsNew(merged, *ss, batch);
        sections.push_back(ss);
    }

    // Closes gaps and ties. If A and B have 0 and 1 and a later created local C also has 0, the
    // order is C, A, B and the rows get 0, 1, 2. The objects keep their old numbers; the order of
    // the vector is what counts from here.
    sortByOrder(sections);
    for (size_t i = 0; i < sections.size(); ++i)
        batch.execute(QStringLiteral("UPDATE Section SET manualOrder = ? WHERE id = ?"),
                      {qint64(i), sections[i]->id.value_or(QString())});
    return sections;
}

// Merges the items of a section both sides have and puts the result into the chosen one, which is
// the local or the server object itself. Returns true when an item or the item order was kept from
// here although the server's differs in time.
bool SynchronizationService::mergeSectionItems(const Book &merged, const Sections &local, Sections &server,
                                               Sections &chosen, bool localCanSync, DbBatch &batch)
{
    const std::optional<QString> localReorder = local.reorderUpdateTime ? local.reorderUpdateTime
                                                                        : std::optional<QString>(kDefaultTime);
    const std::optional<QString> serverReorder = server.reorderUpdateTime ? server.reorderUpdateTime
                                                                          : server.updateTime;
    const bool localOrderWins = earlier(serverReorder, localReorder, "section reorderUpdateTime");
    bool keptLocal = localOrderWins;
    // The book being merged, never what the server's section claims.
    const QString bookId = merged.id.value_or(QString());
    const QString sectionId = server.id.value_or(QString());
    const QString account = accountOf(merged);

    // A copy of the list, because chosen may be the server section, whose attachments are replaced
    // at the end.
    std::vector<AttachmentsPtr> serverOrder = server.attachments;
    std::map<QString, AttachmentsPtr> index;
    int position = 0;
    for (const auto &si : serverOrder) {
        si->manualOrder = position++;
        index[si->id.value_or(QString())] = si;
    }

    std::vector<AttachmentsPtr> items;
    for (const auto &li : local.attachments) {
        const QString iid = li->id.value_or(QString());
        auto found = index.find(iid);
        AttachmentsPtr si = found == index.end() ? nullptr : found->second;
        if (li->status == 0) {
            // An item without pending status that the server no longer has was removed elsewhere,
            // so its rows and its folder go.
            if (!si) {
                if (li->file)
                    BookFolderTree::removeFileFolder(bookId, sectionId, iid);
                deleteItemRows(batch, iid);
                continue;
            }
            index.erase(iid);
            if (localOrderWins)
                si->manualOrder = li->manualOrder;
            else
                li->manualOrder = si->manualOrder;
            // A strictly newer local item stays and its rows are left as they are; on equal times
            // the server's item is written over it.
            if (earlier(si->updateTime, li->updateTime, "item updateTime")) {
                keptLocal = true;
                if (li->file) {
                    if (!li->file->isUploaded.value_or(false))
                        uploadFile(li, account);
                    else if (merged.download)
                        downloadFile(li->file, account);
                }
                items.push_back(li);
            } else {
                setItemIds(*si, bookId, sectionId);
                batch.update(QStringLiteral("Attachment"), si->toDBJson(), QStringLiteral("id = ?"), {iid});
                if (si->file) {
                    // Whether the content was uploaded is known here, so the local flag replaces
                    // the server's when it is set. A local false over a server true leads to an
                    // upload below.
                    if (li->file && li->file->isUploaded)
                        si->file->isUploaded = li->file->isUploaded;
                    // The digest is carried over while name and file time both match. After a
                    // change of either it would describe other content.
                    if (li->file && li->file->md5 && li->file->originalFileName == si->file->originalFileName
                        && li->file->fileUpdateTime == si->file->fileUpdateTime)
                        si->file->md5 = li->file->md5;
                }
                writeFileOrHeadline(batch, *si);
                if (si->file) {
                    if (!si->file->isUploaded.value_or(false)) {
                        // The local item is sent, not the server's, as the content lies with it.
                        // Without a local file there is nothing to send.
                        if (li->file)
                            uploadFile(li, account);
                    } else if (merged.download) {
                        downloadFile(si->file, account);
                    }
                }
                items.push_back(si);
            }
        } else if (li->status == -1) {
            // Keeps the last loop from bringing back an item deleted here. Its row is not removed
            // at this point.
            index.erase(iid);
            if (localCanSync && li->file)
                BookFolderTree::removeFileFolder(bookId, sectionId, iid);
        } else if (li->status == 1) {
            index.erase(iid);
            items.push_back(li);
            if (li->file && !li->file->isUploaded.value_or(false))
                uploadFile(li, account);
        }
    }
    // What is still in the index has no local counterpart. Replace lets the insert succeed even if
    // a row with that id exists.
    for (const auto &si : serverOrder) {
        if (!index.count(si->id.value_or(QString())))
            continue;
        setItemIds(*si, bookId, sectionId);
        batch.insertRecord(QStringLiteral("Attachment"), *si, ConflictAlgorithm::Replace);
        writeFileOrHeadline(batch, *si);
        if (si->file && merged.download)
            downloadFile(si->file, account);
        items.push_back(si);
    }
    sortByOrder(items);
    for (size_t i = 0; i < items.size(); ++i)
        batch.execute(QStringLiteral("UPDATE Attachment SET manualOrder = ? WHERE id = ?"),
                      {qint64(i), items[i]->id.value_or(QString())});
    chosen.attachments = std::move(items);
    // The local order won but the server's section was chosen: its row must carry the local order
    // time, or the order just stored would look older than it is at the next merge. If the local
    // section was chosen, the times are equal and nothing is written.
    if (localOrderWins && chosen.reorderUpdateTime != local.reorderUpdateTime) {
        chosen.reorderUpdateTime = local.reorderUpdateTime;
        batch.execute(QStringLiteral("UPDATE Section SET reorderUpdateTime = ? WHERE id = ?"),
                      {local.reorderUpdateTime.value_or(QString()), sectionId});
    }
    return keptLocal;
}

// Serves server sections taken as they are: those of a book the user may not edit, and those
// without a local counterpart.
void SynchronizationService::writeSectionAsNew(const Book &merged, Sections &section, DbBatch &batch)
{
    writeSectionTree(merged, section, batch);
}
