#pragma once

// Signs this client in to the loopback test server as the user the server
// was given as "ann@example.com" (Ann Lee): new records are made by that
// user (the test's core's signed-in user), every request carries the session
// cookie, the server is the default one, and the user has its row in
// books.db.

#include "support/run_task.h"
#include "support/test_core.h"

#include "account/user_bean.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/http_service.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Every request of this client goes to the server with the session cookie
// (no user row, no signed-in user: screens that only talk to the server).
inline void connectClient(const QByteArray &cookie, const QString &serverUrl)
{
    const QString cookieText = QString::fromLatin1(cookie);
    HttpService::setCookieStore([cookieText]() -> QCoro::Task<QString> { co_return cookieText; },
                                [](const QString &) {});
    ApiService::setDefaultServerUrl(serverUrl);
}

inline UserBean signInClient(TestCore &core, const QString &userId, const QByteArray &cookie,
                             const QString &serverUrl, int timeoutMs = 30000)
{
    connectClient(cookie, serverUrl);
    UserBean user;
    user.userId = userId;
    user.userName = QStringLiteral("ann@example.com");
    user.firstName = QStringLiteral("Ann");
    user.lastName = QStringLiteral("Lee");
    core.user = user;
    core.userId = userId;
    runTask(SQLIteService::getInstance().insertUser(user), timeoutMs);
    return user;
}
