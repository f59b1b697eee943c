/*
 * Maps between the stored view state and the tabs, and filters questions and books for display.
 * The scope owns the view state, the filters and the lists; this class reads them afresh on each
 * call, so its results follow the current state.
 */
#include "app/studio/questions_home_logic.h"

#include "app/shell/state_scope.h"

QuestionsHomeLogic::QuestionsHomeLogic(StateScope &scope, QObject *globalModel)
    : _scope(scope), _globalModel(globalModel)
{
}

QuestionsViewState QuestionsHomeLogic::viewState() const { return _scope.questionsViewStateProvider.value(); }

std::optional<QuestionsTabState> QuestionsHomeLogic::tabFor(QuestionsViewState view)
{
    switch (view) {
    case QuestionsViewState::view:
        return QuestionsTabState::questions;
    case QuestionsViewState::books:
        return QuestionsTabState::books;
    case QuestionsViewState::question_result:
        return QuestionsTabState::results;
    // The edit variants belong to no tab, so callers get an empty result for them.
    case QuestionsViewState::edit_view:
    case QuestionsViewState::edit_books:
        break;
    }
    return std::nullopt;
}

QuestionsViewState QuestionsHomeLogic::viewFor(QuestionsTabState tab)
{
    switch (tab) {
    case QuestionsTabState::questions:
        return QuestionsViewState::view;
    case QuestionsTabState::books:
        return QuestionsViewState::books;
    case QuestionsTabState::results:
        // Results shares the final return, which also gives the function a value on every path.
        break;
    }
    return QuestionsViewState::question_result;
}

void QuestionsHomeLogic::tapTab(QuestionsTabState tab)
{
    // In an edit view tabFor is empty and equals no tab, so tapping Questions during edit_view
    // does switch to view; only a tap on the tab already shown is ignored.
    if (tabFor(viewState()) == tab)
        return;
    _scope.questionsViewStateProvider.set(viewFor(tab));
}

void QuestionsHomeLogic::draw(const QSizeF &window)
{
    QuestionModel &model = _scope.questionModel();
    model.setContent(_scope, _globalModel);
    model.reloadQuestions(_scope);
    model.resize(window);
}

bool QuestionsHomeLogic::matches(const std::optional<QString> &text, const QString &filter)
{
    if (filter.isEmpty())
        return true;
    // A missing text passes only the empty filter handled above.
    return text && text->contains(filter, Qt::CaseSensitive);
}

// Yields ascending positions in the question list, not copies, so callers must index the same
// unchanged list.
std::vector<int> QuestionsHomeLogic::filteredQuestions() const
{
    const QString filter = _scope._questionListFilter.value();
    const std::vector<Question> &questions = _scope.questionList().state();
    std::vector<int> rows;
    rows.reserve(questions.size());
    for (int i = 0; i < int(questions.size()); ++i)
        if (matches(questions[size_t(i)].description, filter))
            rows.push_back(i);
    return rows;
}

// Works like filteredQuestions, with the books' own filter matched against the title.
std::vector<int> QuestionsHomeLogic::filteredQuestionBooks() const
{
    const QString filter = _scope._questionBooksListFilter.value();
    const std::vector<QuestionBook> &books = _scope.questionBookList().state();
    std::vector<int> rows;
    rows.reserve(books.size());
    for (int i = 0; i < int(books.size()); ++i)
        if (matches(books[size_t(i)].title, filter))
            rows.push_back(i);
    return rows;
}
