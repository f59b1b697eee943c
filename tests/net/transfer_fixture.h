#pragma once

#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/download_layer.h"
#include "net/http_service.h"
#include "net/transfer_queue.h"
#include "platform/system_proxy.h"
#include "support/http_test_env.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

// What a transfer callback heard: how often it was called and its last
// (received, total).
struct Report {
    int calls = 0;
    int received = -1;
    int total = -1;
};

inline TransferCallback recorder(Report &report)
{
    return [&report](int received, int total) {
        ++report.calls;
        report.received = received;
        report.total = total;
    };
}

// A fresh home folder, a running loopback server that the API client points
// at with a valid login cookie, and every transfer list empty.
class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        connectDirectly();
        ASSERT_TRUE(server.start());
        ApiService::serverModel()->setUrl(server.baseUrl());
        userId = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        // Transfers go for the account signed in: Ann's.
        core.signIn(userId);
        const QString cookie = QString::fromLatin1(server.issueCookie(userId));
        HttpService::setCookieStore([cookie]() -> QCoro::Task<QString> { co_return cookie; },
                                    [](const QString &) {});
    }

    void TearDown() override
    {
    }

    // Stores content on the server and gives a pre-signed GET URL for it.
    QString storedUrl(const QString &key, const QByteArray &bytes)
    {
        server.putBlob(key, bytes);
        return server.presign(key, "GET");
    }

    QString appPath(const QString &relative) const { return FileUtil::appSupportPath + QLatin1Char('/') + relative; }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Files below a folder whose names end in ".download".
    static QStringList leftovers(const QString &folder)
    {
        QStringList out;
        const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo &info : entries)
            if (info.fileName().endsWith(QLatin1String(".download")))
                out << info.fileName();
        return out;
    }

    QString logText() const
    {
        Log::flushLog();
        return QString::fromUtf8(readFile(Log::logFilePath(QDate::currentDate())));
    }

    TempHome home;
    TestCore core;
    FolvanexServer server;
    QString userId;
};
