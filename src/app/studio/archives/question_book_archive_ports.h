#pragma once

#include "platform/file_picker.h"
#include "archives/question_import_results.h"
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// What the question books tab's archive export and import reach outside
// themselves. Every member is required; the shell's wiring fills them
// (tests give their own).
struct QuestionBookArchivePorts {
    // ---- export ----
    // The folder chooser; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    // Writes the selected books into the folder; false on failure.
    std::function<QCoro::Task<bool>(QString)> exportSelected;

    // ---- import ----
    // The user's books and the library's questions as they are now.
    std::function<QuestionBooksById()> existingBooks;
    std::function<QuestionsById()> existingQuestions;
    // The archive's import.
    std::function<QCoro::Task<ImportQuestionBookFromFQZResult>(QString, QString, QuestionBooksById, QuestionsById)>
        importBooks;
    // Reload the book list and the question list.
    std::function<QCoro::Task<>()> reloadBooks;
    std::function<QCoro::Task<>()> reloadQuestions;
    // The dialogs, each completing when closed.
    std::function<QCoro::Task<>(int)> showSuccess;
    std::function<QCoro::Task<>(ImportQuestionBookFromFQZResult)> showBookConflicts;
    std::function<QCoro::Task<>(ImportQuestionBookFromDialogResult)> showQuestionConflicts;
    std::function<QCoro::Task<>(QString)> showAlert;
    // Removes an import's unzip folder.
    std::function<QCoro::Task<>(QString)> removeFolder;
};
