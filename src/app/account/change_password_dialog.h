#pragma once

#include "app/account/change_password_model.h"

#include <QDialog>
#include <QPointer>

class Navigator;
class QLabel;
class QLineEdit;
class QPushButton;

// Changes the signed-in user's password: the current one, the new one and
// the new one again, checked here, then by the server.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(Navigator *navigator = nullptr, QWidget *parent = nullptr);

    // Opens the dialog and waits for it; true when the password was changed.
    static QCoro::Task<bool> ask(Navigator *navigator = nullptr);

    ChangePasswordModel &model() { return *_model; }
    QLineEdit *passwordField() const { return _fields[0]; }
    QLineEdit *newPasswordField() const { return _fields[1]; }
    QLineEdit *verifyPasswordField() const { return _fields[2]; }
    QLabel *messageLabel(int field) const { return _messages[field]; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *clearButton(int field) const { return _clears[field]; }

protected:
    // Enter on a focused button presses it, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void redraw();
    void save();

    QPointer<Navigator> _navigator;
    ChangePasswordModel *_model;
    QLineEdit *_fields[3] = {};
    QLabel *_messages[3] = {};
    QPushButton *_clears[3] = {};
    QWidget *_frames[3] = {};
    QPushButton *_save = nullptr;
    bool _saving = false;
};
