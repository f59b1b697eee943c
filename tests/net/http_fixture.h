#pragma once

#include "net/api_service.h"
#include "net/http_service.h"
#include "support/test_core.h"
#include "platform/system_proxy.h"
#include "support/http_test_env.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"
#include "base/log.h"
#include "base/loading_manager.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

// The "code" of a reply object, when it is an integer.
inline std::optional<int> codeOf(const Json &reply)
{
    const auto it = reply.find("code");
    if (it == reply.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<int>();
}

inline QString messageOf(const Json &reply)
{
    const auto it = reply.find("message");
    return it != reply.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// A fresh home folder, a running loopback server that the API client points
// at, and an HTTP layer of the test's own (its core's) at its defaults.
class HttpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        connectDirectly();
        ASSERT_TRUE(server.start());
        ApiService::serverModel()->setUrl(server.baseUrl());
    }

    void TearDown() override
    {
        // Every request pairs its overlay show with a dismiss.
        EXPECT_EQ(LoadingManager::count(), 0);
    }

    QString logText() const
    {
        Log::flushLog();
        QFile file(Log::logFilePath(QDate::currentDate()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Signs in as a fresh user through the real login request.
    QString signIn(const QString &userName = QStringLiteral("ann@example.com"),
                   const QString &password = QStringLiteral("secret"))
    {
        const QString userId = server.addUser(userName, password);
        HttpPostOptions login;
        login.isLogin = true;
        const Json body = {{"userName", toStd(userName)}, {"password", toStd(password)}};
        const Json reply = runTask(HttpService::httpPost(server.url("/api/login"), fromStd(body.dump()), login));
        EXPECT_EQ(codeOf(reply), 200);
        return userId;
    }

    TempHome home;
    // The test's own core: its server address and, nobody signed in, its
    // ports (a test that wants more of the program puts a CoreHost of its
    // own over them).
    TestCore core;
    FolvanexServer server;
};
