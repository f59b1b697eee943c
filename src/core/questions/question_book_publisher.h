#pragma once

#include "questions/published_question_book.h"
#include "questions/question_book.h"

#include <QCoroTask>
#include <QString>

#include <vector>

// Publishing turns a studio question book into a published question book:
// a row of PUBLISHED_QUESTION_BOOK holding the book's publish form, and a
// copy of the book's folder in the published tree, from where the book list
// shows and runs it and the synchronisation uploads it.
//
// One book is published all or nothing: its folder is copied into a staging
// folder beside the published one first, then put into place, and only then
// are the published row and the studio's mark written, in one transaction
// per database. A failure at any step leaves both databases and the
// published folder as they were, and reaches the caller.
class QuestionBookPublisher {
public:
    struct Published {
        // The published copy's id (new at the first publishing, kept after).
        QString id;
        qint64 revisionId = 1;
        // The publishing time, also the book's publishedTime and updateTime.
        QString time;
    };

    // Publishes `book` for the signed-in user `userId`. `published` is the
    // user's published books (read once by the caller for a batch): the copy
    // whose originalId is the book's id is rewritten (revision + 1 when
    // `incrementRevision`; its "baseRevision" carried into the book), else a
    // new copy is made with a new lower-case id and revision 1. The record
    // gets published, publishedTime and updateTime. Throws on failure
    // (UnsafePathError for ids that could leave the tree, AppError or
    // SqliteError otherwise).
    static QCoro::Task<Published> publish(QuestionBook &book, QString userId, bool incrementRevision,
                                          std::vector<PublishedQuestionBookPtr> published);

    // Publishes each book in order for the signed-in user; nothing when
    // nobody is signed in. Stops at the first failure, which reaches the
    // caller; books before it stay published.
    static QCoro::Task<> publishAll(std::vector<QuestionBook> books, bool incrementRevision);
};
