#pragma once

#include "account/user_bean.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The access codes a reader keeps on the account: every change goes to the
// server at once, with the account's whole list. The access code dialog and
// the access-code link both go through here.
namespace AccessCodes {
// The account with `code` at the end of its codes (a code already there is
// not added twice, but the list is still sent); none when the server did not
// take the list: the caller then keeps the account it had.
QCoro::Task<std::optional<UserBean>> add(UserBean account, QString code);
// The account without `code`; none when the server did not take the list.
QCoro::Task<std::optional<UserBean>> remove(UserBean account, QString code);
// Sends the account's codes as they stand; none when the server did not take
// them.
QCoro::Task<std::optional<UserBean>> send(UserBean account);

// A change the reader makes to its codes is the account's at once: `keep`
// gets the changed account before anything goes to the server, and again
// with the server's answer, when it comes and the same user is still signed
// in. A list the server did not take stays kept here, differing from the
// server's until a later change or sign-in sends it again: false then.
QCoro::Task<bool> keepAndSend(UserBean changed, std::function<void(const UserBean &)> keep);
} // namespace AccessCodes
