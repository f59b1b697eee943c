#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"

#include <QStringList>

class QLabel;
class QPushButton;

// The frame of the dialogs that close an import of questions: the
// program's logo over one centred line per count, and OK, which closes it
// with QDialog::Accepted. The content scrolls when the window is too small
// for it.
class ImportCountDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    QList<QLabel *> lineLabels() const { return _lines; }
    QPushButton *okButton() const { return _ok; }

protected:
    ImportCountDialog(const QStringList &lines, QWidget *parent);

private:
    QList<QLabel *> _lines;
    QPushButton *_ok;
};
