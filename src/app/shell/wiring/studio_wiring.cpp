/*
 * Connects the question studio to its editors, the book page, the preview run and the archive
 * dialogs. The hooks of ports hold the root scope by QPointer and test it before use, so a call
 * after the scope has gone opens no editor, book page or archive dialog. The import, export and
 * editor hooks build their ports or options when called, not when the studio is set up.
 * editorPorts needs no scope: its hooks are plain functions for the alert, the file picker and the
 * question store.
 */
#include "app/shell/wiring/studio_wiring.h"

#include "app/editors/question_editor_dialog.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/session/state_scope.h"
#include "app/shell/wiring/media_widget_wiring.h"
#include "app/shell/wiring/question_book_wiring.h"
#include "app/shell/wiring/studio_archive_wiring.h"
#include "app/studio/archives/export_questions_dialog.h"
#include "app/studio/archives/question_book_archive_logic.h"
#include "app/studio/archives/question_import_logic.h"
#include "app/studio/bookpage/question_book_page.h"
#include "platform/file_picking.h"
#include "studio/editors/question_editor_save.h"

#include <QPointer>

namespace {
// Arguments by value: the coroutine keeps its own copies.
QCoro::Task<> openQuestionBookPage(QPointer<StateScope> scope, StudioPorts ports)
{
    if (!scope)
        co_return;
    // No suspension lies between the test above and the builder, so the scope can be dereferenced
    // here.
    QWidget *page = Navigator::instance()->pushBuilt(
        [&]() -> QWidget * { return new QuestionBookPage(*scope, ports); }, QStringLiteral("/questionBook"));
    QPointer<QObject> shown(page);
    // Holds the task open until the page is destroyed, so a caller that awaits it resumes after
    // the visit.
    co_await untilDestroyed(shown);
}
QuestionEditorDialog::Options editorOptions()
{
    QuestionEditorDialog::Options options;
    options.media = MediaWidgetWiring::port();
    options.hooks = StudioWiring::editorPorts();
    return options;
}

QCoro::Task<> showEditorAlert(QString message, std::optional<QString> title)
{
    co_await AlertUtil::show(std::move(message), std::move(title));
}

QCoro::Task<std::optional<PickedFile>> pickEditorFile(QString purpose)
{
    const QList<PickedFile> picked = co_await FilePicking::pickFile(purpose);
    // An empty pick becomes nullopt. Of several files only the first is used: picking a.png and
    // b.png hands the editor a.png.
    if (picked.isEmpty())
        co_return std::nullopt;
    co_return picked.first();
}

// Each import or export gets fresh ports over the scope as it is then; the
// logic copies them before its picker, so the tab may go meanwhile.
QCoro::Task<> runQuestionImport(QPointer<StateScope> scope)
{
    if (!scope)
        co_return;
    // The logic is a local of this coroutine, so it stays alive until importQuestions has
    // finished.
    QuestionImportLogic logic(StudioArchiveWiring::questionImportPorts(*scope));
    co_await logic.importQuestions();
}

QCoro::Task<> runQuestionExport(QPointer<StateScope> scope)
{
    if (!scope)
        co_return;
    // The dialog gets its own copy of the questions, so changes to the list while it is open do
    // not reach it.
    std::vector<Question> library = scope->questionList().state();
    ExportQuestionsPorts ports = StudioArchiveWiring::exportQuestionsPorts();
    co_await ExportQuestionsDialog::open(std::move(library), nullptr, std::move(ports));
}

QCoro::Task<> runQuestionBookExport(QPointer<StateScope> scope)
{
    if (!scope)
        co_return;
    QuestionBookArchiveLogic logic(StudioArchiveWiring::questionBookArchivePorts(*scope));
    co_await logic.exportBooks();
}

QCoro::Task<> runQuestionBookImport(QPointer<StateScope> scope)
{
    if (!scope)
        co_return;
    QuestionBookArchiveLogic logic(StudioArchiveWiring::questionBookArchivePorts(*scope));
    co_await logic.importBooks();
}

QCoro::Task<> showEditDialog(QPointer<StateScope> scope, QuestionType type, Question question)
{
    if (!scope)
        co_return;
    QuestionEditorDialog::Options options = editorOptions();
    co_await QuestionEditorDialog::openStored(*scope, type, std::move(question), std::move(options));
}

QCoro::Task<> showNewQuestionDialog(QPointer<StateScope> scope)
{
    if (!scope)
        co_return;
    QuestionEditorDialog::Options options = editorOptions();
    co_await QuestionEditorDialog::openNew(*scope, std::move(options));
}
} // namespace

StudioPorts StudioWiring::ports(StateScope &scope)
{
    StudioPorts ports;
    QPointer<StateScope> guard(&scope);
    ports.showEditDialog = [guard](QuestionType type, Question question) {
        return showEditDialog(guard, type, std::move(question));
    };
    ports.showNewQuestionDialog = [guard] { return showNewQuestionDialog(guard); };
    ports.exportQuestions = [guard] { return runQuestionExport(guard); };
    ports.importQuestions = [guard] { return runQuestionImport(guard); };
    ports.exportQuestionBooks = [guard] { return runQuestionBookExport(guard); };
    ports.importQuestionBooks = [guard] { return runQuestionBookImport(guard); };
    // The runner's ports and the navigator are looked up when the preview starts. The lambda is no
    // coroutine and has to return a task, so with the scope gone it returns one made from default
    // ports.
    ports.startQuestionBookPreview = [guard]() -> QCoro::Task<> {
        if (!guard)
            return RunnerWiring::openPreviewStartPage(RunnerPorts());
        return RunnerWiring::openPreviewStartPage(RunnerWiring::context(*guard, Navigator::instance()));
    };
    // The book page opens no further book page: it gets the ports as they
    // are before that one is set (its preview run included).
    const StudioPorts pagePorts = ports;
    // The copy above fixes what the page can use: a hook set after that copy would be missing
    // there. Capturing it by value lets this hook outlive the local ports.
    ports.openQuestionBookPage = [guard, pagePorts] { return openQuestionBookPage(guard, pagePorts); };
    return ports;
}

QuestionEditorPorts StudioWiring::editorPorts()
{
    QuestionEditorPorts ports;
    ports.alert = &showEditorAlert;
    ports.pickFile = &pickEditorFile;
    ports.store = &QuestionRowStore::database;
    return ports;
}
