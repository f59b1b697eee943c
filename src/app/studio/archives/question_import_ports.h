#pragma once

#include "platform/file_picker.h"
#include "archives/question_import_results.h"
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>

// What the questions tab's archive import reaches outside itself. Every
// member is required; the shell's wiring fills them (tests give their own).
struct QuestionImportPorts {
    // Imports the old archive `folder` + `name`; yields how many
    // questions it stored.
    std::function<QCoro::Task<int>(QString folder, QString name)> importOldArchive;
    // Reloads the question list.
    std::function<QCoro::Task<>()> reloadQuestions;
    // Shows the count of imported questions; completes when closed.
    std::function<QCoro::Task<>(int count)> showSuccess;
    // Shows an alert; completes when closed.
    std::function<QCoro::Task<>(QString message)> showAlert;

    // The library's questions and the user's books as they are now,
    // for telling what the archive already holds.
    std::function<QuestionsById()> existingQuestions;
    std::function<QuestionBooksById()> existingBooks;
    // The question archive's import.
    std::function<QCoro::Task<ImportQuestionsFromQBZResult>(QString, QString, QuestionsById)> importQuestionArchive;
    // The listing of a question-book archive's books.
    std::function<QCoro::Task<ImportQuestionFromFQZResult>(QString, QString, QuestionBooksById, QuestionsById)>
        listBookArchive;
    // The question conflict dialog; completes when closed.
    std::function<QCoro::Task<>(ImportQuestionsFromQBZResult)> showConflicts;
    // The dialog that picks the books whose questions are imported;
    // completes when closed.
    std::function<QCoro::Task<>(ImportQuestionFromFQZResult)> showByBook;
    // Removes an import's unzip folder.
    std::function<QCoro::Task<>(QString)> removeFolder;
};
