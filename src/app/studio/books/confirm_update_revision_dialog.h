#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"

#include <QCoroTask>

#include <optional>

class Navigator;
class QCheckBox;

// Asked before the selected question books are published: whether the
// revision number of each book's published copy is raised. The check box
// starts ticked at every opening.
class ConfirmUpdateRevisionDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    explicit ConfirmUpdateRevisionDialog(QWidget *parent = nullptr);

    // The check box after "OK"; none after "Cancel" or any other way of
    // closing.
    static QCoro::Task<std::optional<bool>> open(Navigator *navigator = nullptr);

    bool increment() const { return _increment; }
    QCheckBox *checkBox() const { return _check; }
    QPushButton *okButton() const { return _ok; }
    QPushButton *cancelButton() const { return _cancel; }

private:
    bool _increment = true;
    QCheckBox *_check;
    QPushButton *_cancel;
    QPushButton *_ok;
};
