#pragma once

#include <QCoroTask>
#include <QString>

// The account actions the global state itself needs: signing out the
// signed-in account the server refused, and sending the feedback dialog's
// text. They are the account screens' logic (AccountLogic), which the session
// does not know; the program installs it on the global model when it is built.
class AccountPort {
public:
    virtual ~AccountPort() = default;

    // Signs the signed-in account out; its data stays on the machine.
    virtual QCoro::Task<> logout() = 0;
    // True when the feedback endpoint accepted the comment.
    virtual QCoro::Task<bool> feedback(QString comment) = 0;
};
