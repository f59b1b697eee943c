/*
 * Carries out what the user asks of the question books: open, create, edit, delete, publish,
 * export and reload. The list, its marks and the view state are held by the scope behind the home
 * logic, so this class keeps little more than replaceable hooks for dialogs, pages and messages.
 * The actions are coroutines that may resume after the tab has closed, so they carry what they
 * need in locals: a copied hook, a QPointer to the scope and a shared _alive flag. Creating and
 * editing meet in store(), which writes and then reloads; failed writes, deletions and publishing
 * go through report().
 */
#include "app/studio/books/question_books_tab_logic.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/session/state_scope.h"
#include "app/studio/books/confirm_update_revision_dialog.h"
#include "app/studio/books/question_book_basic_dialog.h"
#include "app/studio/home/questions_home_logic.h"
#include "app/studio/home/studio_delete_confirmation.h"
#include "l10n/app_localizations.h"
#include "questions/question_book_database.h"
#include "base/error_text.h"
#include "base/loading_manager.h"

#include <cmath>
#include <exception>
#include <QCoreApplication>
#include <QPointer>

namespace {

QString errorText(const std::exception_ptr &error)
{
    return exceptionText(error, QStringLiteral("unknown error"));
}

} // namespace

QuestionBooksTabLogic::QuestionBooksTabLogic(QuestionsHomeLogic &home) : _home(home)
{
    // These coroutine lambdas capture nothing and take their arguments by value, so a running
    // dialog doesn't depend on the hook object that started it.
    showHeaderDialog = [](QuestionBookPtr book, QString type) -> QCoro::Task<QuestionBookPtr> {
        co_return co_await QuestionBookBasicDialog::open(std::move(book), std::move(type));
    };
    confirmDelete = &StudioDeleteConfirmation::ask;
    confirmPublish = []() -> QCoro::Task<std::optional<bool>> { co_return co_await ConfirmUpdateRevisionDialog::open(); };
    // The three ports are read once, here, and reached through these members from then on.
    openBookPage = _home.ports().openQuestionBookPage;
    onExport = _home.ports().exportQuestionBooks;
    onImport = _home.ports().importQuestionBooks;
    alert = [](QString message) -> QCoro::Task<> { co_await AlertUtil::show(std::move(message)); };
}

// Positions in the full list, not in the filtered one, so they index state() directly.
std::vector<int> QuestionBooksTabLogic::shownRows() const { return _home.filteredQuestionBooks(); }

// Counts marks among the shown rows: with three books marked and one of them hidden by the filter,
// the result is 2.
int QuestionBooksTabLogic::selectedCount() const
{
    const std::vector<QuestionBook> &books = _home.scope().questionBookList().state();
    int count = 0;
    for (int row : shownRows())
        if (books[size_t(row)].isSelect)
            ++count;
    return count;
}

bool QuestionBooksTabLogic::editing() const { return _home.viewState() == QuestionsViewState::edit_books; }

void QuestionBooksTabLogic::enterEdit() { _home.scope().questionsViewStateProvider.set(QuestionsViewState::edit_books); }

void QuestionBooksTabLogic::done() { _home.scope().questionsViewStateProvider.set(QuestionsViewState::books); }

void QuestionBooksTabLogic::selectAllOrNone()
{
    QuestionBookList &list = _home.scope().questionBookList();
    if (selectedCount() == 0)
        list.selectAll();
    else
        list.unselectAll();
}

// The value is taken by copy because a coroutine can outlive its caller's string. A value that is
// none of the three does nothing.
QCoro::Task<> QuestionBooksTabLogic::addMenu(QString value)
{
    if (value == importValue()) {
        // The copy keeps the hook alive while it is awaited, even if this object goes away
        // meanwhile. The other actions copy their hooks for the same reason.
        auto hook = onImport;
        co_await hook();
    } else if (value == examType() || value == questionnaireType()) {
        co_await createBook(std::move(value));
    }
}

QCoro::Task<> QuestionBooksTabLogic::tapBook(QString id)
{
    StateScope &scope = _home.scope();
    if (editing()) {
        scope.questionBookList().toggle(id);
        co_return;
    }
    const std::optional<QuestionBook> book = scope.questionBookList().get(id);
    // The id may no longer be in the list by the time the tap is handled; then nothing opens.
    if (!book)
        co_return;
    // The page hook takes no argument, so the current book has to be set before it is called. It
    // gets a copy, separate from the list's entry.
    scope.currentQuestionBookProvider.set(std::make_shared<QuestionBook>(*book));
    auto open = openBookPage;
    co_await open();
}

QCoro::Task<> QuestionBooksTabLogic::report(QString what, QString error)
{
    // The scope outlives the tab, but not necessarily this task.
    QPointer<StateScope> scope(&_home.scope());
    auto show = alert;
    const QString message = what + QStringLiteral(" ") + error;
    co_await show(message);
    // After a failed action the list is read again, so the tiles show what is stored. The scope's
    // list is called directly, because this object may be gone once the message is closed.
    if (scope)
        co_await scope->questionBookList().reload();
}

QCoro::Task<> QuestionBooksTabLogic::reload()
{
    QPointer<StateScope> scope(&_home.scope());
    auto show = alert;
    // A co_await isn't allowed inside a catch block, so the exception is kept here and reported
    // after it. The other actions that can fail use the same pattern.
    std::exception_ptr failure;
    try {
        co_await scope->questionBookList().reload();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString message = QCoreApplication::translate("QuestionBooksTabLogic",
                                                            "The question books could not be read:")
                                + QStringLiteral(" ") + errorText(failure);
        co_await show(message);
    }
}

QCoro::Task<> QuestionBooksTabLogic::store(QuestionBook book, bool isNew)
{
    // This copy keeps the flag readable after the wait, when the object itself may be gone.
    const std::shared_ptr<bool> alive = _alive;
    std::exception_ptr failure;
    try {
        // The database is opened with the book's user id before the book is moved into the call
        // below. Callers fill in a missing id first.
        QuestionBookDatabase database(book.userId);
        if (isNew)
            co_await database.insertQuestionBook(std::move(book));
        else
            co_await database.updateQuestionBook(std::move(book));
    } catch (...) {
        failure = std::current_exception();
    }
    // The write has already finished or failed here; what is skipped is the message and the
    // reload, which need this object.
    if (!*alive)
        co_return;
    if (failure) {
        const QString what = isNew ? QCoreApplication::translate("QuestionBooksTabLogic",
                                                                 "The question book could not be created:")
                                   : QCoreApplication::translate("QuestionBooksTabLogic",
                                                                 "The question book could not be saved:");
        co_await report(what, errorText(failure));
        co_return;
    }
    co_await reload();
}

QCoro::Task<> QuestionBooksTabLogic::createBook(QString type)
{
    const std::shared_ptr<bool> alive = _alive;
    auto dialog = showHeaderDialog;
    const QuestionBookPtr none;
    // A null book asks the dialog for a new one of the given type, and a null result ends the
    // action with nothing stored.
    const QuestionBookPtr created = co_await dialog(none, type);
    if (!created || !*alive)
        co_return;
    const UserBean user = _home.scope().questionModel().userInfo();
    QuestionBook book = *created;
    // The user's id and names fill gaps alone; what the dialog has already set is kept.
    if (!book.userId)
        book.userId = user.userId;
    // A user without a name on record gets empty names, not a failure.
    if (book.creatorFirstName().isEmpty())
        book.additionalValues["creator_firstName"] = toStd(user.firstName.value_or(QString()));
    if (book.creatorLastName().isEmpty())
        book.additionalValues["creator_lastName"] = toStd(user.lastName.value_or(QString()));
    if (!book.owner)
        book.owner = user.userId;
    co_await store(std::move(book), true);
}

QCoro::Task<> QuestionBooksTabLogic::editSelected()
{
    // Editing needs exactly one marked book among the shown rows; with none or several the tap
    // does nothing.
    if (selectedCount() != 1)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    QuestionBookPtr selected;
    const std::vector<QuestionBook> &books = _home.scope().questionBookList().state();
    for (int row : shownRows())
        if (books[size_t(row)].isSelect) {
            // The dialog works on a copy, so the list's entry stays as it is until the book is
            // stored and reloaded.
            selected = std::make_shared<QuestionBook>(books[size_t(row)]);
            break;
        }
    if (!selected)
        co_return;
    auto dialog = showHeaderDialog;
    const QString noType;
    const QuestionBookPtr edited = co_await dialog(selected, noType);
    if (!edited || !*alive)
        co_return;
    QuestionBook book = *edited;
    if (!book.userId)
        book.userId = _home.scope().questionModel().userInfo().userId;
    co_await store(std::move(book), false);
}

QCoro::Task<> QuestionBooksTabLogic::deleteSelected()
{
    const std::shared_ptr<bool> alive = _alive;
    QPointer<StateScope> scope(&_home.scope());
    auto ask = confirmDelete;
    const bool ok = co_await ask();
    // A confirmed deletion needs just the scope, so it goes ahead even if the tab has closed
    // during the question.
    if (!ok || !scope)
        co_return;
    std::exception_ptr failure;
    try {
        co_await scope->questionBookList().deleteSelected();
    } catch (...) {
        failure = std::current_exception();
    }
    // report() is a member, so a failure is shown only while this object is still there.
    if (failure && *alive) {
        const QString what = QCoreApplication::translate("QuestionBooksTabLogic",
                                                         "The question books could not be deleted:");
        co_await report(what, errorText(failure));
    }
}

QString QuestionBooksTabLogic::publishedText() { return QCoreApplication::translate("QuestionBooksTabLogic",
                                                                                    "Published"); }

QCoro::Task<> QuestionBooksTabLogic::publishSelected()
{
    const std::shared_ptr<bool> alive = _alive;
    QPointer<StateScope> scope(&_home.scope());
    auto ask = confirmPublish;
    const std::optional<bool> increment = co_await ask();
    // No value means the question was cancelled. Both true and false go on to publish and differ
    // in what publishSelected() is told.
    if (!increment || !scope)
        co_return;
    const int count = selectedCount();
    std::exception_ptr failure;
    LoadingManager::show();
    try {
        co_await scope->questionBookList().publishSelected(*increment);
    } catch (...) {
        failure = std::current_exception();
    }
    // Exceptions are caught above, so the loading display is taken down after a failure as well,
    // before any message appears.
    LoadingManager::dismiss();
    if (!failure) {
        // Nothing was selected: nothing to report.
        if (count > 0)
            LoadingManager::showToast(publishedText());
        co_return;
    }
    if (*alive) {
        const QString what = QCoreApplication::translate("QuestionBooksTabLogic",
                                                         "The question books could not be published:");
        co_await report(what, errorText(failure));
    }
}

QCoro::Task<> QuestionBooksTabLogic::exportSelected()
{
    if (selectedCount() == 0)
        co_return;
    auto hook = onExport;
    co_await hook();
}

double QuestionBooksTabLogic::gridWidth(double windowWidth, double tileWidth)
{
    const double step = tileWidth + 24;
    if (step <= 0)
        return 160;
    // n tiles and the gaps between them take n * step - 24. A window of 1200 with tiles of 366
    // gives a step of 390, floor(1176 / 390) = 3 and a width of 1146. At 400 no tile fits, the
    // result is -24, and 160 is returned instead.
    const double width = std::floor((windowWidth - 24) / step) * step - 24;
    return width < 0 ? 160 : width;
}

// A window 600 high leaves 504; below 96 the result stays at 0 instead of turning negative.
double QuestionBooksTabLogic::gridMinHeight(double windowHeight) { return std::max(0.0, windowHeight - 80 - 16); }
