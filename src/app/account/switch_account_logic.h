#pragma once

#include "account/user_bean.h"
#include "app/session/shell_ui.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class AccountLogic;

// The accounts kept on this machine, as the account list shows them, and
// what its buttons do. The list is read once per opening and then changes
// only through forget().
class SwitchAccountLogic : public QObject {
    Q_OBJECT
public:
    explicit SwitchAccountLogic(AccountLogic *logic, QObject *parent = nullptr) : QObject(parent), _logic(logic) {}

    const QList<UserBean> &accounts() const { return _accounts; }
    bool loaded() const { return _loaded; }

    // Reads the stored accounts, ordered by user name.
    QCoro::Task<> load();
    bool isSignedIn(const UserBean &account) const;
    // What the sign-in dialog opens with to switch to this account; none for
    // the signed-in account.
    std::optional<LoginRequest> switchTo(const UserBean &account) const;
    // Forgets another account and its local data; the signed-in account is
    // never forgotten this way.
    QCoro::Task<> forget(UserBean account);
    // Signs out (the account stays listed with its password).
    QCoro::Task<> logout();
    // Only accounts of the public or development server may be removed here.
    bool removeAllowed() const;
    // Removes the signed-in account when `typed` is its e-mail address
    // exactly. True when the server removed it (its local data is gone
    // then); on a refusal everything stays.
    QCoro::Task<bool> remove(QString typed);

    // "First Last" for English, "Last First" otherwise, and the initials in
    // the same order.
    static QString fullName(const UserBean &account);
    static QString initials(const UserBean &account);

signals:
    void changed();

private:
    AccountLogic *_logic;
    QList<UserBean> _accounts;
    bool _loaded = false;
};
