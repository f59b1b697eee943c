/*
 * Shows the library's questions with ticks and drives their export. open() fills the logic, builds
 * the dialog on it and waits for the navigator's result. The widgets pass clicks and search text
 * to the logic, whose changed signal comes back to redraw(). save() closes with 1 after the logic
 * reports a finished export, and done() refuses to close while the logic is still saving.
 */
#include "app/studio/archives/export_questions_dialog.h"

#include "app/studio/library/reorderable_question_list_view.h"
#include "app/studio/home/studio_search_bar.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ExportQuestionsDialog::ExportQuestionsDialog(ExportQuestionsLogic *logic, QWidget *parent)
    : BaseDialog(540, 620, QColor(greyBackground), true, parent), _logic(logic)
{
    setObjectName(QStringLiteral("exportQuestionsDialog"));
    // From here the dialog owns the logic, so the logic is deleted with it and the caller must not
    // delete it.
    _logic->setParent(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _cancel = new QPushButton(tr("Cancel"));
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _selectAll = new QPushButton;
    _selectAll->setObjectName(QStringLiteral("selectAllButton"));
    _save = new QPushButton(tr("Save"));
    _save->setObjectName(QStringLiteral("saveButton"));
    for (QPushButton *button : {_cancel, _selectAll, _save}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    _cancel->setStyleSheet(QStringLiteral("font-size: 17px; color: black; padding: 6px;"));
    _selectAll->setStyleSheet(QStringLiteral("font-size: 15px; color: #007AFF; padding: 6px;"));
    _save->setStyleSheet(QStringLiteral("font-size: 17px; color: #007AFF; padding: 6px;"));
    auto *right = new QWidget;
    auto *rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(4);
    rightRow->addWidget(_selectAll);
    rightRow->addWidget(_save);
    TitleBarLook look;
    look.titleStyle = QStringLiteral("font-size: 17px; font-weight: 500;");
    column->addWidget(dialogTitleBar(_cancel, new QLabel(tr("Select questions")), right, look));
    column->addWidget(dialogTitleLine());

    auto *searchGap = new QWidget;
    searchGap->setFixedHeight(12);
    column->addWidget(searchGap);
    // The search callback holds a QPointer, which turns null when the logic is deleted, so a late
    // text change does nothing.
    QPointer<ExportQuestionsLogic> guard(_logic);
    _search = new StudioSearchBar(tr("Search Questions"), [guard](const QString &text) {
        if (guard)
            guard->setFilter(text);
    });
    column->addWidget(_search);
    auto *listGap = new QWidget;
    listGap->setFixedHeight(10);
    column->addWidget(listGap);

    auto *list = new ReorderableQuestionListView(*_logic, Qt::white);
    list->setObjectName(QStringLiteral("exportQuestionsList"));
    _list = list;
    column->addWidget(_list, 1);
    setContent(content);

    connect(_cancel, &QPushButton::clicked, this, &ExportQuestionsDialog::cancel);
    connect(_selectAll, &QPushButton::clicked, this, [this] { _logic->selectAllOrNone(); });
    connect(_save, &QPushButton::clicked, this, [this] { fireAndForget(save()); });
    connect(_logic, &ExportQuestionsLogic::changed, this, &ExportQuestionsDialog::redraw);
    setTabOrder(_search->field(), _list);
    // The select-all button was made without a text; this first call gives it one before any
    // change is signalled.
    redraw();
}

void ExportQuestionsDialog::redraw()
{
    _selectAll->setText(_logic->selectAllLabel());
    _save->setEnabled(!_logic->saving());
    _cancel->setEnabled(!_logic->saving());
    _selectAll->setEnabled(!_logic->saving());
}

QCoro::Task<bool> ExportQuestionsDialog::open(std::vector<Question> library, Navigator *navigator,
                                              ExportQuestionsPorts hooks)
{
    auto *logic = new ExportQuestionsLogic(std::move(hooks));
    // The library goes in before the dialog is built, as the constructor already reads the label
    // and the list from the logic.
    logic->setInitProviderValue(library);
    auto *dialog = new ExportQuestionsDialog(logic);
    Navigator *nav = navigator ? navigator : Navigator::instance();
    Navigator::DialogOptions options = dialog->routeOptions();
    // Escape is Cancel.
    options.escapeResult = 0;
    const int result = co_await nav->showDialog(dialog, options);
    // Only the 1 that save() passes to done() counts as saved; Cancel and Escape give 0 and so
    // false.
    co_return result == 1;
}

QCoro::Task<> ExportQuestionsDialog::save()
{
    // The dialog can be deleted while the export runs, so after the wait it is reached only
    // through this pointer. A false result, such as a cancelled folder choice, leaves the dialog
    // open.
    QPointer<ExportQuestionsDialog> self(this);
    QPointer<ExportQuestionsLogic> logic(_logic);
    const bool saved = co_await logic->save();
    if (saved && self)
        self->done(1);
}

void ExportQuestionsDialog::done(int result)
{
    // The logic clears its saving flag before its save() returns true, so the done(1) that follows
    // gets through.
    if (_logic->saving())
        return;
    BaseDialog::done(result);
}

void ExportQuestionsDialog::cancel()
{
    // done() would refuse too, but only after leavePage() had already run in the middle of a save.
    if (_logic->saving())
        return;
    _logic->leavePage();
    done(0);
}
