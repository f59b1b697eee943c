/*
 * Builds the request for a finished run, offers it to the server, and writes it to disk as JSON
 * when the reply is not an acceptance. The sending state follows only after one of the two has
 * worked, first on the book object in memory, then in its database row. That order matters: a
 * state set earlier could mark a result as kept when no file exists. Once the result is sent or
 * kept, a database failure shows up in the report's text and leaves the outcome as it was.
 */
#include "runner/result_sender.h"

#include "runner/exec_question_model.h"
#include "net/api_service.h"
#include "questions/published_question_book_database.h"
#include "questions/question_dirs.h"
#include "base/log.h"
#include "base/records/record_json.h"
#include "base/stack_trace.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

Json ResultSender::createRequest(const ExecQuestionModel &model, const QuestionBookResult &record)
{
    Json request = Json::object();
    request["bookId"] = toStd(model.bookId);
    request["revisionId"] = model.revisionId();
    request["date"] = toStd(record.endTime);
    request["overwritable"] = !model.limitToOneResponse();
    request["resultId"] = toStd(record.id);
    // Base64 carries the record's JSON as one plain string, so its quotes and line breaks need no
    // escaping inside the request.
    request["result"] = record.toJsonBytes().toBase64().toStdString();
    return request;
}

bool ResultSender::accepted(const std::optional<int> &code, const std::optional<QString> &message)
{
    if (code == 200)
        return true;
    // The server already holding this result counts as success: if an earlier sending arrived but
    // its reply was lost, the repeat ends as sent, not as another file. Both code and text must
    // match, so any other 500 is a refusal.
    return code == 500 && message == QStringLiteral("result already exists");
}

bool ResultSender::writeQuestionResult(const QString &userId, const Json &request, QString *error)
{
    // Exceptions from building the path or the text become false with a reason, so send can treat
    // them like a failed write.
    try {
        const QString folder = QuestionDirs::publishedResultUserPath(userId);
        const QString resultId = request.contains("resultId") && request["resultId"].is_string()
            ? fromStd(request["resultId"].get<std::string>())
            : QString();
        const QString path = QuestionDirs::fileInside(folder, resultId + QStringLiteral(".json"), "result file");
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("cannot create ") + folder;
            return false;
        }
        // Written beside its final name and renamed into place: the
        // synchronisation never reads half a file.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = file.errorString();
            return false;
        }
        // Invalid UTF-8 is replaced by the substitute character; the default handler would throw
        // and the result would not be kept.
        const std::string text = request.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
            *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

QCoro::Task<ResultSender::Report> ResultSender::send(Json request, PublishedQuestionBookPtr book, QString userId)
{
    Report report;
    const ResponseBean reply = co_await _api.sendQuestionResult(request);
    // Holds for the accepted case; the kept branch lowers it to 1, and the notKept branch returns
    // before it is used.
    qint64 state = 2;
    if (accepted(reply.code, reply.message)) {
        report.outcome = Outcome::sent;
    } else if (writeQuestionResult(userId, request, &report.error)) {
        report.outcome = Outcome::kept;
        state = 1;
    } else {
        report.outcome = Outcome::notKept;
        Log::warning(QStringLiteral("question run: the result could not be kept for a later sending: ") + report.error);
        co_return report;
    }
    // Without a book id there is no row to update, so the report carries the outcome alone and its
    // book stays null.
    if (!book || !book->id)
        co_return report;
    // The book object the run was started from (the book list's own entry)
    // carries the state at once: reopening it in this session shows the
    // book as answered, whatever happens to the stored row below.
    book->setAlreadySendResult(state);
    report.book = book;
    const QString bookId = *book->id;
    const QString owner = book->userId.value_or(userId);
    PublishedQuestionBookDatabase database;
    try {
        int changed = 0;
        // A catch handler may not contain co_await, so it only sets this flag and the replacing
        // write runs after it.
        bool unreadable = false;
        try {
            changed = co_await database.setAdditionalValue(bookId, owner, QStringLiteral("alreadySendResult"),
                                                           Json(state), book->revisionId);
        } catch (const RecordReadError &) {
            unreadable = true;
        }
        // The stored additional values cannot be read: they are replaced by
        // the book's own, which hold the state.
        if (unreadable)
            changed = co_await database.updateAlreadySendRequestFlag(bookId, owner, book->revisionId,
                                                                     book->toDBJsonOnlyAdditionalValues());
        // No row changed means the state was not stored; throwing here sends this case through the
        // same handler as a failed write.
        if (changed == 0)
            throw AppError(QStringLiteral("the book is no longer stored"));
    } catch (const std::exception &error) {
        report.stateError = QString::fromUtf8(error.what());
        Log::warning(QStringLiteral("question run: the sending state could not be recorded: ") + report.stateError);
        co_return report;
    }
    try {
        PublishedQuestionBookPtr stored = co_await database.getBook(bookId, owner);
        if (stored)
            report.book = stored;
    } catch (const std::exception &error) {
        // The row holds the state; the book in memory stands in for it.
        Log::warning(QStringLiteral("question run: the book could not be read again: ") +
                          QString::fromUtf8(error.what()));
    }
    co_return report;
}
