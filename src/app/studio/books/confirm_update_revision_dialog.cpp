/*
 * Shows a modal question with a check box and returns the choice through a coroutine. The box
 * writes `_increment` on each toggle, the finished signal copies it into a value shared with
 * open(), and open() reads that value once the navigator hands back the result code. Thus nothing
 * touches the dialog after the wait.
 */
#include "app/studio/books/confirm_update_revision_dialog.h"

#include "app/kit/navigator.h"
#include "l10n/app_localizations.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

ConfirmUpdateRevisionDialog::ConfirmUpdateRevisionDialog(QWidget *parent)
    : AlertDialogFrame(QCoreApplication::translate("ConfirmUpdateRevisionDialog",
                                                   "Increment the revision number of the question book?")
                           + QLatin1Char('\n')
                           + QCoreApplication::translate("ConfirmUpdateRevisionDialog",
                                                         "If the revision number is the same, it will be treated as the same question book."),
                       parent)
{
    setObjectName(QStringLiteral("confirmUpdateRevisionDialog"));
    titleLabel()->setWordWrap(true);
    _check = new QCheckBox(this);
    _check->setObjectName(QStringLiteral("incrementCheck"));
    // Set before the connection below, so the starting state comes from the member alone.
    _check->setChecked(_increment);
    _check->setAccessibleName(tr("Increment the revision number of the question book?"));
    connect(_check, &QCheckBox::toggled, this, [this](bool on) { _increment = on; });
    body()->addWidget(_check);
    _cancel = addAction(tr("Cancel"));
    _ok = addAction(tr("OK"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_ok, &QPushButton::clicked, this, &QDialog::accept);
    _ok->setDefault(true);
}

QCoro::Task<std::optional<bool>> ConfirmUpdateRevisionDialog::open(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new ConfirmUpdateRevisionDialog;
    // Read when the dialog finishes, before the navigator deletes it.
    auto answer = std::make_shared<bool>(true);
    // Both sides hold the value: the handler writes it while the dialog exists, and the coroutine
    // reads it after the dialog may be gone.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer] { *answer = dialog->increment(); });
    Navigator::DialogOptions options;
    options.barrierDismissible = false;
    options.escapeResult = QDialog::Rejected;
    const int code = co_await nav->showDialog(dialog, options);
    // Empty means cancelled, which differs from `false`, an OK with the box unticked.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return *answer;
}
