#pragma once

#include "platform/file_picker.h"
#include "archives/question_import_results.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

class Navigator;

// The Import button of the question list: picks an archive and takes its
// questions into the signed-in user's library, then says how many came (or
// lets the user settle the conflicts) and reloads the list. The file's
// ending decides, exactly as written: ".qbz" a question archive, ".fqz" a
// question-book archive whose books the user picks, anything else an old
// book archive.
//
// An archive import unpacks into a fresh folder of its own; once the import
// has handed it over, this run owns it and removes it after the dialogs,
// also when they fail. A failed import leaves nothing to remove.
//
// Nothing here is a widget: the dialogs are reached through the hooks, whose
// defaults open the kit's alert and the studio's dialogs over the navigator,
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

        // The library's questions and the user's books as they are now,
        // for telling what the archive already holds. Default: none.
        std::function<QuestionsById()> existingQuestions;
        std::function<QuestionBooksById()> existingBooks;
        // The question archive's import. Default: QuestionsImportUtil.
        std::function<QCoro::Task<ImportQuestionsFromQBZResult>(QString, QString, QuestionsById)> importQuestionArchive;
        // The listing of a question-book archive's books. Default:
        // QuestionsImportUtil.
        std::function<QCoro::Task<ImportQuestionFromFQZResult>(QString, QString, QuestionBooksById, QuestionsById)>
            listBookArchive;
        // The question conflict dialog; completes when closed.
        std::function<QCoro::Task<>(ImportQuestionsFromQBZResult)> showConflicts;
        // The dialog that picks the books whose questions are imported;
        // completes when closed.
        std::function<QCoro::Task<>(ImportQuestionFromFQZResult)> showByBook;
        // Removes an import's unzip folder. Default: UnzipFolder::remove.
        std::function<QCoro::Task<>(QString)> removeFolder;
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
    // The maps the archive imports compare with.
    static QuestionsById questionsById(const std::vector<Question> &questions);
    static QuestionBooksById booksById(const std::vector<QuestionBook> &books);

    const Hooks &hooks() const { return _hooks; }

private:
    static QCoro::Task<> run(Hooks hooks, QList<PickedFile> files);
    static QCoro::Task<> importQuestionArchive(Hooks hooks, QString folder, QString name);
    static QCoro::Task<> importBookArchive(Hooks hooks, QString folder, QString name);
    // The alert of a failed import, with the error's text.
    static QCoro::Task<> reportFailure(Hooks hooks, QString name, QString error);
    Hooks _hooks;
};
