/*
 * Asks for the old password, the new one and its repetition, and hands them to a model that does
 * the change. Typing writes straight into the model's strings; the model answers through its
 * status and changed(), from which redraw() marks the failing field. save() runs the change as a
 * detached coroutine that may outlast the dialog, and closes the dialog only on success. ask()
 * wraps all this into one awaitable yes or no.
 */
#include "app/account/change_password_dialog.h"
#include "app/kit/dialogs/enter_key.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "app/account/account_logic.h"
#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "app/session/global_model.h"
#include "base/async.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

ChangePasswordDialog::ChangePasswordDialog(Navigator *navigator, QWidget *parent)
    : QDialog(parent), _navigator(navigator ? navigator : Navigator::instance()), _model(new ChangePasswordModel(this))
{
    setObjectName(QStringLiteral("changePasswordDialog"));
    // Leaves the corners outside the rounded box of paintEvent() see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(4);
    auto *title = new QLabel(tr("Change Password"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 500; color: black;"));
    column->addWidget(title);
    column->addSpacing(8);
    const QString hints[3] = {tr("Password"), tr("New Password"),
                              tr("Verify Password")};
    // In the order of the fields. The pointers stay good for the handlers below because the model
    // is a child of this dialog.
    QString *values[3] = {&_model->password, &_model->newPassword, &_model->verifyPassword};
    for (int i = 0; i < 3; ++i) {
        auto *frame = new QWidget;
        frame->setObjectName(QStringLiteral("fieldFrame"));
        // Lets a plain QWidget paint the border and background that redraw() sets through its
        // object name.
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setFixedWidth(280);
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(8, 4, 6, 4);
        auto *field = new QLineEdit;
        field->setEchoMode(QLineEdit::Password);
        field->setFrame(false);
        field->setPlaceholderText(hints[i]);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
        connect(field, &QLineEdit::textChanged, this, [value = values[i]](const QString &t) { *value = t; });
        // Enter walks down the form: from field 0 to 1, from 1 to 2, and in field 2 it saves.
        connect(field, &QLineEdit::returnPressed, this, [this, i] {
            if (i < 2)
                _fields[i + 1]->setFocus(Qt::TabFocusReason);
            else
                save();
        });
        row->addWidget(field, 1);
        auto *clear = new QPushButton(QIcon(QStringLiteral(":/icons/icon_deletion.png")), QString());
        clear->setFlat(true);
        clear->setIconSize(QSize(15, 15));
        clear->setFixedWidth(24);
        // A click on the clear button leaves the cursor in the field being edited.
        clear->setFocusPolicy(Qt::NoFocus);
        connect(clear, &QPushButton::clicked, field, &QLineEdit::clear);
        row->addWidget(clear);
        auto *message = new QLabel;
        // The height is kept while the text is empty, so an error appearing does not shift the
        // fields below.
        message->setFixedHeight(24);
        message->setStyleSheet(QStringLiteral("color: #FF5046; font-size: 12pt;"));
        column->addWidget(frame);
        column->addWidget(message);
        _fields[i] = field;
        _messages[i] = message;
        _clears[i] = clear;
        _frames[i] = frame;
    }
    auto *note = new QLabel(tr("The new password must have a minimum of8 characters"));
    note->setWordWrap(true);
    note->setFixedWidth(280);
    note->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 11px;"));
    column->addWidget(note);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setFlat(true);
    // Push buttons in a QDialog are auto-default; left so, Enter in a field would also press one
    // of them.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    _save = new QPushButton(tr("Save"));
    _save->setObjectName(QStringLiteral("saveButton"));
    _save->setFlat(true);
    _save->setAutoDefault(false);
    connect(_save, &QPushButton::clicked, this, &ChangePasswordDialog::save);
    actions->addWidget(cancel);
    actions->addWidget(_save);
    column->addLayout(actions);
    connect(_model, &ChangePasswordModel::changed, this, &ChangePasswordDialog::redraw);
    redraw();
}

void ChangePasswordDialog::redraw()
{
    using Status = ChangePasswordModel::Status;
    // Same order as the fields. The status holds one value at a time, so at most one field shows
    // an error and the other messages are emptied.
    const Status fieldError[3] = {Status::passwordError, Status::lengthError, Status::confirmError};
    for (int i = 0; i < 3; ++i) {
        const bool error = _model->status == fieldError[i];
        _messages[i]->setText(error ? ChangePasswordModel::message(fieldError[i]) : QString());
        _frames[i]->setStyleSheet(QStringLiteral("#fieldFrame { border: 1px solid %1; border-radius: 4px; background: white; }")
                                      .arg(error ? QStringLiteral("rgba(255,80,70,204)") : QStringLiteral("rgba(0,0,0,51)")));
    }
    // Any status other than the two below, a wrong old password or the first draw included, puts
    // the cursor in the first field.
    int focus = 0;
    if (_model->status == Status::confirmError)
        focus = 2;
    else if (_model->status == Status::lengthError)
        focus = 1;
    _fields[focus]->setFocus(Qt::OtherFocusReason);
}

void ChangePasswordDialog::save()
{
    // Enter and the Save button both lead here; a second call while the first is still awaiting
    // must not start another change.
    if (_saving)
        return;
    _saving = true;
    QPointer<ChangePasswordDialog> self(this);
    AccountLogic *logic = GlobalConfig::exists() ? &AccountLogic::of(GlobalConfig::getInitilazedInstance().getGlobal()) : nullptr;
    if (!logic) {
        _saving = false;
        return;
    }
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would die with the temporary lambda at the first suspension.
    fireAndForget([](QPointer<ChangePasswordDialog> dialog, AccountLogic *logic) -> QCoro::Task<> {
        // Copied out of the dialog so that the alert does not need the dialog to be alive.
        QPointer<Navigator> nav = dialog->_navigator;
        const std::function<QCoro::Task<>(QString)> alert = [nav](QString message) -> QCoro::Task<> {
            const std::optional<QString> title;
            co_await AlertUtil::show(message, title, nav);
        };
        const bool ok = co_await dialog->_model->save(logic, alert);
        // The dialog may have been destroyed during the await, and its members must not be touched
        // then.
        if (!dialog)
            co_return;
        // Reset on failure too, so the user can correct the fields and save again.
        dialog->_saving = false;
        if (ok)
            dialog->done(QDialog::Accepted);
    }(self, logic));
}

QCoro::Task<bool> ChangePasswordDialog::ask(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new ChangePasswordDialog(nav);
    const int code = co_await nav->showDialog(dialog);
    // Cancel ends with Rejected and so gives false; only a successful save gives true.
    co_return code == QDialog::Accepted;
}

void ChangePasswordDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(rect(), 4, 4);
    painter.fillPath(box, Qt::white);
}

void ChangePasswordDialog::keyPressEvent(QKeyEvent *event)
{
    // Keys the helper does not take go on to QDialog, which closes the dialog on Escape.
    if (!enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}
