#include "account/current_user.h"

#include "account/user_bean.h"
#include "account/record_context.h"

namespace {
CurrentUser::Provider &provider()
{
    static CurrentUser::Provider p;
    return p;
}
} // namespace

void CurrentUser::setProvider(Provider p) { provider() = std::move(p); }

void CurrentUser::reset() { provider() = nullptr; }

std::optional<QString> CurrentUser::signedInId()
{
    std::optional<QString> id;
    if (provider()) {
        id = provider()();
    } else if (const std::optional<UserBean> user = RecordContext::signedInUser()) {
        // Without a provider of its own, the signed-in user that the records
        // see is the one the store acts for.
        id = user->userId;
    }
    if (id && id->isNull())
        return std::nullopt;
    return id;
}

QString CurrentUser::id() { return signedInId().value_or(QStringLiteral("null")); }
