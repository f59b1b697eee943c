/*
 * Builds the screen for settling import conflicts and passes its input to a shared logic object,
 * which keeps the choices and does the work. Segment clicks, arrow keys and the bottom buttons set
 * states in the logic; its changed signal enables or disables the buttons, and its finished signal
 * closes the dialog. show() holds its own reference to the logic, so it can wait for a running
 * import after the dialog has closed.
 */
#include "app/studio/archives/import_choice_dialog.h"

#include "app/studio/archives/import_choice_model.h"
#include "app/studio/archives/import_choice_row_delegate.h"
#include "app/studio/home/studio_style.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ImportChoiceDialog::ImportChoiceDialog(std::shared_ptr<ImportChoiceLogic> logic, QWidget *parent)
    : BaseDialog(712, 746, QColor(greyBackground), true, parent), _logic(std::move(logic))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _cancelButton = new QPushButton(tr("Cancel"));
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _doneButton = new QPushButton(tr("Done"));
    _doneButton->setObjectName(QStringLiteral("doneButton"));
    for (QPushButton *button : {_cancelButton, _doneButton}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    // Dimmed while the choices are being applied.
    _cancelButton->setStyleSheet(QStringLiteral("QPushButton { font-size: 17px; color: black; padding: 6px; }"
                                                "QPushButton:disabled { color: #BBBBBB; }"));
    _doneButton->setStyleSheet(QStringLiteral("QPushButton { font-size: 17px; color: #007AFF; padding: 6px; }"
                                              "QPushButton:disabled { color: #BBBBBB; }"));
    TitleBarLook look;
    look.titleStyle = QStringLiteral("font-size: 17px; font-weight: 500;");
    column->addWidget(
        dialogTitleBar(_cancelButton, new QLabel(tr("Import questions")), _doneButton, look));
    column->addWidget(dialogTitleLine());

    auto *linesBox = new QWidget;
    auto *lines = new QVBoxLayout(linesBox);
    lines->setContentsMargins(16, 10, 16, 10);
    lines->setSpacing(4);
    for (const QString &text : _logic->lines()) {
        auto *line = new QLabel(text);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("font-size: 14px; color: #333333;"));
        lines->addWidget(line);
        _lines << line;
    }
    column->addWidget(linesBox);

    // The order of the choices links the two sides: the delegate draws the labels in this order
    // and reports a segment number, which is turned back into a state. With overwrite, copy and
    // Skip, segment 1 means Copy.
    const std::vector<ImportChoiceLogic::Choice> choices = _logic->choices();
    QStringList labels;
    for (const ImportChoiceLogic::Choice &choice : choices)
        labels << choice.label;
    QPointer<ImportChoiceDialog> self(this);
    // A segment number outside the choices is ignored here; the row number is checked by
    // setState().
    auto choose = [self, choices](int row, int segment) {
        if (self && segment >= 0 && segment < int(choices.size()))
            self->_logic->setState(row, choices[size_t(segment)].state);
    };
    _list = new QListView;
    _list->setObjectName(QStringLiteral("importChoiceList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one row and use that size for the others, so the rows must keep one
    // height.
    _list->setUniformItemSizes(true);
    _list->setItemDelegate(new ImportChoiceRowDelegate(labels, _logic->segmentWidth(), choose, _list));
    QPalette palette = _list->palette();
    palette.setColor(QPalette::Base, QColor(greyBackground));
    _list->setPalette(palette);
    _model = new ImportChoiceModel(*_logic, this);
    _list->setModel(_model);
    // The dialog sees the list's key presses first, which lets eventFilter() take Left and Right
    // before the list does.
    _list->installEventFilter(this);
    column->addWidget(_list, 1);

    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("importChoiceBottom"));
    bottom->setStyleSheet(QStringLiteral("#importChoiceBottom { background: white; border-top: 1px solid #DDDDDD; }"));
    bottom->setFixedHeight(56);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(12, 0, 12, 0);
    for (const ImportChoiceLogic::Choice &choice : _logic->bulkChoices()) {
        auto *button = new QPushButton(choice.label);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { font-size: 15px; color: #007AFF; padding: 6px; }"
                                             "QPushButton:disabled { color: #BBBBBB; }"));
        // Captured by value, because the vector that the loop variable refers to is gone once the
        // loop ends.
        const ImportBookExecState state = choice.state;
        connect(button, &QPushButton::clicked, this, [this, state] { _logic->setAll(state); });
        row->addWidget(button, 1);
        _bulk << button;
    }
    column->addWidget(bottom);
    setContent(content);

    // Neither button closes the dialog itself. Each starts work in the logic, which may have a
    // folder to remove first, and the dialog closes when finished arrives.
    connect(_cancelButton, &QPushButton::clicked, this, [this] { fireAndForget(_logic->cancel()); });
    connect(_doneButton, &QPushButton::clicked, this, [this] { fireAndForget(_logic->done()); });
    // Besides each changed choice, the logic signals the start and the end of Done, so the buttons
    // go dim and come back through this one handler.
    connect(_logic.get(), &ImportChoiceLogic::changed, this, [this] {
        const bool idle = !_logic->busy();
        _doneButton->setEnabled(idle);
        _cancelButton->setEnabled(idle);
        for (QPushButton *button : _bulk)
            button->setEnabled(idle);
    });
    // Calls the base directly, past the busy check in done(). Cancel ends here as well, so the
    // Accepted result does not tell Done from Cancel.
    connect(_logic.get(), &ImportChoiceLogic::finished, this, [this] { QDialog::done(QDialog::Accepted); });
    setTabOrder(_cancelButton, _list);
    setTabOrder(_list, _doneButton);
    // The list takes the keys first: the arrows change the current row's
    // choice, and nothing typed as the dialog appears presses a button.
    if (_model->rowCount() > 0)
        _list->setCurrentIndex(_model->index(0, 0));
    // Focus given to the content goes on to the list.
    content->setFocusProxy(_list);
}

void ImportChoiceDialog::done(int result)
{
    // The choices are being applied from the import's folder: the dialog
    // stays until that has ended.
    if (_logic->busy())
        return;
    QDialog::done(result);
}

bool ImportChoiceDialog::eventFilter(QObject *watched, QEvent *event)
{
    // With no current row, as in an empty list, the arrows take their normal course. Otherwise
    // Left moves the choice by -1 and Right by 1, and returning true keeps the key from the list.
    if (watched == _list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = _list->currentIndex();
        if (current.isValid() && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            _logic->step(current.row(), key->key() == Qt::Key_Left ? -1 : 1);
            return true;
        }
    }
    return BaseDialog::eventFilter(watched, event);
}

QCoro::Task<> ImportChoiceDialog::show(ImportChoiceDialog *dialog, Navigator *navigator)
{
    // Taken before the wait, since the dialog may no longer exist when showDialog() completes.
    std::shared_ptr<ImportChoiceLogic> logic = dialog->logicPtr();
    Navigator *nav = navigator ? navigator : Navigator::instance();
    Navigator::DialogOptions options = dialog->routeOptions();
    co_await nav->showDialog(dialog, options);
    // Returns at once if Done was never started.
    co_await logic->settled();
}
