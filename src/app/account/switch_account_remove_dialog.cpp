/*
 * Makes the user type the account's e-mail address before a removal goes ahead. Each edit runs
 * checkName(), which switches the Remove button; a click on it emits removeConfirmed() and then
 * closes the dialog. ask() wraps this as a coroutine that shows the dialog and hands back the
 * typed text.
 */
#include "app/account/switch_account_remove_dialog.h"

#include "app/kit/navigator.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

RemoveAccountDialog::RemoveAccountDialog(const QString &email, QWidget *parent)
    : AlertDialogFrame(QCoreApplication::translate("SwitchAccountRemoveDialog",
                                                   "Remove Account"), parent), _email(email)
{
    setObjectName(QStringLiteral("removeAccountDialog"));
    auto *warning = new QLabel(tr("This action will delete all stored folvanes and also delete your Folvane X service account. If you want to "
        "delete this account, please enter the account's email address in this field."));
    warning->setWordWrap(true);
    warning->setFixedWidth(308);
    body()->addWidget(warning);

    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("inputFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#inputFrame{border:1px solid #B0B6BA;border-radius:4px;background:white;}"));
    frame->setFixedWidth(308);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 6, 8, 6);
    _field = new QLineEdit;
    _field->setFrame(false);
    _field->setPlaceholderText(tr("Email Address"));
    _field->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;}"));
    row->addWidget(_field, 1);
    _clear = new QToolButton;
    _clear->setObjectName(QStringLiteral("clearButton"));
    _clear->setIcon(QIcon(QStringLiteral(":/icons/icon_deletion.png")));
    _clear->setIconSize(QSize(15, 15));
    _clear->setAutoRaise(true);
    // Without a focus policy a click on the button leaves the caret in the field, so typing can go
    // on.
    _clear->setFocusPolicy(Qt::NoFocus);
    connect(_clear, &QToolButton::clicked, _field, &QLineEdit::clear);
    row->addWidget(_clear);
    body()->addWidget(frame);

    _cancel = addAction(tr("Cancel"));
    _remove = addAction(tr("Remove"));
    _remove->setObjectName(QStringLiteral("removeButton"));
    // The field starts empty, and no textChanged arrives until it is edited, so the disabled state
    // is set by hand.
    _remove->setEnabled(false);
    connect(_field, &QLineEdit::textChanged, this, &RemoveAccountDialog::checkName);
    connect(_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(_remove, &QPushButton::clicked, this, [this] {
        if (_field->text() != _email)
            return;
        // The signal must come before done(): ask() stores the text from it and reads that text
        // once the dialog has closed.
        emit removeConfirmed(_field->text());
        done(QDialog::Accepted);
    });
    setFocusProxy(_field);
}

// The comparison is exact, including case and spaces. With no address known the button stays
// disabled, or an empty field would match.
void RemoveAccountDialog::checkName() { _remove->setEnabled(!_email.isEmpty() && _field->text() == _email); }

QCoro::Task<std::optional<QString>> RemoveAccountDialog::ask(QString email, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new RemoveAccountDialog(email);
    // The text lives in shared storage held by both the coroutine and the slot, so nothing has to
    // be read from the dialog after it closes.
    auto text = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &RemoveAccountDialog::removeConfirmed, dialog, [text](const QString &t) { *text = t; });
    const int code = co_await nav->showDialog(dialog);
    if (code == QDialog::Accepted)
        co_return *text;
    co_return std::nullopt;
}
