#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class AccountLogic;

// The state of the change-password dialog: the three fields and which of
// them shows an error, and the save that checks them and asks the server.
class ChangePasswordModel : public QObject {
    Q_OBJECT
public:
    enum class Status { none, passwordError, lengthError, confirmError };

    explicit ChangePasswordModel(QObject *parent = nullptr) : QObject(parent) {}

    QString password;
    QString newPassword;
    QString verifyPassword;
    Status status = Status::none;

    // "Status." and the value's name.
    static QString statusName(Status status);
    // The red message under the field of an error; empty for none.
    static QString message(Status status);

    // The local checks; on a failure sets status and returns false.
    bool check();
    // Saves: the checks, the length alert (through `alert`), then the
    // server. True when the password was changed; on a refusal status
    // becomes passwordError.
    QCoro::Task<bool> save(AccountLogic *logic, std::function<QCoro::Task<>(QString message)> alert);

signals:
    void changed();
};
