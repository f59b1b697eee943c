#pragma once

#include "base/records/db_row.h"
#include "questions/question.h"
#include "base/json.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// An exam ("Exam") or questionnaire ("Ques") built in the question studio
//. A plain value; studio screens that edit one in place share
// it as a QuestionBookPtr.
//
// Its folder is <questions>/<signed-in user or "-1">/<id>_qbook: the cover
// picture (coverFileName) and one folder per question id with the book's
// copies of the question's files.
class QuestionBook {
public:
    // Defaults: a new upper-case UUID as id, both times now, permission 15,
    // ".png", no questions list given -> an empty list.
    QuestionBook();
    QuestionBook(std::optional<QString> title, std::optional<QString> type, std::optional<int> time,
                 std::optional<QString> defaultCover,
                 std::optional<std::vector<Question>> questions = std::vector<Question>{});

    // Upper-case v4 UUID; none only for a record read without one.
    std::optional<QString> id;
    std::optional<QString> type;
    std::optional<QString> title;
    // The time limit in minutes; timeValue() stores 0 when absent.
    mutable std::optional<int> time;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    // The user in whose local store the book lies.
    std::optional<QString> userId;
    // The user who owns the book.
    std::optional<QString> owner;
    // The user who took the book over as an import copy.
    std::optional<QString> updater;
    // The book's own copies of its questions in order; none: no list.
    std::optional<std::vector<Question>> questions = std::vector<Question>{};
    QuestionScores scores;
    bool isSelect = false;
    bool published = false;
    std::optional<QString> publishedTime;
    // A built-in cover ("DefaultCover1" ...); none when a picture is.
    std::optional<QString> defaultCover;
    std::optional<QString> coverUpdateTime;
    std::optional<QString> accessCode;
    int permission = 15;
    // ".png" or ".jpg"; hasCover() may change it.
    mutable QString fileExtention = QStringLiteral(".png");
    // "showResult", "limitToOneResponse", "creator_lastName",
    // "creator_firstName", "coverFileName" (and "baseRevision" of a
    // published book); an object.
    Json additionalValues = Json::object();

    // Getters over additionalValues: the default when absent or null; a value
    // of another kind throws RecordReadError.
    bool showResult() const;
    bool limitToOneResponse() const;
    QString creatorLastName() const;
    QString creatorFirstName() const;
    std::optional<QString> coverFileName() const;

    // The time limit, 0 (and stored) when absent.
    int timeValue() const;
    QString strTime() const;
    // The book's folder; the empty text when the tree is not set up or the
    // id or user id could leave it.
    QString baseDirPath() const;
    // The cover's path: the folder joined with coverFileName; the empty text
    // when there is none or the name is no single safe component.
    QString cover() const;
    // "title:time:cover:id" (time "null" when absent); throws AppError when
    // the title is absent.
    QString toString() const;

    // The archive form ("questionbook.json").
    Json toJson() const;
    // Throws RecordReadError. userId := the signed-in user's id or "-1".
    static QuestionBook fromJson(const Json &json);
    // The same with the given userId, reading nothing process-wide (workers).
    static QuestionBook fromJson(const Json &json, const QString &userId);
    // The QUESTION_BOOK row.
    DbRow toDBJson() const;
    // Throws RecordReadError (a null "scores", invalid JSON texts).
    static QuestionBook fromDBJson(const DbRow &row);
    // The source of a PUBLISHED_QUESTION_BOOK row (publishing completes it).
    DbRow toPublishJson() const;

    // ".png" / ".jpg" by the name's ending (case-sensitive), else unchanged.
    void setFileExtention(const QString &name) const;
    // Whether the cover file exists (trying the current extension first).
    bool hasCover() const;
    // A copy of every field.
    QuestionBook copy() const;

    // A new book of the user made from a book of an archive whose folder is
    // `importDir`: a new id, the user as userId, owner and updater, not
    // published; each question copied with a new id and new file names
    // (library folder and the new book's folder), its points kept; the
    // cover copied into the new book's folder before this returns. Reads
    // nothing process-wide, so it may run on a worker. Throws
    // UnsafePathError for unsafe names and the file system's errors.
    QuestionBook duplicateByImport(const QString &importDir, const QString &userId) const;
    // The user's folder of this book emptied and made again, holding each
    // question's files from `importDir` under <questionId>, and the cover
    // when the archive carries it.
    void copyFilesFromImportDir(const QString &importDir, const QString &userId) const;
    // The same files from `importDir` into `folder` (made when missing,
    // nothing removed): a new folder that later takes the book's place.
    void copyFilesFromImportDirInto(const QString &importDir, const QString &folder) const;
    // Deletes the book's folder with its content when it exists; refuses
    // (UnsafePathError) when the id or user id could leave the tree.
    QCoro::Task<> deleteFile() const;
};

using QuestionBookPtr = std::shared_ptr<QuestionBook>;
