#pragma once

#include "questions/published_question_book.h"
#include "runner/question_book_result.h"
#include "base/json.h"

#include <QCoroTask>
#include <QString>

class ApiService;
class ExecQuestionModel;

// Hands the result of a finished run of a published book to the server, or
// keeps it as a file that the next synchronisation sends, and records the
// book's sending state (1 kept for later, 2 sent).
class ResultSender {
public:
    explicit ResultSender(ApiService &api) : _api(api) {}

    enum class Outcome {
        sent,       // the server has the result (state 2)
        kept,       // refused or unanswered; stored as a file (state 1)
        notKept,    // refused or unanswered, and the file could not be written (state unchanged)
    };
    struct Report {
        Outcome outcome = Outcome::notKept;
        // Why the file could not be written.
        QString error;
        // The book as stored after the state was recorded, or the book handed
        // in (which carries the state too) when it could not be read again;
        // null when no book was handed in.
        PublishedQuestionBookPtr book;
        // Why the state (sent or kept) could not be written to the book's
        // row; the book handed in carries it all the same.
        QString stateError;
    };

    // The request: {"bookId", "revisionId", "date", "overwritable",
    // "resultId", "result" (Base64 of the record's JSON text)}.
    static Json createRequest(const ExecQuestionModel &model, const QuestionBookResult &record);

    // Sends the request; on refusal or no answer writes it as
    // <result folder>/<userId>/<resultId>.json (a temporary file renamed into
    // place) and only then records state 1. The state is set on `book`
    // itself (the object the book list holds) and written to its row; a
    // failure there is reported in stateError, never thrown, since the
    // server may already hold the result. `userId`: the record's user.
    QCoro::Task<Report> send(Json request, PublishedQuestionBookPtr book, QString userId);

    // Whether a reply means the server holds the result.
    static bool accepted(const std::optional<int> &code, const std::optional<QString> &message);

    // Writes the request as the stored result file; false with the reason
    // when it could not be written (nothing is left under the final name).
    static bool writeQuestionResult(const QString &userId, const Json &request, QString *error);

private:
    ApiService &_api;
};
