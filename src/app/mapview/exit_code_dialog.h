#pragma once

#include "app/kit/dialogs/dialog_frame.h"

#include <QCoroTask>
#include <QString>

class ExitCodeWidget;
class QPushButton;

// Asks for the exit code of a kiosk map view. It closes by itself, accepted,
// as soon as the six digits entered equal the code; wrong digits show
// nothing and stay in the boxes. Cancel (or Escape) closes it rejected.
// What a right code leaves (the player, or the editor's preview) is the
// opener's business.
class ExitCodeDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit ExitCodeDialog(QString exitCode, QWidget *parent = nullptr);

    // Shows the dialog over the window; true when the right code was entered.
    static QCoro::Task<bool> ask(QString exitCode);
    // The same for the map view shown now; false at once while the dialog
    // is already open (a fourth tap on the exit area).
    static QCoro::Task<bool> askForCurrentMap();

    ExitCodeWidget *entry() const { return _entry; }
    QPushButton *cancelButton() const { return _cancel; }

private:
    QString _exitCode;
    ExitCodeWidget *_entry = nullptr;
    QPushButton *_cancel = nullptr;
};
