/*
 * Changes the signed-in account's access codes on the server. add() and remove() edit a copy of
 * the account and pass it to send(), which returns the updated account, or nothing on failure.
 * keepAndSend() takes an account already changed and also stores it through a callback.
 */
#include "sharing/share_page_access_codes.h"

#include "account/record_context.h"
#include "net/api_service.h"

QCoro::Task<std::optional<UserBean>> AccessCodes::send(UserBean account)
{
    // Only the name and the codes are filled in, so the request carries no other field of the
    // account. A missing list is sent as an empty one.
    UserBean change;
    change.userName = account.userName;
    change.accessCodes = account.accessCodes.value_or(QStringList());
    const std::optional<UserBean> reply = co_await ApiService::_getInstance().modifyUser(change);
    if (!reply)
        co_return std::nullopt;
    // The server's record may leave the codes out; the account keeps the
    // list that was sent and taken.
    account.accessCodes = change.accessCodes;
    co_return account;
}

QCoro::Task<std::optional<UserBean>> AccessCodes::add(UserBean account, QString code)
{
    account.setAccessCode(code);
    co_return co_await send(std::move(account));
}

QCoro::Task<std::optional<UserBean>> AccessCodes::remove(UserBean account, QString code)
{
    // Every occurrence of the code goes. The request is sent even when there was nothing to
    // remove.
    if (account.accessCodes)
        account.accessCodes->removeAll(code);
    co_return co_await send(std::move(account));
}

QCoro::Task<bool> AccessCodes::keepAndSend(UserBean changed, std::function<void(const UserBean &)> keep)
{
    // On success keep runs twice: here with the change before it is sent, and below with the
    // account that send() returned.
    if (keep)
        keep(changed);
    const std::optional<UserBean> updated = co_await send(changed);
    if (!updated)
        co_return false;
    // Another user may have signed in during the wait; comparing the ids keeps the reply from
    // being stored over that user's account.
    const std::optional<UserBean> now = RecordContext::signedInUser();
    if (keep && now && now->userId == changed.userId)
        keep(*updated);
    co_return true;
}
