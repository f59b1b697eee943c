/*
 * Builds the port structs through which the question studio's imports and exports reach the
 * archive routines, the scope's two lists, the folder chooser and the dialogs. The hooks for
 * existing questions and books supply the maps that the archive routines take as arguments, and
 * clashes go to a conflict dialog. Such a dialog gets its own ports from importChoicePorts, whose
 * conflict hooks lead back to openConflicts, so one dialog can open the next. The scope is held by
 * QPointer: after it has gone, reads give empty maps and reloads do nothing.
 */
#include "app/shell/wiring/studio_archive_wiring.h"

#include "app/kit/navigator.h"
#include "app/session/state_scope.h"
#include "app/studio/archives/import_conflict_dialogs.h"
#include "app/studio/archives/import_prompts.h"
#include "app/studio/archives/question_import_logic.h"
#include "archives/questions_import_util.h"
#include "base/loading_manager.h"
#include "l10n/app_localizations.h"
#include "platform/file_picking.h"

#include <QPointer>

namespace studio_archive_wiring {

// Each conflict dialog gets the same ports over the navigator it opens on;
// the result by value: the coroutine keeps its own copy.
template <typename Dialog, typename Result>
QCoro::Task<> openConflicts(ImportPrompts::Target target, Result result)
{
    // The target is resolved when the dialog is due, not when the ports were made. The navigator
    // found here serves both the dialog and its ports, so dialogs that follow open over the same
    // one. If it is null, the task ends without a dialog.
    Navigator *navigator = target();
    if (navigator)
        co_await Dialog::open(std::move(result), navigator, StudioArchiveWiring::importChoicePorts(navigator));
}

QCoro::Task<> reloadQuestions(QPointer<StateScope> scope)
{
    if (scope)
        co_await scope->questionList().reload();
}

QCoro::Task<> reloadBooks(QPointer<StateScope> scope)
{
    if (scope)
        co_await scope->questionBookList().reload();
}

QCoro::Task<bool> exportSelected(QPointer<StateScope> scope, QString folder)
{
    if (!scope)
        co_return false;
    // The list's own answer is passed on; false also stands for a scope that had gone before the
    // export began.
    const bool written = co_await scope->questionBookList().exportSelected(std::move(folder));
    co_return written;
}

QuestionsById libraryOf(const QPointer<StateScope> &scope)
{
    // This is a plain function, so the scope may come by reference: nothing suspends between the
    // test and the read. The map is built from the list's state at this moment, and seeing a later
    // change takes another call.
    return scope ? QuestionImportLogic::questionsById(scope->questionList().state()) : QuestionsById();
}

QuestionBooksById booksOf(const QPointer<StateScope> &scope)
{
    return scope ? QuestionImportLogic::booksById(scope->questionBookList().state()) : QuestionBooksById();
}

} // namespace studio_archive_wiring

ExportQuestionsPorts StudioArchiveWiring::exportQuestionsPorts()
{
    ExportQuestionsPorts ports;
    ports.chooseFolder = [] { return FilePicking::getDirectoryPath(); };
    ports.exportArchive = [](QString folder, std::vector<Question> exam, std::vector<Question> questionnaire) {
        return QuestionsImportUtil::exportQuestionsToQBZ(std::move(folder), std::move(exam), std::move(questionnaire));
    };
    // A null navigator makes the target the program's own navigator, as it is when the alert is
    // shown.
    ports.showAlert = ImportPrompts::alert(ImportPrompts::targetOf(nullptr));
    return ports;
}

ImportChoicePorts StudioArchiveWiring::importChoicePorts(Navigator *navigator)
{
    // Shared by the dialog hooks below, so the results, alerts and further conflicts of one import
    // aim at the same target.
    const ImportPrompts::Target target = ImportPrompts::targetOf(navigator);
    // The files are copied on workers; the busy overlay shows how far.
    const FileCopyJob::Progress progress = [](qint64 done, qint64 total) {
        LoadingManager::setStatus(L10n::get().copy_progress(done, total));
    };
    ImportChoicePorts ports;
    ports.importQuestions = [progress](std::vector<ImportQuestion> conflicts) {
        return QuestionsImportUtil::importQuestionsFromDialog(std::move(conflicts), progress);
    };
    ports.importBooks = [progress](ImportQuestionBookFromFQZResult result, QuestionsById existing) {
        return QuestionsImportUtil::importQuestionBooksFromDialog(std::move(result), std::move(existing), progress);
    };
    ports.importFromBooks = [](ImportQuestionFromFQZResult result, QuestionsById existing) {
        return QuestionsImportUtil::importQuestionsFromBooks(std::move(result), std::move(existing));
    };
    // Bound to neither a scope nor a navigator, so the unpacked folder can still be removed after
    // both have gone.
    ports.removeFolder = &UnzipFolder::remove;
    ports.showResult = ImportPrompts::result(target);
    ports.showSuccess = ImportPrompts::success(target);
    // The template argument picks the dialog, and the result's type must be one that its open
    // accepts. The dialog opened here receives fresh ports from importChoicePorts, this hook among
    // them.
    ports.showQuestionConflicts = [target](ImportQuestionsFromQBZResult result) {
        return studio_archive_wiring::openConflicts<QuestionImportDialog>(target, std::move(result));
    };
    ports.showRemainingConflicts = [target](ImportQuestionBookFromDialogResult result) {
        return studio_archive_wiring::openConflicts<QuestionImportDialogForImportQuestionBookFromDialogResult>(
            target, std::move(result));
    };
    ports.showAlert = ImportPrompts::alert(target);
    return ports;
}

QuestionImportPorts StudioArchiveWiring::questionImportPorts(StateScope &scope)
{
    const ImportPrompts::Target target = ImportPrompts::targetOf(nullptr);
    // The hooks outlive this call, so they keep a guard instead of the reference.
    const QPointer<StateScope> guard(&scope);
    QuestionImportPorts ports;
    ports.importOldArchive = [](QString folder, QString name) {
        return QuestionsImportUtil::importQuestionsFromFVZ(std::move(folder), std::move(name));
    };
    ports.reloadQuestions = [guard] { return studio_archive_wiring::reloadQuestions(guard); };
    ports.showSuccess = ImportPrompts::success(target);
    ports.showAlert = ImportPrompts::alert(target);
    // A hook rather than a stored map: the library is read when the import asks for it, so
    // questions added since the ports were made are counted.
    ports.existingQuestions = [guard] { return studio_archive_wiring::libraryOf(guard); };
    ports.existingBooks = [guard] { return studio_archive_wiring::booksOf(guard); };
    ports.importQuestionArchive = [](QString folder, QString name, QuestionsById existing) {
        return QuestionsImportUtil::importQuestionsFromQBZ(std::move(folder), std::move(name), std::move(existing));
    };
    ports.listBookArchive = [](QString folder, QString name, QuestionBooksById books, QuestionsById questions) {
        return QuestionsImportUtil::importQuestionsFromFQZ(std::move(folder), std::move(name), std::move(books),
                                                           std::move(questions));
    };
    ports.showConflicts = [target](ImportQuestionsFromQBZResult result) {
        return studio_archive_wiring::openConflicts<QuestionImportDialog>(target, std::move(result));
    };
    ports.showByBook = [target](ImportQuestionFromFQZResult result) {
        return studio_archive_wiring::openConflicts<QuestionsImportByBookDialog>(target, std::move(result));
    };
    ports.removeFolder = &UnzipFolder::remove;
    return ports;
}

QuestionBookArchivePorts StudioArchiveWiring::questionBookArchivePorts(StateScope &scope)
{
    const ImportPrompts::Target target = ImportPrompts::targetOf(nullptr);
    const QPointer<StateScope> guard(&scope);
    QuestionBookArchivePorts ports;
    ports.chooseFolder = [] { return FilePicking::getDirectoryPath(); };
    ports.exportSelected = [guard](QString folder) {
        return studio_archive_wiring::exportSelected(guard, std::move(folder));
    };
    ports.existingBooks = [guard] { return studio_archive_wiring::booksOf(guard); };
    ports.existingQuestions = [guard] { return studio_archive_wiring::libraryOf(guard); };
    ports.importBooks = [](QString folder, QString name, QuestionBooksById books, QuestionsById questions) {
        return QuestionsImportUtil::importQuestionBooksFromFQZ(std::move(folder), std::move(name), std::move(books),
                                                               std::move(questions));
    };
    // The book import takes both maps, books and questions, so there is a reload for each of the
    // two lists.
    ports.reloadBooks = [guard] { return studio_archive_wiring::reloadBooks(guard); };
    ports.reloadQuestions = [guard] { return studio_archive_wiring::reloadQuestions(guard); };
    ports.showSuccess = ImportPrompts::success(target);
    ports.showBookConflicts = [target](ImportQuestionBookFromFQZResult result) {
        return studio_archive_wiring::openConflicts<QuestionBookImportDialog>(target, std::move(result));
    };
    // Uses the same dialog and result type as showRemainingConflicts in importChoicePorts, so a
    // change to that dialog reaches both paths.
    ports.showQuestionConflicts = [target](ImportQuestionBookFromDialogResult result) {
        return studio_archive_wiring::openConflicts<QuestionImportDialogForImportQuestionBookFromDialogResult>(
            target, std::move(result));
    };
    ports.showAlert = ImportPrompts::alert(target);
    ports.removeFolder = &UnzipFolder::remove;
    return ports;
}
