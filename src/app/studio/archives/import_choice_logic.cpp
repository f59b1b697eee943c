/*
 * Keeps the choices made for an archive import and applies them. The base class runs the shared
 * course: choices may change until done() or cancel() starts, done() calls runImport(), reports a
 * failure, removes the unpacked folder and signals finished. The subclasses hold the data for
 * their kind of conflict, describe its rows and pass a copy to one of the helper coroutines at the
 * top, which may lead on to a further conflict screen. The two flags, running and ended, keep Done
 * and Cancel from being started twice.
 */
#include "app/studio/archives/import_choice_logic.h"

#include "app/studio/home/studio_busy.h"
#include "base/error_text.h"
#include "base/log.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Puts the count in place of each %i: with 3, "Read %i questions" becomes "Read 3 questions".
QString fill(QString text, int count) { return text.replace(QStringLiteral("%i"), QString::number(count)); }

// Free functions have no tr() of their own, so the class name is given as the translation context.
QString readQuestionsLine(int count) { return fill(QCoreApplication::translate("ImportChoiceLogic",
                                                                               "Read %i questions"), count); }
QString readBooksLine(int count) { return fill(QCoreApplication::translate("ImportChoiceLogic",
                                                                           "Read %i question books"), count); }
QString existsLine(int count)
{
    return fill(QCoreApplication::translate("ImportChoiceLogic",
                                            "The following %i question already exists. \nPlease select the operation for each question."),
                count);
}

// The choices of question conflicts, applied; then their counts.
QCoro::Task<> applyQuestionChoices(ImportChoicePorts hooks, std::vector<ImportQuestion> conflicts)
{
    // The helpers take their arguments by value, so the coroutine owns them and does not depend on
    // the logic that started it.
    ImportQuestionsFromDialogResult result;
    {
        // The inner block ends the busy state before the result is shown and waits for the user.
        StudioBusy busy;
        result = co_await hooks.importQuestions(std::move(conflicts));
    }
    co_await hooks.showResult(result.loadedCount, result.updatedCount, result.failedCount);
}

QCoro::Task<> applyBookChoices(ImportChoicePorts hooks, ImportQuestionBookFromFQZResult data)
{
    // Copied out first, because data itself is moved away in the call below.
    QuestionsById existing = data.existingQuestions;
    ImportQuestionBookFromDialogResult result;
    {
        StudioBusy busy;
        result = co_await hooks.importBooks(std::move(data), std::move(existing));
    }
    // Books can be settled while some of their questions still clash; those go on to another
    // screen, and the counts are shown only when none are left.
    if (!result.duplicatedQuestions.empty())
        co_await hooks.showRemainingConflicts(std::move(result));
    else
        co_await hooks.showResult(result.loadedCount, result.updatedCount, result.failedCount);
}

QCoro::Task<> applyBookSelection(ImportChoicePorts hooks, ImportQuestionFromFQZResult data)
{
    // Copied before data is moved into the call, as in applyBookChoices().
    QuestionsById existing = data.existingQuestions;
    ImportQuestionsFromQBZResult result;
    {
        StudioBusy busy;
        result = co_await hooks.importFromBooks(std::move(data), std::move(existing));
    }
    // Only a complete import ends in the success message; otherwise the open question conflicts
    // are passed on to be settled.
    if (result.isImportComplated()) {
        const int count = result.importCount();
        co_await hooks.showSuccess(count);
    } else {
        co_await hooks.showQuestionConflicts(std::move(result));
    }
}

} // namespace

// ---- ImportChoiceLogic ----

ImportChoiceLogic::ImportChoiceLogic(ImportChoicePorts hooks, QObject *parent)
    : QObject(parent), _hooks(std::move(hooks))
{
}

ImportChoiceLogic::~ImportChoiceLogic() = default;

QString ImportChoiceLogic::failureText(const QString &error)
{
    const QString failed = tr("Failed to import File");
    return error.isEmpty() ? failed : failed + QLatin1Char('\n') + error;
}

QString ImportChoiceLogic::ageText(int compareResult)
{
    // An age of None leaves the switch and gives an empty text.
    switch (ImportChoices::ageOf(compareResult)) {
    case ImportChoices::Age::New:
        return tr("New");
    case ImportChoices::Age::Old:
        return tr("Old");
    case ImportChoices::Age::None:
        break;
    }
    return QString();
}

QString ImportChoiceLogic::bookTitle(QuestionBook &book)
{
    // A book without a title is shown, and kept, with the empty one.
    if (!book.title)
        book.title = QString();
    return *book.title;
}

std::vector<ImportChoiceLogic::Choice> ImportChoiceLogic::choices() const
{
    // The order matters beyond the display: step() walks it, so Left leads towards overwrite and
    // Right towards Skip.
    return {{tr("overwrite"), ImportBookExecState::Overwrite},
            {tr("copy"), ImportBookExecState::Copy},
            {tr("Skip"), ImportBookExecState::Skip}};
}

std::vector<ImportChoiceLogic::Choice> ImportChoiceLogic::bulkChoices() const
{
    return {{tr("all overwrite"), ImportBookExecState::Overwrite},
            {tr("all copy"), ImportBookExecState::Copy},
            {tr("all skip"), ImportBookExecState::Skip}};
}

void ImportChoiceLogic::setState(int index, ImportBookExecState state)
{
    // Once Done has started, the import works on a copy of the data, so a later change would show
    // in the list without being applied.
    if (_running || _ended || index < 0 || index >= rowCount())
        return;
    applyState(index, state);
    emit changed();
}

void ImportChoiceLogic::setAll(ImportBookExecState state)
{
    if (_running || _ended)
        return;
    applyAll(state);
    emit changed();
}

void ImportChoiceLogic::step(int index, int delta)
{
    // Checked here as well as in setState(), because row() is called first and subclasses index
    // their vectors with it directly.
    if (index < 0 || index >= rowCount())
        return;
    const std::vector<Choice> segments = choices();
    const ImportBookExecState current = row(index).state;
    // A state that none of the segments offers counts as the first one.
    int at = 0;
    for (int i = 0; i < int(segments.size()); ++i)
        if (segments[size_t(i)].state == current)
            at = i;
    // The ends do not wrap. With three segments, Right on segment 1 gives 2, and Right again gives
    // min(3, 2), so it stays at 2.
    const int next = qBound(0, at + delta, int(segments.size()) - 1);
    setState(index, segments[size_t(next)].state);
}

QCoro::Task<> ImportChoiceLogic::done()
{
    if (_running || _ended)
        co_return;
    // Set before the first wait, so a second Done, a Cancel or a changed choice is turned away
    // from here on.
    _running = true;
    // settled() waits on the one kept in _work, while this local one can still be completed if the
    // logic has been deleted by then.
    Completion<bool> work;
    _work = work;
    emit changed();
    // What is needed after a wait is copied now: the ports and the folder's path, with a guarded
    // pointer to the logic itself.
    QPointer<ImportChoiceLogic> self(this);
    ImportChoicePorts hooks = _hooks;
    const QString folder = unZipDirectoryPath();

    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the alert below has to be awaited.
    std::exception_ptr failure;
    try {
        co_await runImport(hooks);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = exceptionText(failure, QString());
        Log::writeLogLine(QStringLiteral("Applying import choices failed: ") + error);
        const QString message = failureText(error);
        co_await hooks.showAlert(message);
    }
    // The folder goes only after the import has ended, well or badly, since the choices are
    // applied from it.
    try {
        co_await hooks.removeFolder(folder);
    } catch (...) {
        // What is left of the folder goes with the next clean-up.
    }
    // Completed before the check for a deleted logic, so whoever waits in settled() is released in
    // either case.
    work.complete(true);
    if (!self)
        co_return;
    // Both flags are settled before the signals go out, so a listener that closes the dialog finds
    // the logic idle and further calls do nothing.
    self->_running = false;
    self->_ended = true;
    emit self->changed();
    emit self->finished();
}

QCoro::Task<> ImportChoiceLogic::cancel()
{
    if (_running || _ended)
        co_return;
    // Set before the folder is removed, so pressing Cancel again or Done during that wait has no
    // effect.
    _ended = true;
    QPointer<ImportChoiceLogic> self(this);
    // The subclass decides whether the folder goes. A failed removal is ignored, and finished is
    // signalled all the same.
    if (cancelRemovesFolder()) {
        auto remove = _hooks.removeFolder;
        const QString folder = unZipDirectoryPath();
        try {
            co_await remove(folder);
        } catch (...) {
        }
    }
    if (self)
        emit self->finished();
}

QCoro::Task<> ImportChoiceLogic::settled()
{
    // No Done has begun, so there is nothing to wait for.
    if (!_work)
        co_return;
    Completion<bool> work = *_work;
    co_await work;
}

// ---- QuestionConflictsLogic ----

QuestionConflictsLogic::QuestionConflictsLogic(ImportQuestionsFromQBZResult data, ImportChoicePorts hooks,
                                               QObject *parent)
    : ImportChoiceLogic(std::move(hooks), parent), _data(std::move(data))
{
}

int QuestionConflictsLogic::rowCount() const { return _data.dupulicatedQuestionsCount(); }

const ImportQuestion *QuestionConflictsLogic::at(int index) const
{
    // Treats the conflicts of all books as one list. With 2 in the first book and 3 in the second,
    // index 3 becomes 3 - 2 = 1, the second book's conflict at 1. An index past the end gives
    // null; it must not be negative.
    for (const ImportQuestionsResultByBook &book : _data.resultsByBook) {
        if (index < int(book.duplicatedQuestions.size()))
            return &book.duplicatedQuestions[size_t(index)];
        index -= int(book.duplicatedQuestions.size());
    }
    return nullptr;
}

ImportChoiceLogic::Row QuestionConflictsLogic::row(int index) const
{
    const ImportQuestion *conflict = at(index);
    // An index past the last conflict gives an empty row.
    if (!conflict)
        return {};
    return {conflict->question.description.value_or(QString()), conflict->question.type.value_or(QString()),
            conflict->compareResult, conflict->state};
}

QStringList QuestionConflictsLogic::lines() const
{
    return {readQuestionsLine(_data.importCount()), existsLine(_data.dupulicatedQuestionsCount())};
}

void QuestionConflictsLogic::applyState(int index, ImportBookExecState state)
{
    ImportChoices::set(_data, index, state);
}

void QuestionConflictsLogic::applyAll(ImportBookExecState state) { ImportChoices::setAll(_data, state); }

QCoro::Task<> QuestionConflictsLogic::runImport(ImportChoicePorts hooks)
{
    // The conflicts go in with their chosen states as one list across the books.
    return applyQuestionChoices(std::move(hooks), _data.getDuplicatedQuestion());
}

// ---- BookConflictsLogic ----

BookConflictsLogic::BookConflictsLogic(ImportQuestionBookFromFQZResult data, ImportChoicePorts hooks,
                                       QObject *parent)
    : ImportChoiceLogic(std::move(hooks), parent), _data(std::move(data))
{
    // Called for its side effect: a missing title is replaced in the stored data, so the import
    // gets the same title as the row shows.
    for (ImportQuestionBook &entry : _data.bookConflicts)
        bookTitle(entry.questionBook);
}

ImportChoiceLogic::Row BookConflictsLogic::row(int index) const
{
    // The index is not checked here, so it must lie within the conflicts.
    const ImportQuestionBook &entry = _data.bookConflicts[size_t(index)];
    return {entry.questionBook.title.value_or(QString()), QString(), entry.compareResult, entry.state};
}

QStringList BookConflictsLogic::lines() const
{
    return {readBooksLine(int(_data.importedBooks.size())), existsLine(int(_data.bookConflicts.size()))};
}

void BookConflictsLogic::applyState(int index, ImportBookExecState state)
{
    _data.bookConflicts[size_t(index)].state = state;
}

void BookConflictsLogic::applyAll(ImportBookExecState state) { ImportChoices::setAll(_data.bookConflicts, state); }

QCoro::Task<> BookConflictsLogic::runImport(ImportChoicePorts hooks)
{
    // Passes a copy, so the rows on screen keep their data while the import uses up its own.
    return applyBookChoices(std::move(hooks), _data);
}

// ---- RemainingConflictsLogic ----

RemainingConflictsLogic::RemainingConflictsLogic(ImportQuestionBookFromDialogResult data, ImportChoicePorts hooks,
                                                 QObject *parent)
    : ImportChoiceLogic(std::move(hooks), parent), _data(std::move(data))
{
}

ImportChoiceLogic::Row RemainingConflictsLogic::row(int index) const
{
    const ImportQuestion &conflict = _data.duplicatedQuestions[size_t(index)];
    return {conflict.question.description.value_or(QString()), conflict.question.type.value_or(QString()),
            conflict.compareResult, conflict.state};
}

QStringList RemainingConflictsLogic::lines() const
{
    // The books line appears only if books were inserted; the line of questions read and the
    // conflict line are always there.
    QStringList out;
    if (_data.insertBookCount > 0)
        out << readBooksLine(_data.insertBookCount);
    out << readQuestionsLine(_data.loadedCount) << existsLine(int(_data.duplicatedQuestions.size()));
    return out;
}

void RemainingConflictsLogic::applyState(int index, ImportBookExecState state)
{
    _data.duplicatedQuestions[size_t(index)].state = state;
}

void RemainingConflictsLogic::applyAll(ImportBookExecState state)
{
    ImportChoices::setAll(_data.duplicatedQuestions, state);
}

QCoro::Task<> RemainingConflictsLogic::runImport(ImportChoicePorts hooks)
{
    // These leftovers of a book import take the same path as the conflicts in
    // QuestionConflictsLogic.
    return applyQuestionChoices(std::move(hooks), _data.duplicatedQuestions);
}

// ---- ImportByBookLogic ----

ImportByBookLogic::ImportByBookLogic(ImportQuestionFromFQZResult data, ImportChoicePorts hooks, QObject *parent)
    : ImportChoiceLogic(std::move(hooks), parent), _data(std::move(data))
{
    // Fills in missing titles, as BookConflictsLogic does.
    for (ImportQuestionBook &entry : _data.books)
        bookTitle(entry.questionBook);
}

ImportChoiceLogic::Row ImportByBookLogic::row(int index) const
{
    const ImportQuestionBook &entry = _data.books[size_t(index)];
    return {entry.questionBook.title.value_or(QString()), QString(), entry.compareResult, entry.state};
}

std::vector<ImportChoiceLogic::Choice> ImportByBookLogic::choices() const
{
    // Only two segments here, so step() moves between 0 and 1: Right on import gives Skip, and a
    // further Right changes nothing.
    return {{tr("import"), ImportBookExecState::ImportQuestion},
            {tr("Skip"), ImportBookExecState::Skip}};
}

std::vector<ImportChoiceLogic::Choice> ImportByBookLogic::bulkChoices() const
{
    return {{tr("all import"), ImportBookExecState::ImportQuestion},
            {tr("all skip"), ImportBookExecState::Skip}};
}

QStringList ImportByBookLogic::lines() const
{
    return {tr("Import the questions in the selected books.")};
}

void ImportByBookLogic::applyState(int index, ImportBookExecState state) { _data.books[size_t(index)].state = state; }

void ImportByBookLogic::applyAll(ImportBookExecState state) { ImportChoices::setAll(_data.books, state); }

QCoro::Task<> ImportByBookLogic::runImport(ImportChoicePorts hooks)
{
    // Questions that clash with existing ones are not settled here; the helper hands them to the
    // question conflict screen.
    return applyBookSelection(std::move(hooks), _data);
}
