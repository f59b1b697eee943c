/*
 * Converts a question between its JSON form, its database row and that row as a JSON object,
 * splits fill-in texts into parts, and locates, copies and deletes the question's files. The two
 * row forms share one path: the JSON object is built from toMapForDB, and reading it back rebuilds
 * a DbRow for the other fromDBJson overload. duplicate and both copyFromImport overloads differ in
 * where the files, owner and times come from, then meet in duplicateInto. Library paths depend on
 * two pieces of process-wide state, the folder tree of QuestionDirs and the signed-in user of
 * RecordContext, so the tree must be set up before files in the library can be reached.
 */
#include "questions/question.h"

#include "account/user_bean.h"
#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "questions/question_type.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "questions/question_dirs.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A key holding null counts as missing, so callers need a single test before using the value or
// falling back to another key.
const Json *additional(const Json &values, const char *key) { return RecordJson::nonNull(values, key); }

// No list and an empty list both come out as [], so this form cannot tell them apart.
Json answersJson(const std::optional<std::vector<Answer>> &answers)
{
    Json list = Json::array();
    if (answers)
        for (const Answer &a : *answers)
            list.push_back(a.toJson());
    return list;
}

// One answer that cannot be read fails the whole list: the exception passes through and no partial
// list is returned.
std::vector<Answer> answersFrom(const Json &list)
{
    if (!list.is_array())
        throw RecordReadError(QStringLiteral("\"answers\": expected an array, found %1")
                                  .arg(QString::fromUtf8(list.type_name())));
    std::vector<Answer> out;
    out.reserve(list.size());
    for (const Json &a : list)
        out.push_back(Answer::fromJson(a));
    return out;
}

// The row form's "answers": the JSON text of the list, the empty text when
// the question has no list.
QString answersText(const std::optional<std::vector<Answer>> &answers)
{
    // An empty list gives "[]" while no list gives "". The QLatin1String makes that text empty but
    // not null, which Qt treats as different values. fromDBJson reads both back as an empty list,
    // so the difference is lost after a round trip.
    return answers ? RecordJson::dump(answersJson(answers)) : QString(QLatin1String(""));
}

// The row form's "additionalValues": the JSON text, none when empty.
std::optional<QString> additionalText(const Json &values)
{
    // A value that is not an object is dropped here without an error, because additionalFromText
    // would refuse to read it back.
    if (!values.is_object() || values.empty())
        return std::nullopt;
    return RecordJson::dump(values);
}

// Reverses additionalText: no text and the empty text both become an empty object, so the setters
// and getters find an object after a read. Valid JSON of another kind, such as "[]", throws.
Json additionalFromText(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return Json::object();
    Json decoded = RecordJson::parse(*text);
    if (!decoded.is_object())
        throw RecordReadError(QStringLiteral("\"additionalValues\": expected an object"));
    return decoded;
}

// Asks for the folder only once the tree is set up; before that the empty text lets baseDirPath
// answer "no folder" instead of failing.
QString questionsRoot() { return QuestionDirs::isInitialised() ? QuestionDirs::questionsDir().path() : QString(); }

} // namespace

// The row id, isSelect and the member score are not written, and of additionalValues only the two
// known keys are. Both are copied as they stand, so a subtype that is no text is written here
// although subtype() would throw for it.
Json Question::toJson(const QuestionScores &scores) const
{
    Json out = Json::object();
    out["id"] = RecordJson::text(questionId);
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["type"] = RecordJson::text(type);
    out["description"] = RecordJson::text(description);
    out["imageFileName"] = RecordJson::text(imageFileName);
    out["originalFileName"] = RecordJson::text(originalFileName);
    out["imageUpdateTime"] = RecordJson::text(imageUpdateTime);
    out["contentFileName"] = RecordJson::text(contentFileName);
    out["originalContentFileName"] = RecordJson::text(originalContentFileName);
    out["contentUpdateTime"] = RecordJson::text(contentUpdateTime);
    // The points come from the caller's map and not from the member score. With scores {"a": 5},
    // question "a" gets 5, and a question missing from the map or without an id gets 0.
    out["score"] = questionId ? scores.value(*questionId, 0) : qint64(0);
    out["userId"] = RecordJson::text(userId);
    out["answers"] = answersJson(answers);
    const Json *sub = additional(additionalValues, "subtype");
    out["subtype"] = sub ? *sub : Json(nullptr);
    const Json *required = additional(additionalValues, "answerRequired");
    // The legacy spelling is consulted when the current one is absent or null; either way the
    // value leaves under "answerRequired", so written JSON carries the current key alone.
    if (!required)
        required = additional(additionalValues, "answerRequied");
    out["answerRequired"] = required ? *required : Json(nullptr);
    return out;
}

// The row id stays none, and keys of the JSON object that are not read below are lost, extensible
// ones included.
Question Question::fromJson(const Json &json)
{
    RecordJson::requireObject(json, "question");
    Question q;
    // Set before the lookup so that an absent or null "answers" yields an empty list and not "no
    // list".
    q.answers = std::vector<Answer>{};
    if (const auto it = json.find("answers"); it != json.end() && !it->is_null())
        q.answers = answersFrom(*it);
    q.questionId = RecordJson::optText(json, "id");
    q.type = RecordJson::optText(json, "type");
    q.description = RecordJson::optText(json, "description");
    q.imageFileName = RecordJson::optText(json, "imageFileName");
    q.originalFileName = RecordJson::optText(json, "originalFileName");
    q.imageUpdateTime = RecordJson::optText(json, "imageUpdateTime");
    q.userId = RecordJson::optText(json, "userId");
    q.createTime = RecordJson::optText(json, "createTime");
    q.updateTime = RecordJson::optText(json, "updateTime");
    q.contentFileName = RecordJson::optText(json, "contentFileName");
    q.originalContentFileName = RecordJson::optText(json, "originalContentFileName");
    q.contentUpdateTime = RecordJson::optText(json, "contentUpdateTime");
    q.score = RecordJson::optInt64(json, "score");
    if (const Json *sub = additional(json, "subtype"))
        q.additionalValues["subtype"] = *sub;
    // The legacy key goes first so that the current one can overwrite it. With "answerRequied"
    // true and "answerRequired" false the result is false; with "answerRequired" null the legacy
    // true stays.
    if (const Json *legacy = additional(json, "answerRequied"))
        q.additionalValues["answerRequired"] = *legacy;
    if (const Json *required = additional(json, "answerRequired"))
        q.additionalValues["answerRequired"] = *required;
    return q;
}

// score and isSelect have no column, so a question read back from a row has their defaults, 0 and
// false. A new column has to be added here, in fromDBJson and in the order list of
// toMapForInsertToDB.
DbRow Question::toMapForDB() const
{
    DbRow row;
    row.insert(QStringLiteral("id"), RecordRow::value(id));
    row.insert(QStringLiteral("questionId"), RecordRow::value(questionId));
    row.insert(QStringLiteral("type"), RecordRow::value(type));
    row.insert(QStringLiteral("description"), RecordRow::value(description));
    row.insert(QStringLiteral("userId"), RecordRow::value(userId));
    row.insert(QStringLiteral("imageFileName"), RecordRow::value(imageFileName));
    row.insert(QStringLiteral("originalFileName"), RecordRow::value(originalFileName));
    row.insert(QStringLiteral("imageUpdateTime"), RecordRow::value(imageUpdateTime));
    row.insert(QStringLiteral("createTime"), RecordRow::value(createTime));
    row.insert(QStringLiteral("updateTime"), RecordRow::value(updateTime));
    row.insert(QStringLiteral("contentFileName"), RecordRow::value(contentFileName));
    row.insert(QStringLiteral("originalContentFileName"), RecordRow::value(originalContentFileName));
    row.insert(QStringLiteral("contentUpdateTime"), RecordRow::value(contentUpdateTime));
    row.insert(QStringLiteral("answers"), answersText(answers));
    // Unlike "answers", which is text even without a list, this column becomes null when there is
    // nothing to store.
    row.insert(QStringLiteral("additionalValues"), RecordRow::value(additionalText(additionalValues)));
    return row;
}

DbRow Question::toMapForInsertToDB() const
{
    // The same values without "id", in the order inserts write them.
    static const QStringList order{
        QStringLiteral("questionId"),      QStringLiteral("type"),          QStringLiteral("description"),
        QStringLiteral("userId"),          QStringLiteral("imageFileName"), QStringLiteral("originalFileName"),
        QStringLiteral("imageUpdateTime"), QStringLiteral("contentFileName"), QStringLiteral("originalContentFileName"),
        QStringLiteral("contentUpdateTime"), QStringLiteral("createTime"), QStringLiteral("updateTime"),
        QStringLiteral("answers"),         QStringLiteral("additionalValues")};
    // Values are taken from the full row so that both forms encode them alike. A column missing
    // from the order list above would silently stay out of inserts.
    const DbRow full = toMapForDB();
    DbRow row;
    for (const QString &column : order)
        row.insert(column, full.value(column));
    return row;
}

Question Question::fromDBJson(const DbRow &row)
{
    Question q;
    // A null or empty column leaves this empty list in place; parsing the empty text as JSON would
    // fail.
    q.answers = std::vector<Answer>{};
    if (const auto text = RecordRow::text(row, QStringLiteral("answers")); text && !text->isEmpty())
        q.answers = answersFrom(RecordJson::parse(*text));
    q.id = RecordRow::int64(row, QStringLiteral("id"));
    q.questionId = RecordRow::text(row, QStringLiteral("questionId"));
    q.type = RecordRow::text(row, QStringLiteral("type"));
    q.description = RecordRow::text(row, QStringLiteral("description"));
    q.userId = RecordRow::text(row, QStringLiteral("userId"));
    q.imageFileName = RecordRow::text(row, QStringLiteral("imageFileName"));
    q.originalFileName = RecordRow::text(row, QStringLiteral("originalFileName"));
    q.imageUpdateTime = RecordRow::text(row, QStringLiteral("imageUpdateTime"));
    q.createTime = RecordRow::text(row, QStringLiteral("createTime"));
    q.updateTime = RecordRow::text(row, QStringLiteral("updateTime"));
    q.contentFileName = RecordRow::text(row, QStringLiteral("contentFileName"));
    q.originalContentFileName = RecordRow::text(row, QStringLiteral("originalContentFileName"));
    q.contentUpdateTime = RecordRow::text(row, QStringLiteral("contentUpdateTime"));
    q.additionalValues = additionalFromText(RecordRow::text(row, QStringLiteral("additionalValues")));
    return q;
}

// "answers" and "additionalValues" stay JSON text inside the object: an empty answer list appears
// as the string "[]", not as an array.
Json Question::toDBJsonObject() const
{
    Json out = Json::object();
    for (const auto &[column, value] : toMapForDB()) {
        // Null is tested first because toString would turn it into the empty text, and reading the
        // row back could no longer tell the two apart.
        if (value.isNull())
            out[column.toStdString()] = nullptr;
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            out[column.toStdString()] = value.toLongLong();
        else
            out[column.toStdString()] = value.toString().toStdString();
    }
    return out;
}

Question Question::fromDBJson(const Json &row)
{
    RecordJson::requireObject(row, "question row");
    // Read as a table row is: lenient about the kinds of the columns.
    DbRow values;
    // Values other than null, texts and integers are turned into their JSON text. An "answers"
    // stored as a real array [] thus becomes "[]", which the row reader parses like the usual text
    // form.
    for (const auto &[column, value] : row.items()) {
        const QString name = QString::fromStdString(column);
        if (value.is_null())
            values.insert(name, QVariant());
        else if (value.is_string())
            values.insert(name, QString::fromStdString(value.get_ref<const std::string &>()));
        else if (value.is_number_integer())
            values.insert(name, value.get<qint64>());
        else
            values.insert(name, RecordJson::dump(value));
    }
    return fromDBJson(values);
}

// Stricter than toJson: a subtype of another kind throws instead of being passed on.
QString Question::subtype() const
{
    const Json *v = additional(additionalValues, "subtype");
    if (!v)
        return QString(QLatin1String(""));
    if (!v->is_string())
        throw RecordReadError(QStringLiteral("\"subtype\": expected a text, found %1").arg(QString::fromUtf8(v->type_name())));
    return QString::fromStdString(v->get_ref<const std::string &>());
}

void Question::setSubtype(const QString &value)
{
    // Assigning by key works on a JSON object, or on null, which it turns into one; an array or a
    // plain value would throw. Such a value is therefore replaced, and its content is lost.
    if (!additionalValues.is_object())
        additionalValues = Json::object();
    additionalValues["subtype"] = value.toStdString();
}

// The legacy key is a fallback for a missing value, not for a bad one: an "answerRequired" that is
// no boolean throws even when the legacy key holds a valid one.
bool Question::answerRequired() const
{
    const Json *v = additional(additionalValues, "answerRequired");
    if (!v)
        v = additional(additionalValues, "answerRequied");
    if (!v)
        return false;
    if (!v->is_boolean())
        throw RecordReadError(
            QStringLiteral("\"answerRequired\": expected a boolean, found %1").arg(QString::fromUtf8(v->type_name())));
    return v->get<bool>();
}

// Storing false is enough to override a legacy true, since the getter looks at "answerRequired"
// first and false is not null.
void Question::setAnswerRequired(bool value)
{
    if (!additionalValues.is_object())
        additionalValues = Json::object();
    additionalValues["answerRequired"] = value;
}

// A question without a type is neither kind, so both tests can be false.
bool Question::isTypeExam() const { return type && isExamTypeName(*type); }
bool Question::isTypeQues() const { return type && isQuesTypeName(*type); }

// With two answers, "A ((1)) b\n((2))" gives "A ", "((1))", " b", "", "((2))", "". Line ends are
// dropped, and an empty stretch before, between or after markers still yields one empty part.
QStringList Question::getFillBlankDescription() const
{
    // A missing type also compares unequal and is reported as "null".
    if (type != QStringLiteral("FillBlank"))
        throw UnsupportedQuestionTypeError(QStringLiteral("Question.getFillBlankDescription Unsupport type. type = ") +
                                           type.value_or(QStringLiteral("null")));
    const QString text = description.value_or(QString());
    const qsizetype count = answers ? static_cast<qsizetype>(answers->size()) : 0;

    // The first "((n))" of each answer n becomes a part of its own; all else
    // is split at line ends. Markers cannot overlap ("((" is never inside
    // one), so one pass over the text finds the same first occurrences as
    // looking for each marker in turn, without copying a long text once per
    // answer.
    QStringList parts;
    // Indexed by the answer number itself, so slot 0 is unused and the size is count + 1.
    std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
    // A view into the local text, which must outlive it; parts are converted to QString before
    // they are stored because they are returned.
    const QStringView all(text);
    qsizetype plainStart = 0;
    qsizetype found = 0;
    // Adds the text from plainStart up to end, one part for each line. Callers move plainStart
    // past the marker afterwards.
    auto addPlain = [&](qsizetype end) {
        for (const QStringView line : all.sliced(plainStart, end - plainStart).split(QLatin1Char('\n')))
            parts.append(line.toString());
    };
    // Without answers no marker can be valid, so the search is skipped and the whole text is split
    // as plain lines.
    qsizetype i = count > 0 ? all.indexOf(QLatin1String("((")) : -1;
    while (i >= 0) {
        // The marker is written as QString::number writes it: ASCII digits,
        // no sign, no leading zero.
        qsizetype j = i + 2;
        qint64 n = 0;
        // Reading at most 18 digits keeps n below 10^18, which fits a qint64 however long the run
        // of digits is.
        while (j < all.size() && j - i - 2 < 18 && all[j] >= QLatin1Char('0') && all[j] <= QLatin1Char('9')) {
            n = n * 10 + (all[j].unicode() - '0');
            ++j;
        }
        // Rejects "((01))" and "((0))" by their first digit, and a run of 19 or more digits
        // because another digit follows where the loop stopped.
        const bool digits = j > i + 2 && all[i + 2] != QLatin1Char('0') &&
                            !(j < all.size() && all[j] >= QLatin1Char('0') && all[j] <= QLatin1Char('9'));
        // The range test stands before the lookup in seen and keeps its index in bounds. A second
        // "((1))" or a "((3))" with two answers fails here and remains part of the plain text.
        if (digits && all.sliced(j).startsWith(QLatin1String("))")) && n >= 1 && n <= count &&
            !seen[static_cast<size_t>(n)]) {
            seen[static_cast<size_t>(n)] = true;
            addPlain(i);
            parts.append(all.sliced(i, j + 2 - i).toString());
            plainStart = j + 2;
            // Ends the search once each answer has its marker; what follows is plain text whatever
            // it contains.
            i = ++found == count ? -1 : all.indexOf(QLatin1String("(("), plainStart);
        } else {
            // Moves on by one character, not two, so that "(((1))" is still recognised: the try at
            // 0 meets a third bracket, the try at 1 finds the marker, and the first bracket stays
            // plain.
            i = all.indexOf(QLatin1String("(("), i + 1);
        }
    }
    // Text after the last marker, or the whole text when none was found.
    addPlain(all.size());
    return parts;
}

QString Question::baseDirPath() const
{
    const QString root = questionsRoot();
    const QString user = RecordContext::signedInUserId();
    // The id and the user become path components, so both are checked before they are joined.
    // questionId is tested for presence before it is dereferenced.
    if (root.isEmpty() || !questionId || !PathSafety::isUuid(*questionId) || !PathSafety::isSafeName(user))
        return QString();
    return root + QLatin1Char('/') + user + QLatin1Char('/') + *questionId;
}

// The throwing counterpart of baseDirPath, for work that must not go on without a folder. A tree
// that is not set up gives a plain AppError; a missing id is passed on as the empty text for
// questionDirPath to judge.
QString Question::requireBaseDirPath() const
{
    if (!QuestionDirs::isInitialised())
        throw AppError(QStringLiteral("The question folder tree is not set up"));
    return QuestionDirs::questionDirPath(RecordContext::signedInUserId(), questionId.value_or(QString()));
}

// Meant for lookups that can do without a picture: a refused name gives none instead of an
// exception. A folder passed in is used as it is, without looking at the id or the signed-in user.
std::optional<QString> Question::imageFilePath(const QString &folder) const
{
    const QString dir = folder.isEmpty() ? baseDirPath() : folder;
    if (!QuestionFiles::names(imageFileName) || dir.isEmpty())
        return std::nullopt;
    try {
        return QuestionFiles::pathInside(dir, *imageFileName, "question picture");
    } catch (const AppError &) {
        return std::nullopt;
    }
}

std::optional<QString> Question::contentFilePath(const QString &folder) const
{
    const QString dir = folder.isEmpty() ? baseDirPath() : folder;
    if (!QuestionFiles::names(contentFileName) || dir.isEmpty())
        return std::nullopt;
    try {
        // contentFileName can be dereferenced because the test above has returned when there is no
        // name.
        return QuestionFiles::pathInside(dir, *contentFileName, "question media");
    } catch (const AppError &) {
        return std::nullopt;
    }
}

namespace {

// Every file name the question names, checked before anything is copied.
void checkFileNames(const Question &q)
{
    // Running through the names first means that a bad answer picture is found before the
    // question's own picture has been copied.
    QuestionFiles::checkName(q.imageFileName, "question picture");
    QuestionFiles::checkName(q.contentFileName, "question media");
    if (q.answers)
        for (const Answer &a : *q.answers)
            QuestionFiles::checkName(a.imageFileName, "answer picture");
}

// duplicate and copyFromImport: a new question whose files are copied from
// `fromDir` into its own library folder under new names.
Question duplicateInto(const Question &source, const QString &fromDir, const std::optional<QString> &userId,
                       const QString &folderUser, const std::optional<QString> &createTime,
                       const std::optional<QString> &updateTime)
{
    // The new question has no row id yet. Its owner and the user whose folder receives the files
    // are separate arguments, because duplicate keeps the source's userId, possibly none, while
    // copying into the signed-in user's folder.
    checkFileNames(source);
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = source.type;
    q.description = source.description;
    q.userId = userId;
    q.originalFileName = source.originalFileName;
    q.isSelect = source.isSelect;
    q.score = source.score;
    q.createTime = createTime;
    q.updateTime = updateTime;
    q.additionalValues = source.additionalValues;
    // Keeps "no list" apart from an empty list, and guarantees that q.answers holds a list when
    // the loop at the end appends to it.
    q.answers = source.answers ? std::optional<std::vector<Answer>>(std::vector<Answer>{}) : std::nullopt;
    const bool hasPicture = QuestionFiles::names(source.imageFileName);
    const bool hasMedia = QuestionFiles::names(source.contentFileName);
    bool hasAnswerPictures = false;
    if (source.answers)
        for (const Answer &a : *source.answers)
            hasAnswerPictures = hasAnswerPictures || QuestionFiles::names(a.imageFileName);
    // The folders are resolved only when there is a file to copy: a question
    // without files creates no folder and needs none.
    QString toDir;
    if (hasPicture || hasMedia || hasAnswerPictures) {
        // duplicate arrives here with an empty folder when it could not form a valid source path;
        // this matters only now that a file has to be copied.
        if (fromDir.isEmpty())
            throw UnsafePathError(QStringLiteral("Refused: the source folder of question \"%1\" is unknown")
                                      .arg(source.questionId.value_or(QString())));
        toDir = QuestionDirs::questionDirPath(folderUser, *q.questionId);
    }
    if (hasPicture) {
        // A fresh name with the old extension. The update time is taken over with the picture, so
        // without one both fields stay none.
        q.imageFileName = UuidUtil::newV4UuidString() + QuestionFiles::extensionOf(*source.imageFileName);
        q.imageUpdateTime = source.imageUpdateTime;
        QuestionFiles::copyInto(fromDir, *source.imageFileName, toDir, *q.imageFileName, "question picture");
    }
    // originalContentFileName is copied only together with the media, whereas originalFileName
    // above is taken over even without a picture.
    if (hasMedia) {
        q.originalContentFileName = source.originalContentFileName;
        q.contentUpdateTime = source.contentUpdateTime;
        q.contentFileName = UuidUtil::newV4UuidString() + QuestionFiles::extensionOf(*source.contentFileName);
        QuestionFiles::copyInto(fromDir, *source.contentFileName, toDir, *q.contentFileName, "question media");
    }
    // Both folders may be empty here, but then no answer names a picture, as the scan above has
    // established.
    if (source.answers)
        for (const Answer &a : *source.answers)
            q.answers->push_back(a.duplicate(fromDir, toDir));
    return q;
}

} // namespace

Question Question::duplicate() const
{
    // Read once so that createTime and updateTime of the copy are equal.
    const QString now = FormatUtil::getTimeFormat();
    const QString user = RecordContext::signedInUserId();
    // The source's library folder, checked only when it has files.
    QString fromDir;
    // A failed check leaves the folder empty instead of throwing, so a question without files can
    // be duplicated even before the tree is set up.
    if (QuestionDirs::isInitialised() && questionId && PathSafety::isUuid(*questionId) && PathSafety::isSafeName(user))
        fromDir = QuestionDirs::questionDirPath(user, *questionId);
    return duplicateInto(*this, fromDir, userId, user, now, now);
}

// Resolves the user and hands over to the other overload. A real signed-in user with an id is
// required here.
Question Question::copyFromImport(const QString &directory) const
{
    const auto user = RecordContext::signedInUser();
    if (!user || !user->userId)
        throw AppError(QStringLiteral("Question.copyFromImport needs a signed-in user"));
    return copyFromImport(directory, *user->userId);
}

Question Question::copyFromImport(const QString &directory, const QString &userId) const
{
    if (userId.isEmpty())
        throw AppError(QStringLiteral("Question.copyFromImport needs a signed-in user"));
    // The given user becomes both the owner and the folder's user, replacing any userId in the
    // imported question.
    return duplicateInto(*this, directory, userId, userId, createTime, updateTime);
}

void Question::copyFiles(const QString &fromDirectory, const QString &toDirectory) const
{
    checkFileNames(*this);
    // Called just before a picture or media file is copied, so a question with neither does not
    // create the folder at this point. mkpath also creates missing parent folders.
    const auto ensureTarget = [&] {
        if (!QDir(toDirectory).exists())
            QDir().mkpath(toDirectory);
    };
    if (QuestionFiles::names(imageFileName)) {
        ensureTarget();
        QuestionFiles::copyInto(fromDirectory, *imageFileName, toDirectory, *imageFileName, "question picture");
    }
    if (QuestionFiles::names(contentFileName)) {
        ensureTarget();
        QuestionFiles::copyInto(fromDirectory, *contentFileName, toDirectory, *contentFileName, "question media");
    }
    if (answers)
        for (const Answer &a : *answers)
            a._copyFiles(fromDirectory, toDirectory);
}

// Reads from the folder of the user passed in, not of the signed-in one. The id is the same on
// both sides, so the book's copy keeps the question's folder name.
void Question::copyFilesToBookDir(const QString &bookDir, const QString &userId) const
{
    const QString id = questionId.value_or(QString());
    copyFiles(QuestionDirs::questionDirPath(userId, id), QuestionDirs::bookQuestionDirPath(bookDir, id));
}

QCoro::Task<> Question::deleteQuestionDir() const
{
    // Resolved before anything is deleted, so a refused id ends the call here. The path is a local
    // of the coroutine, and no member of the question is read after the co_await.
    const QString dir = requireBaseDirPath();
    // A question that never had files may have no folder; that counts as done, not as an error.
    if (QFileInfo(dir).isDir())
        co_await FileUtil::deleteDirectory(dir);
}
