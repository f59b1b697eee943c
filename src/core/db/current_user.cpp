/*
 * Asks a replaceable provider who is signed in, afresh on each call; with no provider, no id or a
 * null id, id() answers the text "null".
 */
#include "db/current_user.h"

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
    if (!provider())
        return std::nullopt;
    std::optional<QString> id = provider()();
    if (id && id->isNull())
        return std::nullopt;
    return id;
}

QString CurrentUser::id() { return signedInId().value_or(QStringLiteral("null")); }
