#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The server's summaries of the results collected for one published exam or
// questionnaire of the signed-in user: the book's name, how many people
// answered and, for an exam, the average points, with the book's cover.
// Both come from the result-summary calls of ApiService.

// What both summaries hold.
class QuestionResultSummary {
public:
    // The server's id of the book; it may carry a revision behind a ":".
    std::optional<QString> bookId;
    std::optional<QString> questionBookName;
    // The cover picture in base64, possibly empty.
    std::optional<QString> bookCoverImage;
    // The built-in cover's name when the book has no picture.
    std::optional<QString> defaultCover;
    // The decoded cover; none for an empty cover and for one that is not
    // base64 (a bad cover costs the picture, not the whole list).
    std::optional<QByteArray> coverBytes;
    // The text after the last ":" of bookId; none without a colon.
    std::optional<QString> revision;

    // "questionBookName:bookId" (bookId "null" when absent); throws AppError
    // when the name is absent.
    QString toString() const;

protected:
    // Reads the shared fields; throws RecordReadError for a value of the
    // wrong kind.
    void readCommon(const Json &json);
    // The JSON form in its key order; averagePoint only for an exam.
    Json writeForm(const char *countKey, const std::optional<qint64> &count,
                   const std::optional<QString> *averagePoint) const;
};

class ExamResult : public QuestionResultSummary {
public:
    std::optional<qint64> examineeNumber;
    // The average points as the server formats them.
    std::optional<QString> averagePoint;

    // Throws RecordReadError for a value of the wrong kind.
    static ExamResult fromJson(const Json &json);
    // "bookId", "questionBookName", "examineeNumber", "averagePoint",
    // "bookCoverImage", "defaultCover"; coverBytes and revision are not
    // written.
    Json toJson() const;
};

class QuestionnaireResult : public QuestionResultSummary {
public:
    std::optional<qint64> questionnaireNumber;

    // Throws RecordReadError for a value of the wrong kind.
    static QuestionnaireResult fromJson(const Json &json);
    // "bookId", "questionBookName", "questionnaireNumber", "bookCoverImage",
    // "defaultCover".
    Json toJson() const;
};
