#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "questions/question_book.h"

#include <QCoroTask>

class QListView;
class QPushButton;
class QuestionBookDialogLogic;
class QuestionBookDialogModel;
class QuestionStateAccess;
class StudioSearchBar;

// Decides which questions of the library a question book holds: the book's
// questions ticked, then the library questions of its kind unticked; a
// search field filters the unticked ones. A click, Space or Enter on a row
// flips its tick. Save stores the book (answer 1), Cancel stores nothing
// (answer 0); Escape is Cancel.
class QuestionBookDialog : public BaseDialog {
    Q_OBJECT
public:
    // logic: prepared with setInitProviderValue; the dialog takes it over.
    explicit QuestionBookDialog(QuestionBookDialogLogic *logic, QWidget *parent = nullptr);

    // Prepares the dialog for the book and shows it over the navigator;
    // true when the book was saved (the record changed in place).
    static QCoro::Task<bool> open(QuestionStateAccess &access, QuestionBookPtr book, Navigator *navigator = nullptr);

    QuestionBookDialogLogic &logic() { return *_logic; }
    QListView *listView() const { return _list; }
    QuestionBookDialogModel *listModel() const { return _model; }
    StudioSearchBar *searchBar() const { return _search; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }

    // The frame's Save and Cancel.
    QCoro::Task<> save();
    void cancel();

private:
    QuestionBookDialogLogic *_logic;
    QListView *_list = nullptr;
    QuestionBookDialogModel *_model = nullptr;
    StudioSearchBar *_search = nullptr;
    QPushButton *_save = nullptr;
    QPushButton *_cancel = nullptr;
};
