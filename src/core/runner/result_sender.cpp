#include "runner/result_sender.h"

#include "runner/exec_question_model.h"
#include "net/api_service.h"
#include "questions/published_question_book_database.h"
#include "questions/question_dirs.h"
#include "base/log.h"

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
    request["result"] = record.toJsonBytes().toBase64().toStdString();
    return request;
}

bool ResultSender::accepted(const std::optional<int> &code, const std::optional<QString> &message)
{
    if (code == 200)
        return true;
    return code == 500 && message == QStringLiteral("result already exists");
}

bool ResultSender::writeQuestionResult(const QString &userId, const Json &request, QString *error)
{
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
    qint64 state = 2;
    if (accepted(reply.code, reply.message)) {
        report.outcome = Outcome::sent;
    } else if (writeQuestionResult(userId, request, &report.error)) {
        report.outcome = Outcome::kept;
        state = 1;
    } else {
        report.outcome = Outcome::notKept;
        Log::writeLogLine(QStringLiteral("question run: the result could not be kept for a later sending: ") + report.error);
        co_return report;
    }
    if (!book || !book->id)
        co_return report;
    const QString bookId = *book->id;
    const QString owner = book->userId.value_or(userId);
    PublishedQuestionBookDatabase database;
    co_await database.setAdditionalValue(bookId, owner, QStringLiteral("alreadySendResult"), Json(state),
                                         book->revisionId);
    report.book = co_await database.getBook(bookId, owner);
    co_return report;
}
