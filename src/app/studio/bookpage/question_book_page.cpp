/*
 * Lays out two app bars, of which one shows at a time, over the list of questions, and ties them
 * to QuestionBookPageLogic, which knows the mode and takes the edits. Clicks, reordering and typed
 * points go to the logic. Its changed signal comes back to refresh(), which sets the titles, the
 * visible bar and the buttons' state. The rows come from the model, and each model reset passes
 * the mode on to the list.
 */
#include "app/studio/bookpage/question_book_page.h"

#include "app/kit/navigator.h"
#include "app/session/state_scope.h"
#include "app/studio/books/question_book_card_delegate.h"
#include "app/studio/books/question_book_dialog.h"
#include "app/studio/bookpage/question_book_page_logic.h"
#include "app/studio/bookpage/question_book_question_model.h"
#include "app/studio/bookpage/question_book_question_view.h"
#include "app/studio/home/studio_app_bar.h"
#include "app/studio/home/studio_style.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QuestionBookPage::QuestionBookPage(StateScope &scope, const StudioPorts &ports, QWidget *parent)
    : QWidget(parent), _logic(new QuestionBookPageLogic(scope, ports, this))
{
    setObjectName(QStringLiteral("questionBookPage"));
    StudioStyle::fillPage(this);
    // Lets a click on the page give it the keyboard focus, so that Escape reaches keyPressEvent
    // even when no field is being edited.
    setFocusPolicy(Qt::ClickFocus);
    // The hook is stored in the logic and may be called when the scope is gone. It then answers
    // false, the same as a dialog that saved nothing.
    QPointer<StateScope> guard(&scope);
    _logic->addQuestionsDialog = [guard](QuestionBookPtr book) -> QCoro::Task<bool> {
        if (!guard)
            co_return false;
        const bool saved = co_await QuestionBookDialog::open(*guard, std::move(book));
        co_return saved;
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // ---- view mode's bar ----
    _bar = new StudioAppBar(this);
    _back = new QToolButton(_bar);
    _back->setObjectName(QStringLiteral("backButton"));
    _back->setAutoRaise(true);
    _back->setIcon(QIcon(QStringLiteral(":/icons/back.svg")));
    _back->setIconSize(QSize(24, 24));
    _back->setToolTip(tr("Back"));
    _back->setAccessibleName(_back->toolTip());
    _back->setCursor(Qt::PointingHandCursor);
    _bar->setLeading(_back);
    _add = StudioAppBar::iconButton(QStringLiteral(":/images/questions/icon_add_questions.png"),
                                    tr("Add Questions"), _bar);
    _add->setObjectName(QStringLiteral("addQuestionsButton"));
    _edit = StudioAppBar::iconButton(QStringLiteral(":/images/questions/icon_edit_button.png"), tr("Edit"), _bar);
    _edit->setObjectName(QStringLiteral("editButton"));
    _start = StudioAppBar::iconButton(QStringLiteral(":/images/questions/icon_question_start.png"),
                                      tr("Start"), _bar);
    _start->setObjectName(QStringLiteral("startButton"));
    for (QToolButton *button : {_add, _edit, _start})
        _bar->addTrailing(button);
    connect(_back, &QToolButton::clicked, this, &QuestionBookPage::close);
    // A slot cannot await, so the coroutine is handed to fireAndForget and runs on after the click
    // has been handled.
    connect(_add, &QToolButton::clicked, this, [this] { fireAndForget(_logic->addQuestions()); });
    connect(_edit, &QToolButton::clicked, this, [this] { _logic->enterEdit(); });
    connect(_start, &QToolButton::clicked, this, [this] { fireAndForget(_logic->start()); });
    layout->addWidget(_bar);

    // ---- edit mode's bar ----
    _editBar = new StudioAppBar(this);
    _editBar->setObjectName(QStringLiteral("questionBookEditBar"));
    _cancel = StudioAppBar::textButton(tr("Cancel"), _editBar);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _editBar->setLeading(_cancel);
    _done = StudioAppBar::textButton(tr("Done"), _editBar);
    _done->setObjectName(QStringLiteral("doneButton"));
    _editBar->addTrailing(_done);
    connect(_cancel, &QPushButton::clicked, this, [this] { _logic->cancelEdit(); });
    connect(_done, &QPushButton::clicked, this, [this] { fireAndForget(_logic->confirmEdit()); });
    // Both bars have a place in the layout, one above the other. A hidden widget takes no room
    // there, so changing the mode swaps them without moving the list.
    layout->addWidget(_editBar);

    auto *gap = new QWidget(this);
    gap->setFixedHeight(8);
    layout->addWidget(gap);
    _list = new QuestionBookQuestionView(this);
    _model = new QuestionBookQuestionModel(*_logic, this);
    _list->setModel(_model);
    // This hook and the one below reach the logic through the page, so the list must not outlive
    // either; the destructor sees to that.
    _list->onReorder = [this](int from, int to) { _logic->reorder(from, to); };
    _list->cardDelegate()->onPointsTyped = [this](const QString &questionId, const QString &text) {
        _logic->typePoints(questionId, text);
    };
    layout->addWidget(_list, 1);

    // Whenever the rows are laid out anew the fields follow the mode.
    connect(_model, &QAbstractItemModel::modelReset, this, [this] { _list->setEditMode(_model->editMode()); });
    // Set once by hand, because a reset during the model's construction would have come before the
    // connection above.
    _list->setEditMode(_model->editMode());
    connect(_logic, &QuestionBookPageLogic::changed, this, &QuestionBookPage::refresh);
    refresh();
}

// Left to QWidget, the children would be deleted in the order they were added, and the logic was
// added first, so the list would still exist after it. Deleting the list here also takes it out of
// the page's children, so it is not deleted twice.
QuestionBookPage::~QuestionBookPage()
{
    // The view's editors refer to the delegate's hooks over the logic.
    delete _list;
}

// Sets everything from the logic's present state and keeps none of its own, so it can be called at
// any time and repeatedly. Both bars get the title, so the hidden one is right when the mode
// changes. While a save runs, Done and Cancel are disabled, and a second click cannot start
// another confirmEdit().
void QuestionBookPage::refresh()
{
    const bool edit = !_logic->viewMode();
    const QString title = _logic->title();
    _bar->setTitle(title);
    _editBar->setTitle(title);
    _bar->setVisible(!edit);
    _editBar->setVisible(edit);
    _start->setVisible(_logic->canStart());
    _done->setEnabled(!_logic->saving());
    _cancel->setEnabled(!_logic->saving());
}

void QuestionBookPage::close()
{
    // maybePop() acts on the topmost route, so the page first checks that this is its own;
    // otherwise Back could close something opened above it. Without a navigator the call does
    // nothing.
    Navigator *nav = Navigator::hasInstance() ? Navigator::instance() : nullptr;
    if (nav && nav->topRoute().widget == this)
        nav->maybePop();
}

void QuestionBookPage::keyPressEvent(QKeyEvent *event)
{
    // Escape in edit mode is Cancel; in view mode it goes back as usual.
    if (event->key() == Qt::Key_Escape && !_logic->viewMode()) {
        _logic->cancelEdit();
        // Accepting the event keeps it from travelling on to the parent widgets, where the same
        // key press could also leave the page.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Also receives presses that a child widget ignored, as Qt passes those up to the parent. Only a
// focused widget within this page is cleared; focus elsewhere in the program stays where it is.
void QuestionBookPage::mousePressEvent(QMouseEvent *event)
{
    // A tap outside a field takes the keyboard focus away from it.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}
