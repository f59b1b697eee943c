#include "app/messages/select_group_dialog.h"
#include "messages/message_rules.h"


#include <gtest/gtest.h>

using MessageRules::ReceiverModel;
using MessageRules::ReceiverType;

namespace {

ManagedUser member(const QString &userName, const QString &first = {}, const QString &last = {})
{
    ManagedUser m;
    m.userName = userName;
    m.firstName = first;
    m.lastName = last;
    return m;
}

ManagedUserGroup group(const QString &id, const QString &owner, std::vector<ManagedUser> members)
{
    ManagedUserGroup g(owner, id);
    g.owner = member(owner);
    g.members = std::move(members);
    return g;
}

QStringList ids(const std::vector<ReceiverModel> &list)
{
    QStringList out;
    for (const ReceiverModel &entry : list)
        out << entry.id;
    return out;
}

} // namespace

TEST(MessageRules, ReceiversAreJoinedThenOwnedGroupsThenEachMemberOnce)
{
    struct Case {
        const char *name;
        std::vector<ManagedUserGroup> joined;
        std::vector<ManagedUserGroup> owned;
        std::optional<QString> orgName;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"joined B before owned A, m once", {group("B", "bob", {member("m")})}, {group("A", "ann", {member("m")})}, {},
         {"B", "A", "m"}},
        {"members in order of first meeting",
         {group("B", "bob", {member("x"), member("y")})},
         {group("A", "ann", {member("y"), member("z")})}, {}, {"B", "A", "x", "y", "z"}},
        {"the organisation's group goes with its members",
         {group("ORG", "boss", {member("everyone")}), group("B", "bob", {member("m")})}, {}, QStringLiteral("ORG"),
         {"B", "m"}},
        {"a member without a user name is left out", {group("B", "bob", {member(""), member("m")})}, {}, {},
         {"B", "m"}},
        {"the signed-in user stays among the members", {}, {group("A", "ann", {member("ann")})}, {}, {"A", "ann"}},
    };
    for (const Case &c : cases) {
        const auto receivers = MessageRules::buildReceivers(c.joined, c.owned, c.orgName);
        EXPECT_EQ(ids(receivers), c.expected) << c.name;
    }
    const auto receivers = MessageRules::buildReceivers({group("B", "bob", {member("m", "Mia", "Moe")})},
                                                        {group("A", "ann", {})}, {});
    ASSERT_EQ(receivers.size(), 3u);
    EXPECT_EQ(receivers[0].type, ReceiverType::joinedGroups);
    EXPECT_EQ(receivers[0].name, QStringLiteral("bob"));
    EXPECT_EQ(receivers[1].type, ReceiverType::ownedGroups);
    EXPECT_EQ(receivers[2].type, ReceiverType::user);
    EXPECT_EQ(receivers[2].firstName, QStringLiteral("Mia"));
    // A member becomes a user receiver, a group a group receiver.
    EXPECT_EQ(receivers[2].toReceiver(),
              Receiver(QStringLiteral("m"), {.userName = "m", .receiverFirstName = "Mia", .receiverLastName = "Moe"}));
    EXPECT_EQ(receivers[0].toReceiver(), Receiver(QStringLiteral("B"), {.groupName = "bob"}));
}

TEST(MessageRules, GroupPickerShowsTickedRowsWhateverTheSearchAndAnswersHiddenTicks)
{
    const std::vector<ReceiverModel> entries = {
        {ReceiverType::ownedGroups, "W", "wendy", {}, {}},
        {ReceiverType::user, "aberg", "aberg", "Berg", "Anna"},
        {ReceiverType::user, "u", "u", "Ude", "Uli"},
        {ReceiverType::user, "cb", "cb", "Bergman", "Carl"},
    };
    GroupPickerState state(entries, {Receiver("W", {.groupName = "wendy"}), Receiver("u", {.userName = "u"})}, false);
    EXPECT_EQ(state.items()[1].label, QStringLiteral("Anna Berg (aberg)"));
    EXPECT_EQ(GroupPickerState(entries, {}, true).items()[1].label, QStringLiteral("Berg Anna (aberg)"));

    struct Case {
        QString search;
        std::vector<int> shown;
    };
    for (const Case &c : {Case{"", {0, 1, 2, 3}}, Case{"Berg", {0, 1, 2, 3}}, Case{"berg", {0, 1, 2}}, Case{"anna", {0, 2}},
                          Case{"Carl", {0, 2, 3}}, Case{"zzz", {0, 2}}}) {
        state.setSearch(c.search);
        EXPECT_EQ(state.shown(), c.shown) << c.search.toStdString();
    }
    // Unticking a row the search does not match hides it; clearing the
    // search brings it back unticked.
    state.setSearch(QStringLiteral("Carl"));
    state.toggle(2);
    EXPECT_EQ(state.shown(), (std::vector<int>{0, 3}));
    state.toggle(3);
    state.toggle(2);
    state.setSearch(QStringLiteral("zzz"));
    // OK answers every ticked row, the hidden ones too, in list order.
    EXPECT_EQ(ids(state.answer()), (QStringList{"W", "u", "cb"}));
    for (int i : {0, 2, 3})
        state.toggle(i);
    EXPECT_TRUE(state.answer().empty());
}

TEST(MessageRules, FormatDateAgainstAFixedClock)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const auto at = [](const QDateTime &local) { return local.toUTC().toString(Qt::ISODateWithMs); };
    struct Case {
        QString createdAt;
        QString shown;
    };
    const std::vector<Case> cases = {
        {at(now.addSecs(-30 * 60)), "11:30"},
        {at(now.addSecs(-23 * 3600)), "2026/03/09 13:00"},
        {at(now.addSecs(-24 * 3600)), "2026/03/09 12:00"},
        {at(now.addSecs(11 * 3600)), "23:00"},
        {at(now.addDays(-365)), "2025/03/10 12:00"},
        // The server's form with microseconds.
        {now.addSecs(-60).toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "000Z", "11:59"},
        {"not a time", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageRules::formatDate(c.createdAt, now), c.shown) << c.createdAt.toStdString();
}

TEST(MessageRules, SearchFindsReceiversContentAndTitleCaseSensitively)
{
    const std::vector<Receiver> receivers = {
        Receiver("aberg", {.userName = "aberg", .receiverFirstName = "Anna", .receiverLastName = "Berg"}),
        Receiver("W", {.groupName = "wendy"}),
    };
    const std::optional<QString> title = QStringLiteral("Plans");
    const std::optional<QString> content = QStringLiteral("See you Friday");
    struct Case {
        QString search;
        bool japanese;
        bool found;
    };
    for (const Case &c : {Case{"", false, true}, Case{"Friday", false, true}, Case{"friday", false, false},
                          Case{"Plans", false, true}, Case{"Anna Berg", false, true}, Case{"Anna Berg", true, false},
                          Case{"Berg Anna", true, true}, Case{"wendy", false, true}, Case{"bob", false, false}})
        EXPECT_EQ(MessageRules::matches(c.search, title, content, receivers, c.japanese), c.found)
            << c.search.toStdString() << c.japanese;

    // The compose search: by name only, never one already chosen.
    const std::vector<ReceiverModel> entries = {{ReceiverType::user, "aberg", "aberg", "Berg", "Anna"},
                                                {ReceiverType::ownedGroups, "W", "wendy", {}, {}}};
    EXPECT_TRUE(MessageRules::searchCandidates(entries, "Anna", {}).empty());
    EXPECT_EQ(ids(MessageRules::searchCandidates(entries, "e", {})), (QStringList{"aberg", "W"}));
    EXPECT_EQ(ids(MessageRules::searchCandidates(entries, "e", {receivers[1]})), QStringList{"aberg"});
}
