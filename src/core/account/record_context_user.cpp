// RecordContext's signed-in user: the one part of it that needs the complete
// UserBean, kept apart because UserBean's records read the other values.
#include "account/record_context.h"

#include "account/user_bean.h"
#include "base/core_ports.h"

std::optional<UserBean> RecordContext::signedInUser()
{
    if (const auto &f = CoreHost::ports().signedInUser)
        return f();
    return std::nullopt;
}

QString RecordContext::signedInUserId()
{
    const auto user = signedInUser();
    if (user && user->userId)
        return *user->userId;
    return QStringLiteral("-1");
}
