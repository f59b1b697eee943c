#include "runner/result_data_handler.h"

#include "base/stack_trace.h"
#include "base/sp_util.h"
#include "base/log.h"
#include "questions/published_question_book_database.h"
#include "sqlite/sqlite_database.h"

#include <QUrl>

namespace pause_store {
// "-1" is how a run names nobody signed in.
bool noAccount(const QString &userId) { return userId.isEmpty() || userId == QStringLiteral("-1"); }
} // namespace pause_store

QString ResultDataHandler::storeKey(const QString &userId, const QString &bookId)
{
    // Both parts are escaped: an id holding "/" or "\" cannot reach another
    // account's group of the store, nor another book's key.
    const auto part = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return QStringLiteral("pausedRuns/") + part(userId) + QLatin1Char('/') + part(bookId);
}

QCoro::Task<> ResultDataHandler::waitForInit()
{
    if (!_spUtil)
        _spUtil = co_await SPUtil::getInstance();
}

QCoro::Task<> ResultDataHandler::addData(QString userId, ResultData data)
{
    if (pause_store::noAccount(userId))
        throw AppError(QStringLiteral("The paused answers could not be stored: nobody is signed in."));
    co_await waitForInit();
    const Json json = data.toJson();
    const bool written = co_await _spUtil->setObject(storeKey(userId, data.id), json);
    if (!written)
        throw AppError(QStringLiteral("The paused answers could not be stored."));
}

bool ResultDataHandler::onlyAccountWithBook(const QString &userId, const QString &bookId)
{
    try {
        PublishedQuestionBookDatabase database;
        const std::optional<QVariant> only = database.databaseNow().queryValue(
            QStringLiteral("SELECT COUNT(DISTINCT userId) = 1 AND MAX(userId) = ? FROM PUBLISHED_QUESTION_BOOK "
                           "WHERE id = ?"),
            {userId, bookId});
        return only && only->toInt() == 1;
    } catch (const std::exception &error) {
        Log::warning(QStringLiteral("the accounts holding a question book cannot be read: ") +
                     QString::fromUtf8(error.what()));
        return false;
    }
}

QCoro::Task<std::optional<ResultData>> ResultDataHandler::getData(QString userId, QString bookId)
{
    if (pause_store::noAccount(userId))
        co_return std::nullopt;
    co_await waitForInit();
    const QString key = storeKey(userId, bookId);
    std::optional<Json> json;
    try {
        json = _spUtil->getObject(key);
        // A record of the older form, under the book id alone, is taken over
        // by this account only when no other account on this computer holds
        // the book (and so could have paused it); otherwise it stays where it
        // is, offered to nobody.
        if (!json && _spUtil->getObject(bookId) && onlyAccountWithBook(userId, bookId)) {
            json = _spUtil->getObject(bookId);
            bool moved = false;
            if (json)
                moved = co_await _spUtil->setObject(key, *json);
            if (moved)
                _spUtil->delete_(bookId);
        }
    } catch (const AppError &error) {
        throw PauseRecordError(error.what());
    }
    if (!json)
        co_return std::nullopt;
    ResultData data = ResultData::fromJson(*json);
    // A record kept under one book is never offered for another.
    if (data.id != bookId)
        throw PauseRecordError("the record belongs to another book");
    co_return data;
}

QCoro::Task<> ResultDataHandler::deleteData(QString userId, QString bookId)
{
    if (pause_store::noAccount(userId))
        co_return;
    co_await waitForInit();
    _spUtil->delete_(storeKey(userId, bookId));
}
