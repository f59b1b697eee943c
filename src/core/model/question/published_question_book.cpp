/*
 * Holds a published question book and converts it to and from the server's JSON. Several values
 * have no member of their own but live in the JSON object additionalValues, behind getters that
 * check the type and fall back when it does not fit. Questions are kept as raw JSON and their
 * points in a separate map by question id; readJson fills both and toJson joins them again, with
 * the map deciding. Typed questions are made on request by questionRecords and stored back by
 * setQuestionRecords.
 */
#include "model/question/published_question_book.h"

#include "model/question/question.h"

#include "model/record_context.h"
#include "model/record_json.h"
#include "util/path_safety.h"

namespace {
// Gives null for a missing or null value, so the getters below need only one pointer test before
// they check the type.
const Json *additional(const Json &values, const char *key) { return RecordJson::nonNull(values, key); }
} // namespace

// Stores the default in an unset title despite being const, so toJson sees it as set after the
// first call.
QString PublishedQuestionBook::title() const
{
    if (!_title)
        _title = QString(QLatin1String(""));
    return *_title;
}

// Matches by exact case and changes nothing for other names: "a.png" sets ".png", while "a.PNG" or
// "a.jpeg" leaves the former extension in place.
void PublishedQuestionBook::setFileExtention(const QString &name)
{
    if (name.endsWith(QLatin1String(".png")))
        fileExtention = QStringLiteral(".png");
    else if (name.endsWith(QLatin1String(".jpg")))
        fileExtention = QStringLiteral(".jpg");
}

// Only a JSON true counts; a missing value, a number 1 or the text "true" gives false.
bool PublishedQuestionBook::showResult() const
{
    const Json *v = additional(additionalValues, "showResult");
    return v && v->is_boolean() && v->get<bool>();
}

bool PublishedQuestionBook::limitToOneResponse() const
{
    const Json *v = additional(additionalValues, "limitToOneResponse");
    return v && v->is_boolean() && v->get<bool>();
}

QString PublishedQuestionBook::creatorLastName() const
{
    const Json *v = additional(additionalValues, "creator_lastName");
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString(QLatin1String(""));
}

QString PublishedQuestionBook::creatorFirstName() const
{
    const Json *v = additional(additionalValues, "creator_firstName");
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString(QLatin1String(""));
}

// Unlike the creator names, a missing cover name stays unset, so that callers can tell that there
// is none.
std::optional<QString> PublishedQuestionBook::coverFileName() const
{
    const Json *v = additional(additionalValues, "coverFileName");
    if (v && v->is_string())
        return QString::fromStdString(v->get<std::string>());
    return std::nullopt;
}

// The value must be stored as an integer: 7 is returned as 7, but 7.0 is a floating-point number
// in JSON and gives none.
std::optional<qint64> PublishedQuestionBook::baseRevision() const
{
    const Json *v = additional(additionalValues, "baseRevision");
    if (v && v->is_number_integer())
        return v->get<qint64>();
    return std::nullopt;
}

// Not part of toJson, so the value set here is not sent with the book.
void PublishedQuestionBook::setBaseRevision(const std::optional<qint64> &value)
{
    additionalValues["baseRevision"] = RecordJson::integer(value);
}

// Counts as 0 until first set; like the base revision, it is left out of toJson.
qint64 PublishedQuestionBook::alreadySendResult() const
{
    const Json *v = additional(additionalValues, "alreadySendResult");
    return v && v->is_number_integer() ? v->get<qint64>() : 0;
}

void PublishedQuestionBook::setAlreadySendResult(qint64 value) { additionalValues["alreadySendResult"] = value; }

// The folder is the published root, then the signed-in user, then the book id: root "/data/pub"
// and user "u1" give "/data/pub/u1/" followed by the id. It follows whoever is signed in now, not
// the book's own userId, and nothing is created on disk.
QString PublishedQuestionBook::baseDirPath() const
{
    const QString root = RecordContext::publishedRoot();
    const QString user = RecordContext::signedInUserId();
    // Both names become path parts, so each is checked first; an id such as "../x" gives an empty
    // path instead of a folder outside the root. The id's presence is tested before it is read.
    // Callers must handle the empty result.
    if (root.isEmpty() || !id || !PathSafety::isUuid(*id) || !PathSafety::isSafeName(user))
        return QString();
    return root + QLatin1Char('/') + user + QLatin1Char('/') + *id;
}

// The access code, permission, manual order, sync flag and user id are read by readJson but not
// written here.
Json PublishedQuestionBook::toJson() const
{
    Json out = Json::object();
    out["id"] = RecordJson::text(id);
    out["revisionId"] = revisionId;
    out["type"] = RecordJson::text(type);
    out["metaType"] = 2;
    out["originalId"] = RecordJson::text(originalId);
    out["ownerId"] = RecordJson::text(owner);
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["title"] = RecordJson::text(_title);
    out["time"] = RecordJson::integer(time);
    out["coverUpdateTime"] = RecordJson::text(coverUpdateTime);
    out["coverFileName"] = RecordJson::text(coverFileName());
    out["showResult"] = showResult();
    out["limitToOneResponse"] = limitToOneResponse();
    out["creator_lastName"] = creatorLastName().toStdString();
    out["creator_firstName"] = creatorFirstName().toStdString();
    out["defaultCover"] = RecordJson::text(defaultCover);
    if (questions) {
        Json list = Json::array();
        // Takes a copy of each question, so adding the points does not alter the stored list.
        for (Json q : *questions) {
            // Each question carries its points from this book's scores.
            const auto qid = q.is_object() && q.contains("id") && q["id"].is_string()
                ? QString::fromStdString(q["id"].get<std::string>())
                : QString();
            // Replaces any score already in the question. With the map holding 5 for "q1" only, a
            // "q1" stored with 2 goes out with 5 and a "q2" with 0. Questions must be JSON
            // objects, as setting a key on a text or an array throws.
            q["score"] = scores.value(qid, 0);
            list.push_back(std::move(q));
        }
        out["questions"] = std::move(list);
    }
    return out;
}

// Throws on a wrong shape. The user id comes from the caller, not from the JSON, and is "-1" when
// none is given.
PublishedQuestionBookPtr PublishedQuestionBook::readJson(const Json &json, const std::optional<QString> &user)
{
    RecordJson::requireObject(json, "published question book");
    auto b = std::make_shared<PublishedQuestionBook>();
    b->originalId = RecordJson::optText(json, "originalId");
    b->createTime = RecordJson::optText(json, "createTime");
    b->updateTime = RecordJson::optText(json, "updateTime");
    b->_title = RecordJson::optText(json, "title");
    b->id = RecordJson::optText(json, "id");
    b->type = RecordJson::optText(json, "type");
    b->accessCode = RecordJson::optText(json, "accessCode");
    b->coverUpdateTime = RecordJson::optText(json, "coverUpdateTime");
    b->owner = RecordJson::optText(json, "ownerId");
    b->time = RecordJson::optInt(json, "time");
    // A book without a revision counts as revision 1.
    b->revisionId = RecordJson::optInt64(json, "revisionId").value_or(1);
    b->userId = user.value_or(QStringLiteral("-1"));
    b->defaultCover = RecordJson::anyAsText(json, "defaultCover");
    b->isCanSync = RecordJson::optBool(json, "isCanSync").value_or(true);
    // Stored as real booleans, which is the only type the matching getters accept.
    b->additionalValues["showResult"] = RecordJson::optBool(json, "showResult").value_or(false);
    b->additionalValues["limitToOneResponse"] = RecordJson::optBool(json, "limitToOneResponse").value_or(false);
    b->manualOrder = RecordJson::optInt(json, "manualOrder");
    b->permission = RecordJson::optInt(json, "permission").value_or(15);
    b->additionalValues["creator_lastName"] =
        RecordJson::optText(json, "creator_lastName").value_or(QString()).toStdString();
    b->additionalValues["creator_firstName"] =
        RecordJson::optText(json, "creator_firstName").value_or(QString()).toStdString();
    const auto coverName = RecordJson::optText(json, "coverFileName");
    b->additionalValues["coverFileName"] = RecordJson::text(coverName);
    // Without a cover name the extension keeps its initial value.
    if (coverName)
        b->setFileExtention(*coverName);
    // A missing or null list leaves the questions unset, which toJson passes on by leaving the key
    // out.
    if (const auto it = json.find("questions"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw RecordReadError(QStringLiteral("\"questions\": expected an array"));
        std::vector<Json> list;
        for (const Json &q : *it) {
            RecordJson::requireObject(q, "question");
            const auto qid = RecordJson::optText(q, "id");
            const auto score = RecordJson::optInt64(q, "score");
            // Stricter than toJson, which falls back to 0: one question without an id or a
            // whole-number score fails the entire book.
            if (!qid || !score)
                throw RecordReadError(QStringLiteral("question: \"id\" and \"score\" are required"));
            // A repeated id overwrites the earlier points but both questions stay in the list:
            // "q1" with 2 and then "q1" with 5 are both written out with 5.
            b->scores.insert(*qid, *score);
            list.push_back(q);
        }
        b->questions = std::move(list);
    }
    return b;
}

// Gives null and an error text where readJson throws.
PublishedQuestionBookPtr PublishedQuestionBook::fromJson(const Json &json, const std::optional<QString> &user,
                                                         QString *error)
{
    auto b = RecordJson::guarded([&] { return readJson(json, user); }, error);
    return b ? *b : nullptr;
}

// None means that the questions were never set, an empty list that there are none. The records are
// parsed anew at each call, so changes to them reach the book only through setQuestionRecords.
std::optional<std::vector<Question>> PublishedQuestionBook::questionRecords() const
{
    if (!questions)
        return std::nullopt;
    std::vector<Question> out;
    out.reserve(questions->size());
    for (const Json &q : *questions)
        out.push_back(Question::fromJson(q));
    return out;
}

// Replaces the whole list but not the points: the scores map is passed to each question as it
// stands, so new questions need their entries there too, or toJson gives them 0.
void PublishedQuestionBook::setQuestionRecords(const std::vector<Question> &records)
{
    std::vector<Json> list;
    list.reserve(records.size());
    for (const Question &q : records)
        list.push_back(q.toJson(scores));
    questions = std::move(list);
}
