#pragma once

// The ground of the shell tests: a fresh application-support folder and
// books.db, the loopback test server as the sign-in server, the global
// configuration made as start-up makes it, and a window stub that records
// what the logic asked of the screens.

#include "support/memory_secure_storage.h"
#include "support/http_test_env.h"
#include "support/app/program_state.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"

#include "app/account/account_logic.h"
#include "app/session/global_config.h"
#include "questions/config_data_manager.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "app/session/global_logic.h"
#include "app/session/global_model.h"
#include "app/shell/wiring/core_wiring.h"
#include "app/session/shell_ui.h"
#include "services/core_services.h"
#include "account/record_context.h"
#include "sync/synchronization_service.h"
#include "base/loading_manager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QStringList>

#include <deque>

// Dropped twice: the network layer resends once on a reused connection.
inline FolvanexServer::Fault dropFault()
{
    FolvanexServer::Fault f;
    f.drop = true;
    f.times = 2;
    return f;
}
inline FolvanexServer::Fault statusFault(int status)
{
    FolvanexServer::Fault f;
    f.status = status;
    return f;
}
inline FolvanexServer::Fault delayFault(int ms)
{
    FolvanexServer::Fault f;
    f.delayMs = ms;
    return f;
}
inline FolvanexServer::Fault bodyFault(const Json &body)
{
    FolvanexServer::Fault f;
    f.body = body;
    return f;
}

class StubUi : public ShellUi {
public:
    bool loginOpen = false;
    int pops = 0; // closings of pages and dialogs
    int drawers = 0;
    std::vector<LoginRequest> logins;
    QStringList questions;
    std::deque<bool> answers; // next answers of confirm(); no answer: no

    bool popToLoginOrRoot() override
    {
        ++pops;
        return loginOpen;
    }
    void popToRoot() override
    {
        ++pops;
        loginOpen = false;
    }
    void showLoginDialog(const LoginRequest &request) override
    {
        logins.push_back(request);
        loginOpen = true;
    }
    QCoro::Task<bool> confirm(QString title, QString text) override
    {
        questions << (text.isEmpty() ? title : title + QLatin1Char('|') + text);
        bool answer = false;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    void openDrawer() override { ++drawers; }
    int bookReloads = 0;
    void reloadBooks() override { ++bookReloads; }
};

class ShellTest : public ::testing::Test {
protected:
    TempHome home;
    // The test's own core, answered from the global configuration as the
    // program's is.
    CoreServices core{CoreWiring::session()};
    FolvanexServer server;
    StubUi ui;
    int queueClears = 0;
    MemorySecureStorage *secrets = nullptr;
    // The configuration start() makes, as the program's start-up does.
    std::unique_ptr<GlobalConfig> ownedConfig;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        settleProgram();
        secrets = MemorySecureStorage::install();
        ApiService::setDefaultServerUrl(server.baseUrl());
        ApiService::setFeedbackUrl(server.url(QStringLiteral("/tapi/feedback")));
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        settleProgram();
    }
    void settleProgram() { settleProgramState(&ownedConfig); }

    SQLIteService &store() { return SQLIteService::getInstance(); }
    ApiService &api() { return ApiService::_getInstance(); }

    // Start-up's creation of the configuration and of the account actions,
    // with the window stub.
    GlobalConfig &start()
    {
        if (!ownedConfig) {
            ownedConfig = std::make_unique<GlobalConfig>();
            ownedConfig->start();
        }
        GlobalConfig &config = *ownedConfig;
        config.clearAllQueues = [this] { ++queueClears; };
        config.getGlobal().setUi(&ui);
        AccountLogic::of(config.getGlobal());
        EXPECT_TRUE(waitUntil([&] { return config.settingsApplied(); }));
        return config;
    }
    GlobalConfig &config() { return GlobalConfig::getInitilazedInstance(); }
    GlobalLogic &logic() { return config().getGlobal().logic(); }
    AccountLogic &account() { return AccountLogic::of(config().getGlobal()); }

    // A server account whose sign-in is stored on this machine as the last
    // one (its row, its password, the Config rows of a sign-in).
    QString storeSignedIn(const QString &userName, const QString &password = QStringLiteral("pw"))
    {
        const QString id = server.addUser(userName, password, QStringLiteral("Ann"), QStringLiteral("Lee"));
        UserBean user;
        user.userId = id;
        user.userName = userName;
        user.firstName = QStringLiteral("Ann");
        user.url = server.baseUrl();
        runTask(store().insertUser(user));
        runTask(store().setPassword(password, id));
        runTask(store().setCoordinatorUserId(id));
        runTask(store().setCoordinatorUrl(server.baseUrl()));
        return id;
    }

    // Signs in through the account actions against the test server.
    int signIn(const QString &userName, const QString &password = QStringLiteral("pw"))
    {
        return runTask(account().login(server.baseUrl(), userName, password));
    }
};
