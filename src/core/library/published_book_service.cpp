/*
 * Runs the book list's operations across the local published-book database, the studio database
 * and the server. Apart from downloadResults, which passes its arguments straight to the API
 * service, each method first checks that the question tree is initialised, and those given a book
 * also need its id. Each opens its own database object for the call, so the methods share nothing
 * but the logger.
 */
#include "library/published_book_service.h"

#include "base/async.h"
#include "base/format_util.h"
#include "base/log.h"
#include "net/api_service.h"
#include "questions/published_question_book_database.h"
#include "questions/question_book_database.h"
#include "questions/question_dirs.h"
#include "sync/question_book_sync.h"

namespace {
const Log bookListLog(QString(), Log::Echo::info);
} // namespace

QCoro::Task<std::vector<PublishedQuestionBookPtr>> PublishedBookService::load(QString userId)
{
    if (!QuestionDirs::isInitialised())
        co_return {};
    try {
        PublishedQuestionBookDatabase database;
        std::vector<PublishedQuestionBookPtr> books = co_await database.getBooks(userId);
        co_return books;
    } catch (const std::exception &e) {
        bookListLog.entry(QStringLiteral("Published question books not read: ") + QString::fromUtf8(e.what()));
    }
    // Reached only after a failed read, so the caller gets the same empty list as for a user id
    // with no books; the log entry is the difference.
    co_return {};
}

QCoro::Task<bool> PublishedBookService::remove(PublishedQuestionBookPtr book, std::optional<QString> me)
{
    if (!book || !book->id || !me || !QuestionDirs::isInitialised())
        co_return false;
    const QString id = *book->id;
    const QStringList ids{id};
    const QStringList failed = co_await QuestionBookSync::getInstance().deleteQuestionBooksFromServer(ids);
    // One id was sent, so a non-empty list means this very book was refused.
    if (!failed.isEmpty())
        co_return false;
    PublishedQuestionBookDatabase database;
    co_await database.deleteBook(id, *me);
    co_await book->deleteFile();
    // A book without an original id has no studio mark to clear, and its removal still counts as
    // done.
    if (book->originalId) {
        const QString originalId = *book->originalId;
        const QString owner = book->userId.value_or(*me);
        const QString now = FormatUtil::getTimeFormat();
        QuestionBookDatabase studio(owner);
        co_await studio.unPublish(originalId, owner, now);
    }
    co_return true;
}

QCoro::Task<bool> PublishedBookService::saveSyncSwitch(PublishedQuestionBookPtr book)
{
    if (!book || !book->id || !QuestionDirs::isInitialised())
        co_return false;
    DbRow values;
    // An unset switch is stored as 0, the same as off.
    values.insert(QStringLiteral("isCanSync"), book->isCanSync.value_or(false) ? 1 : 0);
    const QString id = *book->id;
    const QString userId = book->userId.value_or(QStringLiteral("-1"));
    PublishedQuestionBookDatabase database;
    co_await database.update(id, userId, values);
    // The row is written before the book is sent.
    if (book->isCanSync.value_or(false))
        co_await QuestionBookSync::getInstance().syncQuestionBook(book);
    co_return true;
}

void PublishedBookService::storeOrder(PublishedQuestionBookPtr book, int order)
{
    if (!book || !book->id || !QuestionDirs::isInitialised())
        return;
    DbRow values;
    values.insert(QStringLiteral("manualOrder"), order);
    PublishedQuestionBookDatabase database;
    // Not awaited: the caller goes on before the order is stored and gets no result.
    fireAndForget(database.update(*book->id, book->userId.value_or(QStringLiteral("-1")), values));
}

QCoro::Task<std::pair<bool, QString>> PublishedBookService::downloadResults(QString from, QString to, QString bookId,
                                                                            QString fileName, QString folder, bool csv)
{
    co_return co_await ApiService::_getInstance().downloadQuestionBookResult(from, to, bookId, fileName, folder, csv);
}
