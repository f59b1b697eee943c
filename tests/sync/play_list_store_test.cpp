#include "support/http_test_env.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"

#include "base/records/record_json.h"
#include "sync/play_list_store.h"
#include "base/sp_util.h"

#include <gtest/gtest.h>

namespace {
StoragePlayList listOf(bool repeat, std::optional<int> same, std::vector<std::pair<QString, int>> items)
{
    StoragePlayList list;
    list.repeatPlay = repeat;
    list.sameDuration = same;
    for (const auto &[key, seconds] : items)
        list.items.insert(key, seconds);
    return list;
}

// The server's "playlists" text of the user, parsed.
Json serverLists(FolvanexServer &server, const QString &userName)
{
    Json lists = Json::object();
    server.editUser(userName, [&](FolvanexServer::User &user) {
        const auto it = user.property.find("playlists");
        if (it != user.property.end() && it->is_string())
            lists = JsonText::parse(it->get<std::string>());
    });
    return lists;
}
} // namespace

class PlayListStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        connectDirectly();
        userId = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        signInClient(core, userId, server.issueCookie(userId), server.baseUrl());
    }
    void TearDown() override
    {
    }

    TempHome home;
    TestCore core;
    FolvanexServer server;
    QString userId;
};

// Saving one book keeps every other book's entry, on this machine (an entry
// of a shape this version cannot read included) and on the server, whatever
// the dialog had loaded.
TEST_F(PlayListStoreTest, SavingOneBookKeepsTheOthers)
{
    SPUtil *sp = runTask(SPUtil::getInstance());
    Json stored = Json::object();
    stored["BOOK-A"] = listOf(true, 3, {{QStringLiteral("F1"), 3}}).toJson();
    stored["BOOK-C"] = Json{{"repeatPlay", "yes"}}; // unreadable here, kept as it is
    ASSERT_TRUE(runTask(sp->setObject(QStringLiteral("playlist"), stored)));
    ASSERT_TRUE(runTask(ApiService::_getInstance().modifyProperty({{QStringLiteral("BOOK-A"), stored["BOOK-A"]},
                                                                   {QStringLiteral("BOOK-D"), listOf(false, std::nullopt, {}).toJson()}})));

    const StoragePlayList b = listOf(false, std::nullopt, {{QStringLiteral("F7"), 9}, {QStringLiteral("S2"), 5}});
    ASSERT_TRUE(runTask(PlayListStore::saveLocal(QStringLiteral("BOOK-B"), b)));
    ASSERT_TRUE(runTask(PlayListStore::saveServer(QStringLiteral("BOOK-B"), b)));

    const Json local = *sp->getObject(QStringLiteral("playlist"));
    EXPECT_EQ(local["BOOK-A"], stored["BOOK-A"]);
    EXPECT_EQ(local["BOOK-C"], stored["BOOK-C"]);
    EXPECT_EQ(local["BOOK-B"], b.toJson());
    const std::optional<StoragePlayListMap> readable = runTask(PlayListStore::loadLocal());
    ASSERT_TRUE(readable);
    EXPECT_EQ(readable->keys(), (QStringList{QStringLiteral("BOOK-A"), QStringLiteral("BOOK-B")}));

    const Json onServer = serverLists(server, QStringLiteral("ann@example.com"));
    EXPECT_EQ(onServer["BOOK-A"], stored["BOOK-A"]);
    EXPECT_TRUE(onServer.contains("BOOK-D"));
    EXPECT_EQ(onServer["BOOK-B"], b.toJson());
    const std::optional<StoragePlayListMap> fromServer = runTask(PlayListStore::loadServer());
    ASSERT_TRUE(fromServer);
    EXPECT_EQ(fromServer->size(), 3);
}

// When the server's copy cannot be read (no reply, or a text that is no
// map), nothing is sent: what is stored there survives; the local save does
// not depend on it.
TEST_F(PlayListStoreTest, NoServerSaveWithoutAFreshServerCopy)
{
    const StoragePlayList b = listOf(true, 2, {{QStringLiteral("F1"), 2}});
    server.editUser(QStringLiteral("ann@example.com"), [](FolvanexServer::User &user) { user.property["playlists"] = "{not json"; });
    EXPECT_FALSE(runTask(PlayListStore::saveServer(QStringLiteral("BOOK-B"), b)));
    server.editUser(QStringLiteral("ann@example.com"), [](FolvanexServer::User &user) {
        EXPECT_EQ(user.property["playlists"], "{not json");
        user.property["playlists"] = Json::object({{"BOOK-A", Json{{"repeatPlay", true}, {"sameDuration", nullptr}, {"items", Json::object()}}}}).dump();
    });

    FolvanexServer::Fault dropped;
    dropped.drop = true;
    dropped.times = 10; // every retry of the client too
    server.addFault(QStringLiteral("/api/getUser"), dropped);
    EXPECT_FALSE(runTask(PlayListStore::saveServer(QStringLiteral("BOOK-B"), b)));
    EXPECT_FALSE(serverLists(server, QStringLiteral("ann@example.com")).contains("BOOK-B"));
    EXPECT_TRUE(serverLists(server, QStringLiteral("ann@example.com")).contains("BOOK-A"));
    EXPECT_TRUE(runTask(PlayListStore::saveLocal(QStringLiteral("BOOK-B"), b)));

    // With the server back, the save merges into its copy.
    server.clearFaults();
    EXPECT_TRUE(runTask(PlayListStore::saveServer(QStringLiteral("BOOK-B"), b)));
    const Json lists = serverLists(server, QStringLiteral("ann@example.com"));
    EXPECT_TRUE(lists.contains("BOOK-A"));
    EXPECT_TRUE(lists.contains("BOOK-B"));
}
