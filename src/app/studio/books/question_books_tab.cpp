/*
 * Builds the page of question books and switches it between a viewing and an editing layout. Taps
 * go to QuestionBooksTabLogic, mostly as coroutines that are started and not waited for, while the
 * state they change lives in the scope reached through the home logic. Changes to the list or its
 * filter refresh the model directly; refresh() brings the bars, tile size, label and button
 * colours in line and has to be called when those are to follow the state.
 */
#include "app/studio/books/question_books_tab.h"

#include "app/session/state_scope.h"
#include "app/studio/books/question_book_grid_model.h"
#include "app/studio/books/question_book_grid_view.h"
#include "app/studio/home/questions_home_logic.h"
#include "app/studio/home/studio_app_bar.h"
#include "app/studio/home/studio_bottom_bar.h"
#include "app/studio/home/studio_style.h"
#include "app/studio/home/studio_tab_row.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QKeyEvent>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QuestionBooksTab::QuestionBooksTab(QuestionsHomeLogic &home, QWidget *parent)
    : QWidget(parent), _home(home), _logic(home)
{
    setObjectName(QStringLiteral("questionBooksView"));
    StudioStyle::fillPage(this);
    StateScope &scope = home.scope();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // ---- the grid's bar ----
    _bar = new StudioAppBar(this);
    _bar->addMenuButton();
    connect(_bar, &StudioAppBar::menuRequested, this, &QuestionBooksTab::menuRequested);
    _bar->setTitle(tr("Question Books"));
    _edit = StudioAppBar::iconButton(QStringLiteral(":/images/questions/icon_edit_button.png"), tr("Edit"), _bar);
    _edit->setObjectName(QStringLiteral("editButton"));
    _add = new QToolButton(_bar);
    _add->setObjectName(QStringLiteral("addButton"));
    _add->setAutoRaise(true);
    _add->setIcon(QIcon(QStringLiteral(":/icons/add.svg")));
    _add->setIconSize(QSize(28, 28));
    _add->setToolTip(tr("New question book"));
    _add->setAccessibleName(_add->toolTip());
    _add->setCursor(Qt::PointingHandCursor);
    _add->setStyleSheet(QStringLiteral("QToolButton { margin: 0 8px; }"));
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("addMenu"));
    const std::pair<QString, QString> entries[] = {
        {tr("EXAMINATION"), QuestionBooksTabLogic::examType()},
        {tr("QUESTIONNAIRE"), QuestionBooksTabLogic::questionnaireType()},
        {tr("Import Book"), QuestionBooksTabLogic::importValue()},
    };
    // The label is translated text for display; the value is what addMenu() compares, so the
    // choice doesn't depend on the language.
    for (const auto &[label, value] : entries) {
        QAction *action = _menu->addAction(label);
        action->setData(value);
        // The value is copied into the handler, which runs long after the loop variable is gone.
        connect(action, &QAction::triggered, this, [this, value = value] { fireAndForget(_logic.addMenu(value)); });
    }
    // popup() returns at once, and the chosen entry arrives through its action. The point is the
    // button's lower left corner, so the menu opens below it.
    connect(_add, &QToolButton::clicked, this, [this] { _menu->popup(_add->mapToGlobal(QPoint(0, _add->height()))); });
    _bar->addTrailing(_edit);
    _bar->addTrailing(_add);
    connect(_edit, &QToolButton::clicked, this, [this] { _logic.enterEdit(); });
    layout->addWidget(_bar);

    // ---- the edit view's bar ----
    _editBar = StudioAppBar::editBar(tr("Question Books"), _selectAll, _done, this);
    connect(_selectAll, &QPushButton::clicked, this, [this] { _logic.selectAllOrNone(); });
    connect(_done, &QPushButton::clicked, this, [this] { _logic.done(); });
    layout->addWidget(_editBar);

    _tabGap = new QWidget(this);
    _tabGap->setFixedHeight(10);
    layout->addWidget(_tabGap);
    // The handler keeps a reference to the home logic, as the tab itself does, so the home logic
    // has to outlive this widget.
    _tabs = new StudioTabRow(QuestionsTabState::books, [&home](QuestionsTabState tab) { home.tapTab(tab); }, this);
    layout->addWidget(_tabs);

    _grid = new QuestionBookGridView(this);
    // The rows to show come from a callback instead of a copied list, so a call after a filter
    // change gives the rows of the new filter.
    _model = new QuestionBookGridModel(scope.questionBookList(), [&home] { return home.filteredQuestionBooks(); }, this);
    _grid->setModel(_model);
    connect(_grid, &QuestionBookGridView::bookTapped, this,
            [this](const QString &id) { fireAndForget(_logic.tapBook(id)); });
    connect(_grid, &QuestionBookGridView::refreshRequested, this, [this] { fireAndForget(pullToRefresh()); });
    // The stretch of 1 gives the grid the height the bars leave, including what is freed when some
    // of them are hidden.
    layout->addWidget(_grid, 1);

    // The order matters: refresh() colours these buttons by position, 0 for publish up to 3 for
    // delete. A new entry in the middle shifts those numbers.
    _bottom = new StudioBottomBar(
        {
            {QStringLiteral("publishButton"), tr("Publish"), QStringLiteral(":/images/questions/icon_publish.svg"),
             [this] { fireAndForget(_logic.publishSelected()); }},
            {QStringLiteral("editorButton"), tr("Editor"), QStringLiteral(":/images/questions/icon_edit_button.png"),
             [this] { fireAndForget(_logic.editSelected()); }},
            {QStringLiteral("exportButton"), tr("Export"), QStringLiteral(":/icons/icon_button_export.png"),
             [this] { fireAndForget(_logic.exportSelected()); }},
            {QStringLiteral("deleteButton"), tr("Delete"),
             QStringLiteral(":/images/questions/icon_delete_button.png"),
             [this] { fireAndForget(_logic.deleteSelected()); }},
        },
        this);
    layout->addWidget(_bottom);

    // Both connections reach the model alone; they don't call this widget's refresh().
    connect(&scope.questionBookList(), &QuestionBookList::changed, _model, &QuestionBookGridModel::refresh);
    connect(&scope._questionBooksListFilter, &StateHolderBase::changed, _model, &QuestionBookGridModel::refresh);
    refresh();
}

QCoro::Task<> QuestionBooksTab::pullToRefresh()
{
    // The tab can be destroyed while the reload is waiting. This pointer lives in the coroutine
    // and turns null with the grid, so no member is touched after the wait. A failed read is
    // caught inside reload(), so the indicator is stopped on that path too.
    QPointer<QuestionBookGridView> grid(_grid);
    co_await _logic.reload();
    if (grid)
        grid->setRefreshing(false);
}

void QuestionBooksTab::refresh()
{
    const bool edit = editing();
    // The two layouts share one column, and the grid stays in place: the title bar, gap and tab
    // row give way to the edit bar above and the button bar below.
    _bar->setVisible(!edit);
    _tabGap->setVisible(!edit);
    _tabs->setVisible(!edit);
    _editBar->setVisible(edit);
    _bottom->setVisible(edit);
    const QuestionModel &model = _home.scope().questionModel();
    // Until the window is measured the widest tiles are drawn.
    const double width = model.questionBookWidth > 0 ? model.questionBookWidth : model.questionBookWidths[3];
    _grid->setTile(width, model.questionBookTitleFontSize(), edit);
    // Uses the same test as selectAllOrNone(), so the text names what a click will do: with one
    // shown book marked, it offers to unselect.
    _selectAll->setText(_logic.selectedCount() == 0 ? tr("Select All") : tr("Unselect all"));
    // This sets colours and doesn't guard the actions; editSelected() and exportSelected() check
    // the selection count themselves.
    _bottom->setColour(0, _logic.publishApplies() ? StudioStyle::active : StudioStyle::inactive);
    _bottom->setColour(1, _logic.editorApplies() ? StudioStyle::active : StudioStyle::inactive);
    _bottom->setColour(2, _logic.exportApplies() ? StudioStyle::active : StudioStyle::inactive);
    _bottom->setColour(3, _logic.deleteApplies() ? StudioStyle::deleteActive : StudioStyle::inactive);
    _grid->viewport()->update();
}

void QuestionBooksTab::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the edit view as Done does.
    if (event->key() == Qt::Key_Escape && editing()) {
        _logic.done();
        return;
    }
    QWidget::keyPressEvent(event);
}
