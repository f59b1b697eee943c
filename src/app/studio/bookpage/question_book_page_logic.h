#pragma once

#include "app/session/studio_ports.h"
#include "app/studio/bookpage/question_book_page_list.h"
#include "questions/question_book.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class StateScope;

// What the question book page does. The page shows the book held by the
// root scope's currentQuestionBookProvider; in edit mode the user reorders
// the questions and types their points into an edit list, and only Done
// writes the book (then the list of books is read again and the stored
// record becomes the one shown). Cancel drops the edit list: the book, its
// row and its folder stay exactly as they were. Plain logic over the
// scope's holders, so it is tested without the page.
class QuestionBookPageLogic : public QObject {
    Q_OBJECT
public:
    // ports: what the studio reaches outside itself (the preview run).
    explicit QuestionBookPageLogic(StateScope &scope, const StudioPorts &ports, QObject *parent = nullptr);

    // ---- what the page reaches outside itself (tests replace them) ----
    // Tells the user about a failure (an alert by default).
    std::function<QCoro::Task<>(QString)> report;
    // The add-questions dialog for the book; true when it saved the book
    // (the page shows QuestionBookDialog).
    std::function<QCoro::Task<bool>(QuestionBookPtr)> addQuestionsDialog;
    // The start page of a preview run of the shown book.
    std::function<QCoro::Task<>()> startPreview;

    // The book shown (null when none is held).
    QuestionBookPtr book() const;
    // Its title; a book without one gets "" stored into the record.
    QString title() const;
    bool viewMode() const { return _viewMode; }
    bool saving() const { return _saving; }
    QuestionBookPageState::ReorderableQuestionBookList &editList() { return _list; }
    // The start button is offered for a book with questions.
    bool canStart() const;

    // The points the book gives a question: its "scores" entry, else 0.
    static qint64 pointsOf(const QuestionBook &book, const Question &question);
    // Keeps the digits of a typed text (the field drops everything else).
    static QString digitsOnly(const QString &text);

    // Fills the edit list from the book (order and points) and shows edit
    // mode.
    void enterEdit();
    // Back to view mode; the edit list is dropped, nothing is stored.
    void cancelEdit();
    // Moves a row of the edit list.
    void reorder(int from, int to);
    // A points field of a row now reads `text` (digits only): an empty
    // text, or one too long for a number, keeps the last points.
    void typePoints(const QString &questionId, const QString &text);
    // Stores the edit list as the book's order and points, reads the book
    // list again and shows the stored record in view mode. On a failure the
    // user is told, the book shown stays untouched and edit mode stays with
    // its list; false then.
    QCoro::Task<bool> confirmEdit();
    // The add-questions dialog; a save there shows the saved book.
    QCoro::Task<> addQuestions();
    // The preview run of the book.
    QCoro::Task<> start();

signals:
    // The mode or the book shown changed.
    void changed();

private:
    QPointer<StateScope> _scope;
    QuestionBookPageState::ReorderableQuestionBookList _list;
    bool _viewMode = true;
    bool _saving = false;
};
