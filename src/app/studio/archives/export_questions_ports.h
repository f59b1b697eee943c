#pragma once

#include "app/studio/library/reorderable_question_picker.h"
#include "questions/question.h"
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct ExportQuestionsPorts {
    // The folder chooser; none when cancelled. Default: FileUtil.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    // Writes the archive into the folder; false on failure. Default:
    // QuestionsImportUtil::exportQuestionsToQBZ.
    std::function<QCoro::Task<bool>(QString, std::vector<Question>, std::vector<Question>)> exportArchive;
    // Tells the user that the export failed. Default: an alert.
    std::function<QCoro::Task<>(QString)> showAlert;
};
