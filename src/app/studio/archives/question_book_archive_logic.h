#pragma once

#include "platform/file_picker.h"
#include "archives/question_import_results.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Navigator;

// The books tab's Export (the selected books as one question-book archive
// in a chosen folder) and "Import Book" (a question-book archive's books
// into the studio, with the dialogs that settle its conflicts).
//
// An export is written under a temporary name and reported when it fails.
// An import unpacks into a fresh folder of its own; once the import has
// handed it over, this run removes it after the dialogs, also when they
// fail. A failed import leaves nothing to remove and is reported.
//
// Nothing here is a widget: the dialogs are reached through the hooks, whose
// defaults open the kit's alert and the studio's dialogs over the navigator.
class QuestionBookArchiveLogic {
public:
    struct Hooks {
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

    // Hooks left empty get their defaults; dialogs open over `navigator`
    // (Navigator::instance() when none).
    explicit QuestionBookArchiveLogic(Hooks hooks = {}, Navigator *navigator = nullptr);

    // Export: the folder chooser, then the archive.
    QCoro::Task<> exportBooks();
    // "Import Book": the picker, then importPicked.
    QCoro::Task<> importBooks();
    // The import of the first of the picked files (none: the user is asked
    // to pick one; a name not ending exactly in ".fqz" is ignored).
    QCoro::Task<> importPicked(QList<PickedFile> files);

    static QString exportFailureText();

    const Hooks &hooks() const { return _hooks; }

private:
    static QCoro::Task<> runExport(Hooks hooks);
    static QCoro::Task<> runImport(Hooks hooks, QList<PickedFile> files);
    Hooks _hooks;
};
