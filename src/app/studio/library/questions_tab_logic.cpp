/*
 * Turns taps of the questions tab into changes of the state kept in the home logic's scope, or
 * into calls of hooks. Marks live in the shared question list, so every handler reads them from
 * there again and keeps no copy. A tapped card and the Editor button both end in showEditDialog,
 * which checks the type before opening anything.
 */
#include "app/studio/library/questions_tab_logic.h"

#include "app/session/state_scope.h"
#include "app/studio/home/questions_home_logic.h"
#include "app/studio/home/studio_delete_confirmation.h"
#include "l10n/app_localizations.h"
#include "questions/question_dirs.h"
#include "base/async.h"
#include "base/loading_manager.h"
#include "base/stack_trace.h"

QuestionsTabLogic::QuestionsTabLogic(QuestionsHomeLogic &home) : _home(home)
{
    onImport = _home.ports().importQuestions;
    onExport = _home.ports().exportQuestions;
    editQuestion = _home.ports().showEditDialog;
    newQuestion = _home.ports().showNewQuestionDialog;
    confirmDelete = &StudioDeleteConfirmation::ask;
}

int QuestionsTabLogic::selectedCount() const
{
    const std::vector<Question> &questions = _home.scope().questionList().state();
    int count = 0;
    // The filtered rows are positions in this same list, so both must be read together, with no
    // suspension or list change in between.
    for (int row : _home.filteredQuestions())
        if (questions[size_t(row)].isSelect)
            ++count;
    return count;
}

int QuestionsTabLogic::selectedInLibrary() const
{
    int count = 0;
    for (const Question &question : _home.scope().questionList().state())
        if (question.isSelect)
            ++count;
    return count;
}

std::optional<Question> QuestionsTabLogic::questionById(const QString &questionId) const
{
    for (const Question &question : _home.scope().questionList().state())
        if (question.questionId == questionId)
            return question;
    return std::nullopt;
}

QCoro::Task<> QuestionsTabLogic::exportQuestions()
{
    // The callable is copied into the coroutine's frame, so it stays alive across the await even
    // if the member is reassigned meanwhile.
    auto hook = onExport;
    co_await hook();
}

QCoro::Task<> QuestionsTabLogic::importQuestions()
{
    auto hook = onImport;
    co_await hook();
}

QCoro::Task<> QuestionsTabLogic::createQuestion()
{
    auto hook = newQuestion;
    co_await hook();
}

void QuestionsTabLogic::enterEdit() { _home.scope().questionsViewStateProvider.set(QuestionsViewState::edit_view); }

QCoro::Task<> QuestionsTabLogic::tapCard(QString questionId)
{
    if (_home.viewState() == QuestionsViewState::edit_view) {
        _home.scope().questionList().toggle(questionId);
        co_return;
    }
    // The question is a copy, so a list reload while the editor is open can't invalidate it; an id
    // no longer in the list opens nothing.
    std::optional<Question> question = questionById(questionId);
    if (!question)
        co_return;
    co_await showEditDialog(std::move(*question));
}

void QuestionsTabLogic::selectAllOrNone()
{
    QuestionList &list = _home.scope().questionList();
    // Only shown marks decide: with three hidden questions marked and none shown marked, this
    // still selects all.
    if (selectedCount() == 0)
        list.selectAll();
    else
        list.unselectAll();
}

void QuestionsTabLogic::done()
{
    StateScope &scope = _home.scope();
    scope._questionListFilter.set(QString());
    scope.questionList().unselectAll();
    scope.questionsViewStateProvider.set(QuestionsViewState::view);
}

QCoro::Task<> QuestionsTabLogic::editSelected()
{
    // Both counts are needed: one shown mark plus two hidden ones gives 1 and 3, and nothing
    // opens. Past this check the loop below can find just one question.
    if (selectedCount() != 1 || selectedInLibrary() != 1)
        co_return;
    std::optional<Question> selected;
    for (const Question &question : _home.scope().questionList().state())
        if (question.isSelect)
            selected = question;
    if (!selected)
        co_return;
    co_await showEditDialog(std::move(*selected));
}

void QuestionsTabLogic::duplicateSelected() { fireAndForget(_home.scope().questionList().duplicateSelected()); }

QCoro::Task<> QuestionsTabLogic::deleteSelected()
{
    if (selectedCount() == 0)
        co_return;
    // The list belongs to the window's scope, which outlives this tab; it
    // is looked up again after the question, never held across it.
    StateScope *scope = &_home.scope();
    QPointer<StateScope> guard(scope);
    // Hook and guard are locals, so nothing after the await reads a member of this object.
    auto ask = confirmDelete;
    const bool ok = co_await ask();
    if (!ok || !guard)
        co_return;
    fireAndForget(guard->questionList().deleteSelected());
}

QCoro::Task<> QuestionsTabLogic::showEditDialog(Question question)
{
    // A stored type that names no editor is a broken record: the error
    // goes to the log, and no editor opens.
    const QuestionType type = HandleEnum::fromStringEnum(question.type.value_or(QString()));
    // Checked before the temporary folder is emptied, so a broken record leaves that folder
    // untouched.
    if (type == QuestionType::None)
        throw AppError(QStringLiteral("Not impl ") + HandleEnum::qualifiedName(type) + QStringLiteral(" editor."));
    fireAndForget(QuestionDirs::emptyQuestionTempDir());
    auto open = editQuestion;
    co_await open(type, std::move(question));
}
