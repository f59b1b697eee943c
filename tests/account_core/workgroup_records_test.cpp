/*
 * Covers members and groups of a workgroup in three forms: JSON from the server, JSON that is
 * sent, and a tab's database row. Reading a group does more than copy, since its id, name and
 * owner are handed down to its members, and a member read alone lacks them. The written forms
 * carry just part of the fields, and the title is worked out from name and owner, not stored. The
 * language in a member's JSON comes from the host in force during the call.
 */
#include "account/managed_user_group.h"
#include "account/record_context.h"
#include "base/core_ports.h"

#include <gtest/gtest.h>

namespace {

// Keeps the order of the keys, because the member test compares the whole sequence and not a set.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> out;
    for (const auto &[k, v] : j.items())
        out.push_back(k);
    return out;
}

TEST(WorkgroupRecords, MemberForms)
{
    // toJson() takes the language from this host, so it has to stay alive through the calls below.
    const CoreHost host({.languageCode = [] { return std::optional<QString>(QStringLiteral("en")); }});
    ManagedUser only;
    only.userName = "a@b.c";
    only.ownerName = "never sent";
    EXPECT_EQ(keysOf(only.toJson()), (std::vector<std::string>{"userName", "language"}));
    EXPECT_EQ(only.toJson()["language"], "en");

    const auto m = ManagedUser::fromJson(Json::parse(
        R"({"userName": "u", "firstName": "f", "lastName": "l", "role": "admin", "state": "accepted",
            "profileImage": "img", "workgroupId": "ignored"})"));
    ASSERT_TRUE(m);
    // A workgroupId in the member's own JSON is ignored; the value is filled in by the group that
    // contains the member, as the next test shows.
    EXPECT_FALSE(m->workgroupId);
    EXPECT_EQ(keysOf(m->toJson()), (std::vector<std::string>{"userName", "firstName", "lastName", "role", "state",
                                                             "profileImage", "language"}));
    EXPECT_FALSE(ManagedUser::fromJson(Json::parse(R"({"role": 1})")));
}

TEST(WorkgroupRecords, GroupFromServer)
{
    const auto g = ManagedUserGroup::fromJson(Json::parse(R"({
        "owner": {"userName": "boss@x"}, "isPublic": true, "autoApprove": null, "workgroupId": "W1",
        "members": [{"userName": "m1", "state": "joining"}], "sharedBooks": ["B1", "B2"]})"));
    ASSERT_TRUE(g);
    // No name of its own: none is made up, and the owner titles it.
    EXPECT_FALSE(g->name);
    EXPECT_EQ(g->title(), QStringLiteral("boss@x"));
    // The group passes W1 on to its owner and its members, and the owner's userName becomes each
    // member's ownerName. With no group name to pass on, groupName stays unset.
    EXPECT_EQ(g->owner->workgroupId, QStringLiteral("W1"));
    ASSERT_EQ(g->members.size(), 1u);
    EXPECT_EQ(g->members[0].workgroupId, QStringLiteral("W1"));
    EXPECT_EQ(g->members[0].ownerName, QStringLiteral("boss@x"));
    EXPECT_FALSE(g->members[0].groupName);
    EXPECT_EQ(g->sharedBooks, QStringList({"B1", "B2"}));
    EXPECT_FALSE(g->manualOrder);
    // The unset name and the null autoApprove leave no key, and owner, members and shared books do
    // not appear in the written form either.
    EXPECT_EQ(g->toJson().dump(), R"({"workgroupId":"W1","isPublic":true})");

    // Two groups of one owner are told apart by their names; a blank name
    // titles nothing.
    const auto named = ManagedUserGroup::fromJson(Json::parse(R"({
        "owner": {"userName": "boss@x"}, "workgroupId": "W2", "name": "Walk Team",
        "members": [{"userName": "m1"}]})"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, QStringLiteral("Walk Team"));
    EXPECT_EQ(named->title(), QStringLiteral("Walk Team"));
    EXPECT_EQ(named->members[0].groupName, QStringLiteral("Walk Team"));
    EXPECT_EQ(named->members[0].ownerName, QStringLiteral("boss@x"));
    EXPECT_EQ(named->toJson().dump(), R"({"name":"Walk Team","workgroupId":"W2"})");
    ManagedUserGroup blank = *named;
    blank.name = QStringLiteral("  ");
    EXPECT_EQ(blank.title(), QStringLiteral("boss@x"));

    // An empty owner object is enough for a group, and missing lists read as empty ones.
    const auto bare = ManagedUserGroup::fromJson(Json::parse(R"({"owner": {}, "workgroupId": "W"})"));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->members.empty());
    EXPECT_TRUE(bare->sharedBooks.isEmpty());

    // owner and workgroupId are required. The other keys tried here may be missing, as in the
    // group above, but a wrong type in one of them fails the whole group.
    for (const char *bad : {R"({"workgroupId": "W"})", R"({"owner": "o", "workgroupId": "W"})",
                            R"({"owner": {}})", R"({"owner": {}, "workgroupId": 3})",
                            R"({"owner": {}, "workgroupId": "W", "members": {}})",
                            R"({"owner": {}, "workgroupId": "W", "sharedBooks": "B1"})",
                            R"({"owner": {}, "workgroupId": "W", "isPublic": "yes"})",
                            R"({"owner": {}, "workgroupId": "W", "name": 7})"}) {
        EXPECT_FALSE(ManagedUserGroup::fromJson(Json::parse(bad))) << bad;
    }
}

TEST(WorkgroupRecords, TabRowRoundTrip)
{
    ManagedUserGroup g(QStringLiteral("Walk Team"), QStringLiteral("W1"));
    g.manualOrder = 2;
    EXPECT_EQ(g.toDBJson().keys(),
              QStringList({"workgroupName", "groupName", "manualOrder", "workgroupId", "sharedBooks"}));
    // workgroupName holds the owner's user name and is null while there is no owner; the group's
    // own name is kept in groupName. That is why a row without groupName still gets the title boss
    // further down.
    EXPECT_TRUE(g.toDBJson().isNull("workgroupName"));
    // No shared books are stored as empty text, but reading takes a null column for an empty list
    // as well.
    EXPECT_EQ(g.toDBJson().value("sharedBooks"), QVariant(QString("")));
    EXPECT_TRUE(ManagedUserGroup::fromDBJson(g.toDBJson()).sharedBooks.isEmpty());

    g.owner = ManagedUser();
    g.owner->userName = "boss";
    g.sharedBooks = {"B1", "B2"};
    const DbRow row = g.toDBJson();
    EXPECT_EQ(row.value("sharedBooks").toString(), QStringLiteral("B1,B2"));
    const ManagedUserGroup back = ManagedUserGroup::fromDBJson(row);
    EXPECT_EQ(back.owner->userName, QStringLiteral("boss"));
    EXPECT_EQ(back.workgroupId, QStringLiteral("W1"));
    EXPECT_EQ(back.sharedBooks, QStringList({"B1", "B2"}));
    EXPECT_EQ(back.name, QStringLiteral("Walk Team"));
    EXPECT_EQ(back.title(), QStringLiteral("Walk Team"));
    // The row has a manualOrder column, yet reading the row leaves the field unset, so code that
    // needs the order cannot rely on fromDBJson() for it.
    EXPECT_FALSE(back.manualOrder);
    // A row stored before tabs kept the group's name reads without one.
    DbRow old = row;
    old.remove(QStringLiteral("groupName"));
    EXPECT_FALSE(ManagedUserGroup::fromDBJson(old).name);
    EXPECT_EQ(ManagedUserGroup::fromDBJson(old).title(), QStringLiteral("boss"));
    EXPECT_TRUE(ManagedUserGroup::fromDBJson(DbRow{{"sharedBooks", QVariant()}}).sharedBooks.isEmpty());
}

} // namespace
