/*
 * Assembles the question library's tab, which holds the widgets of both the list view and the edit
 * view and shows one set or the other. User actions go to the logic object, most of them as
 * coroutines started without waiting. The question list and the search filter live in the scope:
 * their change signals refresh the model directly, while refresh() redraws the bars, gaps, button
 * colours and marks from the current state. The home logic and its scope are held by reference and
 * must outlive the tab.
 */
#include "app/studio/library/questions_tab.h"

#include "app/session/state_scope.h"
#include "app/studio/library/question_card_delegate.h"
#include "app/studio/library/question_list_model.h"
#include "app/studio/library/question_list_view.h"
#include "app/studio/home/questions_home_logic.h"
#include "app/studio/home/studio_app_bar.h"
#include "app/studio/home/studio_bottom_bar.h"
#include "app/studio/home/studio_focus_ring.h"
#include "app/studio/home/studio_search_bar.h"
#include "app/studio/home/studio_style.h"
#include "app/studio/home/studio_tab_row.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The spacers are widgets rather than layout spacing so that refresh() can hide or resize them by
// themselves.
QWidget *gap(int height, QWidget *parent)
{
    auto *spacer = new QWidget(parent);
    spacer->setFixedHeight(height);
    return spacer;
}

} // namespace

QuestionsTab::QuestionsTab(QuestionsHomeLogic &home, QWidget *parent) : QWidget(parent), _home(home), _logic(home)
{
    setObjectName(QStringLiteral("questionsTab"));
    StudioStyle::fillPage(this);
    StateScope &scope = home.scope();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // ---- the list view's bar ----
    _bar = new StudioAppBar(this);
    _bar->addMenuButton();
    connect(_bar, &StudioAppBar::menuRequested, this, &QuestionsTab::menuRequested);
    _bar->setTitle(tr("Question Studio"));
    _export = StudioAppBar::iconButton(QStringLiteral(":/icons/icon_button_export.png"), tr("Export"), _bar);
    _export->setObjectName(QStringLiteral("exportButton"));
    _import = StudioAppBar::iconButton(QStringLiteral(":/images/questions/icon_import_fvz.png"),
                                       tr("Import"), _bar);
    _import->setObjectName(QStringLiteral("importButton"));
    _new = new WithFocusRing<QToolButton>(_bar);
    _new->setObjectName(QStringLiteral("newQuestionButton"));
    _new->setAutoRaise(true);
    _new->setIcon(QIcon(QStringLiteral(":/icons/add.svg")));
    _new->setIconSize(QSize(28, 28));
    _new->setToolTip(tr("New question"));
    _new->setAccessibleName(_new->toolTip());
    _new->setCursor(Qt::PointingHandCursor);
    _edit = StudioAppBar::iconButton(QStringLiteral(":/images/questions/icon_edit_button.png"), tr("Edit"), _bar);
    _edit->setObjectName(QStringLiteral("editButton"));
    for (QToolButton *button : {_export, _import, _new, _edit})
        _bar->addTrailing(button);
    // A slot cannot await, so the coroutine is started here and runs on after the click has
    // returned.
    connect(_export, &QToolButton::clicked, this, [this] { fireAndForget(_logic.exportQuestions()); });
    connect(_import, &QToolButton::clicked, this, [this] { fireAndForget(_logic.importQuestions()); });
    connect(_new, &QToolButton::clicked, this, [this] { fireAndForget(_logic.createQuestion()); });
    connect(_edit, &QToolButton::clicked, this, [this] { _logic.enterEdit(); });
    layout->addWidget(_bar);

    // ---- the edit view's bar ----
    _editBar = StudioAppBar::editBar(tr("Edit Questions"), _selectAll, _done, this);
    // editBar() is handed both button pointers to fill in, so these connections have to come after
    // it.
    connect(_selectAll, &QPushButton::clicked, this, [this] { _logic.selectAllOrNone(); });
    connect(_done, &QPushButton::clicked, this, [this] { _logic.done(); });
    layout->addWidget(_editBar);

    _tabGap = gap(10, this);
    layout->addWidget(_tabGap);
    _tabs = new StudioTabRow(QuestionsTabState::questions, [&home](QuestionsTabState tab) { home.tapTab(tab); }, this);
    layout->addWidget(_tabs);
    _searchGap = gap(10, this);
    layout->addWidget(_searchGap);
    _search = new StudioSearchBar(tr("Search Questions"),
                                  [&scope](const QString &text) {
                                      // Setting the holder only on a real difference ends the loop
                                      // between field and holder, which are connected in both
                                      // directions.
                                      if (scope._questionListFilter.value() != text)
                                          scope._questionListFilter.set(text);
                                  },
                                  this);
    // Shows a filter that was already set when the tab is built. The holder has the same text, so
    // the callback sets nothing.
    _search->field()->setText(scope._questionListFilter.value());
    layout->addWidget(_search);
    layout->addWidget(gap(10, this));

    _list = new QuestionListView(this);
    // The model calls this function while it is being constructed, so the home logic must already
    // be able to filter.
    _model = new QuestionListModel(scope.questionList(), [&home] { return home.filteredQuestions(); }, this);
    _list->setModel(_model);
    connect(_list, &QuestionListView::cardTapped, this,
            [this](const QString &questionId) { fireAndForget(_logic.tapCard(questionId)); });
    // The only stretch in the column: the list takes whatever height the other widgets leave.
    layout->addWidget(_list, 1);
    _endGap = gap(15, this);
    layout->addWidget(_endGap);

    // The order matters: refresh() colours these by position, 0 for the editor, 1 for duplicate
    // and 2 for delete.
    _bottom = new StudioBottomBar(
        {
            {QStringLiteral("editorButton"), tr("Editor"), QStringLiteral(":/images/questions/icon_edit_button.png"),
             [this] { fireAndForget(_logic.editSelected()); }},
            {QStringLiteral("duplicateButton"), tr("Duplicate"),
             QStringLiteral(":/images/questions/icon_copy_button.png"), [this] { _logic.duplicateSelected(); }},
            {QStringLiteral("deleteButton"), tr("Delete"),
             QStringLiteral(":/images/questions/icon_delete_button.png"),
             [this] { fireAndForget(_logic.deleteSelected()); }},
        },
        this);
    layout->addWidget(_bottom);

    // The list follows its holder and the search text at once; the rest of
    // the tab is drawn by refresh().
    connect(&scope.questionList(), &QuestionList::changed, _model, &QuestionListModel::refresh);
    connect(&scope._questionListFilter, &StateHolderBase::changed, _model, &QuestionListModel::refresh);
    // The way back from holder to field. Typing "ab" sets the holder, which signals here; the
    // texts are equal, so the field is left alone and the cursor stays put. A filter changed
    // elsewhere differs and is written in.
    connect(&scope._questionListFilter, &StateHolderBase::changed, this, [this, &scope] {
        if (_search->field()->text() != scope._questionListFilter.value())
            _search->field()->setText(scope._questionListFilter.value());
    });
    setTabOrder(_search->field(), _list);
    // Comes last because it touches the bars, the list and the bottom bar, which must all exist by
    // then.
    refresh();
}

// Asked of the home logic each time; the tab keeps no copy that could fall out of step.
bool QuestionsTab::editing() const { return _home.viewState() == QuestionsViewState::edit_view; }

// The constructor connects no signal to this, so a changed view state or selection reaches the
// bars only when it is called. Repeated calls do no harm, as each value is worked out afresh.
void QuestionsTab::refresh()
{
    const bool edit = editing();
    // The two views share one column: the title bar, tabs and end gap give way to the edit bar and
    // bottom bar, while search field and list stay in both.
    _bar->setVisible(!edit);
    _tabGap->setVisible(!edit);
    _tabs->setVisible(!edit);
    _editBar->setVisible(edit);
    _bottom->setVisible(edit);
    _endGap->setVisible(!edit);
    // The search bar sits 20 under the bar in the edit view.
    _searchGap->setFixedHeight(edit ? 20 : 10);
    // Laying out again measures the cards anew, which is costly for a large library, so it happens
    // only when the mode really flips. The delegate has to change first, since it drops its stored
    // heights and decides the text's width.
    if (_list->cardDelegate()->editMode() != edit) {
        _list->cardDelegate()->setEditMode(edit);
        // Narrower text beside the marks: every card is measured again.
        _list->doItemsLayout();
    }
    const int selected = _logic.selectedCount();
    // A single marked question is enough to turn the button into its opposite.
    _selectAll->setText(selected == 0 ? tr("Select All") : tr("Unselect all"));
    // The colour only informs; a grey button still runs its action when tapped.
    _bottom->setColour(0, _logic.editorApplies() ? StudioStyle::active : StudioStyle::inactive);
    _bottom->setColour(1, _logic.duplicateApplies() ? StudioStyle::active : StudioStyle::inactive);
    _bottom->setColour(2, _logic.deleteApplies() ? StudioStyle::deleteActive : StudioStyle::inactive);
    // Repaints the visible cards even when the mode stayed the same.
    _list->viewport()->update();
}

void QuestionsTab::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the edit view as Done does.
    if (event->key() == Qt::Key_Escape && editing()) {
        _logic.done();
        return;
    }
    // Outside the edit view Escape takes the default path, as other keys do.
    QWidget::keyPressEvent(event);
}
