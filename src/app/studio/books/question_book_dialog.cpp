/*
 * Builds the frame around a question picker (title bar, search field, list) and turns Save and
 * Cancel into the dialog answers 1 and 0. open() fills the logic with the book first, hands it to
 * a new dialog and waits for the answer. Search text goes to the logic, and the logic's change
 * signal drives the two buttons. Storing the book is left entirely to the logic, so this class
 * only decides when the dialog closes.
 */
#include "app/studio/books/question_book_dialog.h"

#include "app/kit/page_close_watch.h"
#include "app/studio/books/question_book_dialog_logic.h"
#include "app/studio/books/question_book_dialog_model.h"
#include "app/studio/library/reorderable_question_list_view.h"
#include "app/studio/home/studio_search_bar.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QuestionBookDialog::QuestionBookDialog(QuestionBookDialogLogic *logic, QWidget *parent)
    : BaseDialog(540, 620, QColor(greyBackground), true, parent), _logic(logic)
{
    setObjectName(QStringLiteral("questionBookDialog"));
    // Ownership moves here: as a child object the logic is deleted together with the dialog.
    _logic->setParent(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _cancel = new QPushButton(tr("Cancel"));
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _save = new QPushButton(tr("Save"));
    _save->setObjectName(QStringLiteral("saveButton"));
    for (QPushButton *button : {_cancel, _save}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    _cancel->setStyleSheet(QStringLiteral("font-size: 17px; color: black; padding: 6px;"));
    _save->setStyleSheet(QStringLiteral("font-size: 17px; color: #007AFF; padding: 6px;"));
    TitleBarLook look;
    look.titleStyle = QStringLiteral("font-size: 17px; font-weight: 500;");
    column->addWidget(dialogTitleBar(_cancel, new QLabel(tr("Add Questions")), _save, look));
    column->addWidget(dialogTitleLine());

    auto *searchGap = new QWidget;
    searchGap->setFixedHeight(12);
    column->addWidget(searchGap);
    // The search callback checks this guard, so text that arrives after the logic is gone is
    // dropped.
    QPointer<QuestionBookDialogLogic> guard(_logic);
    _search = new StudioSearchBar(tr("Search Questions"), [guard](const QString &text) {
        if (guard)
            guard->setFilter(text);
    });
    column->addWidget(_search);
    auto *listGap = new QWidget;
    listGap->setFixedHeight(8);
    column->addWidget(listGap);

    auto *list = new ReorderableQuestionListView(*_logic, QColor(greyBackground));
    list->setObjectName(QStringLiteral("questionBookDialogList"));
    _list = list;
    _model = list->questionModel();
    column->addWidget(_list, 1);
    setContent(content);

    connect(_cancel, &QPushButton::clicked, this, &QuestionBookDialog::cancel);
    connect(_save, &QPushButton::clicked, this, [this] { fireAndForget(save()); });
    // The logic signals at the start and the end of a save, so both buttons are off while one runs
    // and come back after a failure.
    connect(_logic, &QuestionBookDialogLogic::changed, this, [this] {
        _save->setEnabled(!_logic->saving());
        _cancel->setEnabled(!_logic->saving());
    });
    setTabOrder(_search->field(), _list);
}

QCoro::Task<bool> QuestionBookDialog::open(QuestionStateAccess &access, QuestionBookPtr book, Navigator *navigator)
{
    auto *logic = new QuestionBookDialogLogic(access);
    logic->setInitProviderValue(std::move(book));
    auto *dialog = new QuestionBookDialog(logic);
    Navigator *nav = navigator ? navigator : Navigator::instance();
    Navigator::DialogOptions options = dialog->routeOptions();
    // Escape is Cancel.
    options.escapeResult = 0;
    const int result = co_await nav->showDialog(dialog, options);
    co_return result == 1;
}

QCoro::Task<> QuestionBookDialog::save()
{
    // The dialog may be destroyed during the wait, so it is checked again before it is touched.
    QPointer<QuestionBookDialog> self(this);
    QPointer<QuestionBookDialogLogic> logic(_logic);
    const bool saved = co_await logic->save();
    // After a failed save the dialog stays open with its ticks. On success the logic has already
    // left the page itself, unlike in cancel().
    if (saved && self)
        self->done(1);
}

void QuestionBookDialog::cancel()
{
    // Escape or a direct call can get here although the button is disabled; a running save must
    // not be abandoned halfway.
    if (_logic->saving())
        return;
    _logic->leavePage();
    done(0);
}
