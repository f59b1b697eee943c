#pragma once

#include "questions/answer.h"
#include "questions/question.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One answer of a question of an old book archive as read from its XML,
// before it becomes an Answer of the library. Only the fields its question
// type uses are set.
struct ImportedOldBookAnswer {
    QString id;                              // a new lower-case UUID
    std::optional<QString> value;            // Select, SelPic, Order
    std::optional<QStringList> values;       // FillBlank: the accepted texts
    std::optional<double> x;                 // Point: pixels until converted
    std::optional<double> y;
    std::optional<QString> title;            // Point: the title, with its tips
    std::optional<QString> tips;             // never set: tips go into title
    std::optional<bool> correct;             // Select, SelPic, Point
    std::optional<QString> left;             // Connect
    std::optional<QString> right;
    std::optional<QString> order;            // Order: the sort key
    std::optional<QString> imageFileName;    // SelPic: the name in "attachments"
    std::optional<QString> originalFileName; // SelPic: the same name
    std::optional<QString> imageUpdateTime;  // SelPic: when it was read

    // The answer of the library. A picture found in `attachments` is copied
    // into `questionFolder` as <id><extension> (the archive's name stays
    // in originalFileName); a missing one keeps the archive's name. Throws
    // UnsafePathError for a picture named by a path, or the copy's error.
    // On a worker.
    QCoro::Task<Answer> toAnswer(QString attachments, QString questionFolder) const;
    // The same on the calling thread.
    Answer toAnswerSync(const QString &attachments, const QString &questionFolder) const;
};

// One question of an old book archive as read from its XML.
struct ImportedOldBookQuestion {
    QString questionId; // a new lower-case UUID
    QString type;       // the question type's name
    QString description;
    std::vector<ImportedOldBookAnswer> answers;
    std::optional<QString> image; // Point: the picture's name in "attachments"

    // The question of the signed-in user's library, created and updated
    // now. Point and SelPic questions get their folder; a picture found in
    // `attachments` is copied there as <questionId><extension> and the pins
    // become fractions of its width and height (a missing picture keeps the
    // archive's name and the pins their pixels). Throws AppError when nobody
    // is signed in, UnsafePathError for a picture named by a path, or the
    // copy's error. On a worker.
    QCoro::Task<Question> toQuestion(QString attachments) const;
    // The same for the given user on the calling thread; every folder it
    // creates is added to `madeFolders` (also when it throws).
    Question toQuestionSync(const QString &attachments, const QString &userId, QStringList &madeFolders) const;
};
