#pragma once

#include "model/ordered_text_map.h"
#include "util/json.h"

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

    // The server form (see the key order in the source).
    Json toJson() const;
    // Reads the server form; `user` becomes userId ("-1" when none). A value
    // of the wrong type, or a question without "id" or "score", fails the
    // read (null result, the reason in *error).
    static PublishedQuestionBookPtr fromJson(const Json &json, const std::optional<QString> &user = std::nullopt,
                                             QString *error = nullptr);
    static PublishedQuestionBookPtr readJson(const Json &json, const std::optional<QString> &user);

private:
    mutable std::optional<QString> _title;
};
