#include "app/kit/dialogs/spinner_dialog.h"

#include "app/kit/controls/spinner_ring.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SpinnerDialog::SpinnerDialog(const QString &title, QWidget *parent)
    : AlertDialogFrame(title, parent)
{
    body()->addWidget(new QLabel(QString()));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 10);
    _ring = new SpinnerRing(36);
    row->addStretch(1);
    row->addWidget(_ring);
    row->addStretch(1);
    body()->addLayout(row);
    _cancel = addAction(tr("Cancel"));
}

QString spinner_detail::describeFailure(std::exception_ptr error)
{
    // A failure that is not a message still reaches onError as text; it is
    // also logged, with the rest of the program's uncaught errors.
    ErrorCapture::report(error);
    return ErrorCapture::describe(error);
}
