#include "app/studio/home/questions_home_page.h"

#include "app/session/state_scope.h"
#include "app/studio/home/questions_home_logic.h"
#include "app/studio/library/questions_tab.h"
#include "app/studio/books/question_books_tab.h"
#include "app/studio/results/question_results_tab.h"
#include "l10n/app_localizations.h"

#include <QStackedLayout>
#include <QTimer>

QuestionsHomePage::QuestionsHomePage(StateScope &scope, QObject *globalModel, StudioPorts ports, QWidget *parent)
    : QWidget(parent), _home(std::make_unique<QuestionsHomeLogic>(scope, globalModel, std::move(ports))),
      _scope(&scope)
{
    setObjectName(QStringLiteral("questionsHomePage"));
    makeListsWithoutReload(scope);
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _questions = new QuestionsTab(*_home, this);
    _books = new QuestionBooksTab(*_home, this);
    _results = new QuestionResultsTab(*_home, this);
    for (QWidget *view : {static_cast<QWidget *>(_questions), static_cast<QWidget *>(_books),
                          static_cast<QWidget *>(_results)})
        _stack->addWidget(view);
    connect(_questions, &QuestionsTab::menuRequested, this, &QuestionsHomePage::menuRequested);
    connect(_books, &QuestionBooksTab::menuRequested, this, &QuestionsHomePage::menuRequested);
    connect(_results, &QuestionResultsTab::menuRequested, this, &QuestionsHomePage::menuRequested);

    const auto redraw = [this] { scheduleDraw(); };
    connect(&scope.questionsViewStateProvider, &StateHolderBase::changed, this, redraw);
    connect(&scope._questionListFilter, &StateHolderBase::changed, this, redraw);
    connect(&scope.questionModel(), &QuestionModel::changed, this, redraw);
    connect(&scope.questionList(), &QuestionList::changed, this, redraw);
    connect(&scope.questionBookList(), &QuestionBookList::changed, this, redraw);
    connect(&scope.examResultList(), &ExamResultList::changed, this, redraw);
    connect(&scope.questionnaireResultList(), &QuestionnaireResultList::changed, this, redraw);
    // The first turn shows the view the state names at the size it has; the
    // first drawing proper, with the lists' first reloads (the books'
    // database opened, the first network client made for the results),
    // follows in the next turn so that opening the page holds the loop once
    // for building it, not for everything at once.
    _scope->questionModel().resize(window()->size());
    showView();
    scheduleDraw();
}

void QuestionsHomePage::makeListsWithoutReload(StateScope &scope)
{
    // A list made on first use starts a reload of its own, as the guest,
    // before anyone set its user; the first drawing then reads it again for
    // the signed-in user. Made here before the first drawing, each list is
    // read once, by that drawing. Once the studio model has drawn, the lists
    // exist and keep what they hold.
    if (scope.questionModel().initialized)
        return;
    if (!scope.questionListProvider.made())
        scope.questionListProvider.set(new QuestionList({}, &scope, false));
    if (!scope.questionBookListProvider.made())
        scope.questionBookListProvider.set(new QuestionBookList({}, &scope, false));
    if (!scope.examReslutListProvider.made())
        scope.examReslutListProvider.set(new ExamResultList({}, &scope, false));
    if (!scope.questionnaireResultListProvider.made())
        scope.questionnaireResultListProvider.set(new QuestionnaireResultList({}, &scope, false));
}

QuestionsHomePage::~QuestionsHomePage()
{
    // The views refer to the page's logic: they go first.
    delete _questions;
    delete _books;
    delete _results;
}

QWidget *QuestionsHomePage::shownView() const { return _stack->currentWidget(); }

void QuestionsHomePage::scheduleDraw()
{
    if (_drawPending)
        return;
    _drawPending = true;
    QTimer::singleShot(0, this, [this] {
        _drawPending = false;
        draw();
    });
}

void QuestionsHomePage::draw()
{
    if (!_scope)
        return;
    _home->draw(window()->size());
    showView();
}

void QuestionsHomePage::showView()
{
    switch (_home->viewState()) {
    case QuestionsViewState::view:
    case QuestionsViewState::edit_view:
        _stack->setCurrentWidget(_questions);
        _questions->refresh();
        break;
    case QuestionsViewState::books:
    case QuestionsViewState::edit_books:
        _stack->setCurrentWidget(_books);
        _books->refresh();
        break;
    case QuestionsViewState::question_result:
        _stack->setCurrentWidget(_results);
        break;
    }
}

void QuestionsHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sizes only: nothing is read on a resize.
    if (!_scope)
        return;
    QuestionModel &model = _scope->questionModel();
    const int state = model.questionBookSizeState;
    model.resize(window()->size());
    // Another size state draws the grid's tiles at their new width.
    if (model.questionBookSizeState != state && _books)
        _books->refresh();
}
