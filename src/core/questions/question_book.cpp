/*
 * Converts a question book between its archive JSON, its database row and the source row of a
 * published book, and looks after the folder with its cover and question files. The points live in
 * the book's scores under the question id, so fromJson() splits them off the questions and
 * toJson() passes them back in. Settings and the cover's file name sit in additionalValues, which
 * small getters read with a check of the value's kind. The import methods check the cover's name
 * before they touch the disk, then copy the cover and each question's files.
 */
#include "questions/question_book.h"

#include <QHash>

#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "questions/question_dirs.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

namespace {

const Json *additional(const Json &values, const char *key) { return RecordJson::nonNull(values, key); }

// Being [[noreturn]], this lets callers use the value straight after the kind check, with no
// branch for the bad case. The message names the kind that was found, for example "showResult":
// expected a boolean, found string.
[[noreturn]] void wrongKind(const char *key, const char *expected, const Json &value)
{
    throw RecordReadError(QStringLiteral("\"%1\": expected %2, found %3")
                              .arg(QLatin1String(key), QLatin1String(expected), QString::fromUtf8(value.type_name())));
}

// Absent and null both give false, but a value of another kind throws: the number 1 or the text
// "true" is not taken for a boolean.
bool boolValue(const Json &values, const char *key)
{
    const Json *v = additional(values, key);
    if (!v)
        return false;
    if (!v->is_boolean())
        wrongKind(key, "a boolean", *v);
    return v->get<bool>();
}

// None means the key is absent or null. An empty text is a value of its own and comes back as
// such, so callers that want a default add it with value_or().
std::optional<QString> textValue(const Json &values, const char *key)
{
    const Json *v = additional(values, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key, "a text", *v);
    return QString::fromStdString(v->get_ref<const std::string &>());
}

Json scoresJson(const QuestionScores &scores)
{
    Json out = Json::object();
    for (const auto &[key, value] : scores)
        out[key.toStdString()] = value;
    return out;
}

// Reads back what scoresJson() wrote: an object with one whole number per question id. Anything
// else throws, so a damaged row is not read as a book with fewer points.
QuestionScores scoresFrom(const Json &json)
{
    if (!json.is_object())
        throw RecordReadError(QStringLiteral("\"scores\": expected an object"));
    QuestionScores out;
    for (const auto &[key, value] : json.items()) {
        // The kind of the JSON number counts, not its value: 5 passes, while 5.0 is a
        // floating-point number and is refused.
        if (!value.is_number_integer())
            wrongKind("scores", "integers", value);
        out.insert(QString::fromStdString(key), value.get<qint64>());
    }
    return out;
}

// An empty object becomes none, so the column holds no "{}". fromDBJson() turns a missing text
// back into an empty object, and the round trip loses nothing.
std::optional<QString> additionalText(const Json &values)
{
    if (!values.is_object() || values.empty())
        return std::nullopt;
    return RecordJson::dump(values);
}


} // namespace

QuestionBook::QuestionBook()
    : id(FormatUtil::getUUID())
{
    // The clock is read once, so that a new book has exactly the same creation and update time.
    const QString now = FormatUtil::getTimeFormat();
    createTime = now;
    updateTime = now;
}

// Delegates to the default constructor first, so the id and both times are set before the given
// values go in.
QuestionBook::QuestionBook(std::optional<QString> title_, std::optional<QString> type_, std::optional<int> time_,
                           std::optional<QString> defaultCover_, std::optional<std::vector<Question>> questions_)
    : QuestionBook()
{
    title = std::move(title_);
    type = std::move(type_);
    time = time_;
    defaultCover = std::move(defaultCover_);
    // An explicit none becomes an empty list here. A book without any list therefore comes from
    // fromJson() or fromDBJson(), or from code that resets the field.
    questions = questions_ ? std::move(questions_) : std::optional<std::vector<Question>>(std::vector<Question>{});
}

bool QuestionBook::showResult() const { return boolValue(additionalValues, "showResult"); }
bool QuestionBook::limitToOneResponse() const { return boolValue(additionalValues, "limitToOneResponse"); }
QString QuestionBook::creatorLastName() const
{
    return textValue(additionalValues, "creator_lastName").value_or(QString(QLatin1String("")));
}
QString QuestionBook::creatorFirstName() const
{
    return textValue(additionalValues, "creator_firstName").value_or(QString(QLatin1String("")));
}
std::optional<QString> QuestionBook::coverFileName() const { return textValue(additionalValues, "coverFileName"); }

// Writes to the mutable time field although the method is const. The call can be seen afterwards:
// toString() shows "null" for an absent time before it and "0" after it.
int QuestionBook::timeValue() const
{
    if (!time)
        time = 0;
    return *time;
}

QString QuestionBook::strTime() const { return QString::number(timeValue()); }

// The id and the user id both become parts of a path, so each is checked before the join. Callers
// must test for the empty text; joining a file name to it would give a path outside the book's
// folder.
QString QuestionBook::baseDirPath() const
{
    if (!QuestionDirs::isInitialised() || !id || !PathSafety::isUuid(*id))
        return QString();
    // The folder follows the user signed in at the time of the call, not the book's userId field,
    // so the same book gives another path after a change of account.
    const QString user = RecordContext::signedInUserId();
    if (!PathSafety::isSafeName(user))
        return QString();
    return QuestionDirs::questionsDir().path() + QLatin1Char('/') + user + QLatin1Char('/') + *id +
           QStringLiteral("_qbook");
}

// Turns every failure into the empty text, so that display code can call it without a try block. A
// cover name of the wrong kind and a name refused by pathInside() both look like a book without a
// cover.
QString QuestionBook::cover() const
{
    const QString folder = baseDirPath();
    std::optional<QString> name;
    try {
        name = coverFileName();
    } catch (const RecordReadError &) {
        return QString();
    }
    // This test must come before the name is dereferenced below, since coverFileName() gives none
    // for a book without a picture.
    if (folder.isEmpty() || !QuestionFiles::names(name))
        return QString();
    try {
        return QuestionFiles::pathInside(folder, *name, "cover picture");
    } catch (const AppError &) {
        return QString();
    }
}

// A book titled "Biology" with a limit of 30 and no cover gives "Biology:30::" followed by its id:
// the cover's part stays empty, while an absent time or id is written as "null".
QString QuestionBook::toString() const
{
    if (!title)
        throw AppError(QStringLiteral("QuestionBook.toString: the book has no title"));
    return *title + QLatin1Char(':') + (time ? QString::number(*time) : QStringLiteral("null")) + QLatin1Char(':') +
           cover() + QLatin1Char(':') + id.value_or(QStringLiteral("null"));
}

// The settings go through the getters, so absent ones are written with their defaults, and one of
// the wrong kind throws instead of reaching the archive.
Json QuestionBook::toJson() const
{
    Json out = Json::object();
    out["id"] = RecordJson::text(id);
    out["type"] = RecordJson::text(type);
    out["metaType"] = 2;
    out["ownerId"] = RecordJson::text(owner);
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["title"] = RecordJson::text(title);
    out["time"] = RecordJson::integer(time);
    out["coverUpdateTime"] = RecordJson::text(coverUpdateTime);
    out["coverFileName"] = RecordJson::text(coverFileName());
    out["showResult"] = showResult();
    out["limitToOneResponse"] = limitToOneResponse();
    out["creator_lastName"] = creatorLastName().toStdString();
    out["creator_firstName"] = creatorFirstName().toStdString();
    out["defaultCover"] = RecordJson::text(defaultCover);
    // No list leaves the key out, while an empty list writes an empty array. fromJson() relies on
    // this difference to restore the same state.
    if (questions) {
        Json list = Json::array();
        // The questions do not hold their points, so the book's scores are passed along for each
        // to find its own. fromJson() demands a score with every question.
        for (const Question &q : *questions)
            list.push_back(q.toJson(scores));
        out["questions"] = std::move(list);
    }
    return out;
}

QuestionBook QuestionBook::fromJson(const Json &json) { return fromJson(json, RecordContext::signedInUserId()); }

// Starts from a default book and overwrites its fields. Works only from its two arguments and
// leaves the signed-in user to the other overload, which is what lets a worker call it.
QuestionBook QuestionBook::fromJson(const Json &json, const QString &userId)
{
    RecordJson::requireObject(json, "question book");
    QuestionBook b;
    b.createTime = RecordJson::optText(json, "createTime");
    b.updateTime = RecordJson::optText(json, "updateTime");
    b.title = RecordJson::optText(json, "title");
    // Replaces the fresh id made by the constructor even when the JSON has none, so a record
    // without an id stays without one and does not pass for a new book.
    b.id = RecordJson::optText(json, "id");
    b.type = RecordJson::optText(json, "type");
    b.accessCode = RecordJson::optText(json, "accessCode");
    b.coverUpdateTime = RecordJson::optText(json, "coverUpdateTime");
    b.owner = RecordJson::optText(json, "ownerId");
    b.time = RecordJson::optInt(json, "time");
    b.userId = userId;
    b.defaultCover = RecordJson::anyAsText(json, "defaultCover");
    // Rebuilt from the five keys below, so other keys in the JSON are not carried over. The two
    // flags and the creator's names are always filled in, with false or an empty text when absent.
    b.additionalValues = Json::object();
    b.additionalValues["showResult"] = RecordJson::optBool(json, "showResult").value_or(false);
    b.additionalValues["limitToOneResponse"] = RecordJson::optBool(json, "limitToOneResponse").value_or(false);
    b.additionalValues["creator_lastName"] = RecordJson::optText(json, "creator_lastName").value_or(QString()).toStdString();
    b.additionalValues["creator_firstName"] =
        RecordJson::optText(json, "creator_firstName").value_or(QString()).toStdString();
    const auto coverName = RecordJson::optText(json, "coverFileName");
    b.additionalValues["coverFileName"] = RecordJson::text(coverName);
    // toJson() writes no permission, so a book read back from that form takes the 15 given here.
    b.permission = RecordJson::optInt(json, "permission").value_or(15);
    b.scores = QuestionScores{};
    if (coverName)
        b.setFileExtention(*coverName);
    // The constructor left an empty list, which has to go: a missing or null "questions" must read
    // as no list, not as a list without entries.
    b.questions = std::nullopt;
    if (const auto it = json.find("questions"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw RecordReadError(QStringLiteral("\"questions\": expected an array"));
        std::vector<Question> list;
        list.reserve(it->size());
        b.scores.reserve(qsizetype(it->size()));
        // Where each id's score lies: a question met twice keeps its first
        // place and takes the later score, as insert() does, without a
        // search of every score read before it.
        QHash<QString, qsizetype> scoreAt;
        // With ids A, B, A and scores 5, 3, 7 the list keeps all three questions in order, while
        // the scores end up as A 7 and B 3.
        for (const Json &element : *it) {
            RecordJson::requireObject(element, "question");
            const auto qid = RecordJson::optText(element, "id");
            const auto score = RecordJson::optInt64(element, "score");
            // Both are needed before the question is taken: the id is the key of the score, and a
            // question without points could not be told from one worth nothing.
            if (!qid || !score)
                throw RecordReadError(QStringLiteral("question: \"id\" and \"score\" are required"));
            list.push_back(Question::fromJson(element));
            if (const auto at = scoreAt.constFind(*qid); at != scoreAt.constEnd()) {
                (b.scores.begin() + *at)->second = *score;
            } else {
                // The size is read before the append, so it is the index the new entry is about to
                // get: 0 for the first id, 1 for the second. Swapping the two lines would make
                // every stored index one too high.
                scoreAt.insert(*qid, b.scores.size());
                b.scores.append(*qid, *score);
            }
        }
        b.questions = std::move(list);
    }
    return b;
}

// Each key must be a column of the QUESTION_BOOK table, since inserts and updates are built from
// this row. Lists and objects are stored as JSON texts.
DbRow QuestionBook::toDBJson() const
{
    DbRow row;
    row.insert(QStringLiteral("id"), RecordRow::value(id));
    row.insert(QStringLiteral("userId"), RecordRow::value(userId));
    row.insert(QStringLiteral("owner"), RecordRow::value(owner));
    row.insert(QStringLiteral("type"), RecordRow::value(type));
    row.insert(QStringLiteral("updater"), RecordRow::value(updater));
    row.insert(QStringLiteral("createTime"), RecordRow::value(createTime));
    row.insert(QStringLiteral("updateTime"), RecordRow::value(updateTime));
    row.insert(QStringLiteral("title"), RecordRow::value(title));
    row.insert(QStringLiteral("time"), RecordRow::value(time));
    row.insert(QStringLiteral("published"), published ? 1 : 0);
    row.insert(QStringLiteral("publishedTime"), RecordRow::value(publishedTime));
    row.insert(QStringLiteral("accessCode"), RecordRow::value(accessCode));
    row.insert(QStringLiteral("defaultCover"), RecordRow::value(defaultCover));
    row.insert(QStringLiteral("permission"), permission);
    row.insert(QStringLiteral("coverUpdateTime"), RecordRow::value(coverUpdateTime));
    // Written even when there are no scores, as "{}", because fromDBJson() refuses a row whose
    // scores are null or not a text.
    row.insert(QStringLiteral("scores"), RecordJson::dump(scoresJson(scores)));
    // Without a list the row has no "questions" entry at all. An insert then leaves the column
    // null, which fromDBJson() reads back as no list.
    if (questions) {
        Json list = Json::array();
        // The stored form of a question goes without the book's scores; they have their own
        // column, and the question ids tie the two together.
        for (const Question &q : *questions)
            list.push_back(q.toDBJsonObject());
        row.insert(QStringLiteral("questions"), RecordJson::dump(list));
    }
    row.insert(QStringLiteral("additionalValues"), RecordRow::value(additionalText(additionalValues)));
    return row;
}

// Reads a row made by toDBJson(). Optional columns may be null, but scores must be a text, and the
// JSON texts must hold the right kind, or the read throws.
QuestionBook QuestionBook::fromDBJson(const DbRow &row)
{
    QuestionBook b;
    b.createTime = RecordRow::text(row, QStringLiteral("createTime"));
    b.updateTime = RecordRow::text(row, QStringLiteral("updateTime"));
    b.title = RecordRow::text(row, QStringLiteral("title"));
    b.type = RecordRow::text(row, QStringLiteral("type"));
    b.id = RecordRow::text(row, QStringLiteral("id"));
    b.userId = RecordRow::text(row, QStringLiteral("userId"));
    b.updater = RecordRow::text(row, QStringLiteral("updater"));
    b.owner = RecordRow::text(row, QStringLiteral("owner"));
    b.accessCode = RecordRow::text(row, QStringLiteral("accessCode"));
    b.defaultCover = RecordRow::text(row, QStringLiteral("defaultCover"));
    b.publishedTime = RecordRow::text(row, QStringLiteral("publishedTime"));
    b.coverUpdateTime = RecordRow::text(row, QStringLiteral("coverUpdateTime"));
    b.time = RecordRow::integer(row, QStringLiteral("time"));
    b.published = RecordRow::isOne(row, QStringLiteral("published"));
    b.permission = RecordRow::integer(row, QStringLiteral("permission")).value_or(15);
    const QVariant *scores = row.find(QStringLiteral("scores"));
    if (!scores || scores->isNull() || scores->typeId() != QMetaType::QString)
        throw RecordReadError(QStringLiteral("\"scores\": expected a text"));
    b.scores = scoresFrom(RecordJson::parse(scores->toString()));
    b.questions = std::nullopt;
    if (const auto text = RecordRow::text(row, QStringLiteral("questions"))) {
        const Json list = RecordJson::parse(*text);
        if (!list.is_array())
            throw RecordReadError(QStringLiteral("\"questions\": expected an array"));
        std::vector<Question> out;
        out.reserve(list.size());
        for (const Json &element : list)
            out.push_back(Question::fromDBJson(element));
        b.questions = std::move(out);
    }
    const auto additionalValues = RecordRow::text(row, QStringLiteral("additionalValues"));
    b.additionalValues = Json::object();
    // A null column and an empty text both keep the empty object set above, so the getters always
    // have an object to look in.
    if (additionalValues && !additionalValues->isEmpty()) {
        Json decoded = RecordJson::parse(*additionalValues);
        if (!decoded.is_object())
            throw RecordReadError(QStringLiteral("\"additionalValues\": expected an object"));
        b.additionalValues = std::move(decoded);
    }
    return b;
}

// Starts from the full database row, changes what a published book stores differently, then picks
// the wanted columns by name.
DbRow QuestionBook::toPublishJson() const
{
    // Works as a filter as well as an order: published and publishedTime are in the source row but
    // not listed here, so they do not reach the result. A new column of toDBJson() has to be added
    // here to be published.
    static const QStringList order{
        QStringLiteral("id"),           QStringLiteral("originalId"), QStringLiteral("createTime"),
        QStringLiteral("userId"),       QStringLiteral("owner"),      QStringLiteral("type"),
        QStringLiteral("updater"),      QStringLiteral("updateTime"), QStringLiteral("title"),
        QStringLiteral("time"),         QStringLiteral("accessCode"), QStringLiteral("defaultCover"),
        QStringLiteral("permission"),   QStringLiteral("coverUpdateTime"), QStringLiteral("scores"),
        QStringLiteral("questions"),    QStringLiteral("additionalValues")};
    // The row's values, but the questions in their JSON form with their
    // points, as the published book carries them.
    DbRow source = toDBJson();
    // The book's own id is stored a second time, so the link to the source book remains if the
    // published row is given another id.
    source.insert(QStringLiteral("originalId"), RecordRow::value(id));
    if (questions) {
        Json list = Json::array();
        for (const Question &q : *questions)
            list.push_back(q.toJson(scores));
        source.insert(QStringLiteral("questions"), RecordJson::dump(list));
    }
    DbRow row;
    for (const QString &column : order)
        if (const QVariant *value = source.find(column))
            row.insert(column, *value);
    return row;
}

void QuestionBook::setFileExtention(const QString &name) const
{
    if (name.endsWith(QLatin1String(".png")))
        fileExtention = QStringLiteral(".png");
    else if (name.endsWith(QLatin1String(".jpg")))
        fileExtention = QStringLiteral(".jpg");
}

bool QuestionBook::hasCover() const
{
    const QString first = fileExtention == QLatin1String(".png") ? QStringLiteral(".png") : QStringLiteral(".jpg");
    const QString second = first == QLatin1String(".png") ? QStringLiteral(".jpg") : QStringLiteral(".png");
    for (const QString &extension : {first, second}) {
        fileExtention = extension;
        const QString path = cover();
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return true;
    }
    return false;
}

QuestionBook QuestionBook::copy() const { return *this; }

namespace {

// The cover named by the book, copied from one folder into another when the
// archive carries it.
void copyCover(const QuestionBook &book, const QString &fromDir, const QString &toDir)
{
    // Unlike cover(), this does not catch the error for a name of the wrong kind, so the copy
    // fails with that error.
    const std::optional<QString> name = book.coverFileName();
    if (QuestionFiles::names(name))
        QuestionFiles::copyInto(fromDir, *name, toDir, *name, "cover picture");
}

} // namespace

QuestionBook QuestionBook::duplicateByImport(const QString &importDir, const QString &userId) const
{
    // Checked before anything is created, so that a refused name leaves no new folder behind.
    QuestionFiles::checkName(coverFileName(), "cover picture");
    // The default constructor supplies the new id, which names the folder below. The id must not
    // be copied from this book, or both would share one row and one folder.
    QuestionBook copy;
    copy.title = title;
    copy.accessCode = accessCode;
    copy.time = time;
    copy.type = type;
    copy.coverUpdateTime = coverUpdateTime;
    copy.defaultCover = defaultCover;
    copy.createTime = createTime;
    copy.updateTime = updateTime;
    copy.userId = userId;
    copy.owner = userId;
    copy.updater = userId;
    copy.published = false;
    copy.publishedTime.reset();
    const QString folder = QuestionDirs::questionBookDirPath(userId, *copy.id);
    QDir().mkpath(folder);
    // Copied before the book is handed back: the caller may remove the
    // archive's folder as soon as it has the book.
    copyCover(*this, importDir, folder);
    std::vector<Question> copies;
    if (questions) {
        copies.reserve(questions->size());
        for (const Question &q : *questions) {
            Question c = q.copyFromImport(importDir, userId);
            // The points are looked up under the old question id and stored under the new one: if
            // question A with 5 points is copied as B, the copy's scores hold B with 5. A question
            // without an id or without a score gets 0.
            copy.scores.insert(*c.questionId, q.questionId ? scores.value(*q.questionId, 0) : qint64(0));
            // Needs the new ids and file names that copyFromImport() has just given, and the book
            // folder made above.
            c.copyFilesToBookDir(folder, userId);
            copies.push_back(std::move(c));
        }
    }
    copy.questions = std::move(copies);
    // This carries the cover's file name along. copyCover() kept that name in the new folder, so
    // cover() finds the picture there.
    copy.additionalValues = additionalValues.is_object() ? additionalValues : Json::object();
    return copy;
}

void QuestionBook::copyFilesFromImportDir(const QString &importDir, const QString &userId) const
{
    // The copy step checks the name again, but by then the old folder is gone. Checking here first
    // makes an unsafe name throw while the book's present files still stand.
    QuestionFiles::checkName(coverFileName(), "cover picture");
    const QString folder = QuestionDirs::questionBookDirPath(userId, id.value_or(QString()));
    // Removing the old folder keeps files of questions that have left the book from staying beside
    // the new ones.
    if (QFileInfo(folder).isDir())
        QDir(folder).removeRecursively();
    copyFilesFromImportDirInto(importDir, folder);
}

// Can be called by itself with a folder of the caller's choice, so it makes its own check of the
// cover name and creates the folder.
void QuestionBook::copyFilesFromImportDirInto(const QString &importDir, const QString &folder) const
{
    QuestionFiles::checkName(coverFileName(), "cover picture");
    QDir().mkpath(folder);
    copyCover(*this, importDir, folder);
    if (questions)
        for (const Question &q : *questions)
            q.copyFiles(importDir, QuestionDirs::bookQuestionDirPath(folder, q.questionId.value_or(QString())));
}

// The path is worked out before the coroutine first suspends and is held in a local, so nothing of
// the book is read after the wait. A folder that does not exist counts as already deleted.
QCoro::Task<> QuestionBook::deleteFile() const
{
    if (!QuestionDirs::isInitialised())
        throw AppError(QStringLiteral("The question folder tree is not set up"));
    const QString dir = QuestionDirs::questionBookDirPath(RecordContext::signedInUserId(), id.value_or(QString()));
    if (QFileInfo(dir).isDir())
        co_await FileUtil::deleteDirectory(dir);
}
