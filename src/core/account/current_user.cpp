#include "account/current_user.h"

#include "account/record_context.h"
#include "account/user_bean.h"
#include "base/core_ports.h"

std::optional<QString> CurrentUser::signedInId()
{
    std::optional<QString> id;
    if (const auto &f = CoreHost::ports().signedInId) {
        id = f();
    } else if (const std::optional<UserBean> user = RecordContext::signedInUser()) {
        // Without a port of its own, the signed-in user that the records
        // see is the one the store acts for.
        id = user->userId;
    }
    if (id && id->isNull())
        return std::nullopt;
    return id;
}

QString CurrentUser::id() { return signedInId().value_or(QStringLiteral("null")); }

bool CurrentUser::isSignedIn(const QString &account)
{
    const std::optional<QString> signedIn = signedInId();
    return signedIn && !account.isEmpty() && *signedIn == account;
}
