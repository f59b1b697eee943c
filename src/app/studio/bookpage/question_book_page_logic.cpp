/*
 * Switches the shown book between viewing and editing, and carries an edit from a private row list
 * to the store. enterEdit() fills the list, reorder() and typePoints() change only that list, and
 * confirmEdit() builds a new record from it, stores it and makes it the current book of the scope.
 * While the store is being written, `_saving` blocks entering, cancelling, moving rows, confirming
 * again and adding questions. Coroutines that go on using this object after a wait keep a QPointer
 * to it and test that first, because the page may be gone by then.
 */
#include "app/studio/bookpage/question_book_page_logic.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/session/state_scope.h"
#include "l10n/app_localizations.h"
#include "app/studio/home/studio_book_store.h"
#include "studio/question_book_list.h"
#include "base/error_capture.h"
#include "base/format_util.h"

QuestionBookPageLogic::QuestionBookPageLogic(StateScope &scope, const StudioPorts &ports, QObject *parent)
    : QObject(parent), _scope(&scope)
{
    report = [](QString message) -> QCoro::Task<> { co_await AlertUtil::show(std::move(message)); };
    // The page puts its dialog here.
    addQuestionsDialog = [](QuestionBookPtr) -> QCoro::Task<bool> { co_return false; };
    startPreview = ports.startQuestionBookPreview;
    // A book set by other code reaches the page through the same signal as a mode change.
    connect(&scope.currentQuestionBookProvider, &StateHolderBase::changed, this, &QuestionBookPageLogic::changed);
}

QuestionBookPtr QuestionBookPageLogic::book() const
{
    return _scope ? _scope->currentQuestionBookProvider.value() : QuestionBookPtr();
}

QString QuestionBookPageLogic::title() const
{
    const QuestionBookPtr shown = book();
    if (!shown)
        return QString();
    if (!shown->title)
        shown->title = QString();
    return *shown->title;
}

bool QuestionBookPageLogic::canStart() const
{
    const QuestionBookPtr shown = book();
    return shown && shown->questions && !shown->questions->empty();
}

qint64 QuestionBookPageLogic::pointsOf(const QuestionBook &book, const Question &question)
{
    return book.scores.value(question.questionId.value_or(QString()), 0);
}

QString QuestionBookPageLogic::digitsOnly(const QString &text)
{
    QString digits;
    // Only ASCII digits pass, so "1a2" gives "12", while a minus sign or digits of other scripts
    // are dropped.
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

void QuestionBookPageLogic::enterEdit()
{
    const QuestionBookPtr shown = book();
    if (!shown || _saving)
        return;
    // Clearing is silent and each append publishes the list, yet the mode flips only after the
    // loop, so coming from view mode a view that follows the mode rebuilds its rows once, with the
    // list complete.
    _list.clear();
    int index = 0;
    for (const Question &question : shown->questions.value_or(std::vector<Question>{}))
        _list.append({question, index++, pointsOf(*shown, question)});
    _viewMode = false;
    emit changed();
}

void QuestionBookPageLogic::cancelEdit()
{
    if (_saving)
        return;
    _viewMode = true;
    emit changed();
}

void QuestionBookPageLogic::reorder(int from, int to)
{
    if (!_viewMode && !_saving)
        _list.reorder(from, to);
}

void QuestionBookPageLogic::typePoints(const QString &questionId, const QString &text)
{
    const QString digits = digitsOnly(text);
    if (digits.isEmpty())
        return;
    bool ok = false;
    // A value above 9223372036854775807 does not fit; `ok` is then false and the row keeps its
    // points.
    const qint64 points = digits.toLongLong(&ok);
    if (ok)
        _list.updateScore(questionId, points);
}

QCoro::Task<bool> QuestionBookPageLogic::confirmEdit()
{
    const QuestionBookPtr shown = book();
    if (!shown || _viewMode || _saving)
        co_return false;
    QPointer<QuestionBookPageLogic> self(this);
    // Set before the first wait, so that a second confirm returns false instead of storing twice.
    _saving = true;
    emit changed();

    // The edits go into a copy: the record shown changes only once the copy
    // is stored, so a failure leaves the page showing what is stored.
    QuestionBook edited = shown->copy();
    edited.updateTime = FormatUtil::getTimeFormat();
    if (!edited.id || edited.id->isEmpty())
        edited.id = FormatUtil::getUUID();
    std::vector<Question> questions;
    QuestionScores scores;
    for (const QuestionBookPageState::ReorderableQuestion &entry : _list.state()) {
        questions.push_back(entry.q);
        scores.insert(entry.q.questionId.value_or(QString()), entry.score);
    }
    edited.questions = std::move(questions);
    edited.scores = std::move(scores);

    // A coroutine may not wait inside a catch block, so the text is carried out and shown below.
    QString failure;
    try {
        co_await StudioBookStore::update(edited);
    } catch (...) {
        ErrorCapture::report(std::current_exception());
        failure = ErrorCapture::describe(std::current_exception());
    }
    if (!failure.isEmpty()) {
        if (self) {
            self->_saving = false;
            emit self->changed();
            // A copy in the coroutine's frame stays alive during the wait even if this object, and
            // its `report`, is deleted.
            auto tell = self->report;
            const QString message = StudioBookStore::notSavedMessage(failure);
            co_await tell(message);
        }
        co_return false;
    }

    // Stored. The list is read again so the studio and this page show the
    // stored record; a failed read still leaves the saved book shown.
    QuestionBookPtr stored = std::make_shared<QuestionBook>(std::move(edited));
    QPointer<StateScope> scope = self ? self->_scope : QPointer<StateScope>();
    QPointer<QuestionBookList> books = scope ? &scope->questionBookList() : nullptr;
    const QString readFailure = co_await StudioBookStore::reload(books);
    // The record as read back replaces the edited copy only when the read succeeded and still
    // finds the id.
    if (scope && readFailure.isEmpty())
        if (std::optional<QuestionBook> reloaded = scope->questionBookList().get(*stored->id))
            stored = std::make_shared<QuestionBook>(std::move(*reloaded));
    if (scope)
        scope->currentQuestionBookProvider.set(stored);
    // Tested after the scope has its book: a page closed during the save still leaves the stored
    // record current.
    if (!self)
        co_return true;
    self->_saving = false;
    self->_viewMode = true;
    emit self->changed();
    if (!readFailure.isEmpty()) {
        auto tell = self->report;
        const QString message = StudioBookStore::notReloadedMessage(readFailure);
        co_await tell(message);
    }
    co_return true;
}

QCoro::Task<> QuestionBookPageLogic::addQuestions()
{
    const QuestionBookPtr shown = book();
    if (!shown || _saving)
        co_return;
    QPointer<QuestionBookPageLogic> self(this);
    auto dialog = addQuestionsDialog;
    const bool saved = co_await dialog(shown);
    if (!saved || !self || !self->_scope)
        co_return;
    // The dialog saved the book in place; a copy makes the page draw it anew.
    self->_scope->currentQuestionBookProvider.set(std::make_shared<QuestionBook>(shown->copy()));
}

QCoro::Task<> QuestionBookPageLogic::start()
{
    if (!canStart())
        co_return;
    auto run = startPreview;
    co_await run();
}
