#pragma once

#include "questions/question_book.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class QuestionBookList;

// How the studio's screens store a question book they changed and read the
// list of books again, and what they tell the user when that fails.
namespace StudioBookStore {

// Rewrites the signed-in user's row of the book as it is (its updateTime
// included). Throws AppError when the row is gone, SqliteError when the
// write fails.
QCoro::Task<> update(QuestionBook book);
// Reads the list again; the reason it failed, empty when it did not (the
// failure is logged).
QCoro::Task<QString> reload(QPointer<QuestionBookList> list);

// "The question book could not be saved." and the reason on a line of its
// own.
QString notSavedMessage(const QString &reason);
// "The list of question books could not be read again." and the reason.
QString notReloadedMessage(const QString &reason);

} // namespace StudioBookStore
