#include "questions/question_book_publisher.h"

#include "sqlite/sqlite_database.h"
#include "questions/question_errors.h"
#include "account/record_context.h"
#include "account/user_bean.h"
#include "questions/question_dirs.h"
#include "questions/published_question_book_database.h"
#include "questions/question_book_database.h"
#include "base/async.h"
#include "base/file_copy_job.h"
#include "base/file_util.h"
#include "base/format_util.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// The files of `source` (regular files and folders only; links and other
// entries are skipped) as copies into `target`; the folders to make, even
// empty ones, in `folders`.
FileCopies listCopies(const QString &source, const QString &target, QStringList &folders)
{
    FileCopies copies;
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(source);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        const QString relative = base.relativeFilePath(path);
        // A folder reached through a link is never entered: every part of
        // the path must be a real folder.
        if (QFileInfo(info.absolutePath()).isSymLink())
            continue;
        if (info.isDir())
            folders << target + QLatin1Char('/') + relative;
        else if (info.isFile())
            copies.push_back({path, target + QLatin1Char('/') + relative});
    }
    return copies;
}

// The published database attached to another connection for as long as
// this lives.
class PublishedAttachment {
public:
    static inline const QString schema = QStringLiteral("published_books");

    PublishedAttachment(SqliteDatabase &db, const QString &path) : _db(db)
    {
        _db.execute(QStringLiteral("ATTACH DATABASE ? AS ") + SqliteDatabase::quoteIdentifier(schema), {path});
    }
    ~PublishedAttachment()
    {
        try {
            _db.execute(QStringLiteral("DETACH DATABASE ") + SqliteDatabase::quoteIdentifier(schema));
        } catch (const std::exception &) {
            // Still attached: the next ATTACH under this name fails and says so.
        }
    }
    PublishedAttachment(const PublishedAttachment &) = delete;
    PublishedAttachment &operator=(const PublishedAttachment &) = delete;

private:
    SqliteDatabase &_db;
};

// A sibling of `folder` that does not exist yet.
QString besides(const QString &folder, const char *kind)
{
    return folder + QLatin1Char('.') + QLatin1String(kind) + QLatin1Char('-') + FormatUtil::getUUID();
}

} // namespace

QCoro::Task<QuestionBookPublisher::Published> QuestionBookPublisher::publish(
    QuestionBook &book, QString userId, bool incrementRevision, std::vector<PublishedQuestionBookPtr> published)
{
    if (!book.id || book.id->isEmpty())
        throw AppError(QStringLiteral("Refused: a question book without an id"));
    const QString time = FormatUtil::getTimeFormat();

    PublishedQuestionBookPtr copy;
    for (const PublishedQuestionBookPtr &candidate : published)
        if (candidate && candidate->originalId == book.id) {
            copy = candidate;
            break;
        }
    Published result;
    result.time = time;
    result.id = copy && copy->id ? *copy->id : FormatUtil::getUUID().toLower();
    result.revisionId = copy ? (incrementRevision ? copy->revisionId + 1 : copy->revisionId) : 1;

    // The record as it will be stored; `book` itself changes only once
    // everything is written.
    QuestionBook publishing = book;
    publishing.publishedTime = time;
    publishing.updateTime = time;
    publishing.published = true;
    if (copy)
        publishing.additionalValues["baseRevision"] =
            copy->baseRevision() ? Json(*copy->baseRevision()) : Json(nullptr);

    // 1. The book's files into a staging folder beside the published one.
    const QString target = QuestionDirs::publishedBookDirPath(userId, result.id);
    const QString source = book.baseDirPath();
    const bool hasFolder = !source.isEmpty() && QFileInfo(source).isDir() && !QFileInfo(source).isSymLink();
    QString staging;
    if (hasFolder) {
        staging = besides(target, "staging");
        QStringList folders;
        FileCopies copies = listCopies(source, staging, folders);
        folders.prepend(staging);
        for (const QString &folder : folders)
            if (!QDir().mkpath(folder)) {
                fireAndForget(FileUtil::deleteDirectoryOnWorker(staging));
                throw AppError(QStringLiteral("Cannot create the folder ") + folder);
            }
        const FileCopyJob::Result copied = co_await FileCopyJob::run(std::move(copies));
        if (!copied.ok) {
            fireAndForget(FileUtil::deleteDirectoryOnWorker(staging));
            throw AppError(QStringLiteral("Publishing stopped: ") + copied.error);
        }
    }

    // 2. The copy into place; the folder it replaces is kept aside until the
    // rows are written, so a failure can put it back.
    QString aside;
    auto restoreFolder = [&] {
        if (hasFolder) {
            if (QFileInfo::exists(target))
                QDir().rename(target, staging);
            fireAndForget(FileUtil::deleteDirectoryOnWorker(staging));
        }
        if (!aside.isEmpty())
            QDir().rename(aside, target);
    };
    if (hasFolder) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (QFileInfo::exists(target)) {
            aside = besides(target, "replaced");
            if (!QDir().rename(target, aside)) {
                fireAndForget(FileUtil::deleteDirectoryOnWorker(staging));
                throw AppError(QStringLiteral("Cannot replace the folder ") + target);
            }
        }
        if (!QDir().rename(staging, target)) {
            if (!aside.isEmpty())
                QDir().rename(aside, target);
            fireAndForget(FileUtil::deleteDirectoryOnWorker(staging));
            throw AppError(QStringLiteral("Cannot put the published folder in place: ") + target);
        }
    }

    // 3. The published row and the studio's mark in one transaction over
    // both files: the studio's connection attaches the published database,
    // so one COMMIT writes both or neither (two commits could leave the
    // published row and revision without the studio's mark when the second
    // one fails).
    try {
        PublishedQuestionBookDatabase publishedDb;
        QuestionBookDatabase studioDb(userId);
        // Opened first: a new file gets its table.
        co_await publishedDb.database();
        SqliteDatabase *studioConnection = co_await studioDb.database();
        const QString bookId = *book.id;
        const QString bookUser = book.userId.value_or(userId);
        PublishedAttachment attached(*studioConnection, publishedDb.databasePath());
        SqliteTransaction transaction(*studioConnection);
        if (copy) {
            const int changed = PublishedQuestionBookDatabase::updateFromQuestionBookOn(
                *studioConnection, PublishedAttachment::schema, publishing, result.id, result.revisionId);
            if (changed == 0)
                throw AppError(QStringLiteral("The published copy of the book is gone: ") + result.id);
        } else {
            PublishedQuestionBookDatabase::insertFromQuestionBookOn(*studioConnection, PublishedAttachment::schema,
                                                                    publishing, result.id);
        }
        co_await studioDb.publish(bookId, bookUser, time);
        transaction.commit();
    } catch (...) {
        restoreFolder();
        throw;
    }
    if (!aside.isEmpty())
        fireAndForget(FileUtil::deleteDirectoryOnWorker(aside));
    book = std::move(publishing);
    co_return result;
}

QCoro::Task<> QuestionBookPublisher::publishAll(std::vector<QuestionBook> books, bool incrementRevision)
{
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (!user || !user->userId)
        co_return;
    const QString userId = *user->userId;
    PublishedQuestionBookDatabase database;
    std::vector<PublishedQuestionBookPtr> published = co_await database.getBooks(userId);
    for (QuestionBook &book : books) {
        const Published done = co_await publish(book, userId, incrementRevision, published);
        // A book listed twice reuses the copy just made.
        auto entry = std::make_shared<PublishedQuestionBook>();
        entry->id = done.id;
        entry->originalId = book.id;
        entry->revisionId = done.revisionId;
        published.push_back(entry);
    }
}
