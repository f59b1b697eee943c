#pragma once

#include "base/records/db_row.h"
#include "base/records/ordered_text_map.h"
#include "base/json.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class PublishedQuestionBook;
class Question;
using PublishedQuestionBookPtr = std::shared_ptr<PublishedQuestionBook>;

// A question book as the book list shows it: published from the studio or
// shared by another user, travelling as the "metadata" of a repository item
// of metatype 2.
//
// This holds what the book list and the repository items need: the fields,
// the server form, the getters over additionalValues and the folder path.
// Questions are kept in their JSON form; their points live in `scores`.
class PublishedQuestionBook {
public:
    std::optional<QString> id;
    // The question book it was published from.
    std::optional<QString> originalId;
    qint64 revisionId = 1;
    // The user in whose local store it lies; "-1" when none was given.
    std::optional<QString> userId;
    // The user who owns (published) it.
    std::optional<QString> owner;
    // "Exam" or "Ques".
    std::optional<QString> type;
    // Time limit in minutes.
    std::optional<int> time;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<bool> isCanSync;
    std::optional<int> manualOrder;
    // The questions' JSON forms in order; none when the book has no list.
    std::optional<std::vector<Json>> questions;
    // Points per question id.
    OrderedTextMap<qint64> scores;
    std::optional<QString> defaultCover;
    std::optional<QString> coverUpdateTime;
    std::optional<QString> accessCode;
    int permission = 15;
    QString fileExtention = QStringLiteral(".png");
    // Extensible values: "showResult", "limitToOneResponse",
    // "creator_lastName", "creator_firstName", "coverFileName",
    // "baseRevision", "alreadySendResult".
    Json additionalValues = Json::object();

    // The questions as records (Question::fromJson of each JSON form, with
    // its "score"); none when the book has no list. Throws RecordReadError
    // for a question that is no valid JSON form.
    std::optional<std::vector<Question>> questionRecords() const;
    // Replaces the questions by the JSON forms of these records, written with
    // this book's scores.
    void setQuestionRecords(const std::vector<Question> &records);

    // The title; none is replaced by the empty text in the record.
    QString title() const;
    void setTitle(const std::optional<QString> &title) { _title = title; }
    const std::optional<QString> &titleValue() const { return _title; }

    bool showResult() const;
    bool limitToOneResponse() const;
    QString creatorLastName() const;
    QString creatorFirstName() const;
    std::optional<QString> coverFileName() const;
    std::optional<qint64> baseRevision() const;
    void setBaseRevision(const std::optional<qint64> &value);
    qint64 alreadySendResult() const;
    void setAlreadySendResult(qint64 value);
    // ".png" or ".jpg" by the name's ending (case-sensitive), else unchanged.
    void setFileExtention(const QString &name);
    bool isExam() const { return type == QStringLiteral("Exam"); }

    // <published root>/<signed-in user id or "-1">/<id>; the empty text when
    // the root is unknown or the id or user id could leave that folder.
    QString baseDirPath() const;
    // The same folder for the given user, whoever is signed in: work done
    // for one account keeps to that account's folders.
    QString baseDirPathOf(const QString &userId) const;

    // The server form (see the key order in the source).
    Json toJson() const;
    // Reads the server form; `user` becomes userId ("-1" when none). A value
    // of the wrong type, or a question without "id" or "score", fails the
    // read (null result, the reason in *error).
    static PublishedQuestionBookPtr fromJson(const Json &json, const std::optional<QString> &user = std::nullopt,
                                             QString *error = nullptr);
    static PublishedQuestionBookPtr readJson(const Json &json, const std::optional<QString> &user);

    // ---- the row of PUBLISHED_QUESTION_BOOK ----
    // The row in column order; "questions" holds the questions' JSON forms
    // with every "score" 0 (the points are in "scores") and is left out when
    // the book has no list; "additionalValues" is null when the map is
    // empty. "creator" and "updater" are not written.
    DbRow toDBJson() const;
    // Throws RecordReadError: a "scores" that is not a text (null
    // included), or texts that are not valid JSON of the right shape. An
    // empty "questions" gives an empty list.
    static PublishedQuestionBookPtr fromDBJson(const DbRow &row);
    // {"additionalValues": its JSON text, null when empty}: to write that
    // column alone.
    DbRow toDBJsonOnlyAdditionalValues() const;

    // The time limit, 0 (and stored) when absent; strTime its decimal text.
    int timeValue();
    QString strTime();
    // baseDirPath joined with coverFileName; the empty text when there is
    // none or the name is no single safe path component.
    QString cover() const;
    // Whether the cover file exists (a file-system failure gives false).
    bool hasCover() const;
    // Whether every file the questions name lies in its question's folder:
    // each question's content and picture, each answer's picture. False at
    // the first one missing. Throws AppError for a book without a question
    // list or whose folder cannot be named, UnsafePathError for a question
    // id or file name that could leave its folder.
    bool existsImages() const;
    // Takes the book's folder away at once (renamed aside, so a book of the
    // same id never sees half of it) and deletes it in the background;
    // completes without waiting for that deletion. Nothing when the folder
    // does not exist; throws AppError when it cannot be moved aside.
    QCoro::Task<> deleteFile() const;
    // "title:time:cover:id" (time "null" when absent).
    QString toString() const;

private:
    mutable std::optional<QString> _title;
};
