#pragma once

#include <QString>

// The rules an account's e-mail address and password must meet: the
// sign-in screens check them before sending, the local server checks them
// again on every sign-up and password change, so both say the same.
namespace AccountRules {

// 8 to 32 characters.
bool passwordLengthOk(const QString &password);
// name@domain.tld with a top-level domain of two letters or more.
bool emailFormOk(const QString &email);
// The form addresses are compared in: one account per address whatever
// its letter case.
QString emailKey(const QString &email);

} // namespace AccountRules
