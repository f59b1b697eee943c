/*
 * Reads the server's result summaries from JSON and writes them back. Each fromJson fills a fresh
 * object through readCommon, which also derives coverBytes and revision, and then reads its own
 * fields. Each toJson goes through writeForm, which leaves the derived values out.
 */
#include "questions/question_result.h"

#include "base/records/record_json.h"
#include "base/stack_trace.h"

namespace {

// Strict base64 (standard alphabet, padding optional): anything else is no
// picture at all rather than a picture of garbage.
std::optional<QByteArray> decodeCover(const QString &text)
{
    // Tested before toLatin1, which may drop or replace characters outside Latin-1 and so change
    // what gets decoded.
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // "TWFu" gives the three bytes "Man", while "TW*u" fails to decode and gives none.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

void QuestionResultSummary::readCommon(const Json &json)
{
    RecordJson::requireObject(json, "result summary");
    bookId = RecordJson::optText(json, "bookId");
    questionBookName = RecordJson::optText(json, "questionBookName");
    bookCoverImage = RecordJson::optText(json, "bookCoverImage");
    defaultCover = RecordJson::anyAsText(json, "defaultCover");
    if (bookCoverImage && !bookCoverImage->isEmpty())
        coverBytes = decodeCover(*bookCoverImage);
    // Without the colon test, section would return the whole id as the revision. "12:3" gives "3",
    // "a:b:c" gives "c", and "12:" gives a revision that is present but empty.
    if (bookId && bookId->contains(QLatin1Char(':')))
        revision = bookId->section(QLatin1Char(':'), -1);
}

QString QuestionResultSummary::toString() const
{
    if (!questionBookName)
        throw AppError(QStringLiteral("The result summary has no book name"));
    return *questionBookName + QLatin1Char(':') + bookId.value_or(QStringLiteral("null"));
}

Json QuestionResultSummary::writeForm(const char *countKey, const std::optional<qint64> &count,
                                      const std::optional<QString> *averagePoint) const
{
    Json out = Json::object();
    out["bookId"] = RecordJson::text(bookId);
    out["questionBookName"] = RecordJson::text(questionBookName);
    out[countKey] = RecordJson::integer(count);
    // A null pointer leaves the key out; a pointer to an absent value still writes the key. An
    // exam therefore has "averagePoint" in its JSON even when the server sent none.
    if (averagePoint)
        out["averagePoint"] = RecordJson::text(*averagePoint);
    out["bookCoverImage"] = RecordJson::text(bookCoverImage);
    out["defaultCover"] = RecordJson::text(defaultCover);
    return out;
}

ExamResult ExamResult::fromJson(const Json &json)
{
    ExamResult r;
    r.readCommon(json);
    r.examineeNumber = RecordJson::optInt64(json, "examineeNumber");
    r.averagePoint = RecordJson::optText(json, "averagePoint");
    return r;
}

Json ExamResult::toJson() const { return writeForm("examineeNumber", examineeNumber, &averagePoint); }

QuestionnaireResult QuestionnaireResult::fromJson(const Json &json)
{
    QuestionnaireResult r;
    r.readCommon(json);
    r.questionnaireNumber = RecordJson::optInt64(json, "questionnaireNumber");
    return r;
}

Json QuestionnaireResult::toJson() const { return writeForm("questionnaireNumber", questionnaireNumber, nullptr); }
