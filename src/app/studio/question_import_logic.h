#pragma once

#include "platform/file_picker.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

class Navigator;

// The Import button of the question list: picks an archive and takes its
// questions into the signed-in user's library, then says how many came and
// reloads the list. Old book archives are imported; question and
// question-book archives are not available yet.
//
// Nothing here is a widget: the dialogs are reached through the hooks, whose
// defaults open the kit's alert and the success dialog over the navigator,
// and the list is reloaded through the hook the questions tab gives.
class QuestionImportLogic {
public:
    struct Hooks {
        // Imports the old archive `folder` + `name`; yields how many
        // questions it stored. Default: QuestionsImportUtil.
        std::function<QCoro::Task<int>(QString folder, QString name)> importOldArchive;
        // Reloads the question list. Default: nothing.
        std::function<QCoro::Task<>()> reloadQuestions;
        // Shows the count of imported questions; completes when closed.
        std::function<QCoro::Task<>(int count)> showSuccess;
        // Shows an alert; completes when closed.
        std::function<QCoro::Task<>(QString message)> showAlert;
    };

    // Hooks left empty get their defaults; dialogs open over `navigator`
    // (Navigator::instance() when none).
    explicit QuestionImportLogic(Hooks hooks = {}, Navigator *navigator = nullptr);

    // The Import button: the picker, then importPicked.
    QCoro::Task<> importQuestions();
    // The import of the first of the picked files (none: the user is asked
    // to pick an archive).
    QCoro::Task<> importPicked(QList<PickedFile> files);

    // The folder (ending with its separator) and the name the importers
    // are given for a picked file.
    static std::pair<QString, QString> folderAndName(const PickedFile &file);

    const Hooks &hooks() const { return _hooks; }

private:
    static QCoro::Task<> run(Hooks hooks, QList<PickedFile> files);
    Hooks _hooks;
};
