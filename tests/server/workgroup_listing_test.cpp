// The server's workgroup listing as the client reads it: the user's own
// groups or the groups the user was asked into, with members and shared
// books only when asked for, and only books the repository still holds.

#include "sync/sync_env.h"

#include "account/managed_user_group.h"

namespace {

Json person(const QString &userName, const char *state)
{
    return Json{{"userName", userName.toStdString()}, {"state", state}};
}

Json group(const char *id, const QString &owner, Json members, QStringList books)
{
    Json shared = Json::array();
    for (const QString &b : books)
        shared.push_back(b.toStdString());
    return Json{{"workgroupId", id}, {"owner", person(owner, "accepted")}, {"members", std::move(members)},
                {"sharedBooks", std::move(shared)}};
}

std::vector<ManagedUserGroup> list(bool users, bool joined, bool books)
{
    const auto groups = runTask(ApiService::_getInstance().getManagedUserGroups(users, joined, books, false));
    if (!groups)
        throw std::runtime_error("listing failed");
    return *groups;
}

QStringList ids(const std::vector<ManagedUserGroup> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        out << g.workgroupId.value_or(QString());
    return out;
}

} // namespace

TEST(WorkgroupListing, OwnOrJoinedGroupsWithMembersAndLiveSharedBooksOnRequest)
{
    SyncEnv env;
    const QString ann = QStringLiteral("ann@example.com"), bob = QStringLiteral("bob@example.com");
    const QString carl = QStringLiteral("carl@example.com");
    env.server.addUser(carl, QStringLiteral("pw"), QStringLiteral("Carl"), QStringLiteral("Ito"));
    BookPtr live = env.makeBook("Live", 10, env.otherId);
    BookPtr gone = env.makeBook("Gone", 10, env.otherId);
    BookPtr mine = env.makeBook("Mine", 10);
    env.serverPut(live, env.otherId);
    env.serverPut(gone, env.otherId);
    env.serverPut(mine);
    env.repo.deleteItem(*gone->id);

    env.server.putWorkgroup(group("BOB-GROUP", bob,
                                  Json::array({person(ann, "accepted"), person(carl, "inviting")}),
                                  {*live->id, *gone->id, QStringLiteral("NEVER-STORED")}));
    env.server.putWorkgroup(group("ANN-GROUP", ann, Json::array({person(bob, "accepted")}), {*mine->id}));
    env.server.putWorkgroup(group("CARL-GROUP", carl, Json::array({person(bob, "accepted")}), {}));

    // Own groups, as the tab refresh asks for them: books, no members.
    std::vector<ManagedUserGroup> own = list(false, false, true);
    ASSERT_EQ(ids(own), QStringList{"ANN-GROUP"});
    EXPECT_EQ(own[0].sharedBooks, QStringList{*mine->id});
    EXPECT_TRUE(own[0].members.empty());
    EXPECT_EQ(own[0].owner->userName, ann);

    // Joined groups with members and books: only the live shared book.
    std::vector<ManagedUserGroup> joined = list(true, true, true);
    ASSERT_EQ(ids(joined), QStringList{"BOB-GROUP"});
    EXPECT_EQ(joined[0].sharedBooks, QStringList{*live->id});
    // The owner is listed first among the members.
    ASSERT_EQ(joined[0].members.size(), 3u);
    EXPECT_EQ(joined[0].members[0].userName, bob);
    EXPECT_EQ(joined[0].members[1].userName, ann);
    EXPECT_EQ(joined[0].members[1].state, QStringLiteral("accepted"));
    EXPECT_EQ(joined[0].members[2].state, QStringLiteral("inviting"));

    // Nothing asked beyond the groups: neither books nor members.
    joined = list(false, true, false);
    ASSERT_EQ(ids(joined), QStringList{"BOB-GROUP"});
    EXPECT_TRUE(joined[0].sharedBooks.isEmpty());
    EXPECT_TRUE(joined[0].members.empty());

    // Another user sees only the groups naming that user.
    env.signInAs(env.otherId);
    EXPECT_EQ(ids(list(true, false, false)), QStringList{"BOB-GROUP"});
    QStringList bobJoined = ids(list(true, true, false));
    bobJoined.sort();
    EXPECT_EQ(bobJoined, (QStringList{"ANN-GROUP", "CARL-GROUP"}));

    // Without a login there is no listing.
    HttpService::setCookieStore([]() -> QCoro::Task<QString> { co_return QString(); }, [](const QString &) {});
    EXPECT_FALSE(runTask(ApiService::_getInstance().getManagedUserGroups(true, false, true, false)).has_value());
}

// One reason handed to several listings (the messages page asks for the
// owned and the joined groups with one) says why the one that failed did:
// a later listing that succeeds leaves it as it was.
TEST(WorkgroupListing, AFailureReasonOutlivesALaterListingThatSucceeds)
{
    SyncEnv env;
    FolvanexServer::Fault refused;
    refused.body = Json{{"code", 500}, {"message", "The groups are resting"}, {"response", nullptr}};
    env.server.addFault(QStringLiteral("/api/listWorkgroup"), refused);
    auto failure = std::make_shared<QString>();
    EXPECT_FALSE(runTask(ApiService::_getInstance().getManagedUserGroups(true, false, false, false, failure)));
    EXPECT_TRUE(failure->contains(QStringLiteral("The groups are resting"))) << failure->toStdString();
    const QString reason = *failure;
    EXPECT_TRUE(runTask(ApiService::_getInstance().getManagedUserGroups(true, true, false, false, failure)));
    EXPECT_EQ(*failure, reason);
}
