#pragma once

#include "app/studio/library/reorderable_question_picker.h"
#include "questions/question.h"
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What the questions tab's export dialog reaches outside itself. Every
// member is required; the shell's wiring fills them (tests give their own).
struct ExportQuestionsPorts {
    // The folder chooser; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    // Writes the archive of the exam and the questionnaire questions into
    // the folder; false on failure.
    std::function<QCoro::Task<bool>(QString, std::vector<Question>, std::vector<Question>)> exportArchive;
    // Tells the user that the export failed.
    std::function<QCoro::Task<>(QString)> showAlert;
};
