/*
 * Runs the export and the import of question-book archives as coroutines over a set of port
 * functions. The public methods copy the ports into a static coroutine, so a run does not touch
 * the object once it is suspended. An import goes from the picked file through the archive routine
 * to one dialog chosen by the outcome, then to the reloads and the removal of the unzip folder.
 * Errors are kept as text and shown after the catch block, because C++ allows no co_await inside
 * one.
 */
#include "app/studio/archives/question_book_archive_logic.h"

#include "app/studio/archives/question_import_logic.h"
#include "app/studio/home/studio_busy.h"
#include "app/studio/archives/saved_in_text.h"
#include "platform/file_picking.h"
#include "base/loading_manager.h"
#include "base/log.h"

#include <QCoreApplication>

QuestionBookArchiveLogic::QuestionBookArchiveLogic(QuestionBookArchivePorts hooks) : _hooks(std::move(hooks)) {}

QString QuestionBookArchiveLogic::exportFailureText()
{
    return QCoreApplication::translate("QuestionBookArchiveLogic", "The question books could not be exported.");
}

QCoro::Task<> QuestionBookArchiveLogic::exportBooks()
{
    QuestionBookArchivePorts hooks = _hooks;
    co_await runExport(std::move(hooks));
}

QCoro::Task<> QuestionBookArchiveLogic::runExport(QuestionBookArchivePorts hooks)
{
    const std::optional<QString> folder = co_await hooks.chooseFolder();
    if (!folder)
        co_return;
    // Two kinds of failure meet below: exportSelected yielding false leaves `error` empty, an
    // exception puts its text there. With the text "disk full" the alert gets it as a second line,
    // with no text it shows the general sentence alone.
    bool written = false;
    QString error;
    try {
        // Lives only as long as the try block, so it has ended before the toast or the alert
        // appears.
        StudioBusy busy;
        written = co_await hooks.exportSelected(*folder);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (written) {
        // The same word as every other export: where the archive went.
        LoadingManager::showToast(savedInText(*folder));
        co_return;
    }
    Log::writeLogLine(QStringLiteral("Question book export failed: ") + error);
    const QString message = error.isEmpty() ? exportFailureText() : exportFailureText() + QLatin1Char('\n') + error;
    co_await hooks.showAlert(message);
}

QCoro::Task<> QuestionBookArchiveLogic::importBooks()
{
    // Copied before the picker: the tab may go while it is open.
    QuestionBookArchivePorts hooks = _hooks;
    const QString type = QStringLiteral("importQuestionBook");
    QList<PickedFile> picked = co_await FilePicking::pickFile(type);
    co_await runImport(std::move(hooks), std::move(picked));
}

QCoro::Task<> QuestionBookArchiveLogic::importPicked(QList<PickedFile> files)
{
    QuestionBookArchivePorts hooks = _hooks;
    co_await runImport(std::move(hooks), std::move(files));
}

// Static, with its arguments taken by value: the coroutine's frame then owns all it uses across
// the suspensions, whatever becomes of the object that started it.
QCoro::Task<> QuestionBookArchiveLogic::runImport(QuestionBookArchivePorts hooks, QList<PickedFile> files)
{
    if (files.isEmpty()) {
        const QString message = QCoreApplication::translate("QuestionBookArchiveLogic", "Please pick a FQZ file");
        co_await hooks.showAlert(message);
        co_return;
    }
    const std::pair<QString, QString> picked = QuestionImportLogic::folderAndName(files.first());
    const QString folder = picked.first;
    const QString name = picked.second;
    // Exactly as written: "X.FQZ" is not taken.
    if (!name.endsWith(QLatin1String(".fqz")))
        co_return;

    // Both maps are read after the file was picked, so the archive is compared with the library as
    // it stands when the import begins.
    QuestionBooksById books = hooks.existingBooks();
    QuestionsById questions = hooks.existingQuestions();
    ImportQuestionBookFromFQZResult result;
    QString error;
    bool failed = false;
    try {
        StudioBusy busy;
        result = co_await hooks.importBooks(folder, name, std::move(books), std::move(questions));
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    if (!failed) {
        // From here on the unzip folder is this run's to remove.
        const QString unzipFolder = result.unZipDirectoryPath;
        // The folder's path was copied out first because `result` may be moved into the conflict
        // dialog. An exception from a dialog or a reload is held here so that the removal below
        // still runs.
        try {
            if (result.nothingToImport) {
                co_await hooks.showSuccess(0);
                co_await hooks.reloadBooks();
            } else {
                // Book conflicts go before question conflicts: with 2 of the first and 3 of the
                // second, the book dialog opens and is given the whole result. The question dialog
                // opens directly only when no book is in conflict.
                if (result.bookConflicts.empty() && result.questionConflicts.empty()) {
                    const int count = int(result.importedBooks.size());
                    co_await hooks.showSuccess(count);
                } else if (!result.bookConflicts.empty()) {
                    co_await hooks.showBookConflicts(std::move(result));
                } else {
                    ImportQuestionBookFromDialogResult remaining =
                        ImportQuestionBookFromDialogResult::fromBookImport(result);
                    co_await hooks.showQuestionConflicts(std::move(remaining));
                }
                co_await hooks.reloadBooks();
                co_await hooks.reloadQuestions();
            }
        } catch (const std::exception &e) {
            failed = true;
            error = QString::fromUtf8(e.what());
        }
        co_await hooks.removeFolder(unzipFolder);
    }
    // Reached by a failed import as well as by a failed dialog or reload. In the latter case the
    // folder is already gone when the alert opens.
    if (failed) {
        Log::writeLogLine(QStringLiteral("Question book import of ") + name + QStringLiteral(" failed: ") + error);
        const QString message = QStringLiteral("failed to import books. ") + error;
        co_await hooks.showAlert(message);
    }
}
