#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/account/switch_account_logic.h"

#include <QFrame>
#include <QPointer>

class QPushButton;
class QVBoxLayout;

// One row of the account list: picture, name, e-mail and server; a check
// mark for the signed-in account, a delete button for the others. It takes
// the keyboard focus (framed) and Enter acts as a tap.
class SwitchAccountRow : public QFrame {
    Q_OBJECT
public:
    SwitchAccountRow(const UserBean &account, bool signedIn, QWidget *parent = nullptr);
    const UserBean &account() const { return _account; }
    QPushButton *deleteButton() const { return _delete; }

signals:
    void tapped();
    void forgetRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    UserBean _account;
    QPushButton *_delete = nullptr;
};

// The accounts kept on this machine: switch to one (through the sign-in
// dialog), forget another, log out, or remove the signed-in account.
class SwitchAccountDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit SwitchAccountDialog(Navigator *navigator = nullptr, QWidget *parent = nullptr);

    static SwitchAccountDialog *open(Navigator *navigator = nullptr);

    SwitchAccountLogic &logic() { return *_logic; }
    QList<SwitchAccountRow *> rows() const;
    QPushButton *logoutButton() const { return _logout; }
    QPushButton *removeButton() const { return _remove; }

private:
    void rebuild();
    void switchTo(const UserBean &account);
    QCoro::Task<> removeAccount();

    QPointer<Navigator> _navigator;
    SwitchAccountLogic *_logic;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QPushButton *_logout = nullptr;
    QPushButton *_remove = nullptr;
};
