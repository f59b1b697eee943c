/*
 * Checks the rules behind writing and listing messages on small hand-made data, without a server.
 * Groups and members are turned into receivers, receivers feed the group picker's state and the
 * searches, and message times are formatted against a clock passed in by the test. The searches
 * are run both message by message and through MessageSearchIndex, which must agree on every row.
 * Most tests are tables of cases, with the search text or case name printed on failure. The last
 * test opens the real dialog and checks by pixel colour and mouse click that it follows the same
 * state.
 */
#include "app/messages/select_group_dialog.h"
#include "messages/message_rules.h"
#include "messages/message_search_index.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

using MessageRules::ReceiverModel;
using MessageRules::ReceiverType;

namespace {

// Names left out stay empty, which is how the tests make a person known by user name alone.
ManagedUser member(const QString &userName, const QString &first = {}, const QString &last = {})
{
    ManagedUser m;
    m.userName = userName;
    m.firstName = first;
    m.lastName = last;
    return m;
}

// The group gets an id and an owner but no name of its own, so receivers built from it show the
// owner's user name.
ManagedUserGroup group(const QString &id, const QString &owner, std::vector<ManagedUser> members)
{
    ManagedUserGroup g(std::nullopt, id);
    g.owner = member(owner);
    g.members = std::move(members);
    return g;
}

// Reduces a list to its ids, so that order and duplicates can be compared in one step.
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
        // Unset means that no group is treated as the organisation's.
        std::optional<QString> orgName;
        QStringList expected;
    };
    // Members are collected group by group, joined groups first, and one already met is skipped.
    // In the second case B gives x and y, then A adds only z, so the list is B, A, x, y, z.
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
    // An ASSERT, because the lines below index into the list.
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

    // Two groups of one owner: each by its own name, one without a name by
    // its owner.
    ManagedUserGroup walk = group("W", "bob", {});
    walk.name = QStringLiteral("Walk Team");
    const auto named = MessageRules::buildReceivers({walk, group("B", "bob", {})}, {}, {});
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].name, QStringLiteral("Walk Team"));
    EXPECT_EQ(named[1].name, QStringLiteral("bob"));
    EXPECT_EQ(named[0].toReceiver(), Receiver(QStringLiteral("W"), {.groupName = "Walk Team"}));
}

TEST(MessageRules, GroupPickerShowsTickedRowsWhateverTheSearchAndAnswersHiddenTicks)
{
    // The last two fields are the last name and then the first name, the reverse of the order in
    // member().
    const std::vector<ReceiverModel> entries = {
        {ReceiverType::ownedGroups, "W", "wendy", {}, {}},
        {ReceiverType::user, "aberg", "aberg", "Berg", "Anna"},
        {ReceiverType::user, "u", "u", "Ude", "Uli"},
        {ReceiverType::user, "cb", "cb", "Bergman", "Carl"},
    };
    // Rows 0 and 2 start ticked, matched to the entries from the receivers already chosen. The
    // final argument selects Japanese name order, last name first.
    GroupPickerState state(entries, {Receiver("W", {.groupName = "wendy"}), Receiver("u", {.userName = "u"})}, false);
    EXPECT_EQ(state.items()[1].label, QStringLiteral("Anna Berg (aberg)"));
    EXPECT_EQ(GroupPickerState(entries, {}, true).items()[1].label, QStringLiteral("Berg Anna (aberg)"));
    // A missing name leaves no blank behind, in either order.
    struct Label {
        const char *first, *last;
        bool japanese;
        const char *label;
    };
    // Covers no name, one name and both. The parts are joined by a blank only where both exist.
    for (const Label &l : {Label{"", "", false, "(dora@example.com)"}, Label{"", "", true, "(dora@example.com)"},
                           Label{"Dora", "", false, "Dora (dora@example.com)"},
                           Label{"", "Sato", true, "Sato (dora@example.com)"},
                           Label{"Dora", "Sato", true, "Sato Dora (dora@example.com)"}})
        EXPECT_EQ(MessageRules::entryLabel({ReceiverType::user, "dora@example.com", "dora@example.com", l.last, l.first},
                                           l.japanese),
                  QString::fromUtf8(l.label))
            << l.label;

    struct Case {
        QString search;
        std::vector<int> shown;
    };
    // The expected rows are the ticked ones, 0 and 2, plus those that match. "Berg" also finds 1
    // and 3, through Berg and Bergman. "berg" finds only 1, through the user name aberg, as case
    // counts. "anna" finds nothing, which leaves the ticked rows.
    for (const Case &c : {Case{"", {0, 1, 2, 3}}, Case{"Berg", {0, 1, 2, 3}}, Case{"berg", {0, 1, 2}}, Case{"anna", {0, 2}},
                          Case{"Carl", {0, 2, 3}}, Case{"zzz", {0, 2}}}) {
        state.setSearch(c.search);
        EXPECT_EQ(state.shown(), c.shown) << c.search.toStdString();
    }
    // Unticking a row the search does not match hides it; clearing the
    // search brings it back unticked.
    state.setSearch(QStringLiteral("Carl"));
    // toggle() takes the index in the full list of entries, not the position among the rows shown.
    state.toggle(2);
    // Row 0 stays because it is ticked and row 3 because it matches.
    EXPECT_EQ(state.shown(), (std::vector<int>{0, 3}));
    state.toggle(3);
    // Row 2 is hidden at this moment and can still be ticked by its index.
    state.toggle(2);
    state.setSearch(QStringLiteral("zzz"));
    // OK answers every ticked row, the hidden ones too, in list order.
    EXPECT_EQ(ids(state.answer()), (QStringList{"W", "u", "cb"}));
    // These are exactly the ticked rows, so each toggle clears one and nothing is left to answer.
    for (int i : {0, 2, 3})
        state.toggle(i);
    EXPECT_TRUE(state.answer().empty());
}

TEST(MessageRules, FormatDateAgainstAFixedClock)
{
    // Local time at noon, which leaves room on both sides for times of the same day.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    // Gives the time in UTC, as a server would send it. formatDate has to convert it back, so the
    // expected local times hold in whatever zone the test runs.
    const auto at = [](const QDateTime &local) { return local.toUTC().toString(Qt::ISODateWithMs); };
    struct Case {
        QString createdAt;
        QString shown;
    };
    // The calendar day decides, not the hours that have passed. 23 hours before noon is 13:00 on
    // the day before and shows its date, while 11 hours ahead is still the same day and shows
    // 23:00 alone. Text that is no time gives an empty string.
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
    // Optionals, as a message may have no title or no content at all.
    const std::optional<QString> title = QStringLiteral("Plans");
    const std::optional<QString> content = QStringLiteral("See you Friday");
    // Beside it, messages whose texts meet at their ends, a message with no
    // texts at all, a person without names and a text holding a NUL.
    std::vector<ReceivedMessage> list(6);
    // Message 0 carries the same texts as the separate title, content and receivers, so one table
    // serves both checks.
    list[0].title = title;
    list[0].content = content;
    list[0].receivers = receivers;
    // Joined without a boundary, these two would wrongly contain "bc" and "abcd".
    list[1].title = QStringLiteral("ab");
    list[1].content = QStringLiteral("cd");
    // The labels "Jo Li (jl)" and "team" would likewise meet in "l)te".
    list[1].receivers = {Receiver("jl", {.userName = "jl", .receiverFirstName = "Jo", .receiverLastName = "Li"}),
                         Receiver("T", {.groupName = "team"})};
    // A title that is set but empty, unlike message 2, which has none. The empty search must find
    // both.
    list[3].title = QString();
    list[3].content = QStringLiteral("xFriday");
    list[3].receivers = {Receiver("u", {.userName = "u"})};
    // A NUL inside a text must stay searchable and must not be mistaken for a boundary between
    // texts.
    list[4].content = QString(QStringLiteral("a_b")).replace(QLatin1Char('_'), QChar(0));
    list[5].title = QStringLiteral("Plans for Friday");
    list[5].receivers = {Receiver("aberg", {.userName = "aberg", .receiverFirstName = "Anna", .receiverLastName = "Berg"})};
    struct Case {
        QString search;
        bool japanese;
        // The result for the single message made of title, content and receivers above; rows are
        // the results over the whole list.
        bool found;
        std::vector<int> rows;
    };
    // A string of one NUL character, which is not the empty string that matches everything.
    const QString nul(QChar(0));
    // "Anna Berg" is found only in western order and "Berg Anna" only in Japanese order, since the
    // label as shown is searched. "yab" would need the end of wendy in message 0 to run into ab in
    // message 1. "b" finds 0 and 5 through aberg.
    for (const Case &c : {Case{"", false, true, {0, 1, 2, 3, 4, 5}}, Case{"Friday", false, true, {0, 3, 5}},
                          Case{"friday", false, false, {}}, Case{"Plans", false, true, {0, 5}},
                          Case{"Anna Berg", false, true, {0, 5}}, Case{"Anna Berg", true, false, {}},
                          Case{"Berg Anna", true, true, {0, 5}}, Case{"wendy", false, true, {0}},
                          Case{"bob", false, false, {}},
                          // Never across the end of one text into the next.
                          Case{"bc", false, false, {}}, Case{"abcd", false, false, {}}, Case{"l)te", false, false, {}},
                          Case{"yab", false, false, {}}, Case{"b", false, true, {0, 1, 4, 5}}, Case{"(u)", false, false, {3}},
                          Case{QStringLiteral("a") + nul + QStringLiteral("b"), false, false, {4}},
                          Case{nul, false, false, {4}}, Case{"Li Jo (jl)", true, false, {1}}}) {
        const std::string label = c.search.toStdString() + (c.japanese ? " ja" : " en");
        EXPECT_EQ(MessageRules::matches(c.search, title, content, receivers, c.japanese), c.found) << label;
        // The whole list, message by message and through its index, the
        // latter also among every row as a narrowed search is.
        std::vector<int> rows;
        // The plain rule applied to each message, as the reference the index has to reproduce.
        for (int i = 0; i < int(list.size()); ++i)
            if (MessageRules::matches(c.search, list[size_t(i)].title, list[size_t(i)].content,
                                      list[size_t(i)].receivers, c.japanese))
                rows.push_back(i);
        EXPECT_EQ(rows, c.rows) << label;
        // The name order is fixed when the index is built, so it has to be the one the case
        // searches with.
        const MessageSearchIndex index = MessageSearchIndex::build(list, c.japanese);
        EXPECT_EQ(index.find(c.search), c.rows) << label;
        EXPECT_EQ(index.find(c.search, {0, 1, 2, 3, 4, 5}), c.rows) << label;
        // The expected rows cut down to the candidates 1 and 3: for "Friday", 0, 3 and 5 leave 3.
        std::vector<int> amongTwo;
        std::copy_if(c.rows.begin(), c.rows.end(), std::back_inserter(amongTwo), [](int row) { return row == 1 || row == 3; });
        EXPECT_EQ(index.find(c.search, {1, 3}), amongTwo) << label;
    }
    // The sent box is indexed alike.
    std::vector<SentMessage> sent(2);
    // Message 0 stays without texts, so the row found has to be 1 and cannot be a default 0.
    sent[1].content = QStringLiteral("Friday");
    sent[1].receivers = receivers;
    EXPECT_EQ(MessageSearchIndex::build(sent, false).find(QStringLiteral("Anna")), std::vector<int>{1});

    // The compose search: by name only, never one already chosen.
    const std::vector<ReceiverModel> entries = {{ReceiverType::user, "aberg", "aberg", "Berg", "Anna"},
                                                {ReceiverType::ownedGroups, "W", "wendy", {}, {}}};
    // Nothing is found because the entry's name here is aberg; the first name is not searched.
    EXPECT_TRUE(MessageRules::searchCandidates(entries, "Anna", {}).empty());
    EXPECT_EQ(ids(MessageRules::searchCandidates(entries, "e", {})), (QStringList{"aberg", "W"}));
    // receivers[1] is group W, so of the two matches aberg alone is left.
    EXPECT_EQ(ids(MessageRules::searchCandidates(entries, "e", {receivers[1]})), QStringList{"aberg"});
}

// A ticked row of the group picker is highlighted (light blue in a blue
// frame), an unticked one white; a click anywhere on a row ticks it.
TEST(GroupPickerDialog, TickedRowsAreHighlightedAndARowClickTicksIt)
{
    const std::vector<ReceiverModel> entries = {
        {ReceiverType::ownedGroups, "W", "wendy", {}, {}},
        {ReceiverType::user, "aberg", "aberg", "Berg", "Anna"},
    };
    // Opens with row 0 ticked, so both looks can be compared before any click.
    SelectGroupDialog dialog(entries, {Receiver("W", {.groupName = "wendy"})});
    dialog.show();
    // Lets the pending show and layout events run, so that the row rectangles below are the real
    // ones.
    QApplication::processEvents();
    QListWidget *list = dialog.list();
    ASSERT_EQ(list->count(), 2);
    // The background at the row's right end, clear of its pictures and label.
    auto fill = [list](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return list->viewport()->grab().toImage().pixelColor(r.right() - 12, r.center().y());
    };
    EXPECT_EQ(fill(0), QColor(0xE8F1FD));
    EXPECT_EQ(fill(1), QColor(Qt::white));
    const QRect second = list->visualItemRect(list->item(1));
    // Sent to the viewport, whose coordinates visualItemRect() uses, and near the right end, away
    // from the row's pictures and label.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(second.right() - 20, second.center().y()));
    // The click must leave the number of rows unchanged, and fill(1) below needs row 1 to exist.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(fill(1), QColor(0xE8F1FD));
    // The tick has reached the state and not just the colour: W and aberg are both answered.
    EXPECT_EQ(dialog.state().answer().size(), 2u);
}
