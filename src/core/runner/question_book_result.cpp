/*
 * Builds the record of a run and writes it as JSON. The constructors with arguments give each
 * answer and each record a new UUID, so building the same content twice gives different ids. The
 * record's JSON nests that of its answers and environment, and the string form is decoded from the
 * bytes form, so the two agree.
 */
#include "runner/question_book_result.h"

#include "base/format_util.h"

#include <QSysInfo>

// A skipped answer is neither correct nor scored, whatever is passed in. The initializers test the
// parameter skip_, not the member, so they do not depend on the order of the fields.
UserAnswer::UserAnswer(bool correct_, QString questionId_, QString questionType_, qint64 score_, bool skip_)
    : id(UuidUtil::newV4UuidString()), questionId(std::move(questionId_)), questionType(std::move(questionType_)),
      skip(skip_), correct(skip_ ? false : correct_), score(skip_ ? 0 : score_)
{
}

Json UserAnswer::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(id);
    json["questionId"] = toStd(questionId);
    json["questionType"] = toStd(questionType);
    json["skip"] = skip;
    json["correct"] = correct;
    json["score"] = score;
    // An unset list leaves its key out, while an empty one is written as []: a skipped selection
    // still has the key indexes.
    if (values) {
        Json list = Json::array();
        for (const QString &value : *values)
            list.push_back(toStd(value));
        json["values"] = std::move(list);
    }
    if (indexes) {
        Json list = Json::array();
        for (qint64 index : *indexes)
            list.push_back(index);
        json["indexes"] = std::move(list);
    }
    return json;
}

UserEnvironment UserEnvironment::current(const QString &version, const QString &buildNumber)
{
    UserEnvironment environment;
    environment.OSVer = QSysInfo::prettyProductName();
    environment.folvaneVer = QStringLiteral("Folvane X %1.%2").arg(version, buildNumber);
    return environment;
}

Json UserEnvironment::toJson() const
{
    Json json = Json::object();
    json["platform"] = toStd(platform);
    json["OSVer"] = toStd(OSVer);
    json["folvaneVer"] = toStd(folvaneVer);
    return json;
}

QuestionBookResult::QuestionBookResult(QString bookId_, QString endTime_, qint64 revisionId_, QString startTime_,
                                       QString userId_, UserEnvironment environment_)
    : id(UuidUtil::newV4UuidString()), bookId(std::move(bookId_)), revisionId(revisionId_), userId(std::move(userId_)),
      startTime(std::move(startTime_)), endTime(std::move(endTime_)), environment(std::move(environment_))
{
}

Json QuestionBookResult::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(id);
    json["bookId"] = toStd(bookId);
    json["revisionId"] = revisionId;
    json["userId"] = toStd(userId);
    json["startTime"] = toStd(startTime);
    json["endTime"] = toStd(endTime);
    json["score"] = score;
    json["perfectScore"] = perfectScore;
    Json list = Json::array();
    for (const UserAnswer &answer : answers)
        list.push_back(answer.toJson());
    json["answers"] = std::move(list);
    json["environment"] = environment.toJson();
    return json;
}

QString QuestionBookResult::toJsonString() const { return QString::fromUtf8(toJsonBytes()); }

QByteArray QuestionBookResult::toJsonBytes() const
{
    // The output is compact, with non-ASCII text left as UTF-8. With replace, invalid UTF-8 turns
    // into the replacement character, where the default handler would throw.
    return QByteArray::fromStdString(toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString QuestionBookResult::timeText(const QDateTime &time)
{
    // The conversion to UTC is what makes the added Z true: 10:00 in a zone two hours ahead is
    // written as 08:00.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}
