/*
 * Reconciles one account's question books between the local database, its file folders and the
 * server, and sends stored question results. A run matches local rows with server items by uuid
 * and lets the update times decide the direction. It writes the rows first, then starts uploads
 * and file downloads as separate tasks, one per book. Those tasks share the _running count, which
 * is raised when a book is queued and lowered when its task ends or is dropped; at zero idle is
 * emitted. The signed-in account can change at any suspension, so it is compared again with the
 * account the work began for.
 */
#include "sync/question_book_sync.h"

#include "account/current_user.h"
#include "net/api_service.h"
#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "base/records/record_json.h"
#include "questions/question_dirs.h"
#include "questions/published_question_book_database.h"
#include "sync/synchronization_service.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/json.h"
#include "base/path_safety.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

namespace {

// Created on first use and not deleted here, which lets the queued tasks hold on to `this`.
QuestionBookSync *g_instance = nullptr;

// Work begun for one account stops as soon as another is signed in: what it
// would still write, fetch or send belongs to the account it began for, and
// the session now open is the other's.
class AccountChanged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// With nobody signed in the left side is none and equals no id, so signing out stops the work just
// as switching accounts does.
bool stillSignedIn(const QString &userId) { return CurrentUser::signedInId() == userId; }

// Throwing ends the whole chain of awaiting coroutines at once. In a queued task the exception
// ends in runBookTask, which logs it and still settles the count. Call this after a co_await
// before touching files, rows or the server again.
void requireAccount(const QString &userId)
{
    if (!stillSignedIn(userId))
        throw AccountChanged("another account is signed in; the rest is left for that account's next run");
}

// The account a book's work is for: the user whose row it is.
QString accountOf(const PublishedQuestionBook &book) { return book.userId.value_or(CurrentUser::id()); }

// The cover file in the book's folder, when it names one that is there.
bool hasCoverIn(const PublishedQuestionBook &book, const QString &folder)
{
    // Without the folder check an empty folder would turn the path into "/name" at the root of the
    // file system.
    const auto name = book.coverFileName();
    return !folder.isEmpty() && name && !name->isEmpty() && PathSafety::isSafeName(*name)
        && QFileInfo(folder + QLatin1Char('/') + *name).isFile();
}

const Log bookSyncLog(QStringLiteral("question book sync: "));

// The sign of a compared with b, by time; none when either is unreadable.
std::optional<int> compareTimes(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // None is kept apart from 0 because the callers treat an unreadable time differently: uploads
    // fall back to sending, the picture refresh falls back to leaving the file alone.
    if (!a || !b)
        return std::nullopt;
    const QDateTime left = FormatUtil::parseServerTime(*a);
    const QDateTime right = FormatUtil::parseServerTime(*b);
    if (!left.isValid() || !right.isValid())
        return std::nullopt;
    // For example 10:00 compared with 10:05 gives -1, and equal times give 0.
    return left < right ? -1 : (left > right ? 1 : 0);
}

// A book without an owner is nobody's own: it is not uploaded, and its local copy is removed when
// the server no longer lists it.
bool isOwn(const PublishedQuestionBook &book, const QString &userId) { return book.owner == userId; }

std::optional<QString> textOf(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Only a JSON integer counts: 3 is taken, while "3" and 3.0 give none.
std::optional<qint64> integerOf(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// One question's files: its folder name and the names with their times.
struct NamedFile {
    QString name;
    std::optional<QString> time;
};

// The result points into `list`, so the list must outlive it. A missing id matches nothing,
// otherwise two questions without ids would be taken for the same one.
const Question *findQuestion(const std::vector<Question> &list, const std::optional<QString> &id)
{
    if (!id)
        return nullptr;
    for (const Question &q : list)
        if (q.questionId == id)
            return &q;
    return nullptr;
}

// Accepts a null question, so the result of findQuestion can be passed on unchecked. The pointer
// is valid only as long as that question is.
const Answer *findAnswer(const Question *question, const std::optional<QString> &id)
{
    if (!question || !question->answers || !id)
        return nullptr;
    for (const Answer &a : *question->answers)
        if (a.id == id)
            return &a;
    return nullptr;
}

FileDownloadRequest downloadRequest(const QString &bookId, const QString &name)
{
    return FileDownloadRequest(bookId, name, bookId);
}

FileUploadRequest uploadRequest(const QString &bookId, const QString &name)
{
    return FileUploadRequest(bookId, name, FileUtil::getMineType(name), bookId);
}

// Fetches one stored file of the book into `folder` unless it is there
// (or, with `replace`, fetches it beside and puts it over the old one only
// once it is complete). True when the file is in place.
QCoro::Task<bool> fetchFile(QString bookId, QString folder, QString name, bool replace)
{
    const QString target = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(target) && !replace)
        co_return true;
    QDir().mkpath(folder);
    FileDownloadRequest request = downloadRequest(bookId, name);
    // With no old file to protect, the download goes straight into the book's folder.
    if (!QFileInfo::exists(target)) {
        const bool fetched = co_await ApiService::_getInstance().downloadQuestionBookFile(name, request, folder);
        co_return fetched;
    }
    // The fresh UUID keeps two downloads of the same file apart. The directory lies inside the
    // target folder, so the rename below stays within one directory tree.
    const QString incoming = folder + QStringLiteral("/.incoming-") + FormatUtil::getUUID();
    const bool fetched = co_await ApiService::_getInstance().downloadQuestionBookFile(name, request, incoming);
    bool placed = false;
    if (fetched) {
        // This rename replaces an existing target, which QFile::rename refuses to do. The error
        // code form reports a failure without throwing, so the clean-up below still runs.
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(incoming + QLatin1Char('/') + name).toStdString(),
                                QFile::encodeName(target).toStdString(), error);
        placed = !error;
    }
    // Also clears away what a failed download or rename left behind; the old file is still in
    // place then.
    QDir(incoming).removeRecursively();
    co_return placed;
}

// Lets an upload fit into the queue, whose work returns nothing. The dropped result loses no
// information, since the upload logs why it returned false.
QCoro::Task<> withoutResult(QCoro::Task<bool> task) { co_await std::move(task); }

void tileChanged(const QString &bookId) { emit SynchronizationService::getInstance().bookTileChanged(bookId); }

} // namespace

QuestionBookSync &QuestionBookSync::getInstance()
{
    if (!g_instance)
        g_instance = new QuestionBookSync();
    return *g_instance;
}

void QuestionBookSync::install(SynchronizationService &sync)
{
    // The callbacks look the instance up when they are called, so installing them does not create
    // it yet.
    sync.deleteLocalQuestionBooks = [](QStringList ids) { return getInstance().deleteLocalQuestionBooks(std::move(ids)); };
    sync.syncQuestionBooks = [](std::vector<ResponseBookBean> items, std::optional<QString> since) {
        return getInstance().syncQuestionBooks(std::move(items), std::move(since));
    };
}

void QuestionBookSync::queueBookTask(std::vector<BookWork> &queue, std::function<QCoro::Task<>()> work, QString bookId)
{
    // Counted when queued, not when started: the count cannot fall to zero, and idle cannot fire,
    // while later books of the same queue are still waiting.
    ++_running;
    queue.push_back(BookWork{std::move(work), std::move(bookId)});
}

// Takes its arguments by value because it is started without being awaited and outlives the
// caller's variables.
QCoro::Task<> QuestionBookSync::startBookTasks(std::vector<BookWork> queue, QString userId)
{
    for (BookWork &next : queue) {
        // Goes back to the event loop before each book, so starting a long queue does not block
        // the screen.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Checked per book, since the account may change during any of the pauses above. A dropped
        // book must still be taken off the count, or idle would never come.
        if (CurrentUser::signedInId() != userId) {
            bookSyncLog.line(QStringLiteral("book %1 left: the account changed during the run").arg(next.bookId));
            if (--_running == 0)
                emit idle();
            continue;
        }
        // Not awaited: the books' transfers overlap, and a slow one does not hold up the next.
        fireAndForget(runBookTask(std::move(next.work), std::move(next.bookId)));
    }
}

QCoro::Task<> QuestionBookSync::runBookTask(std::function<QCoro::Task<>()> work, QString bookId)
{
    // Nothing awaits this task, so errors have to end here. That includes AccountChanged, which is
    // a std::runtime_error, and it keeps the count below correct after a failure.
    try {
        QCoro::Task<> running = work();
        co_await std::move(running);
    } catch (const std::exception &e) {
        bookSyncLog.line(QStringLiteral("book %1 stopped: %2").arg(bookId, QString::fromUtf8(e.what())));
    }
    if (--_running == 0)
        emit idle();
}

// Returns an empty string when nothing speaks against the book, otherwise the reason for the log.
// Ids and file names become parts of paths, and later steps dereference the book and question ids
// without looking, so this has to run before a server copy is stored or a local book is sent.
QString QuestionBookSync::unsafeReason(const PublishedQuestionBook &book)
{
    if (!book.id || !PathSafety::isUuid(*book.id))
        return QStringLiteral("the book id \"%1\" is no UUID").arg(book.id.value_or(QString()));
    // No cover name, or an empty one, is fine: there is no file to look for.
    const auto cover = book.coverFileName();
    if (cover && !cover->isEmpty() && !PathSafety::isSafeName(*cover))
        return QStringLiteral("the cover file name \"%1\" is unsafe").arg(*cover);
    if (!book.questions)
        return QString();
    // checkName reports a bad name by throwing, and questions that cannot be read throw as well;
    // both become a reason here, so one book is left out and the run goes on.
    try {
        const auto questions = book.questionRecords();
        for (const Question &q : *questions) {
            if (!q.questionId || !PathSafety::isUuid(*q.questionId))
                return QStringLiteral("the question id \"%1\" is no UUID").arg(q.questionId.value_or(QString()));
            QuestionFiles::checkName(q.contentFileName, "question content");
            QuestionFiles::checkName(q.imageFileName, "question picture");
            if (q.answers)
                for (const Answer &a : *q.answers)
                    QuestionFiles::checkName(a.imageFileName, "answer picture");
        }
    } catch (const UnsafePathError &e) {
        return e.message();
    } catch (const RecordReadError &e) {
        return e.message();
    }
    return QString();
}

BookUploadRequest QuestionBookSync::uploadRequestFor(const PublishedQuestionBook &book, bool deleted)
{
    BookUploadRequest::Args args;
    // The same value syncQuestionBook requires of the items it accepts from the server.
    args.metatype = 2;
    args.revisionId = book.revisionId;
    // A book the server has never taken has no base revision and is sent with 0.
    args.baseRevision = book.baseRevision().value_or(0);
    return BookUploadRequest(deleted, QString::fromStdString(book.toJson().dump()), book.updateTime, book.id, args);
}

// ---------------------------------------------------------------- the run

QCoro::Task<> QuestionBookSync::syncQuestionBooks(std::vector<ResponseBookBean> serverItems,
                                                  std::optional<QString> since)
{
    const std::optional<QString> signedIn = CurrentUser::signedInId();
    if (!signedIn)
        co_return;
    // Fixed for the whole run: rows, folders and requests below use this id, and later checks
    // compare the current session with it.
    const QString userId = *signedIn;
    PublishedQuestionBookDatabase database;
    const std::vector<PublishedQuestionBookPtr> localBooks = co_await database.getBooks(userId);
    if (!stillSignedIn(userId))
        co_return;

    // Items without a uuid are left out, and of two with the same uuid the later one wins. Local
    // books take their match out of the index, so what remains after the loop is new to this
    // machine.
    std::map<QString, ResponseBookBean> index;
    for (ResponseBookBean &item : serverItems)
        if (item.uuid)
            index[*item.uuid] = std::move(item);

    // The loop below only decides and never suspends. Deleting, writing and transferring come
    // afterwards, from these lists.
    QStringList removed;
    std::vector<BookWork> queue;
    std::vector<std::pair<PublishedQuestionBookPtr, PublishedQuestionBookPtr>> newer; // local, server
    std::vector<PublishedQuestionBookPtr> added;
    for (const PublishedQuestionBookPtr &local : localBooks) {
        if (!local || !local->id)
            continue;
        const QString id = *local->id;
        const auto found = index.find(id);
        if (found == index.end()) {
            // Someone else's book that the server no longer lists is no longer available to this
            // account, so its local copy goes. An own book is never removed for being absent from
            // the list.
            if (!isOwn(*local, userId)) {
                removed << id;
                continue;
            }
            // Absence from the list may only mean that nothing changed. With base revision 3,
            // `since` 12:00 and an update at 11:30, the book counts as unchanged and only missing
            // files are fetched; an update at 12:30 gives -1 and the book is sent. Without
            // `since`, or with an unreadable time, it is sent too.
            const bool uploadedAndUnchanged = local->baseRevision().value_or(0) >= 1 && since
                && compareTimes(since, local->updateTime).value_or(-1) >= 0;
            // A switch that was never set counts as off. The null server copy makes the upload
            // send all the book's dated files, as there is nothing to compare with.
            if (local->isCanSync.value_or(false) && !uploadedAndUnchanged)
                queueBookTask(queue, [this, local] { return withoutResult(uploadQuestionBookToServer(local, nullptr)); }, id);
            else
                queueBookTask(queue, [this, local] { return fetchMissingFiles(local); }, id);
            continue;
        }
        ResponseBookBean item = std::move(found->second);
        // The item was moved out above; erasing it keeps the second loop from treating this book
        // as new.
        index.erase(found);
        PublishedQuestionBookPtr server = item.questionBook;
        if (!server) {
            // Listed, but its record could not be read: the local copy stays.
            continue;
        }
        // The server's word on who owns it, not the record's.
        server->owner = item.ownerId ? item.ownerId : local->owner;
        // Later steps take the account from this field through accountOf, so it has to name the
        // account of this run.
        server->userId = userId;
        const std::optional<int> order = compareTimes(server->updateTime, local->updateTime);
        if (!order) {
            bookSyncLog.line(QStringLiteral("book %1 left out: a time cannot be read").arg(id));
            continue;
        }
        // The local copy is newer. Only an own book with the switch on is sent; for any other the
        // local row stays as it is and just its missing files are fetched.
        if (*order < 0) {
            if (isOwn(*local, userId) && local->isCanSync.value_or(false))
                queueBookTask(queue, [this, local, server] { return withoutResult(uploadQuestionBookToServer(local, server)); }, id);
            else
                queueBookTask(queue, [this, local] { return fetchMissingFiles(local); }, id);
        } else if (*order > 0) {
            // Stored with the row, so the next upload names the revision it is based on.
            server->setBaseRevision(item.baseRevision);
            // Without a permission on the item the one in the record stays.
            if (item.permission)
                server->permission = *item.permission;
            // Checked before the row is written, so a refused copy leaves the local book
            // untouched.
            const QString reason = unsafeReason(*server);
            if (!reason.isEmpty()) {
                bookSyncLog.line(QStringLiteral("book %1 not fetched: %2").arg(id, reason));
                continue;
            }
            newer.emplace_back(local, server);
        } else {
            queueBookTask(queue, [this, local] { return fetchMissingFiles(local); }, id);
        }
    }
    for (auto &[uuid, item] : index) {
        PublishedQuestionBookPtr server = item.questionBook;
        if (!server)
            continue;
        server->userId = userId;
        // There is no local row to fall back on, so an item without an owner keeps the one in its
        // record.
        server->owner = item.ownerId ? item.ownerId : server->owner;
        server->permission = item.permission.value_or(15);
        server->setBaseRevision(item.baseRevision);
        const QString reason = unsafeReason(*server);
        if (!reason.isEmpty()) {
            bookSyncLog.line(QStringLiteral("book %1 not created: %2").arg(uuid, reason));
            continue;
        }
        added.push_back(server);
    }

    if (!removed.isEmpty() && stillSignedIn(userId))
        co_await deleteLocalBooksOf(removed, userId);

    // The rows of new and newer server copies are written before the run
    // returns: whoever reads the books once the run is over (the book list
    // reloads then) sees them. Only their files follow afterwards.
    for (auto &[local, server] : newer) {
        const QString id = *server->id;
        std::function<QCoro::Task<>()> write = [this, local, server] { return storeServerCopy(local, server); };
        // A row that could not be written gets no file task, so no files arrive for a state the
        // database does not hold.
        const bool stored = co_await storeRowOf(id, userId, std::move(write));
        if (stored)
            queueBookTask(queue, [this, local, server] { return fetchServerFiles(local, server); }, id);
    }
    for (const PublishedQuestionBookPtr &server : added) {
        const QString id = *server->id;
        std::function<QCoro::Task<>()> write = [this, server] { return storeNewRow(server); };
        const bool stored = co_await storeRowOf(id, userId, std::move(write));
        // A new book has no older files to compare, so filling the gaps is enough.
        if (stored)
            queueBookTask(queue, [this, server] { return fetchMissingFiles(server); }, id);
    }

    // Started whatever happened above: every queued book is counted in
    // busy() and only startBookTasks settles the count, dropping the work
    // once another account is signed in.
    fireAndForget(startBookTasks(std::move(queue), userId));
    // Awaited, unlike the book tasks: the run ends after the stored results were tried, while
    // files may still be on their way.
    if (stillSignedIn(userId))
        co_await sendResultsOf(userId);
}

// False covers both a changed account and a failed write; either way the caller skips the book's
// files. Errors stop here, so one bad row does not keep the remaining books from being stored.
QCoro::Task<bool> QuestionBookSync::storeRowOf(QString bookId, QString userId, std::function<QCoro::Task<>()> write)
{
    // One book a turn of the event loop: a run over many books never holds
    // the loop for long.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!stillSignedIn(userId))
        co_return false;
    try {
        QCoro::Task<> writing = write();
        co_await std::move(writing);
    } catch (const std::exception &e) {
        bookSyncLog.line(QStringLiteral("book %1 not stored: %2").arg(bookId, QString::fromUtf8(e.what())));
        co_return false;
    }
    co_return true;
}

// Does for a single book what the run does for added ones. Nothing is caught here, so a refused
// folder or a changed account reaches the caller as an exception.
QCoro::Task<> QuestionBookSync::createLocalQuestionBook(PublishedQuestionBookPtr book)
{
    co_await storeNewRow(book);
    co_await fetchMissingFiles(book);
}

QCoro::Task<> QuestionBookSync::storeNewRow(PublishedQuestionBookPtr book)
{
    const QString userId = accountOf(*book);
    requireAccount(userId);
    const QString folder = book->baseDirPathOf(userId);
    // Without a folder the book's files would have nowhere to go, so the row is not written
    // either.
    if (folder.isEmpty())
        throw UnsafePathError(QStringLiteral("Refused: no folder for the question book ") + book->id.value_or(QString()));
    QDir().mkpath(folder);
    PublishedQuestionBookDatabase database;
    // The server's times stay: the copy is exactly as new as the server's.
    const PublishedQuestionBook row = *book;
    co_await database.insert(row, true);
}

// Both steps of taking over a newer server copy in a row. The run calls them apart, so that all
// rows are written before the file transfers start.
QCoro::Task<> QuestionBookSync::downloadQuestionBookFromServer(PublishedQuestionBookPtr local,
                                                               PublishedQuestionBookPtr server)
{
    co_await storeServerCopy(local, server);
    co_await fetchServerFiles(local, server);
}

QCoro::Task<> QuestionBookSync::storeServerCopy(PublishedQuestionBookPtr local, PublishedQuestionBookPtr server)
{
    // The account the run decided for, and its folder, taken now.
    const QString userId = server->userId.value_or(accountOf(*local));
    requireAccount(userId);
    const QString id = *server->id;
    // What only this machine knows stays: the switch, the list position and
    // whether the user's result was sent, as the row holds them now (the
    // result may have been sent since the run read `local`).
    PublishedQuestionBookDatabase database;
    // The row may be gone by now; the copy the run read then supplies the values to keep.
    const PublishedQuestionBookPtr current = co_await database.getBook(id, userId);
    const PublishedQuestionBook &kept = current ? *current : *local;
    // These are set on the shared server record itself, not on a copy.
    server->isCanSync = kept.isCanSync;
    server->manualOrder = kept.manualOrder;
    server->setAlreadySendResult(kept.alreadySendResult());
    DbRow row = server->toDBJson();
    // The id selects the row in the update below and is not one of the columns to change.
    row.remove(QStringLiteral("id"));
    co_await database.update(id, userId, row, true);
}

// Needs `local` as it was before the row was overwritten: its times show which pictures are out of
// date. Files that fail are logged and do not stop the others.
QCoro::Task<> QuestionBookSync::fetchServerFiles(PublishedQuestionBookPtr local, PublishedQuestionBookPtr server)
{
    const QString userId = server->userId.value_or(accountOf(*local));
    requireAccount(userId);
    const QString id = *server->id;
    const QString folder = server->baseDirPathOf(userId);
    if (folder.isEmpty())
        co_return;
    QDir().mkpath(folder);
    const auto serverCover = server->coverFileName();
    const auto localCover = local->coverFileName();
    if (!QuestionFiles::names(serverCover)) {
        // The old name is checked before it is used for deleting, so that the removal cannot reach
        // outside the book's folder.
        if (QuestionFiles::names(localCover) && PathSafety::isSafeName(*localCover) && *localCover != QString())
            QFile::remove(folder + QLatin1Char('/') + *localCover);
    } else if (server->coverUpdateTime != local->coverUpdateTime) {
        // Any difference in the cover time leads here, and the new cover may have the same name as
        // the old, hence the replacing fetch. If it fails the old cover stays.
        const bool fetched = co_await fetchFile(id, folder, *serverCover, true);
        requireAccount(userId);
        if (!fetched)
            bookSyncLog.line(QStringLiteral("cover of %1 not fetched: %2").arg(id, *serverCover));
    }

    // Pictures the server changed since the local copy are fetched anew;
    // anything else missing is fetched as on creation.
    const std::vector<Question> localQuestions = local->questionRecords().value_or(std::vector<Question>{});
    const std::vector<Question> serverQuestions = server->questionRecords().value_or(std::vector<Question>{});
    for (const Question &question : serverQuestions) {
        const Question *before = findQuestion(localQuestions, question.questionId);
        const QString qfolder = folder + QLatin1Char('/') + *question.questionId;
        // Only a picture with a time on both sides is compared: local 10:00 and server 10:05 gives
        // 1 and fetches it. An unreadable time gives 0 and leaves the file alone. A question not
        // known locally is left to fetchMissingFiles.
        if (QuestionFiles::names(question.imageFileName) && question.imageUpdateTime && before
            && before->imageUpdateTime
            && compareTimes(question.imageUpdateTime, before->imageUpdateTime).value_or(0) > 0) {
            const bool fetched = co_await fetchFile(id, qfolder, *question.imageFileName, true);
            requireAccount(userId);
            if (!fetched)
                bookSyncLog.line(QStringLiteral("book %1, question %2: picture not fetched").arg(id, *question.questionId));
            else
                tileChanged(id);
        }
    }
    // Runs last and skips files that exist, so it does not fetch the pictures replaced above a
    // second time.
    co_await fetchMissingFiles(server);
}

// Looks only at whether a file exists, never at its time, so it can be repeated at will and picks
// up what an earlier attempt did not get. A failed file is logged and the next one is tried.
QCoro::Task<> QuestionBookSync::fetchMissingFiles(PublishedQuestionBookPtr book)
{
    const QString userId = accountOf(*book);
    requireAccount(userId);
    const QString folder = book->baseDirPathOf(userId);
    if (folder.isEmpty())
        co_return;
    const QString id = *book->id;
    const auto cover = book->coverFileName();
    // Names that could leave the folder are never fetched (nor looked for).
    auto safe = [](const std::optional<QString> &name) { return QuestionFiles::names(name) && PathSafety::isSafeName(*name); };
    if (safe(cover) && !QFileInfo::exists(folder + QLatin1Char('/') + *cover)) {
        QDir().mkpath(folder);
        FileDownloadRequest request = downloadRequest(id, *cover);
        const bool fetched = co_await ApiService::_getInstance().downloadQuestionBookCover(*book, request, folder);
        requireAccount(userId);
        if (fetched)
            tileChanged(id);
        else
            bookSyncLog.line(QStringLiteral("cover of %1 not fetched: %2").arg(id, *cover));
    }
    const std::vector<Question> questions = book->questionRecords().value_or(std::vector<Question>{});
    for (const Question &question : questions) {
        // Local rows arrive here without having passed unsafeReason, so the id is checked again.
        // Only this question is skipped, not the book.
        if (!question.questionId || !PathSafety::isUuid(*question.questionId))
            continue;
        const QString qfolder = folder + QLatin1Char('/') + *question.questionId;
        std::vector<QString> names;
        if (safe(question.contentFileName))
            names.push_back(*question.contentFileName);
        if (safe(question.imageFileName))
            names.push_back(*question.imageFileName);
        if (question.answers)
            for (const Answer &answer : *question.answers)
                if (safe(answer.imageFileName))
                    names.push_back(*answer.imageFileName);
        for (const QString &name : names) {
            // fetchFile would return true for a file already there, and the tile would be told of
            // a change that did not happen.
            if (QFileInfo::exists(qfolder + QLatin1Char('/') + name))
                continue;
            const bool fetched = co_await fetchFile(id, qfolder, name, false);
            requireAccount(userId);
            // Reported file by file, so the screen can show each one as it arrives.
            if (fetched)
                tileChanged(id);
            else
                bookSyncLog.line(QStringLiteral("book %1, question %2: file %3 not fetched").arg(id, *question.questionId, name));
        }
    }
}

// Sends the record first and the files only once the server has accepted it. `server` is the
// server's copy for comparing times, or null when there is none. The result speaks of the record
// alone: true is returned even when files failed, which are then only logged.
QCoro::Task<bool> QuestionBookSync::uploadQuestionBookToServer(PublishedQuestionBookPtr local,
                                                               PublishedQuestionBookPtr server, int pass)
{
    const QString reason = unsafeReason(*local);
    if (!reason.isEmpty()) {
        bookSyncLog.line(QStringLiteral("book %1 not sent: %2").arg(local->id.value_or(QString()), reason));
        co_return false;
    }
    const QString id = *local->id;
    // The account and folder of the book's row, taken now; a conflict
    // resend takes them again and so stops too once they changed.
    const QString userId = accountOf(*local);
    requireAccount(userId);
    const QString folder = local->baseDirPathOf(userId);
    PublishedQuestionBookDatabase database;
    // Built anew on each pass, so a resend carries the base revision taken from the conflict.
    const BookUploadRequest request = uploadRequestFor(*local);
    const ResponseBean reply = co_await ApiService::_getInstance().uploadBookReturnResponseBean(request, userId);
    requireAccount(userId);
    if (!reply.ok()) {
        bookSyncLog.line(QStringLiteral("book %1 not sent: code %2").arg(id, reply.code ? QString::number(*reply.code) : QStringLiteral("none")));
        co_return false;
    }
    bool conflicted = false;
    for (const Json &entry : reply.conflict()) {
        if (textOf(entry, "uuid") != id)
            continue;
        conflicted = true;
        // Taking over the server's revision lets the local content win on the resend: sent with 3
        // and answered with 5, the book goes out again based on 5.
        local->setBaseRevision(integerOf(entry, "baseRevision"));
        // Also written to the row, so that the next run starts from this revision if the passes
        // run out.
        co_await database.setAdditionalValue(id, userId, QStringLiteral("baseRevision"),
                                             local->additionalValues["baseRevision"], local->revisionId);
    }
    if (conflicted) {
        // `pass` counts from 0. With a limit of 3 the sends are passes 0, 1 and 2, and a conflict
        // on pass 2 ends the attempt.
        if (pass + 1 >= SynchronizationService::getInstance().maxConflictPasses) {
            bookSyncLog.line(QStringLiteral("book %1 still in conflict after %2 sends; left for the next run").arg(id).arg(pass + 1));
            co_return false;
        }
        co_return co_await uploadQuestionBookToServer(local, server, pass + 1);
    }
    bool accepted = false;
    for (const Json &entry : reply.response.value_or(std::vector<Json>{})) {
        if (textOf(entry, "uuid") != id)
            continue;
        accepted = true;
        local->setBaseRevision(integerOf(entry, "baseRevision"));
        co_await database.setAdditionalValue(id, userId, QStringLiteral("baseRevision"),
                                             local->additionalValues["baseRevision"], local->revisionId);
    }
    // A good reply that does not name this book is no acceptance, so its files are not sent
    // either.
    if (!accepted) {
        bookSyncLog.line(QStringLiteral("book %1 not taken by the server").arg(id));
        co_return false;
    }

    if (hasCoverIn(*local, folder)) {
        // Any difference between the two cover times sends the cover; it need not be the later
        // one.
        if (!server || server->coverUpdateTime != local->coverUpdateTime) {
            const QString cover = *local->coverFileName();
            FileUploadRequest upload = uploadRequest(id, cover);
            const bool stored = co_await ApiService::_getInstance().uploadQuestionBookFile(cover, upload, folder);
            requireAccount(userId);
            if (!stored)
                bookSyncLog.line(QStringLiteral("cover of %1 not sent").arg(id));
            else
                fireAndForget(ApiService::_getInstance().updateBookCoverCache(id, QString(), cover, userId));
        }
    } else {
        fireAndForget(ApiService::_getInstance().deleteBookCoverCache(id, userId));
    }

    const std::vector<Question> questions = local->questionRecords().value_or(std::vector<Question>{});
    const std::vector<Question> serverQuestions =
        server ? server->questionRecords().value_or(std::vector<Question>{}) : std::vector<Question>{};
    for (const Question &question : questions) {
        // Null when the server has no copy or does not know this question; the question's dated
        // files all go up then.
        const Question *remote = server ? findQuestion(serverQuestions, question.questionId) : nullptr;
        const QString qfolder = folder + QLatin1Char('/') + *question.questionId;
        // A file goes up unless the server's copy is as new.
        auto newer = [&](const std::optional<QString> &mine, const std::optional<QString> &theirs) {
            // Mine at 10:05 against theirs at 10:00 gives 1 and is sent; equal times give 0 and
            // are not. When a time cannot be read the fallback 1 sends the file, preferring a
            // needless upload to a missing one.
            return !remote || !theirs || compareTimes(mine, theirs).value_or(1) > 0;
        };
        std::vector<QString> names;
        // A file without an update time is not sent, even when it has a name.
        if (question.contentUpdateTime && QuestionFiles::names(question.contentFileName)
            && newer(question.contentUpdateTime, remote ? remote->contentUpdateTime : std::nullopt))
            names.push_back(*question.contentFileName);
        if (question.imageUpdateTime && QuestionFiles::names(question.imageFileName)
            && newer(question.imageUpdateTime, remote ? remote->imageUpdateTime : std::nullopt))
            names.push_back(*question.imageFileName);
        if (question.answers)
            for (const Answer &answer : *question.answers) {
                if (!answer.imageUpdateTime || !QuestionFiles::names(answer.imageFileName))
                    continue;
                const Answer *theirs = findAnswer(remote, answer.id);
                // The same rule with the sides swapped, which is why the fallback is -1: an
                // unreadable time must still end in sending.
                if (theirs && theirs->imageUpdateTime
                    && compareTimes(theirs->imageUpdateTime, answer.imageUpdateTime).value_or(-1) >= 0)
                    continue;
                names.push_back(*answer.imageFileName);
            }
        // One file after the other; a failure is logged and the rest still go up.
        for (const QString &name : names) {
            FileUploadRequest upload = uploadRequest(id, name);
            const bool stored = co_await ApiService::_getInstance().uploadQuestionBookFile(name, upload, qfolder);
            requireAccount(userId);
            if (!stored)
                bookSyncLog.line(QStringLiteral("book %1, question %2: file %3 not sent").arg(id, *question.questionId, name));
        }
    }
    co_return true;
}

QCoro::Task<> QuestionBookSync::deleteLocalQuestionBooks(QStringList ids)
{
    const std::optional<QString> signedIn = CurrentUser::signedInId();
    if (!signedIn)
        co_return;
    const QString userId = *signedIn;
    co_await deleteLocalBooksOf(std::move(ids), userId);
}

QCoro::Task<> QuestionBookSync::deleteLocalBooksOf(QStringList ids, QString userId)
{
    if (ids.isEmpty())
        co_return;
    PublishedQuestionBookDatabase database;
    const std::vector<PublishedQuestionBookPtr> books = co_await database.getBooks(userId);
    // Walks the account's rows rather than the ids, so an id without a row is passed over.
    for (const PublishedQuestionBookPtr &book : books) {
        if (!book->id || !ids.contains(*book->id))
            continue;
        // The folder goes by the signed-in account's tree: only while that
        // is still the account these books are of.
        if (!stillSignedIn(userId))
            co_return;
        // Files before the row: if deleting them throws, the row remains and the book can still be
        // found and deleted later.
        co_await book->deleteFile();
        co_await database.deleteBook(*book->id, userId);
        tileChanged(*book->id);
    }
}

// Returns the ids that could not be deleted, which is all of them when nobody is signed in. Ids
// without a local row are neither sent nor returned. Local rows and files are not touched here.
QCoro::Task<QStringList> QuestionBookSync::deleteQuestionBooksFromServer(QStringList ids)
{
    QStringList failed;
    const std::optional<QString> signedIn = CurrentUser::signedInId();
    if (!signedIn)
        co_return ids;
    PublishedQuestionBookDatabase database;
    const std::vector<PublishedQuestionBookPtr> books = co_await database.getBooks(*signedIn);
    for (const PublishedQuestionBookPtr &book : books) {
        if (!book->id || !ids.contains(*book->id))
            continue;
        const QString id = *book->id;
        // Sent in the session of the account whose books they are, or not at
        // all.
        if (!stillSignedIn(*signedIn)) {
            // Goes on through the loop instead of leaving it, so that each remaining book is
            // reported as failed.
            failed << id;
            continue;
        }
        if (book->hasCover())
            fireAndForget(ApiService::_getInstance().deleteBookCoverCache(id, *signedIn));
        // Deleting is an ordinary book upload with the deleted mark set.
        const BookUploadRequest request = uploadRequestFor(*book, true);
        const bool deleted = co_await ApiService::_getInstance().uploadBook(request, *signedIn);
        if (!deleted) {
            bookSyncLog.line(QStringLiteral("Failed to delete server Question book. id = ") + id);
            failed << id;
        }
    }
    co_return failed;
}

// Checks one book against the server and sends it if needed. It never writes a server copy to the
// local database.
QCoro::Task<> QuestionBookSync::syncQuestionBook(PublishedQuestionBookPtr book)
{
    const std::optional<QString> signedIn = CurrentUser::signedInId();
    if (!signedIn || !book || !book->id)
        co_return;
    const QString userId = *signedIn;
    BookRequestBean query(std::nullopt, QStringList{*book->id});
    const std::optional<std::vector<ResponseBookBean>> reply = co_await ApiService::_getInstance().getAllBooksOptimized(query, userId);
    // A failed query must end here: taken for an empty list, it would look as if the server did
    // not have the book.
    if (!reply || !stillSignedIn(userId))
        co_return;
    PublishedQuestionBookPtr server;
    for (const ResponseBookBean &item : *reply) {
        if (item.metatype != 2 || item.deleted.value_or(false) || item.uuid != book->id || !item.questionBook)
            continue;
        server = item.questionBook;
        server->userId = userId;
    }
    if (!isOwn(*book, userId) || !book->isCanSync.value_or(false))
        co_return;
    // Sent when the server has no copy, or when its copy is older and the book has no base
    // revision of 1 or more. An unreadable time gives 0 and the book is not sent on that ground.
    const bool send = !server
        || (compareTimes(server->updateTime, book->updateTime).value_or(0) < 0 && book->baseRevision().value_or(0) < 1);
    if (!send)
        co_return;
    try {
        // Only a change of account is handled here; other errors go on to the caller.
        co_await uploadQuestionBookToServer(book, server);
    } catch (const AccountChanged &e) {
        bookSyncLog.line(QStringLiteral("book %1 stopped: %2").arg(*book->id, QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------- stored results

QCoro::Task<QuestionBookSync::ResultReport> QuestionBookSync::_sendQuestionResults()
{
    // For sending results outside a run; a run calls sendResultsOf with the account it already
    // holds.
    const std::optional<QString> signedIn = CurrentUser::signedInId();
    if (!signedIn)
        co_return ResultReport();
    const QString userId = *signedIn;
    ResultReport report = co_await sendResultsOf(userId);
    co_return report;
}

// A file in the account's result folder is a result still to be delivered, and it is removed only
// once the server has it. The report counts delivered files as sent, those left for another try as
// kept, and those that could not be opened or parsed as broken; broken ones stay on disk too.
QCoro::Task<QuestionBookSync::ResultReport> QuestionBookSync::sendResultsOf(QString userId)
{
    ResultReport report;
    if (!QuestionDirs::isInitialised() || !stillSignedIn(userId))
        co_return report;
    const QString folder = QuestionDirs::publishedResultUserPath(userId);
    if (!QFileInfo(folder).isDir())
        co_return report;
    // The list is taken once, before the first send. Files added meanwhile wait for the next call.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // A link could hand the server any file of the machine.
        if (entry.isSymLink() || !entry.isFile())
            continue;
        const QString path = entry.absoluteFilePath();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            bookSyncLog.line(QStringLiteral("send question request error. file : ") + path);
            ++report.broken;
            continue;
        }
        QString error;
        const std::optional<Json> request = JsonText::tryParse(file.readAll(), &error);
        file.close();
        // Valid JSON that is no object leaves the parser's error empty, so the log line supplies
        // its own wording.
        if (!request || !request->is_object()) {
            bookSyncLog.line(QStringLiteral("send question request error. file : ") + path + QStringLiteral(".\nerror : ")
                    + (error.isEmpty() ? QStringLiteral("not a JSON object") : error));
            ++report.broken;
            continue;
        }
        // Each result goes in its own account's session: once another
        // account is signed in, the rest stays for this one's next run.
        if (!stillSignedIn(userId)) {
            bookSyncLog.line(QStringLiteral("sending results stopped: another account is signed in"));
            co_return report;
        }
        const Json body = *request;
        const ResponseBean reply = co_await ApiService::_getInstance().sendQuestionResult(body);
        if (!stillSignedIn(userId)) {
            // Whatever the reply, the file stays: if the server took it, the
            // next run hears "result already exists" and settles it then.
            bookSyncLog.line(QStringLiteral("sending results stopped: another account signed in meanwhile. file : ") + path);
            ++report.kept;
            co_return report;
        }
        bool sent = false;
        if (reply.code == 200) {
            bookSyncLog.line(QStringLiteral("send question request. file : ") + path);
            sent = true;
        } else if (reply.code == 500 && reply.message == QStringLiteral("result already exists")) {
            // Delivered earlier, so it is settled like a fresh success. The message has to match
            // exactly; any other 500 keeps the file.
            bookSyncLog.line(QStringLiteral("send question request. but result already exists. file : ") + path);
            sent = true;
        } else {
            bookSyncLog.line(QStringLiteral("send question request error. file : ") + path);
        }
        if (!sent) {
            ++report.kept;
            continue;
        }
        ++report.sent;
        // Removed only now that the server has the result. A file that cannot be removed is sent
        // again next time.
        QFile::remove(path);
        co_await _updateSendResultFlg(body, userId);
    }
    co_return report;
}

// Records on the book's row that its result was delivered. storeServerCopy reads the row again
// before overwriting it, so the mark survives a server update that was decided earlier.
QCoro::Task<> QuestionBookSync::_updateSendResultFlg(Json request, QString userId)
{
    const std::optional<QString> bookId = textOf(request, "bookId");
    // A result that names no book has no row to mark; it still counts as sent.
    if (!bookId)
        co_return;
    PublishedQuestionBookDatabase database;
    const QString id = *bookId;
    const int changed = co_await database.setAdditionalValue(id, userId, QStringLiteral("alreadySendResult"), Json(2));
    // No tile is told when no row was changed, for instance because the book is no longer stored
    // for this account.
    if (changed > 0)
        tileChanged(id);
}
