#pragma once

#include "sync/error_state.h"
#include "sync/round_completer.h"

#include "books/book.h"
#include "base/records/record_ptr.h"
#include "net/records/book_upload_request.h"
#include "net/records/response_book_bean.h"
#include "books/response_book_db_bean.h"
#include "net/records/book_request_bean.h"
#include "net/records/file_download_request.h"
#include "net/records/file_upload_request.h"
#include "base/json.h"
#include "base/live_instance.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DbBatch;
class SqliteDatabase;

// Two-way synchronisation of the signed-in user's books with the server's
// repository: the run, the merge of one book, the serialised upload runs and
// the file, cover and Office transfers they queue.
//
// Nothing a user edits may be lost, whatever fails on the way. The rules that
// make a run safe to stop at any point:
// - a book's Item row (the server revision its local copy is based on) is
//   written in the same batch as the merge of that book, and the user's last
//   fetch only after every merge of the run has been committed, so a stopped
//   run is redone in full by the next one;
// - rows a merge kept as changed (status 1) or deleted (status -1) stay so
//   until the server has accepted them, and a book holding such rows is sent
//   again by every later run until then.
//
// The program's core (CoreServices) owns the service through a
// SynchronizationSlot (below).
class SynchronizationService : public QObject, public std::enable_shared_from_this<SynchronizationService> {
    Q_OBJECT
public:
    // The live core's service.
    static SynchronizationService &getInstance();

    // ---- state ----
    bool initialised = false;
    // Attempts made per Office PDF rendition URL.
    std::map<QString, int> officePdfRetries;
    // Book uploads requested while an upload run is active, by book uuid, in
    // the order they were first put in.
    std::vector<std::pair<QString, BookUploadRequest>> pendingUploads;
    // Completed when the active upload run ends: the result for the callers
    // that started it.
    std::shared_ptr<RoundCompleter> currentRound;
    bool uploading = false;
    // Callers still waiting for an answer: those whose requests wait in
    // pendingUploads, and those the active run carries for them.
    std::size_t waitingCallers() const { return _waiters.size() + _carried.size(); }

    // Conflict passes nested in one upload run; what is still in conflict
    // after that many passes is left for the next synchronisation.
    int maxConflictPasses = 5;
    // Pause between chunks of a run, and between Office rendition attempts.
    // Chunks are small (see chunkEnd): a short pause is enough for the
    // loop to run what waited, and keeps the many pauses of a large run
    // from adding up to seconds.
    std::chrono::milliseconds chunkPause{1};
    std::chrono::milliseconds officeRetryDelay{120000};
    static constexpr int kChunkSize = 30;
    static constexpr qsizetype kChunkItems = 250;
    // Books only the server has are checked and written in larger slices,
    // a few slices to a batch that commits on the store's batch writer (off
    // the loop) while the next is built, so the loop only pays for building
    // their rows. A slice ends at newBookSliceBooks books or once it holds
    // newBookSliceItems sections and items; the first batch commits once it
    // holds newBookCommitItems, each later one once it holds twice as many
    // as the one before, up to newBookCommitItemsMost. Settings: tests make
    // them small.
    int newBookSliceBooks = 100;
    qsizetype newBookSliceItems = 1500;
    qsizetype newBookCommitItems = 6000;
    qsizetype newBookCommitItemsMost = 48000;
    // Where the chunk of books starting at `start` ends (one past its last),
    // at `maxBooks` books or once it holds `maxItems` sections and items.
    static size_t chunkEnd(size_t start, size_t size, const std::function<const Book *(size_t)> &bookAt,
                           int maxBooks = kChunkSize, qsizetype maxItems = kChunkItems);

    // ---- hooks the question books' side and the settings fill (the PDF
    // text index and the books loaded for navigation are the core's ports:
    // CorePorts) ----
    // Question-book side of a run: removal of deleted question books, and the
    // synchronisation of published question books (which ends by resending
    // stored results). Unset: nothing is done.
    std::function<QCoro::Task<>(QStringList)> deleteLocalQuestionBooks;
    std::function<QCoro::Task<>(std::vector<ResponseBookBean>, std::optional<QString>)>
        syncQuestionBooks;
    // The "automatic download" setting for books shared with the user.
    std::function<bool()> autoDownload = [] { return false; };
    // Told the name of each step of synchronizeWithServer as it ends
    // ("listing", "deletions", "server books", "merge"), for benches that
    // time the steps. Unset: nothing.
    std::function<void(const char *step)> stepDone;

    // ---- the run ----
    QCoro::Task<> synchronizeWithServer();

    // One entry of the server map: the server's item (with its book when the
    // server's revision differs from the indexed one) and what the merge of
    // that book must write into the Item table with it.
    struct ServerEntry {
        ResponseBookBean item;
        // The reply named the item: its permission is current.
        bool fromReply = false;
        // The server's revision is new to the index: the Item row is written
        // in the batch that merges the book.
        bool writeIndex = false;
        // Position in the server's reply (books only the server has go in
        // in reply order).
        std::size_t replyIndex = 0;
    };
    using ServerMap = std::map<QString, ServerEntry>;
    // Builds the server map; writes nothing (the merges write the index).
    QCoro::Task<ServerMap> getServerBooks(std::map<QString, ResponseBookDBBean> items,
                                          std::vector<ResponseBookBean> serverBooks);
    // Every write is for the run's account (the signed-in one when none is
    // given); the list stops, throwing, once another account is signed in.
    QCoro::Task<std::vector<BookUploadRequest>> getUploadList(ServerMap &serverMap, std::vector<BookPtr> localBooks,
                                                             std::optional<QString> runUser = std::nullopt);
    // The steps of getUploadList, in their order: every local book merged
    // (a chunk at a time: the server copies that cannot be merged are set
    // aside, then each book is merged and its upload decided), the books
    // only the server has written (a slice at a time: checked, their files
    // looked for, written), and the deletions still owed to the server.
    QCoro::Task<> mergeLocalBooks(ServerMap &serverMap, const std::vector<BookPtr> &localBooks, const QString &userId,
                                  QHash<QString, QString> &claimed, std::vector<BookUploadRequest> &requests);
    QCoro::Task<std::map<QString, QString>> refusedServerCopies(const ServerMap &serverMap,
                                                                const std::vector<BookPtr> &localBooks, size_t start,
                                                                size_t end, QHash<QString, QString> &claimed);
    QCoro::Task<> mergeLocalChunk(ServerMap &serverMap, const std::vector<BookPtr> &localBooks, size_t start,
                                  size_t end, const std::map<QString, QString> &refused, const QString &userId,
                                  std::vector<BookUploadRequest> &requests);
    // The upload a merged book needs, if any (`entry`: its server map entry,
    // none when the server has no such book). `serverHoldsIt` tells that the
    // server's copy already equals the merged book.
    struct MergeReport;
    static std::optional<BookUploadRequest> uploadDecision(const Book &merged, const ServerEntry *entry,
                                                           const std::optional<QString> &localUpdate, bool pending,
                                                           const MergeReport &report, bool &serverHoldsIt);
    QCoro::Task<> insertServerOnlyBooks(ServerMap &serverMap, const QString &userId, QHash<QString, QString> &claimed);
    static void appendOwedDeletions(const ServerMap &serverMap, std::vector<BookUploadRequest> &requests);
    // The account's local books in id order, as getUploadList takes them:
    // whole trees, but only the Book row of a book the merge would leave as
    // it is (the server's copy unchanged, nothing pending, no file to send
    // or check, no map view, not edited since the server's time).
    QCoro::Task<std::vector<BookPtr>> localBooksFor(QString userId, const ServerMap &serverMap);
    // The local time is strictly later than the server entry's.
    static bool isNewer(const std::optional<QString> &local, const std::optional<QString> &server);
    // What writing books new here leaves for after their batch has
    // committed: the downloads of their item files (those not found on disk
    // already) and their covers and map views.
    struct AfterCommit {
        // Items whose files were checked beforehand and found on disk (by
        // item id): not downloaded.
        QSet<QString> present;
        std::vector<FilePtr> downloads;
        std::vector<BookPtr> books;
        // How many of each runAfterCommit has queued so far.
        size_t queuedDownloads = 0;
        size_t queuedBooks = 0;
        bool queued() const { return queuedDownloads >= downloads.size() && queuedBooks >= books.size(); }
    };
    // Writes a book known only to the server at the given manual order. Its
    // transfers are queued at once, or left in `later` when given.
    void _insertServerBookToBatch(const BookPtr &book, DbBatch &batch, int manualOrder, AfterCommit *later = nullptr);
    // Steps of writing one slice of books only the server has: those whose
    // rows would take over another book's (logged, left out), the items
    // whose files are on disk already (ids by book), and their rows
    // (returns how many sections and items were written).
    QCoro::Task<std::vector<ServerEntry *>> acceptedServerOnly(std::vector<ServerEntry *> slice,
                                                               QHash<QString, QString> &claimed);
    QCoro::Task<QHash<QString, QSet<QString>>> findPresentFiles(std::vector<ServerEntry *> slice) const;
    qsizetype writeServerOnlySlice(const std::vector<ServerEntry *> &accepted, DbBatch &batch, const QString &userId,
                                   AfterCommit &later);
    // Queues, for `account`, up to `most` of the transfers `later` holds
    // that are not queued yet; returns how many it queued.
    size_t runAfterCommit(AfterCommit &later, const QString &account, size_t most);
    // Commits the batch, which it keeps until the commit has ended.
    static QCoro::Task<> commitOwned(std::unique_ptr<DbBatch> batch);
    QCoro::Task<> _handleServerBookFiles(BookPtr book);
    // Removes the account's rows of these books, and the folders of those no
    // other account keeps.
    QCoro::Task<> deleteBooks(QStringList ids, QString userId);

    // ---- merge ----
    // What a merge did besides its writes.
    struct MergeReport {
        // The server's record won the book, but the merge kept newer local
        // content (a section, an item, or the order of sections or items)
        // that the server does not have: the book must go up. Its time is
        // moved past the server's, so a failed upload is sent again by the
        // next run.
        bool keptLocal = false;
    };
    QCoro::Task<BookPtr> mergeBook(BookPtr local, BookPtr server);
    QCoro::Task<BookPtr> _mergeBook(BookPtr local, BookPtr server, DbBatch &batch, MergeReport *report = nullptr);
    // Throws, as the merge of these copies would, when a time it compares is
    // missing or unreadable; checked before the merge writes or removes
    // anything.
    static void checkMergeTimes(const Book *local, const Book &server);
    QCoro::Task<BookPtr> _mergeLocalOnlyBook(BookPtr book);
    // True when the book holds a section or item changed (1) or deleted (-1)
    // locally that the server has not accepted yet.
    static bool hasPendingChanges(const Book &book);

    // ---- uploads ----
    // The requests are `account`'s, bound when the operation that sends
    // them began: they go only in its session, so nothing at all is sent
    // when another account is signed in by now (its next run sends them).
    QCoro::Task<UploadResult> uploadBooks(std::vector<BookUploadRequest> requests, QString account);
    // One pass for `account`: its conflict passes are sent for it too.
    QCoro::Task<UploadResult> _uploadBooks(std::vector<BookUploadRequest> requests, int depth, QString account);
    // The handlers write the Item rows for `userId`, the account of the run.
    QCoro::Task<> _handleSuccessResponse(std::vector<Json> items, QString userId);
    QCoro::Task<> _handlePermissionError(std::vector<Json> items, QString userId);
    void _handleRevertBook(const BookPtr &book, DbBatch &batch);
    // Before a revert: the local sections and items of the book that its
    // server copy does not hold are removed, with their folders (the user
    // may not change the book, so they could never be sent).
    QCoro::Task<> dropLocalOnlyRows(const Book &server, DbBatch &batch);
    QCoro::Task<std::vector<BookUploadRequest>> _handleConflictResponse(std::vector<Json> items, QString userId);
    // The upload request of a merged book.
    static BookUploadRequest requestFor(const Book &merged, qint64 baseRevision,
                                        const std::optional<QString> &updateTime);
    // The same from the book's JSON text made beforehand (on a worker).
    static BookUploadRequest requestFor(const QString &metadata, const std::optional<QString> &bookId,
                                        qint64 baseRevision, const std::optional<QString> &updateTime);

    // ---- transfers ----
    // Each transfer is queued for an account, the one whose copy of the book
    // it serves, and goes out only while that account is signed in
    // (TransferQueue).
    static FileDownloadRequest getAttachementDownloadFilePath(const File &file);
    static FileUploadRequest getAttachementUploadFilePath(const File &file);
    static FileDownloadRequest getCoverDownloadFilePath(const Book &book);
    static FileUploadRequest getCoverUploadFilePath(const Book &book);
    // The account whose copy the book is (the signed-in one when the record
    // names none: a book made here and not stored yet).
    static QString accountOf(const Book &book);
    void downloadFile(FilePtr file, QString account);
    void uploadFile(AttachmentsPtr attachment, QString account);
    QCoro::Task<> syncOffice(FilePtr file, QString account);
    // Sends the cover of `account`'s copy of the book beside the run; when
    // another account is signed in by the time it would go, it is kept in
    // books.db and sent at that account's next run.
    void sendCover(const Book &book, QString account);
    QCoro::Task<> periodicDownload(QString url, QString folder, QString name);

    // Empties what the synchronisation holds for the signed-in user: the
    // rendition retries (their loops stop), the pending uploads, and the
    // completers of an active upload run (their callers resume with nothing:
    // at once, or with `answerLater` on a later turn of the event loop).
    void clearQueues(bool answerLater = false);

signals:
    // A transfer of the book's (or section's) content finished: its tile on
    // the book list (or the open section page) should redraw.
    void bookTileChanged(const QString &bookId);
    void sectionTileChanged(const QString &sectionId);
    // The transfer of that one file finished (sent before the two above), so
    // a page can look at that file alone rather than its whole section.
    void fileTransferred(const QString &sectionId, const QString &fileId);

private:
    friend class SynchronizationSlot;
    SynchronizationService() = default;
    // Held by a run (or a task it leaves running) for its whole length: the
    // service stays while it runs, even when its core lets it go meanwhile.
    std::shared_ptr<SynchronizationService> keepWhileRunning() { return shared_from_this(); }

    // Transfers queued by the merge.
    // Sends the copy's cover and map-view picture that the server does not
    // hold yet (SQLIteService::getServerPictures); nothing it holds.
    QCoro::Task<> sendPicturesNotOnServer(BookPtr book, bool coverExists);
    // The server's copy of a book taken here: what it names is what the
    // server holds of the copy's pictures, unless this copy names the same
    // (its own picture, perhaps still owed).
    static void takeServerPictures(DbBatch &batch, const Book &server, const Book *local);
    void queueCoverUpload(const Book &book) { sendCover(book, accountOf(book)); }
    // Map-view pictures being sent, by account, book and name.
    QSet<QString> _picturesOnTheirWay;
    void queueCoverDownload(const Book &book);
    void uploadMapViewPicture(const Book &book);
    void downloadMapViewPicture(const Book &book);
    void saveMapView(const Book &book);

    // The steps of a merge with a server copy, in their order: the cover and
    // map view, the Book row, the sections (each with its items, then
    // sorted, their positions written).
    QCoro::Task<> mergeCoverAndMapView(BookPtr local, BookPtr server, Book &merged, bool localWins, bool hasLocal,
                                       DbBatch &batch);
    static void writeMergedBookRow(Book &merged, const Book &local, bool hasLocal, DbBatch &batch);
    std::vector<SectionsPtr> mergeSections(Book &merged, Book &local, Book &server, bool mayEdit,
                                           bool serverOrderWins, DbBatch &batch, MergeReport &outcome);
    // Returns whether local items or their order were kept over the server's.
    bool mergeSectionItems(const Book &merged, const Sections &local, Sections &server, Sections &chosen,
                           bool localCanSync, DbBatch &batch);
    // An item of a server section gets the ids of the book and section it is
    // written into; its file and headline rows take the item's id, and the
    // file's folder is the item's own (never a path the server sent).
    static void setItemIds(Attachments &item, const QString &bookId, const QString &sectionId);
    void writeSectionAsNew(const Book &merged, Sections &section, DbBatch &batch);

    // One upload run (depth 0) for `account` with its end steps, which
    // happen whatever fails while it runs.
    QCoro::Task<> _uploadRun(std::vector<BookUploadRequest> requests, QString account);
    static void writeItemRow(DbBatch &batch, const ResponseBookBean &entry, const QString &userId);
    // Throws when another account than `userId` is signed in by now: a run
    // stops before its next write.
    static void requireUser(const QString &userId);
    // The server books (by id, with the reason for the log) that would take
    // over a row of another local book (a section, or an item with its file
    // or headline), or an id that an earlier server book of the run already
    // wrote. `claimed` holds those ids (id -> book); each book not refused
    // adds its own. One query each for sections and items for all the books.
    QCoro::Task<std::map<QString, QString>> refuseForeignRows(std::vector<BookPtr> books,
                                                              QHash<QString, QString> &claimed);
    // Deletions from the server's storage: one that fails is kept in the
    // book store and asked for again at the next run of its account.
    QCoro::Task<> _deleteServerFile(FileUploadRequest request, QString userId);
    QCoro::Task<> retryStorageDeletions(QString userId);
    QCoro::Task<> noteStorageDeletion(FileUploadRequest request, QString userId, bool deleted);
    // Covers whose upload stopped because another account signed in: kept
    // in the book store, queued again at the next run of their account.
    QCoro::Task<> retryCoverUploads(QString userId);
    // Adds `entry` to (owed) or takes it from (!owed) the list of work owed
    // to the server kept in the Config row `key`.
    static QCoro::Task<> keepOwed(QString key, Json entry, bool owed);
    // The entries of that list for one account.
    static QCoro::Task<std::vector<Json>> owedFor(QString key, QString userId);
    // The server holds the book without its rows deleted here (it accepted
    // the upload, or its copy already equals the local one): the rows go,
    // and the stored files of those rows are added to `owed`. Before that
    // moment nothing is deleted from the server's storage, so a refused or
    // failed upload leaves every file the server's book lists in place.
    void clearAcceptedRows(SqliteDatabase &db, DbBatch &batch, const QString &bookId,
                           std::vector<FileUploadRequest> &owed);
    // Just before `batch` commits: records the deletions as owed to the
    // server in the same transaction that drops their rows (a stop before
    // they are sent leaves them to the next run); sendStorageDeletions then
    // asks for them once the batch is committed.
    void oweStorageDeletions(SqliteDatabase &db, DbBatch &batch, const std::vector<FileUploadRequest> &owed,
                             const QString &userId);
    void sendStorageDeletions(const std::vector<FileUploadRequest> &owed, const QString &userId);
    // A section the server's copy brings in whole: its row and every item's
    // rows, in the section's order; item files are fetched when the book is
    // downloaded.
    void writeSectionTree(const Book &book, Sections &section, DbBatch &batch, AfterCommit *later = nullptr);
    // The same for several sections of the book, in their order.
    void writeSectionTrees(const Book &book, const std::vector<Sections *> &sections, DbBatch &batch,
                           AfterCommit *later = nullptr);
    // Whether a book only the server has is downloaded here when written.
    bool willDownload(const Book &book) const;
    void clearPendingStatuses(DbBatch &batch, const QString &bookId);
    void dropPending(const QString &uuid);
    bool isPending(const QString &uuid) const;
    bool isPendingDeletion(const QString &uuid) const;

    // Bumped whenever the queues are cleared: rendition loops of an earlier
    // generation stop.
    quint64 _generation = 0;

    // A caller whose requests were put into pendingUploads while a run was
    // active. Each has its own completer: the active run may drop some
    // waiting requests (a conflict pass re-sends the book itself, a refused
    // book is reverted), and a caller whose every request it dropped is
    // answered by that run, while the others go on to the next one.
    struct Waiter {
        QStringList uuids;
        std::shared_ptr<RoundCompleter> round;
    };
    std::vector<Waiter> _waiters;
    // Waiters whose requests the active run sends: answered when it ends.
    std::vector<std::shared_ptr<RoundCompleter>> _carried;
    // Server copies the current run left out (unreadable times, ids of
    // another book's rows).
    int _leftOutInRun = 0;
    // Downloaded item files of the books of one merge chunk, looked for all
    // at once before the chunk is merged: the books covered, the paths
    // checked, and those of them found missing. A local-only merge of a
    // book covered takes its answers from here (a file not among them, an
    // item added meanwhile, it looks for itself); any other book's merge
    // looks for its files itself.
    struct Presence {
        QSet<QString> books;
        QSet<QString> checked;
        QSet<QString> missing;
    };
    Presence _presence;
    // Looks for the files the local-only merges of `books` look for.
    static QCoro::Task<Presence> lookForFiles(std::vector<BookPtr> books);
};

// The core's synchronisation service, current while the core that made it
// lives. When the core goes the service stops being current and empties its
// queues (callers waiting for an upload resume with nothing); a run already
// on its way holds the service until that run ends, so no run resumes into a
// service that is gone, and the service goes with the last of them.
class SynchronizationSlot : public LiveInstance<SynchronizationSlot> {
public:
    SynchronizationSlot();
    ~SynchronizationSlot();

    SynchronizationService &service() const { return *m_service; }

private:
    std::shared_ptr<SynchronizationService> m_service;
};
