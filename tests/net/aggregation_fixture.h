#pragma once

#include "books/book.h"
#include "books/sections.h"
#include "books/store/sqlite_service.h"
#include "net/aggregation/aggregation_tool_service.h"
#include "platform/loopback_owner.h"
#include "support/aggregation_tool_stand_in.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A signed-in user with a stored password, a stand-in tool on a free port of
// 127.0.0.1 and a client pointed at it.
class AggregationTest : public ::testing::Test {
protected:
    static inline const QString me = QStringLiteral("user-1");
    static inline const QString password = QStringLiteral("s3cret-Pa55word");

    TempHome home;
    TestCore core;
    AggregationToolStandIn tool;
    std::shared_ptr<AggregationToolService> client;
    // The owners the client sees for the tool's port; empty: the real ones.
    std::optional<QList<uint>> owners;
    // The owner the client sees for the far end of each of its connections;
    // unset: the real one.
    std::function<std::optional<uint>(quint16, quint16)> peerOwner;

    void SetUp() override
    {
        UserBean user;
        user.userId = me;
        user.userName = QStringLiteral("ann@example.test");
        user.firstName = QStringLiteral("Ann");
        user.lastName = QStringLiteral("Lee");
        user.language = QStringLiteral("en");
        core.user = user;
        runTask(SQLIteService::getInstance().setPassword(password, me));
        ASSERT_TRUE(tool.start());
        client = makeClient(std::chrono::milliseconds(3000));
    }

    std::shared_ptr<AggregationToolService> makeClient(std::chrono::milliseconds timeout, qint64 cap = qint64(32) << 20)
    {
        AggregationToolService::Options options;
        options.port = tool.port();
        options.timeout = timeout;
        options.replyCap = cap;
        options.listenerOwners = [this](quint16 port) { return owners ? *owners : LoopbackOwner::listenerUids(port); };
        options.connectionOwner = [this](quint16 port, quint16 local) {
            return peerOwner ? peerOwner(port, local) : LoopbackOwner::connectionPeerUid(port, local);
        };
        return std::make_shared<AggregationToolService>(options);
    }

    static BookPtr book(const QString &title, int permission, QStringList sections = {})
    {
        Book::Args args;
        args.title = title;
        args.userId = me;
        BookPtr b = Book::create(args);
        b->permission = permission;
        b->sections = std::vector<SectionsPtr>{};
        for (const QString &s : sections) {
            Sections::Args sa;
            sa.bookId = b->id;
            sa.title = s;
            sa.manualOrder = int(b->sections->size());
            b->sections->push_back(Sections::create(sa));
        }
        return b;
    }

    // A job of the user in the tool's store, as the tool would hold it.
    Json storedJob(const QString &bookId, int entries = 0, const QString &user = me)
    {
        SyncConfig job;
        job.userid = user;
        job.username = QStringLiteral("Ann Lee");
        job.userFirstName = QStringLiteral("Ann");
        job.userLastName = QStringLiteral("Lee");
        job.targetBookUUID = bookId;
        job.serverUrl = QStringLiteral("http://127.0.0.1:1");
        Json j = job.toJson();
        j["id"] = nextId++;
        for (int i = 0; i < entries; ++i) {
            SyncConfigEntry e;
            e.id = nextId++;
            e.syncConfigId = j["id"].get<qint64>();
            e.sourceFolder = QStringLiteral("/home/ann/scans/folder-%1").arg(i + 1);
            e.targetBookUUID = bookId;
            j["entries"].push_back(e.toJson());
        }
        tool.jobs.push_back(j);
        return j;
    }

    // Every request body the tool received, as text.
    QStringList bodies() const
    {
        QStringList out;
        for (const auto &r : tool.requests)
            out << QString::fromUtf8(r.body);
        return out;
    }

    qint64 nextId = 100;
};
