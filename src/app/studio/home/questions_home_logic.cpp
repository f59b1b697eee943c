/*
 * Maps the view state held in the root scope to tabs and back, and filters the question and book
 * lists by their search texts. Apart from the ports and the global model nothing is kept here:
 * view, lists and filters are read from the scope at each call. The row numbers handed out are
 * therefore a snapshot, to be fetched again once a list or filter has changed.
 */
#include "app/studio/home/questions_home_logic.h"

#include "app/session/state_scope.h"

namespace {

// The rows whose text holds the filter, in list order.
template <typename Record, typename Text>
std::vector<int> rowsMatching(const std::vector<Record> &records, const QString &filter, Text text)
{
    std::vector<int> rows;
    rows.reserve(records.size());
    // The index counts in the full list, not among the matches: titles "Algebra", "Biology",
    // "Alchemy" with the filter "Al" give {0, 2}.
    for (int i = 0; i < int(records.size()); ++i)
        if (QuestionsHomeLogic::matches(text(records[size_t(i)]), filter))
            rows.push_back(i);
    return rows;
}

} // namespace

// The scope is held by reference and must outlive this object; the global model sits in a
// QPointer, which turns null when the model is destroyed.
QuestionsHomeLogic::QuestionsHomeLogic(StateScope &scope, QObject *globalModel, StudioPorts ports)
    : _scope(scope), _globalModel(globalModel), _ports(std::move(ports))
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
        break;
    }
    return QuestionsViewState::question_result;
}

void QuestionsHomeLogic::tapTab(QuestionsTabState tab)
{
    // In an edit view tabFor gives no value, which equals no tab, so a tap there would switch the
    // view for each of the three tabs.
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
    // A record without a text passes only the empty filter above; testing it first also keeps an
    // empty optional from being dereferenced.
    return text && text->contains(filter, Qt::CaseSensitive);
}

std::vector<int> QuestionsHomeLogic::filteredQuestions() const
{
    return rowsMatching(_scope.questionList().state(), _scope._questionListFilter.value(),
                        [](const Question &question) -> const std::optional<QString> & { return question.description; });
}

std::vector<int> QuestionsHomeLogic::filteredQuestionBooks() const
{
    return rowsMatching(_scope.questionBookList().state(), _scope._questionBooksListFilter.value(),
                        [](const QuestionBook &book) -> const std::optional<QString> & { return book.title; });
}
