#pragma once

#include "questions/question_type.h"
#include "archives/question_import_results.h"
#include "base/completion.h"
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the dialogs that settle an archive import reach outside themselves:
// the archive routines that apply the choices and the dialogs that follow.
// Every member is required; the shell's wiring fills them (tests give their
// own).
struct ImportChoicePorts {
    // ---- the routines that apply the choices ----
    std::function<QCoro::Task<ImportQuestionsFromDialogResult>(std::vector<ImportQuestion>)> importQuestions;
    std::function<QCoro::Task<ImportQuestionBookFromDialogResult>(ImportQuestionBookFromFQZResult, QuestionsById)>
        importBooks;
    std::function<QCoro::Task<ImportQuestionsFromQBZResult>(ImportQuestionFromFQZResult, QuestionsById)>
        importFromBooks;
    // Removes an import's unzip folder (only ever one made by an import).
    std::function<QCoro::Task<>(QString)> removeFolder;

    // ---- what follows, each completing when its dialog has closed ----
    // Loaded (copied), updated (overwritten), failed.
    std::function<QCoro::Task<>(int, int, int)> showResult;
    // The count of a conflict-free import.
    std::function<QCoro::Task<>(int)> showSuccess;
    // The question conflicts of the questions of chosen books.
    std::function<QCoro::Task<>(ImportQuestionsFromQBZResult)> showQuestionConflicts;
    // The question conflicts left after the book choices.
    std::function<QCoro::Task<>(ImportQuestionBookFromDialogResult)> showRemainingConflicts;
    std::function<QCoro::Task<>(QString)> showAlert;
};
