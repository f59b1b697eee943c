/*
 * Writes a changed question book to the database and reads the book list again. The two report
 * failure differently: update throws to its caller, while reload catches everything and returns a
 * description, empty on success. The message builders put a translated sentence above such a
 * reason.
 */
#include "app/studio/home/studio_book_store.h"

#include "l10n/app_localizations.h"
#include "studio/question_book_list.h"
#include "questions/question_book_database.h"
#include "base/error_capture.h"
#include "base/stack_trace.h"

#include <QCoreApplication>

QCoro::Task<> StudioBookStore::update(QuestionBook book)
{
    QuestionBookDatabase database;
    // The time the caller set is the one stored, so the record it shows and
    // the row agree.
    const int written = co_await database.updateQuestionBook(std::move(book), false);
    // No row written means the update found no stored book; without the throw the caller would
    // take the change as saved.
    if (written == 0)
        throw AppError(QCoreApplication::translate("StudioBookStore", "The question book is no longer stored."));
}

QCoro::Task<QString> StudioBookStore::reload(QPointer<QuestionBookList> list)
{
    // A list that is already gone gives the same empty string as a successful reload.
    if (!list)
        co_return QString();
    QString failure;
    try {
        co_await list->reload();
    } catch (...) {
        // The exception ends here, so it is reported before only its text goes back.
        ErrorCapture::report(std::current_exception());
        failure = ErrorCapture::describe(std::current_exception());
    }
    co_return failure;
}

QString StudioBookStore::notSavedMessage(const QString &reason)
{
    return QCoreApplication::translate("StudioBookStore", "The question book could not be saved.") + QLatin1Char('\n')
           + reason;
}

QString StudioBookStore::notReloadedMessage(const QString &reason)
{
    return QCoreApplication::translate("StudioBookStore", "The list of question books could not be read again.")
           + QLatin1Char('\n') + reason;
}
