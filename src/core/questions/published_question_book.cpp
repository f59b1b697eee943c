/*
 * Moves a published question book between its in-memory record, the server JSON and the database
 * row, and finds its files on disk. Points are kept in `scores`: reading the server form copies
 * each question's score there, toJson puts them back into the questions, and the row stores them
 * in a column of their own. Rarely used settings share the additionalValues map, which the typed
 * getters read with a fallback for a missing or mistyped value. Folder paths are built from ids
 * that are checked first, and an empty path means that no folder can be named, so callers test for
 * it before touching the disk.
 */
#include "questions/published_question_book.h"

#include "questions/question.h"
#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>

namespace {
// The getters below test this pointer and then the JSON type before calling get, because get
// throws on a value of another type and these maps come from stored text.
const Json *additional(const Json &values, const char *key) { return RecordJson::nonNull(values, key); }
} // namespace

// Although const, the first call on a book without a title changes the record: titleValue() gives
// none before it and the empty text after it. toDBJson and toString call this, so they have the
// same effect on a later toJson, which writes `_title` directly.
QString PublishedQuestionBook::title() const
{
    if (!_title)
        _title = QString(QLatin1String(""));
    return *_title;
}

// A name with any other ending keeps the earlier value: "cover.jpeg" and "cover.PNG" match neither
// test, so a new book stays at ".png".
void PublishedQuestionBook::setFileExtention(const QString &name)
{
    if (name.endsWith(QLatin1String(".png")))
        fileExtention = QStringLiteral(".png");
    else if (name.endsWith(QLatin1String(".jpg")))
        fileExtention = QStringLiteral(".jpg");
}

// False for a missing key and for any value that is not a JSON boolean, so a stored 1 or "true"
// also reads as false.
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

// The empty text stands for both a missing name and one that is not a string; callers cannot tell
// these from a name that is really empty.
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

// None when the key holds something other than a string. The name is returned as stored, without a
// path check; cover() makes that check before joining it to a folder.
std::optional<QString> PublishedQuestionBook::coverFileName() const
{
    const Json *v = additional(additionalValues, "coverFileName");
    if (v && v->is_string())
        return QString::fromStdString(v->get<std::string>());
    return std::nullopt;
}

// Kept in additionalValues but neither written by toJson nor read by readJson, so it lasts through
// the database row and is gone from a book freshly read from the server form. The same holds for
// alreadySendResult.
std::optional<qint64> PublishedQuestionBook::baseRevision() const
{
    const Json *v = additional(additionalValues, "baseRevision");
    if (v && v->is_number_integer())
        return v->get<qint64>();
    return std::nullopt;
}

// The key is created even when the value is none, so the map is no longer empty afterwards and the
// additionalValues column gets a JSON text instead of null.
void PublishedQuestionBook::setBaseRevision(const std::optional<qint64> &value)
{
    additionalValues["baseRevision"] = RecordJson::integer(value);
}

// 0 when the key is missing or not an integer, so a book that never had the value set reads the
// same as one set to 0.
qint64 PublishedQuestionBook::alreadySendResult() const
{
    const Json *v = additional(additionalValues, "alreadySendResult");
    return v && v->is_number_integer() ? v->get<qint64>() : 0;
}

void PublishedQuestionBook::setAlreadySendResult(qint64 value) { additionalValues["alreadySendResult"] = value; }

QString PublishedQuestionBook::baseDirPath() const { return baseDirPathOf(RecordContext::signedInUserId()); }

// Both parts become path components, and deleteFile removes the resulting folder with all its
// contents, so an id or user such as "../x" must not get through. The test that id has a value
// comes before *id is read.
QString PublishedQuestionBook::baseDirPathOf(const QString &user) const
{
    const QString root = RecordContext::publishedRoot();
    if (root.isEmpty() || !id || !PathSafety::isUuid(*id) || !PathSafety::isSafeName(user))
        return QString();
    return root + QLatin1Char('/') + user + QLatin1Char('/') + *id;
}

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
    // A book without a list leaves the key out, while an empty list is written as []. readJson
    // keeps that difference: no key gives none, [] gives an empty list.
    if (questions) {
        Json list = Json::array();
        // Taken by value on purpose: the score is set in the copy and the stored JSON form stays
        // as it was.
        for (Json q : *questions) {
            // Each question carries its points from this book's scores.
            const auto qid = q.is_object() && q.contains("id") && q["id"].is_string()
                ? QString::fromStdString(q["id"].get<std::string>())
                : QString();
            // A question without a text id, or whose id has no entry, gets 0. With scores {"a":
            // 5}, question "a" read from the row with score 0 goes out with 5.
            q["score"] = scores.value(qid, 0);
            list.push_back(std::move(q));
        }
        out["questions"] = std::move(list);
    }
    return out;
}

// Throws RecordReadError on bad input, where fromJson returns null instead. The book is built in a
// local object, so a failure halfway leaves no partly read book behind.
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
    b->revisionId = RecordJson::optInt64(json, "revisionId").value_or(1);
    b->userId = user.value_or(QStringLiteral("-1"));
    b->defaultCover = RecordJson::anyAsText(json, "defaultCover");
    b->isCanSync = RecordJson::optBool(json, "isCanSync").value_or(true);
    // Both flags are stored even when the server form lacks them, so additionalValues is not empty
    // after this read and its column will not be null.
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
    // Keeps fileExtention in step with the cover just read; a book without a cover name keeps the
    // default ".png".
    if (coverName)
        b->setFileExtention(*coverName);
    // A missing key and an explicit null both leave `questions` at none; any other value that is
    // not an array fails the read.
    if (const auto it = json.find("questions"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw RecordReadError(QStringLiteral("\"questions\": expected an array"));
        std::vector<Json> list;
        for (const Json &q : *it) {
            RecordJson::requireObject(q, "question");
            const auto qid = RecordJson::optText(q, "id");
            const auto score = RecordJson::optInt64(q, "score");
            // A score of 0 is accepted, since the test is for a missing value and not for zero.
            if (!qid || !score)
                throw RecordReadError(QStringLiteral("question: \"id\" and \"score\" are required"));
            b->scores.insert(*qid, *score);
            // The form is kept whole, including its own score. From here on `scores` is what
            // toJson and toDBJson use, so change the points there and not in the form.
            list.push_back(q);
        }
        b->questions = std::move(list);
    }
    return b;
}

// guarded wraps the pointer in an optional: none means that the read threw, with the reason left
// in *error, and is turned into a null pointer here.
PublishedQuestionBookPtr PublishedQuestionBook::fromJson(const Json &json, const std::optional<QString> &user,
                                                         QString *error)
{
    auto b = RecordJson::guarded([&] { return readJson(json, user); }, error);
    return b ? *b : nullptr;
}

// Decodes anew on each call, so changes to the returned records do not reach the book until
// setQuestionRecords is called. The score comes from the question's JSON form and not from
// `scores`; for a book read from its row that is the 0 written by toDBJson.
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

// Update `scores` before calling this, because the forms are written from it. The map itself is
// left alone: entries of questions that are no longer in the list stay, and new questions get no
// entry.
void PublishedQuestionBook::setQuestionRecords(const std::vector<Question> &records)
{
    std::vector<Json> list;
    list.reserve(records.size());
    for (const Question &q : records)
        list.push_back(q.toJson(scores));
    questions = std::move(list);
}

// ---------------------------------------------------------------- the row

namespace {

// Parses a column text such as {"q1":5,"q2":10} into points by question id. One value that is not
// an integer fails the whole text; 2.0 counts as a fraction type and is refused too.
OrderedTextMap<qint64> scoresFromText(const QString &text)
{
    const Json json = RecordJson::parse(text);
    if (!json.is_object())
        throw RecordReadError(QStringLiteral("\"scores\": expected an object"));
    OrderedTextMap<qint64> out;
    for (const auto &[key, value] : json.items()) {
        if (!value.is_number_integer())
            throw RecordReadError(QStringLiteral("\"scores\": expected integers"));
        out.insert(QString::fromStdString(key), value.get<qint64>());
    }
    return out;
}

// An empty map becomes a null column. fromDBJson skips a null there and keeps the new book's empty
// object, so the empty map survives the round trip.
QVariant additionalColumn(const Json &values)
{
    if (!values.is_object() || values.empty())
        return QVariant();
    return RecordJson::dump(values);
}

} // namespace

// Calling this may change the book: title() turns a missing title into the empty text, in the
// record as well as in the row.
DbRow PublishedQuestionBook::toDBJson() const
{
    DbRow row;
    row.insert(QStringLiteral("id"), RecordRow::value(id));
    row.insert(QStringLiteral("revisionId"), revisionId);
    row.insert(QStringLiteral("type"), RecordRow::value(type));
    row.insert(QStringLiteral("originalId"), RecordRow::value(originalId));
    row.insert(QStringLiteral("createTime"), RecordRow::value(createTime));
    row.insert(QStringLiteral("owner"), RecordRow::value(owner));
    row.insert(QStringLiteral("userId"), RecordRow::value(userId));
    row.insert(QStringLiteral("updateTime"), RecordRow::value(updateTime));
    row.insert(QStringLiteral("title"), title());
    row.insert(QStringLiteral("time"), RecordRow::value(time));
    // None is stored as 0. This differs from readJson, where a missing flag means true, so a book
    // built by hand must set the flag to be marked as syncable.
    row.insert(QStringLiteral("isCanSync"), isCanSync.value_or(false) ? 1 : 0);
    row.insert(QStringLiteral("accessCode"), RecordRow::value(accessCode));
    row.insert(QStringLiteral("defaultCover"), RecordRow::value(defaultCover));
    row.insert(QStringLiteral("manualOrder"), RecordRow::value(manualOrder));
    row.insert(QStringLiteral("permission"), permission);
    row.insert(QStringLiteral("coverUpdateTime"), RecordRow::value(coverUpdateTime));
    // Written even when there are no points, as "{}", because fromDBJson refuses a row whose
    // scores column is null.
    Json scoresJson = Json::object();
    for (const auto &[key, value] : scores)
        scoresJson[key.toStdString()] = value;
    row.insert(QStringLiteral("scores"), RecordJson::dump(scoresJson));
    // Leaving the column out has two effects: an update keeps the stored questions, while an
    // insert stores null, which fromDBJson reads back as an empty list and not as none.
    if (questions) {
        // The points live in "scores": every question's own is 0 here.
        Json list = Json::array();
        for (Json q : *questions) {
            // The test guards the assignment: setting a key on a JSON value such as a number or a
            // text would throw.
            if (q.is_object())
                q["score"] = 0;
            list.push_back(std::move(q));
        }
        row.insert(QStringLiteral("questions"), RecordJson::dump(list));
    }
    row.insert(QStringLiteral("additionalValues"), additionalColumn(additionalValues));
    return row;
}

// Reads columns by name, so the column order of the query does not matter. Unlike fromJson it
// throws on bad content and does not return null.
PublishedQuestionBookPtr PublishedQuestionBook::fromDBJson(const DbRow &row)
{
    auto b = std::make_shared<PublishedQuestionBook>();
    b->originalId = RecordRow::text(row, QStringLiteral("originalId"));
    b->createTime = RecordRow::text(row, QStringLiteral("createTime"));
    b->updateTime = RecordRow::text(row, QStringLiteral("updateTime"));
    b->_title = RecordRow::text(row, QStringLiteral("title"));
    b->id = RecordRow::text(row, QStringLiteral("id"));
    b->type = RecordRow::text(row, QStringLiteral("type"));
    b->userId = RecordRow::text(row, QStringLiteral("userId"));
    b->owner = RecordRow::text(row, QStringLiteral("owner"));
    b->accessCode = RecordRow::text(row, QStringLiteral("accessCode"));
    b->defaultCover = RecordRow::text(row, QStringLiteral("defaultCover"));
    b->coverUpdateTime = RecordRow::text(row, QStringLiteral("coverUpdateTime"));
    b->time = RecordRow::integer(row, QStringLiteral("time"));
    b->manualOrder = RecordRow::integer(row, QStringLiteral("manualOrder"));
    b->revisionId = RecordRow::int64(row, QStringLiteral("revisionId")).value_or(1);
    b->permission = RecordRow::integer(row, QStringLiteral("permission")).value_or(15);
    b->isCanSync = RecordRow::isOne(row, QStringLiteral("isCanSync"));
    const QVariant *scores = row.find(QStringLiteral("scores"));
    // The type is tested as well as null, since toString would quietly turn a number into text and
    // pass it on to the parser.
    if (!scores || scores->isNull() || scores->typeId() != QMetaType::QString)
        throw RecordReadError(QStringLiteral("\"scores\": expected a text"));
    b->scores = scoresFromText(scores->toString());
    const auto questions = RecordRow::text(row, QStringLiteral("questions"));
    std::vector<Json> list;
    // After this read `questions` holds a list in every case, possibly an empty one, so
    // existsImages does not throw for a missing list on a book from the database.
    if (questions && !questions->isEmpty()) {
        const Json parsed = RecordJson::parse(*questions);
        if (!parsed.is_array())
            throw RecordReadError(QStringLiteral("\"questions\": expected a list"));
        for (const Json &q : parsed) {
            // The result is dropped; the call is made for its exception. One unreadable question
            // fails the whole book here, before questionRecords or existsImages decode the same
            // forms again.
            Question::fromJson(q); // each must be a readable question
            list.push_back(q);
        }
    }
    b->questions = std::move(list);
    const auto additional = RecordRow::text(row, QStringLiteral("additionalValues"));
    if (additional && !additional->isEmpty()) {
        Json values = RecordJson::parse(*additional);
        if (!values.is_object())
            throw RecordReadError(QStringLiteral("\"additionalValues\": expected an object"));
        // Replaces the map as a whole, so keys without a getter are kept and written back by the
        // next toDBJson.
        b->additionalValues = std::move(values);
    }
    return b;
}

// As the values of an update this leaves the other columns as stored, whereas the row from
// toDBJson would overwrite them with this object's possibly older values.
DbRow PublishedQuestionBook::toDBJsonOnlyAdditionalValues() const
{
    DbRow row;
    row.insert(QStringLiteral("additionalValues"), additionalColumn(additionalValues));
    return row;
}

// Not const, because a missing limit is stored as 0. After the call toString shows 0 where it
// showed "null", and the row gets 0.
int PublishedQuestionBook::timeValue()
{
    if (!time)
        time = 0;
    return *time;
}

QString PublishedQuestionBook::strTime() { return QString::number(timeValue()); }

// Uses the folder of the account signed in at the moment of the call, not the book's userId, so
// the result can change when the account changes.
QString PublishedQuestionBook::cover() const
{
    const QString dir = baseDirPath();
    const auto name = coverFileName();
    if (dir.isEmpty() || !name || !PathSafety::isSafeName(*name))
        return QString();
    return dir + QLatin1Char('/') + *name;
}

// isFile is false for a directory of that name, so a folder does not pass as a cover.
bool PublishedQuestionBook::hasCover() const
{
    const QString path = cover();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Follows the signed-in user's folder, like cover(). A book with an empty list gives true, since
// there is nothing to miss.
bool PublishedQuestionBook::existsImages() const
{
    if (!questions)
        throw AppError(QStringLiteral("The published question book has no question list"));
    const QString dir = baseDirPath();
    if (dir.isEmpty())
        throw AppError(QStringLiteral("The published question book's folder cannot be named"));
    // A question or answer that names no file counts as present. That test comes first, so *name
    // is read and the path is built just for a real name.
    auto present = [](const QString &folder, const std::optional<QString> &name, const char *what) {
        return !QuestionFiles::names(name) || QFileInfo(QuestionFiles::pathInside(folder, *name, what)).isFile();
    };
    for (const Json &json : *questions) {
        const Question question = Question::fromJson(json);
        const QString qid = question.questionId.value_or(QString());
        // The id becomes a folder name, so it is checked before it is joined. Questions are
        // handled in order: a missing file in an earlier question returns false before a bad id
        // further on is reached.
        if (!PathSafety::isUuid(qid))
            throw UnsafePathError(QStringLiteral("Refused: the question id \"%1\" is no UUID").arg(qid));
        const QString folder = dir + QLatin1Char('/') + qid;
        if (!present(folder, question.contentFileName, "question content"))
            return false;
        if (!present(folder, question.imageFileName, "question picture"))
            return false;
        if (question.answers)
            for (const Answer &answer : *question.answers)
                if (!present(folder, answer.imageFileName, "answer picture"))
                    return false;
    }
    return true;
}

// Nothing is awaited here, so the rename is done, or has failed, by the time the call returns its
// task.
QCoro::Task<> PublishedQuestionBook::deleteFile() const
{
    const QString dir = baseDirPath();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        co_return;
    // Moved aside first: the book's own folder is gone at once, so a later
    // copy of the same book starts in an empty folder.
    const QString aside = dir + QStringLiteral(".deleting-") + FormatUtil::getUUID();
    // The new name is next to the old one, so this is a rename within one parent folder and not a
    // copy. The UUID keeps it from meeting a leftover of an earlier deletion of the same book.
    if (!QDir().rename(dir, aside))
        throw AppError(QStringLiteral("Cannot remove the folder ") + dir);
    // Not awaited, so the returned task says nothing about how this deletion ends.
    fireAndForget(FileUtil::deleteDirectoryOnWorker(aside));
}

// A book without an id has no folder and so no cover: title "Algebra" with time 30 gives
// "Algebra:30::null". Colons in the title are not escaped, so the text cannot be split back
// reliably.
QString PublishedQuestionBook::toString() const
{
    return title() + QLatin1Char(':') + (time ? QString::number(*time) : QStringLiteral("null")) + QLatin1Char(':')
        + cover() + QLatin1Char(':') + id.value_or(QStringLiteral("null"));
}
