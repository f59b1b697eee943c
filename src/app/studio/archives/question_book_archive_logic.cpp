#include "app/studio/archives/question_book_archive_logic.h"

#include "app/kit/navigator.h"
#include "app/studio/archives/import_conflict_dialogs.h"
#include "app/studio/archives/question_import_logic.h"
#include "app/studio/archives/import_prompts.h"
#include "app/studio/home/studio_busy.h"
#include "app/studio/archives/saved_in_text.h"
#include "l10n/app_localizations.h"
#include "archives/questions_import_util.h"
#include "platform/file_picking.h"
#include "base/loading_manager.h"
#include "base/log.h"

#include <QCoreApplication>

QuestionBookArchiveLogic::QuestionBookArchiveLogic(QuestionBookArchivePorts hooks, Navigator *navigator) : _hooks(std::move(hooks))
{
    const ImportPrompts::Target target = ImportPrompts::targetOf(navigator);
    if (!_hooks.chooseFolder)
        _hooks.chooseFolder = [] { return FilePicking::getDirectoryPath(); };
    if (!_hooks.exportSelected)
        _hooks.exportSelected = [](QString) -> QCoro::Task<bool> { co_return false; };
    if (!_hooks.existingBooks)
        _hooks.existingBooks = [] { return QuestionBooksById(); };
    if (!_hooks.existingQuestions)
        _hooks.existingQuestions = [] { return QuestionsById(); };
    if (!_hooks.importBooks)
        _hooks.importBooks = [](QString dir, QString name, QuestionBooksById books, QuestionsById questions) {
            return QuestionsImportUtil::importQuestionBooksFromFQZ(std::move(dir), std::move(name), std::move(books),
                                                                   std::move(questions));
        };
    if (!_hooks.reloadBooks)
        _hooks.reloadBooks = []() -> QCoro::Task<> { co_return; };
    if (!_hooks.reloadQuestions)
        _hooks.reloadQuestions = []() -> QCoro::Task<> { co_return; };
    if (!_hooks.showAlert)
        _hooks.showAlert = ImportPrompts::alert(target);
    if (!_hooks.showSuccess)
        _hooks.showSuccess = ImportPrompts::success(target);
    if (!_hooks.showBookConflicts)
        _hooks.showBookConflicts = [target](ImportQuestionBookFromFQZResult result) -> QCoro::Task<> {
            Navigator *navigator = target();
            if (navigator)
                co_await QuestionBookImportDialog::open(std::move(result), navigator);
        };
    if (!_hooks.showQuestionConflicts)
        _hooks.showQuestionConflicts = [target](ImportQuestionBookFromDialogResult result) -> QCoro::Task<> {
            Navigator *navigator = target();
            if (navigator)
                co_await QuestionImportDialogForImportQuestionBookFromDialogResult::open(std::move(result), navigator);
        };
    if (!_hooks.removeFolder)
        _hooks.removeFolder = [](QString path) { return UnzipFolder::remove(std::move(path)); };
}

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
    bool written = false;
    QString error;
    try {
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
        try {
            if (result.nothingToImport) {
                co_await hooks.showSuccess(0);
                co_await hooks.reloadBooks();
            } else {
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
    if (failed) {
        Log::writeLogLine(QStringLiteral("Question book import of ") + name + QStringLiteral(" failed: ") + error);
        const QString message = QStringLiteral("failed to import books. ") + error;
        co_await hooks.showAlert(message);
    }
}
