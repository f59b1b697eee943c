#pragma once

#include "app/studio/library/reorderable_question_picker.h"
#include "questions/question_book.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QuestionBookList;
class QuestionList;
class QuestionStateAccess;

// What the add-questions dialog does: it offers the book's questions
// (ticked, in book order) followed by the library questions of the book's
// kind that the book lacks (unticked, in library order), and on Save makes
// the ticked ones the book's questions in that order. Save writes the book's
// question folders through a staging folder and stores the book; only then
// is the book shown by the page changed, so a failure leaves the record,
// its row and its folders as they were, and is reported. Tested without the
// dialog.
class QuestionBookDialogLogic : public ReorderableQuestionPicker {
    Q_OBJECT
public:
    explicit QuestionBookDialogLogic(QuestionStateAccess &access, QObject *parent = nullptr);

    // Tells the user about a failure (an alert by default).
    std::function<QCoro::Task<>(QString)> report;

    // Prepares the dialog for the book: filter emptied, the list filled
    // from the book and the library as it is now.
    void setInitProviderValue(QuestionBookPtr book);

    QuestionBookPtr book() const { return _book; }
    bool saving() const { return _saving; }
    bool busy() const override { return _saving; }

    // Points a question gets in the book: what the book gave it before,
    // else 10 for an exam question and 0 for the others.
    static qint64 pointsFor(const QuestionBook &book, const Question &question);

    // Saves the ticked questions into the book (folders, row, the record
    // in place) and reads the book list again; true when the book was
    // stored. On a failure the user is told and false comes back.
    QCoro::Task<bool> save();

private:
    QPointer<QuestionList> _library;
    QPointer<QuestionBookList> _books;
    QuestionBookPtr _book;
    bool _saving = false;
};
