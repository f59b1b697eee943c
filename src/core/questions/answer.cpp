/*
 * Converts an answer to and from JSON and copies it, with its picture, between question folders.
 * Unset optional fields are left out of the JSON instead of being written as null. Picture names
 * go through QuestionFiles before a file is copied; duplicate() and _copyFiles() let a refusal
 * reach the caller, while imageFilePath() turns it into "no picture".
 */
#include "questions/answer.h"

#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "base/records/record_json.h"
#include "base/format_util.h"

#include <QDir>

namespace {

// A missing key and an explicit null both give none; 1.0 is accepted, while 1 throws.
std::optional<double> optReal(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // A floating-point number only: an integer "x" fails as in the original.
    if (!it->is_number_float())
        throw RecordReadError(QStringLiteral("\"%1\": expected a floating-point number, found %2")
                                  .arg(QLatin1String(key), QString::fromUtf8(it->type_name())));
    return it->get<double>();
}

// A set but empty text is still written; only an unset one leaves the key out.
void putText(Json &out, const char *key, const std::optional<QString> &value)
{
    if (value)
        out[key] = value->toStdString();
}

} // namespace

Json Answer::toJson() const
{
    Json out = Json::object();
    out["id"] = id.toStdString();
    putText(out, "value", value);
    // Has to stay a double in the JSON: a whole value written as an integer would be refused by
    // optReal when read back.
    if (x)
        out["x"] = static_cast<double>(*x);
    if (y)
        out["y"] = static_cast<double>(*y);
    putText(out, "title", title);
    putText(out, "tips", tips);
    if (correct)
        out["correct"] = *correct;
    putText(out, "left", left);
    putText(out, "right", right);
    putText(out, "imageFileName", imageFileName);
    putText(out, "imageUpdateTime", imageUpdateTime);
    putText(out, "originalFileName", originalFileName);
    if (values)
        out["values"] = RecordJson::textList(*values);
    return out;
}

Answer Answer::fromJson(const Json &json)
{
    RecordJson::requireObject(json, "answer");
    Answer a;
    const auto answerId = RecordJson::optText(json, "id");
    if (!answerId)
        throw RecordReadError(QStringLiteral("answer: \"id\" is required"));
    a.id = *answerId;
    a.value = RecordJson::optText(json, "value");
    a.x = optReal(json, "x");
    a.y = optReal(json, "y");
    a.title = RecordJson::optText(json, "title");
    a.tips = RecordJson::optText(json, "tips");
    // Is set after every read, so an answer written without "correct" comes back as false and no
    // longer compares equal to the one that was written.
    a.correct = RecordJson::optBool(json, "correct").value_or(false);
    a.left = RecordJson::optText(json, "left");
    a.right = RecordJson::optText(json, "right");
    a.imageFileName = RecordJson::optText(json, "imageFileName");
    a.imageUpdateTime = RecordJson::optText(json, "imageUpdateTime");
    a.originalFileName = RecordJson::optText(json, "originalFileName");
    a.values = RecordJson::optTextList(json, "values");
    return a;
}

Answer Answer::duplicate(const QString &fromPath, const QString &toPath) const
{
    // Comes before the new id and the copy, so a refused name has no effect on disk.
    QuestionFiles::checkName(imageFileName, "answer picture");
    Answer a;
    // Made first because the copied picture's name is built from it.
    a.id = UuidUtil::newV4UuidString();
    a.value = value;
    a.x = x;
    a.y = y;
    a.title = title;
    a.tips = tips;
    a.correct = correct;
    a.left = left;
    a.right = right;
    a.originalFileName = originalFileName;
    a.values = values;
    // The name follows the new id, so a copy within the same folder does not collide with the
    // source's picture. Without a named picture, imageFileName and imageUpdateTime stay unset,
    // although originalFileName has been taken over above.
    if (QuestionFiles::names(imageFileName)) {
        a.imageFileName = a.id + QuestionFiles::extensionOf(*imageFileName);
        a.imageUpdateTime = imageUpdateTime;
        QuestionFiles::copyInto(fromPath, *imageFileName, toPath, *a.imageFileName, "answer picture");
    }
    return a;
}

void Answer::_copyFiles(const QString &fromDirectory, const QString &toDirectory) const
{
    if (!QuestionFiles::names(imageFileName))
        return;
    // Checked before mkpath, so a refused name leaves no new folder behind.
    QuestionFiles::checkName(imageFileName, "answer picture");
    if (!QDir(toDirectory).exists())
        QDir().mkpath(toDirectory);
    QuestionFiles::copyInto(fromDirectory, *imageFileName, toDirectory, *imageFileName, "answer picture");
}

std::optional<QString> Answer::imageFilePath(const QString &folder) const
{
    // An empty folder also means no path, even when a picture is named.
    if (!QuestionFiles::names(imageFileName) || folder.isEmpty())
        return std::nullopt;
    try {
        return QuestionFiles::pathInside(folder, *imageFileName, "answer picture");
    } catch (const AppError &) {
        return std::nullopt;
    }
}
