#pragma once

#include "base/records/db_row.h"
#include "base/records/ordered_text_map.h"
#include "questions/answer.h"
#include "base/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Points by question id (a book's "scores").
using QuestionScores = OrderedTextMap<qint64>;

// One question of the user's question library; copies of it live
// in question books and published question books. A plain value.
//
// Its files lie in its folder: the library copy in
// <questions>/<userId or "-1">/<questionId> (baseDirPath), a book's copy in
// <book folder>/<questionId>, a published copy in the published book's
// folder under questionId. Every file operation checks that questionId is a
// UUID and that every file name is one safe path component resolved inside
// its folder; otherwise it throws UnsafePathError and touches nothing.
class Question {
public:
    // Row id in QUESTION; none until read from the database.
    std::optional<qint64> id;
    // Lower-case v4 UUID, the same in the library and every book copy.
    std::optional<QString> questionId;
    // The QuestionType name; "TextArea" in old records.
    std::optional<QString> type;
    // The question text; FillBlank carries the markers "((1))", "((2))", ...
    std::optional<QString> description;
    // The answers in order; none ("no list") is written as an empty list in
    // JSON and as the empty text in a row.
    std::optional<std::vector<Answer>> answers = std::vector<Answer>{};
    std::optional<QString> userId;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> originalFileName;
    std::optional<QString> imageFileName;
    std::optional<QString> imageUpdateTime;
    std::optional<QString> contentFileName;
    std::optional<QString> originalContentFileName;
    std::optional<QString> contentUpdateTime;
    // Selection mark of the studio's lists; never stored.
    bool isSelect = false;
    // Points in a book's JSON form; only that form carries it.
    std::optional<qint64> score = 0;
    // Extensible values ("subtype", "answerRequired", legacy
    // "answerRequied"); an object.
    Json additionalValues = Json::object();

    // The JSON form (archives, published metadata): every key present, in
    // their fixed order; "score" from `scores` (0 when missing).
    Json toJson(const QuestionScores &scores = {}) const;
    // Throws RecordReadError (Answer::fromJson's cases, non-list "answers",
    // a text field of another kind, a non-integer "score"). "answerRequied"
    // is read into "answerRequired"; a non-null "answerRequired" wins.
    static Question fromJson(const Json &json);

    // The full QUESTION row, "id" first.
    DbRow toMapForDB() const;
    // The row without "id" (the database assigns it), in insert order.
    DbRow toMapForInsertToDB() const;
    // From a QUESTION row. Throws RecordReadError for answers or
    // additionalValues that are not valid JSON of the right shape.
    static Question fromDBJson(const DbRow &row);
    // The same row form as a JSON object (an element of a question book's
    // "questions" column), and back.
    Json toDBJsonObject() const;
    static Question fromDBJson(const Json &row);

    // "subtype" (a text), the empty text when absent or null.
    QString subtype() const;
    void setSubtype(const QString &value);
    // "answerRequired", else the legacy "answerRequied", else false.
    bool answerRequired() const;
    // Writes "answerRequired" only; "answerRequied" stays as it is.
    void setAnswerRequired(bool value);

    bool isTypeExam() const;
    bool isTypeQues() const;

    // A FillBlank text split into plain parts and blank markers; throws
    // UnsupportedQuestionTypeError("Question.getFillBlankDescription
    // Unsupport type. type = <type>") for another type.
    QStringList getFillBlankDescription() const;

    // A new library question (new questionId, times now, new file names,
    // its files copied into the new library folder). Throws UnsafePathError
    // for an unsafe id or file name.
    Question duplicate() const;
    // A new library question of the signed-in user from an imported one
    // whose files lie in `directory`; times taken over. Throws AppError when
    // nobody is signed in, UnsafePathError for unsafe names.
    Question copyFromImport(const QString &directory) const;
    // The same for the given user, reading nothing process-wide (workers).
    Question copyFromImport(const QString &directory, const QString &userId) const;
    // Copies the picture, the media and the answers' pictures from one
    // folder to the other under their own names.
    void copyFiles(const QString &fromDirectory, const QString &toDirectory) const;
    // copyFiles from the user's library folder of this question into
    // <bookDir>/<questionId>.
    void copyFilesToBookDir(const QString &bookDir, const QString &userId) const;
    // Deletes the library folder with its content when it exists; refuses
    // (UnsafePathError) when questionId is no UUID.
    QCoro::Task<> deleteQuestionDir() const;

    // The library folder <questions>/<signed-in user or "-1">/<questionId>;
    // the empty text when the tree is not set up, or the id or the user id
    // could leave that folder.
    QString baseDirPath() const;
    // The library folder, or UnsafePathError.
    QString requireBaseDirPath() const;
    // The picture's and the media's paths in `folder` (the library folder
    // when empty); none when absent or unsafe.
    std::optional<QString> imageFilePath(const QString &folder = {}) const;
    std::optional<QString> contentFilePath(const QString &folder = {}) const;
};
