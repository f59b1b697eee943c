// RecordContext's signed-in user: the one part of it that needs the complete
// UserBean, kept apart because UserBean's records read the other values.
#include "account/record_context.h"

#include "account/user_bean.h"

#include <QMutex>

namespace {
QMutex &mutex()
{
    static QMutex m;
    return m;
}

std::function<std::optional<UserBean>()> &userProvider()
{
    static std::function<std::optional<UserBean>()> p;
    return p;
}

std::function<std::optional<UserBean>()> current()
{
    QMutexLocker lock(&mutex());
    return userProvider();
}
} // namespace

std::optional<UserBean> RecordContext::signedInUser()
{
    if (auto f = current())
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

void RecordContext::setSignedInUserProvider(std::function<std::optional<UserBean>()> provider)
{
    QMutexLocker lock(&mutex());
    userProvider() = std::move(provider);
}

void RecordContext::resetSignedInUser()
{
    QMutexLocker lock(&mutex());
    userProvider() = nullptr;
}
