#pragma once

#include "sqlite/db_batch.h"
#include "books/store/db_config_entry.h"
#include "books/store/operation.h"
#include "base/live_instance.h"
#include "sqlite/sqlite_database.h"
#include "account/managed_user_group.h"
#include "books/response_book_db_bean.h"
#include "account/user_bean.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "base/records/ordered_text_map.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// The pending or finished open of books.db; operations wait on it.
class SqliteOpenState : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;
    std::unique_ptr<SqliteDatabase> db;
    // Commits large batches on a connection of its own on a worker; made
    // with the connection above and, declared after it, closed before it.
    std::unique_ptr<DbBatchWriter> writer;
    // Taking the signed-in account's parked copies back (see below): under
    // way, how many attempts ended, and the account whose last attempt
    // failed (empty when none).
    bool takingBack = false;
    quint64 takeBacks = 0;
    QString takeBackFailedFor;
signals:
    void finished();
    void takeBackFinished();
};

// The stored operation-log entries in ascending id, their ids, and the
// largest id.
struct OperationListing {
    QList<Operation> operations;
    QList<qint64> ids;
    qint64 maxId = 0;
};

// The stored manual order and download flag of a book.
struct BookOrderAndDownload {
    std::optional<qint64> manualOrder;
    bool download = false;
    bool operator==(const BookOrderAndDownload &) const = default;
};

// The book store: the one owner of the connection to books.db (accounts,
// settings, the server item index, the operation log, every book with its
// sections and items). Every operation waits for the open and then runs on
// the connection in call order on the UI thread.
//
// The program's core (CoreServices) owns the store; it is opened on first
// use and closed when the core goes: the batch writer's connection first,
// once a commit running there is done, then the main one. A test that
// simulates a restart lets its core go and makes a new one on the same
// folders, which opens the file again.
class SQLIteService : public LiveInstance<SQLIteService> {
public:
    using ConfigMap = QMap<QString, std::optional<QString>>;
    using SettingsMap = OrderedTextMap<QString>;

    // Made closed; the first getInstance while it lives opens it.
    SQLIteService();
    ~SQLIteService();

    // Sets up the SQLite library; called once at start-up before any
    // database is opened.
    static void initializeDBFFI();
    // The live core's store; the first call starts opening books.db in the
    // application-support folder (which must be known by then). Without a
    // live core the program stops: nothing else may own books.db.
    static SQLIteService &getInstance();

    // The prefix of the secure-storage keys of stored passwords.
    const QString keyPrefix = QStringLiteral("FOLVANEXSECURESTORAGE");
    bool initialised() const { return _initialised; }

    // Starts opening "books.db" at schema version 7.
    void initializeDB();
    // Waits for the open; its failure is every operation's failure. Takes
    // the signed-in account's parked copies back first (off the event loop,
    // every other operation waiting meanwhile); while that fails, this fails
    // for the account, so nothing reads, writes or synchronises its books.
    QCoro::Task<SqliteDatabase *> database();
    // A new batch on the open database, committed by the caller.
    QCoro::Task<DbBatch> getBatch();
    // The current user id: the signed-in user's, or "null".
    QString _getUserId() const;

    // ---- Config rows and settings ----
    QCoro::Task<> insertConfig(DBConfigEntry entry);
    QCoro::Task<> updateConfig(DBConfigEntry entry);
    QCoro::Task<> deleteConfig(DBConfigEntry entry);
    QCoro::Task<std::optional<DBConfigEntry>> getConfig(QString id);
    QCoro::Task<ConfigMap> getConfigs(QStringList ids);
    QCoro::Task<SettingsMap> getSetting();

    QCoro::Task<QString> getCoordinatorUserId();
    QCoro::Task<> setCoordinatorUserId(QString id);
    QCoro::Task<> deleteCoordinatorUserId();
    QCoro::Task<QString> getCoordinatorUrl();
    QCoro::Task<> setCoordinatorUrl(QString url);
    QCoro::Task<> deleteCoordinatorUrl();
    QCoro::Task<qint64> getCoordinatorLastAPICall();
    QCoro::Task<> setCoordinatorLastAPICall(qint64 millis);
    QCoro::Task<> deleteCoordinatorLastAPICall();
    QCoro::Task<qint64> getUserBookClick();
    QCoro::Task<qint64> getUserSectionClick();
    QCoro::Task<> incrementUserBookClick();
    QCoro::Task<> incrementUserSectionClick();
    QCoro::Task<> resetUserBookClick();
    QCoro::Task<> resetUserSectionClick();
    QCoro::Task<> setSearchHistory(QStringList entries);
    // The stored history, most recent first; empty when there is none.
    QCoro::Task<QStringList> getSearchHistory();
    QCoro::Task<QString> getDeviceId();
    // The login cookie lives in secure storage, never in a row.
    QCoro::Task<QString> getCoordinatorAccessToken();
    QCoro::Task<> setCoordinatorAccessToken(QString cookie);
    QCoro::Task<> deleteCoordinatorAccessToken();

    // ---- Users, stored passwords and last fetch ----
    QCoro::Task<> insertUser(UserBean user);
    // Fails when there is no row for the id.
    QCoro::Task<UserBean> getUser(QString userId);
    QCoro::Task<QList<UserBean>> getUsers();
    QCoro::Task<std::optional<UserBean>> getUserByEmail(QString userName);
    QCoro::Task<> deleteUser(QString userId);
    QCoro::Task<> setUrl(QString url);
    QCoro::Task<> setLastAPICall();
    // The time of the user's last listing: now, or the given time; of the
    // signed-in user, or of the given account (a synchronisation run acts
    // for the account it started with).
    QCoro::Task<> setLastFetch(std::optional<QString> time = std::nullopt, std::optional<QString> userId = std::nullopt);
    QCoro::Task<std::optional<QString>> getLastFetch(std::optional<QString> userId = std::nullopt);
    QCoro::Task<> setPassword(QString password, QString userId);
    // The account's password; "" when none is stored or it cannot be read.
    QCoro::Task<QString> getPassword(QString userId);
    // The account's password read back whole, after the writes asked for
    // before: "" when none is stored; none when it cannot be read now (the
    // secure storage failed, or the account's row names a secret the
    // storage does not hold), which is never the same as no password.
    QCoro::Task<std::optional<QString>> readPassword(QString userId);
    // The secure-storage key of an account's password.
    QString passwordKey(const QString &userId) const { return keyPrefix + QLatin1Char('-') + userId; }

    // ---- Operation log ----
    // Entries are kept per account: each is stored with the signed-in
    // user's id (none while nobody is) and listed and deleted only for it.
    QCoro::Task<> logOperation(Operation operation);
    QCoro::Task<OperationListing> listLogOperation();
    // Deletes the rows up to the given id, so rows stored after a listing stay.
    QCoro::Task<> deleteOperations(qint64 maxId);
    // Deletes exactly these rows (what one upload carried).
    QCoro::Task<> deleteOperationIds(QList<qint64> ids);

    // ---- Books ----
    // Books without sections: of the given account, else of the signed-in
    // one, else those without an account.
    QCoro::Task<std::vector<BookPtr>> getBooks(std::optional<QString> userId = std::nullopt);
    // Whole book trees of the given or signed-in account; none signed in and
    // none given: an empty list.
    QCoro::Task<std::vector<BookPtr>> getBookBeans(std::optional<QString> userId = std::nullopt);
    // Whole book trees (sections, items with their file or headline, map
    // view), ordered by book id, built from three queries and one walk per
    // slice of books, each slice in one read transaction. More than one
    // slice is read on workers through connections of their own (what is
    // committed); inside a transaction of the main connection, on it, the
    // event loop running between slices.
    QCoro::Task<std::vector<BookPtr>> getBookBeanByIds(QStringList ids);
    QCoro::Task<BookPtr> getBookBean(QString bookId);
    // The same, read through a connection of a worker's own while the event
    // loop runs on (a book of thousands of items takes tens of ms to read).
    // It sees what is committed: for a caller whose own writes are.
    QCoro::Task<BookPtr> getBookBeanOffLoop(QString bookId);
    QCoro::Task<QMap<QString, BookOrderAndDownload>> getBooksManualOrderAndDownload(QStringList ids);
    QCoro::Task<QMap<QString, int>> getBookPermission();
    // Title or description holds the text, compared as every search
    // compares (SearchText::fold); "%" and "_" are plain characters.
    QCoro::Task<std::vector<BookPtr>> getBooksBySearch(QString text);

    QCoro::Task<> insertBook(BookPtr book, int manualOrder = 0);
    QCoro::Task<> updateBookManualOrder(BookPtr book, bool insert = false);
    QCoro::Task<> updateBook(BookPtr book);
    QCoro::Task<> updateBookTime(QString bookId, QString time);
    // Only columns of the Book table are accepted; any other name fails the
    // call before anything is written.
    QCoro::Task<> updateBookWithValues(QString bookId, DbRow values);
    QCoro::Task<> deleteBook(BookPtr book);
    QCoro::Task<> deleteBooksById(QStringList ids);

    // ---- Sections ----
    QCoro::Task<> insertSection(SectionsPtr section);
    QCoro::Task<> updateSection(SectionsPtr section);
    QCoro::Task<std::vector<SectionsPtr>> getBookmarkSections();
    QCoro::Task<std::vector<BookPtr>> deleteBookmarks(std::vector<SectionsPtr> sections);
    // Sections whose texts, items' section titles or headlines hold the
    // text, compared as getBooksBySearch does; sections, items and headlines
    // deleted locally (status -1) and not yet uploaded are left out.
    QCoro::Task<std::vector<SectionsPtr>> getSectionsBySearch(QString text);

    // ---- Items ----
    QCoro::Task<> insertAttachment(AttachmentsPtr attachment);
    QCoro::Task<> insertFile(FilePtr file);
    QCoro::Task<> insertHeadline(HeadlinePtr headline);
    QCoro::Task<> updateAttachment(AttachmentsPtr attachment);
    QCoro::Task<> updateFile(FilePtr file);
    QCoro::Task<> updateHeadline(HeadlinePtr headline);
    // Only columns of the Attachment table are accepted.
    QCoro::Task<> updateAttachmentWithValue(QString attachmentId, DbRow values);
    QCoro::Task<> updateAttachmentStatus(int status, QStringList ids);
    QCoro::Task<std::vector<AttachmentsPtr>> getAttachmentsFromSectionId(QString sectionId);
    QCoro::Task<FilePtr> getFileFromId(QString id);
    QCoro::Task<HeadlinePtr> getHeadlineFromId(QString id);
    // Read off the event loop: what is committed.
    QCoro::Task<std::vector<FilePtr>> getFilesForUser();
    // The same without the files of items or sections deleted locally and
    // not yet uploaded (status -1): what a search may show.
    QCoro::Task<std::vector<FilePtr>> getLiveFilesForUser();
    // Single columns a finished transfer owns, written without touching the
    // rest of the row (the item may have been edited meanwhile).
    QCoro::Task<> setFileUploaded(QString fileId);
    QCoro::Task<> setFileMd5(QString fileId, QString md5);

    // ---- Server item index ----
    // The Item rows of the signed-in user, or of the given account.
    QCoro::Task<QMap<QString, ResponseBookDBBean>> getItems(std::optional<QString> userId = std::nullopt);
    // Fails when there is no row.
    QCoro::Task<ResponseBookDBBean> getItemById(QString uuid);
    QCoro::Task<qint64> getBaseRevisionById(QString uuid);

    // ---- What the server holds of each copy's pictures ----
    // The cover time and map-view picture name whose bytes the server has
    // for the copy of `userId` (none: not known to have any). A copy whose
    // own cover or picture differs owes it to the server.
    struct ServerPictures {
        std::optional<QString> cover;
        std::optional<QString> mapViewPicture;
    };
    QCoro::Task<ServerPictures> getServerPictures(QString bookId, QString userId);
    // The server holds this cover / picture of the copy now.
    QCoro::Task<> setServerCover(QString bookId, QString userId, std::optional<QString> coverUpdateTime);
    QCoro::Task<> setServerMapViewPicture(QString bookId, QString userId, std::optional<QString> name);
    // The same, written with a batch (a copy taken from the server).
    static void setServerCover(DbBatch &batch, const QString &bookId, const QString &userId,
                               const std::optional<QString> &coverUpdateTime);
    static void setServerMapViewPicture(DbBatch &batch, const QString &bookId, const QString &userId,
                                        const std::optional<QString> &name);
    QCoro::Task<> updateItem(ResponseBookDBBean item);
    QCoro::Task<> setItemDelete(QString uuid);
    QCoro::Task<> deleteItem(ResponseBookDBBean item);
    QCoro::Task<> deleteItemsById(QStringList uuids);
    // The current account's shared books (owned by someone else) whose ids
    // are not in the list.
    QCoro::Task<QStringList> getNotSharedItems(QStringList uuids, std::optional<QString> userId = std::nullopt);

    // ---- Workgroup tabs (one table per account) ----
    // "TabV2" and the current user id without "-". Fails for a user id that
    // cannot name a table.
    QString getTabName() const;
    QCoro::Task<std::vector<ManagedUserGroup>> getTabs();
    QCoro::Task<> updateTabs(std::vector<ManagedUserGroup> groups);
    QCoro::Task<> updateTab(ManagedUserGroup group);
    QCoro::Task<> dropTab(std::optional<QString> userId = std::nullopt);

    // ---- Copies of one book held by several accounts ----
    // One copy of a book is live (read and written by every query): the
    // signed-in account's; the copies of other accounts that hold the same
    // book wait parked, whole, and become live again when their account
    // uses the store (every operation takes the signed-in account's parked
    // copies back first). A writer about to store `userId`'s copy of a book
    // parks the other accounts' copies first, in its own batch. Only rows
    // move: a copy's cover and map view have an address of their own that
    // never changes (BookCopyFiles), so a batch that fails or a process that
    // stops halfway leaves every copy with its files.
    static void parkOtherCopies(DbBatch &batch, const QString &bookId, const QString &userId);
    static void parkOtherCopiesNow(SqliteDatabase &db, const QString &bookId, const QString &userId);
    // The ids of the list that another account than `userId` holds, live or
    // parked (their folders are shared and must stay).
    QCoro::Task<QSet<QString>> booksHeldByOthers(QStringList ids, QString userId);
    // Forgets the parked copies of these books held for `userId` (their
    // files stay: the caller removes them, with BookCopyFiles::remove, once
    // no row of the account names the book).
    static void dropParkedCopies(DbBatch &batch, const QStringList &ids, const QString &userId);
    // The books parked for an account (one that is not signed in).
    QCoro::Task<QStringList> parkedBookIds(QString userId);

    // How long a write waits for another connection's write (a large batch
    // committing on the writer) before it fails as busy.
    static constexpr int busyTimeoutMs = 30000;

private:
    QCoro::Task<> _open(QString path);
    // What every connection to books.db is given when it opens.
    static void _configure(SqliteDatabase &db);
    QCoro::Task<> _upgrade(SqliteDatabase &db, int oldVersion);
    // Gives every copy its cover and map view at its own address, from where
    // an older version kept them, and records what the server holds of the
    // copies it has accepted.
    static void _adoptOlderCopyFiles(SqliteDatabase &db);
    // The open database, once no take-back is under way; for the operations
    // that hold no book copy (settings, accounts, the operation log).
    QCoro::Task<SqliteDatabase *> _openDatabase();
    // Makes the account's parked copies live again (see above); throws when
    // that fails, leaving them parked.
    QCoro::Task<> _takeBackParkedBooks(QString userId);
    // Moves passwords still stored in the Encryption table into secure
    // storage; stops silently at the first error.
    QCoro::Task<> _movePasswords(SqliteDatabase &db);

    QCoro::Task<QString> _getTextConfig(QString id);
    QCoro::Task<qint64> _getIntConfig(QString id);
    QCoro::Task<> _writeConfig(QString id, QString value);
    QCoro::Task<> _incrementConfig(QString id);
    // After a secret left a row: fold the write-ahead log into the file and
    // empty it, so no copy of the old page stays behind.
    static void _wipeFreedContent(SqliteDatabase &db);
    // Where an operation goes on after waiting on something outside the
    // store (the keyring, another operation's turn): the program may have
    // closed this store meanwhile (it ends, or signs out and starts again).
    // Throws AppError then, before anything of the closed store is touched;
    // `self` is only compared, never read.
    static void requireOpen(const SQLIteService *self);
    // Inserts a row, or (insert=false) writes it over the row whose `key`
    // column equals `keyValue`; each in a transaction of its own.
    QCoro::Task<> _insertRow(QString table, DbRow row, ConflictAlgorithm conflict);
    QCoro::Task<> _updateRow(QString table, DbRow row, QString keyColumn, QVariant keyValue);
    // The same for the rows a condition names (its arguments after the row's
    // values).
    QCoro::Task<> _updateRowWhere(QString table, DbRow row, QString where, QVariantList whereArgs);
    std::vector<BookPtr> _bookTrees(SqliteDatabase &db, const QStringList &ids);
    // The same in one read transaction (unless `db` is in one already).
    std::vector<BookPtr> _readTrees(SqliteDatabase &db, const QStringList &ids);
    QCoro::Task<std::vector<BookPtr>> _bookTreesInSlices(QStringList sortedIds);
    QCoro::Task<std::vector<BookPtr>> _bookTreesOnWorkers(QString path, QStringList sortedIds);
    // File records of a query: read on a worker through a connection of its
    // own (thousands of rows hold the loop up for hundreds of ms), or on the
    // main connection inside one of its transactions.
    QCoro::Task<std::vector<FilePtr>> _filesOffLoop(QString sql, QVariantList args);

    bool _initialised = false;
    std::unique_ptr<SqliteOpenState> _state;
};
