#pragma once

#include "app/studio/archives/import_choice_dialog.h"

// The dialogs that settle an archive import, each over its own record (the
// import's result, copied) and each opened through its open(), which
// completes once the dialog has closed and its Done has ended. Each takes
// its ports filled; it opens over the navigator given (the program's one
// when none).

// The question conflicts of a question archive, or of the questions of
// chosen books.
class QuestionImportDialog : public ImportChoiceDialog {
    Q_OBJECT
public:
    QuestionImportDialog(ImportQuestionsFromQBZResult data, ImportChoicePorts hooks, QWidget *parent = nullptr);
    static QCoro::Task<> open(ImportQuestionsFromQBZResult data, Navigator *navigator,
                              ImportChoicePorts hooks);
};

// The book conflicts of a question-book archive.
class QuestionBookImportDialog : public ImportChoiceDialog {
    Q_OBJECT
public:
    QuestionBookImportDialog(ImportQuestionBookFromFQZResult data, ImportChoicePorts hooks, QWidget *parent = nullptr);
    static QCoro::Task<> open(ImportQuestionBookFromFQZResult data, Navigator *navigator,
                              ImportChoicePorts hooks);
};

// The question conflicts left after a book import.
class QuestionImportDialogForImportQuestionBookFromDialogResult : public ImportChoiceDialog {
    Q_OBJECT
public:
    QuestionImportDialogForImportQuestionBookFromDialogResult(ImportQuestionBookFromDialogResult data,
                                                              ImportChoicePorts hooks, QWidget *parent = nullptr);
    static QCoro::Task<> open(ImportQuestionBookFromDialogResult data, Navigator *navigator,
                              ImportChoicePorts hooks);
};

// The books of a question-book archive whose questions are taken into the
// library.
class QuestionsImportByBookDialog : public ImportChoiceDialog {
    Q_OBJECT
public:
    QuestionsImportByBookDialog(ImportQuestionFromFQZResult data, ImportChoicePorts hooks, QWidget *parent = nullptr);
    static QCoro::Task<> open(ImportQuestionFromFQZResult data, Navigator *navigator,
                              ImportChoicePorts hooks);
};
