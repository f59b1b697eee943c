#pragma once

#include "platform/file_picker.h"
#include "archives/question_import_results.h"
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

struct QuestionBookArchivePorts {
    // ---- export ----
    // The folder chooser; none when cancelled. Default: FileUtil.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    // Writes the selected books into the folder; false on failure.
    // Default: nothing written (the tab gives the book list's).
    std::function<QCoro::Task<bool>(QString)> exportSelected;

    // ---- import ----
    // The user's books and the library's questions as they are now.
    std::function<QuestionBooksById()> existingBooks;
    std::function<QuestionsById()> existingQuestions;
    // The archive's import. Default: QuestionsImportUtil.
    std::function<QCoro::Task<ImportQuestionBookFromFQZResult>(QString, QString, QuestionBooksById, QuestionsById)>
        importBooks;
    // Reload the book list and the question list. Default: nothing.
    std::function<QCoro::Task<>()> reloadBooks;
    std::function<QCoro::Task<>()> reloadQuestions;
    // The dialogs, each completing when closed.
    std::function<QCoro::Task<>(int)> showSuccess;
    std::function<QCoro::Task<>(ImportQuestionBookFromFQZResult)> showBookConflicts;
    std::function<QCoro::Task<>(ImportQuestionBookFromDialogResult)> showQuestionConflicts;
    std::function<QCoro::Task<>(QString)> showAlert;
    // Removes an import's unzip folder. Default: UnzipFolder::remove.
    std::function<QCoro::Task<>(QString)> removeFolder;
};
