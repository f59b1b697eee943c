// The share dialog's rules without its widgets: what Done sends (or refuses),
// how members, groups and the access code exclude each other, the sharing
// period's picks on a fixed clock, the avatars and the type-ahead.

#include "sharing/avatar_cache.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "sharing/sharing_period.h"
#include "base/format_util.h"
#include "media/common_util.h"

#include "support/run_task.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The odd 15 seconds are there to show which operations keep seconds and which drop them: filling
// in a missing end keeps 14:30:15, picking a date gives 14:30:00.
const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 30, 15));

// The name is derived from the id, "A" giving "Group A", so a test can tell whether a label shows
// the one or the other.
SharedGroups group(const char *id, bool workgroup = true)
{
    SharedGroups g;
    g.groupId = QString::fromLatin1(id);
    g.groupName = QStringLiteral("Group ") + QString::fromLatin1(id);
    g.isWorkgroup = workgroup;
    return g;
}

SharingBook listed(const char *uuid)
{
    SharingBook book;
    book.uuid = QString::fromLatin1(uuid);
    book.title = QString::fromLatin1(uuid);
    return book;
}

// Ports answering at once: the book's sharing as given (or a failure), two
// candidate groups, and the signed-in "me@x".
struct Fixture {
    // Three answers fit in here. An empty outer optional means no answer yet, a fetch with
    // `failed` set means the read went wrong, and the default means a good read of a book that has
    // no sharing record.
    std::optional<SharingFetch> sharing = SharingFetch{false, std::nullopt};
    int groupAsks = 0;
    std::vector<QString> avatarAsks;
    // The profile picture as base64 text; while empty, the reply carries no picture.
    QString picture;

    // The lambdas hold this fixture's address, so it has to stay in place and outlive the ports,
    // the model and the state built on them.
    SharingPorts ports()
    {
        SharingPorts p;
        p.clock = [] { return kNow; };
        p.signedInUserName = [] { return std::optional<QString>(QStringLiteral("me@x")); };
        p.getGroups = [this]() -> QCoro::Task<std::optional<std::vector<SharedGroups>>> {
            ++groupAsks;
            // C is the one that is not a workgroup, which keeps it out of the access code's scopes
            // but not out of the groups offered for sharing.
            co_return std::vector<SharedGroups>{group("A"), group("B"), group("C", false)};
        };
        p.getSharingBook = [this](QString) -> QCoro::Task<SharingFetch> {
            if (!sharing) // never answers within the test
                co_await QCoro::sleepFor(std::chrono::hours(1));
            co_return *sharing;
        };
        p.getProfileImage = [this](QStringList names) -> QCoro::Task<std::vector<SharingUsers>> {
            // One entry per request: two names asked for together would show up as a single
            // "bob@x,carl@x".
            avatarAsks.push_back(names.join(','));
            SharingUsers user;
            user.userName = names.value(0);
            if (!picture.isEmpty())
                user.profileImage = picture;
            co_return std::vector<SharingUsers>{user};
        };
        return p;
    }
};

// A dialog state that has been started on the fixture's answers. Members are destroyed in reverse
// order, so the state goes before the model it refers to, and the model before the fixture its
// ports point into; keep the declarations in this order.
struct Dialog {
    Fixture fixture;
    std::unique_ptr<ShareModel> model;
    std::unique_ptr<ShareDialogState> state;

    // Without a uuid the dialog covers several books and opens on the book list. The fetch
    // argument replaces the fixture's answer before start() can ask for it.
    explicit Dialog(std::optional<QString> uuid = QStringLiteral("BOOK"), std::optional<SharingFetch> fetch = SharingFetch{false, std::nullopt})
    {
        fixture.sharing = fetch;
        model = std::make_unique<ShareModel>(fixture.ports());
        model->notSharedBooks = {listed("A"), listed("B"), listed("C")};
        state = std::make_unique<ShareDialogState>(*model, uuid, QStringLiteral("Title"));
        state->start();
        // Lets replies that need the event loop arrive before a test looks at the state.
        QCoreApplication::processEvents();
    }
};

// A missing time becomes "none", which can't be mistaken for a formatted one.
std::string timeOf(const std::optional<QString> &serverTime) { return serverTime.value_or("none").toStdString(); }

} // namespace

TEST(ShareDialogState, SavingCases)
{
    // Each row edits a fresh dialog and then saves. A row that expects an alert has no `check`,
    // since nothing is sent; calling the empty function would throw.
    struct Case {
        const char *name;
        std::function<void(ShareDialogState &)> edit;
        std::optional<QString> alert;
        std::function<void(const SharingBook &)> check;
    };
    const std::vector<Case> cases{
        {"code on with a code and all",
         [](ShareDialogState &s) {
             s.setAccessCodeEnabled(true);
             s.setAccessCode(QStringLiteral("CODE2345"));
             s.accessCode.permission.press(Permission::edit);
             s.setSharableTo(QStringLiteral("all"));
         },
         std::nullopt,
         [](const SharingBook &b) {
             EXPECT_EQ(b.enableAccessCode, true);
             EXPECT_EQ(b.accessCode, QStringLiteral("CODE2345"));
             EXPECT_EQ(b.accessCodePermission, 3);
             EXPECT_EQ(b.accessCodeSharableTo, QStringLiteral("all"));
         }},
        {"code on without code or scope", [](ShareDialogState &s) { s.setAccessCodeEnabled(true); },
         ShareDialogState::noCodeText(), nullptr},
        {"code on with the scope none",
         [](ShareDialogState &s) {
             // Only the scope is left unset here. The row above lacks both code and scope and gets
             // the code's alert, so the code is checked first.
             s.setAccessCodeEnabled(true);
             s.setAccessCode(QStringLiteral("CODE2345"));
         },
         ShareDialogState::noScopeText(), nullptr},
        {"code off on a record that had one",
         [](ShareDialogState &s) {
             // Written straight into the record, as if loaded, while the switch stays off. Saving
             // drops the code and its permission but keeps the scope W1.
             s.book.accessCode = QStringLiteral("OLD");
             s.book.accessCodePermission = 5;
             s.book.accessCodeSharableTo = QStringLiteral("W1");
         },
         std::nullopt,
         [](const SharingBook &b) {
             EXPECT_EQ(b.enableAccessCode, false);
             EXPECT_FALSE(b.accessCode);
             EXPECT_FALSE(b.accessCodePermission);
             EXPECT_EQ(b.accessCodeSharableTo, QStringLiteral("W1"));
         }},
        // Both ends at the present moment: a period of no length.
        {"period on without times", [](ShareDialogState &s) { s.setPeriodEnabled(true); },
         ShareDialogState::emptyPeriodText(), nullptr},
        {"period ending before it begins",
         [](ShareDialogState &s) {
             // Switching the period on fills both ends, so the order matters: the ends are set
             // afterwards, here a day apart the wrong way round.
             s.setPeriodEnabled(true);
             s.sharingDuration.from = kNow.addDays(2);
             s.sharingDuration.to = kNow.addDays(1);
         },
         ShareDialogState::emptyPeriodText(), nullptr},
        {"period of one minute",
         [](ShareDialogState &s) {
             s.setPeriodEnabled(true);
             // The start is still the moment filled in by the switch, so the period runs from
             // 14:30:15 to 14:31:15, and one minute is long enough to save.
             s.sharingDuration.to = kNow.addSecs(60);
         },
         std::nullopt,
         [](const SharingBook &b) {
             EXPECT_EQ(b.enableSharingDuration, true);
             EXPECT_EQ(timeOf(b.sharingBeginsAt), FormatUtil::getTimeFormat(kNow).toStdString());
             EXPECT_EQ(timeOf(b.sharingEndsAt), FormatUtil::getTimeFormat(kNow.addSecs(60)).toStdString());
         }},
        {"period off clears the times",
         [](ShareDialogState &s) {
             s.book.sharingBeginsAt = QStringLiteral("2026-01-01T00:00:00.000000Z");
             s.book.sharingEndsAt = QStringLiteral("2026-01-02T00:00:00.000000Z");
         },
         std::nullopt,
         [](const SharingBook &b) {
             EXPECT_EQ(b.enableSharingDuration, false);
             EXPECT_FALSE(b.sharingBeginsAt);
             EXPECT_FALSE(b.sharingEndsAt);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d;
        c.edit(*d.state);
        const ShareDialogState::Saved saved = d.state->save();
        EXPECT_EQ(saved.alert, c.alert);
        // A refusal must come with an empty result, so a caller has nothing to send by mistake.
        if (c.alert) {
            EXPECT_TRUE(saved.result.empty());
            continue;
        }
        // A dialog for one book gives one record carrying that book's uuid; the dialog for several
        // gives a different shape, tested next.
        ASSERT_EQ(saved.result.size(), 1u);
        EXPECT_EQ(saved.result[0].uuid, QStringLiteral("BOOK"));
        c.check(saved.result[0]);
    }
}

TEST(ShareDialogState, MultiBookOrder)
{
    Dialog d(std::nullopt);
    EXPECT_EQ(d.state->pane(), ShareDialogState::Pane::BookList);
    // With no book ticked, next() refuses and the list stays in front.
    EXPECT_FALSE(d.state->next());
    EXPECT_EQ(d.state->pane(), ShareDialogState::Pane::BookList);

    // Ticks are B, C, A and then C again, which unticks it. The targets are B and A, in the order
    // of ticking and not in the list's order A, B, C.
    d.state->toggleBook(listed("B"));
    d.state->toggleBook(listed("C"));
    d.state->toggleBook(listed("A"));
    d.state->toggleBook(listed("C")); // unticked again
    ASSERT_TRUE(d.state->next());
    ASSERT_EQ(d.state->targetBooks.size(), 2u);
    // Going back keeps the ticks. The second next() has to build the targets anew: were they
    // appended, the saved result below would hold five records instead of three.
    d.state->backToBookList();
    EXPECT_TRUE(d.state->isSelected(listed("A")));
    ASSERT_TRUE(d.state->next());

    // add() returns the text of an alert, so an empty optional means it went through.
    ASSERT_FALSE(d.state->add(QStringLiteral("bob@x")));
    const auto saved = d.state->save();
    ASSERT_FALSE(saved.alert);
    // The first record holds the settings and has no uuid; the target books follow it in ticking
    // order.
    ASSERT_EQ(saved.result.size(), 3u);
    EXPECT_FALSE(saved.result[0].uuid);
    EXPECT_EQ(saved.result[0].sharedUsers.size(), 1u);
    EXPECT_EQ(saved.result[1].uuid, QStringLiteral("B"));
    EXPECT_EQ(saved.result[2].uuid, QStringLiteral("A"));
}

TEST(ShareDialogState, AFetchFaultBlocksDone)
{
    SharingBook stored;
    stored.sharedUsers = {SharingUsers()};
    stored.sharedUsers[0].userName = QStringLiteral("bob@x");
    stored.enableSharingDuration = true;
    stored.sharingBeginsAt = QStringLiteral("2026-05-01T09:00:00.000000Z");
    stored.sharingEndsAt = QStringLiteral("2026-06-01T09:00:00.000000Z");

    // After a failed read the dialog doesn't know whom the book is shared with. Saving then could
    // replace the stored users with an empty list, so save() refuses, and it does the same while
    // the answer is pending.
    Dialog failed(QStringLiteral("BOOK"), SharingFetch{true, std::nullopt});
    EXPECT_EQ(failed.state->fetch(), ShareDialogState::Fetch::Failed);
    EXPECT_EQ(failed.state->save().alert, ShareDialogState::fetchFailedText());

    Dialog pending(QStringLiteral("BOOK"), std::nullopt);
    EXPECT_EQ(pending.state->save().alert, ShareDialogState::fetchPendingText());

    // A good read that found no record is no fault: saving is allowed.
    Dialog none;
    EXPECT_FALSE(none.state->save().alert);

    Dialog loaded(QStringLiteral("BOOK"), SharingFetch{false, stored});
    EXPECT_FALSE(loaded.state->accessCode.enabled);
    ASSERT_TRUE(loaded.state->sharingDuration.from);
    // The server's time is in UTC and the dialog works in local time. QDateTime compares moments,
    // so this holds in whatever time zone the test runs.
    EXPECT_EQ(*loaded.state->sharingDuration.from,
              QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC).toLocalTime());
    const auto saved = loaded.state->save();
    ASSERT_EQ(saved.result.size(), 1u);
    EXPECT_EQ(saved.result[0].sharedUsers.size(), 1u); // kept, not wiped
}

TEST(ShareDialogState, AddingMembersAndGroups)
{
    Dialog d;
    ShareDialogState &s = *d.state;
    ASSERT_EQ(s.candidateGroups.size(), 3u);

    // The pane is opened anew before each add because a successful one returns to the settings.
    s.openAddPane();
    s.userPermission.press(Permission::edit);
    ASSERT_FALSE(s.add(QStringLiteral("bob@x")));
    s.openAddPane();
    ASSERT_FALSE(s.add(QStringLiteral("carl@x")));
    s.openAddPane();
    s.userPermission.press(Permission::duplicate);
    ASSERT_FALSE(s.add(QStringLiteral("bob@x"))); // replaces, moves to the top
    // New users go on top, so carl stood above bob until bob was added again. That leaves bob
    // first with the later permission, and no second entry for him.
    ASSERT_EQ(s.book.sharedUsers.size(), 2u);
    EXPECT_EQ(s.book.sharedUsers[0].userName, QStringLiteral("bob@x"));
    EXPECT_EQ(s.book.sharedUsers[0].permission, 5);

    // Blank names add nobody; letter case makes another user.
    s.openAddPane();
    // A blank name raises no alert and still closes the pane; it just adds nobody.
    ASSERT_FALSE(s.add(QStringLiteral("   ")));
    EXPECT_EQ(s.pane(), ShareDialogState::Pane::Settings);
    s.openAddPane();
    // Members are told apart by exact spelling, unlike in QuickShare, where "bob" replaces "Bob".
    // The check against sharing with oneself, just below, does ignore case.
    ASSERT_FALSE(s.add(QStringLiteral("Bob@x")));
    EXPECT_EQ(s.book.sharedUsers.size(), 3u);

    // Oneself in other letters: refused, nothing added, the pane stays.
    s.openAddPane();
    // A is ticked along with the refused name, to show that a refusal adds the groups no more than
    // the user.
    s.toggleGroup(group("A"));
    EXPECT_EQ(s.add(QStringLiteral("ME@x")), ShareDialogState::selfShareText());
    EXPECT_EQ(s.pane(), ShareDialogState::Pane::Add);
    EXPECT_TRUE(s.book.sharedGroups.empty());

    // Opening the pane must clear the tick that the refused add left on A; otherwise the next
    // toggle would take A out rather than put it in.
    s.openAddPane();
    s.toggleGroup(group("A"));
    s.toggleGroup(group("B"));
    s.groupPermission.press(Permission::edit);
    // No name at all: ticked groups can be added on their own.
    ASSERT_FALSE(s.add(QString()));
    ASSERT_EQ(s.book.sharedGroups.size(), 2u);
    // Groups go on top one by one, A and then B, so B ends up first. Both take the one permission
    // pressed for the groups.
    EXPECT_EQ(s.book.sharedGroups[0].groupId, QStringLiteral("B"));
    EXPECT_EQ(s.book.sharedGroups[1].groupId, QStringLiteral("A"));
    EXPECT_EQ(s.book.sharedGroups[1].permission, 3);
    // Groups already in the record are no longer offered, which leaves C of the three candidates.
    ASSERT_EQ(s.offeredGroups().size(), 1u);
    EXPECT_EQ(s.offeredGroups()[0].groupId, QStringLiteral("C"));

    // The first entry is Bob@x. The count falls from three to two, so bob@x, which differs only in
    // case, must survive the removal.
    s.removeUser(s.book.sharedUsers[0]);
    EXPECT_EQ(s.book.sharedUsers.size(), 2u);
}

TEST(ShareDialogState, AccessCodeAndMembersExcludeEachOther)
{
    Dialog d;
    ShareDialogState &s = *d.state;
    s.openAddPane();
    s.toggleGroup(group("A"));
    ASSERT_FALSE(s.add(QStringLiteral("bob@x")));

    // Switching the code on empties both member lists at once, without waiting for Done.
    s.setAccessCodeEnabled(true);
    EXPECT_TRUE(s.book.sharedUsers.empty());
    EXPECT_TRUE(s.book.sharedGroups.empty());
    s.setAccessCode(QStringLiteral("CODE"));
    // The scope is stored as the group's id, while the label looks up its name among the
    // candidates.
    s.setSharableTo(QStringLiteral("A"));
    EXPECT_EQ(s.sharableLabel(), QStringLiteral("Group A"));
    ASSERT_EQ(s.sharableChoices().size(), 3u); // A, B, then Unlimited; C is no workgroup
    EXPECT_EQ(s.sharableChoices().back().value, QStringLiteral("all"));

    // Opening the pane is enough: before anybody is added, the code is switched off and forgotten,
    // and the label falls back to its prompt.
    s.openAddPane();
    EXPECT_FALSE(s.accessCode.enabled);
    EXPECT_FALSE(s.accessCode.code);
    EXPECT_EQ(s.sharableLabel(), QStringLiteral("Select Workgroup"));
}

TEST(SharingPeriod, PicksOnAFixedClock)
{
    SharingDuration p;
    // Both ends are missing and both become the present moment, seconds included.
    SharingPeriod::fillMissing(p, kNow);
    EXPECT_EQ(*p.from, kNow);
    EXPECT_EQ(*p.to, kNow);

    // A start past the end moves the end along.
    SharingPeriod::pickStartDate(p, QDate(2026, 4, 1), kNow);
    EXPECT_EQ(*p.from, QDateTime(QDate(2026, 4, 1), QTime(14, 30)));
    EXPECT_EQ(*p.to, *p.from);
    // An end time before the start moves the start back.
    SharingPeriod::pickEndTime(p, QTime(9, 5), kNow);
    // The time pick keeps the end's date, 1 April. At 09:05 it lies before the 14:30 start, so the
    // start follows it back.
    EXPECT_EQ(*p.to, QDateTime(QDate(2026, 4, 1), QTime(9, 5)));
    EXPECT_EQ(*p.from, *p.to);

    // An end date on the start's day with the clock earlier than the start's
    // time of day never lies before the start.
    SharingPeriod::pickStartTime(p, QTime(20, 0), kNow);
    SharingPeriod::pickEndDate(p, QDate(2026, 4, 1), kNow);
    // The start is now 20:00. The end date would bring the clock's 14:30 with it, which is
    // earlier, so the end is held at the start.
    EXPECT_EQ(*p.to, *p.from);
    SharingPeriod::pickEndDate(p, QDate(2026, 4, 2), kNow);
    // The end stood at 20:00, so the 14:30 comes from the clock and not from the earlier end; on
    // the next day it needs no correction.
    EXPECT_EQ(*p.to, QDateTime(QDate(2026, 4, 2), QTime(14, 30)));

    // A start in the past: the picker opens on today.
    SharingDuration past;
    past.from = kNow.addDays(-5);
    // For a start on 5 March the picker opens on 10 March, yet the end may still be chosen from 5
    // March on.
    EXPECT_EQ(SharingPeriod::startDateInitial(past, kNow), kNow.date());
    EXPECT_EQ(SharingPeriod::endDateFirst(past, kNow), kNow.addDays(-5).date());

    // Switching off doesn't empty the ends but sets both to the clock of that moment, 14:31:15. It
    // is save() that leaves the times out of the record.
    SharingPeriod::setEnabled(p, true, kNow);
    SharingPeriod::setEnabled(p, false, kNow.addSecs(60));
    EXPECT_EQ(*p.from, kNow.addSecs(60));
    EXPECT_EQ(*p.to, kNow.addSecs(60));
}

TEST(SharedAvatars, OneRequestPerNameAndACappedDecode)
{
    Fixture fixture;
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    fixture.picture = QString::fromLatin1(png.toBase64());

    // The ports object is a temporary, which is fine: the cache gets the function, and that refers
    // to the fixture, declared earlier and so destroyed later.
    AvatarCache cache(fixture.ports().getProfileImage);
    SharedAvatar *bob = cache.avatar(QStringLiteral("bob@x"));
    EXPECT_EQ(cache.avatar(QStringLiteral("bob@x")), bob);
    cache.avatar(QStringLiteral("carl@x"));
    // Three calls but two names: the second call for bob returned the same object without a new
    // request.
    EXPECT_EQ(cache.requests(), 2);
    EXPECT_EQ(bob->initial(), QStringLiteral("B"));
    EXPECT_EQ(bob->builtIn(), CommonUtil::getUserAvatar(QStringLiteral("bob@x")));

    // The spy is attached after the request was made, so the picture has to arrive through the
    // event loop; a reply delivered inside avatar() would leave this wait to time out.
    QSignalSpy arrived(bob, &SharedAvatar::changed);
    ASSERT_TRUE(arrived.wait(5000));
    EXPECT_EQ(fixture.avatarAsks, (std::vector<QString>{"bob@x", "carl@x"}));
    // Asked only after the requests were compared, since this new name would add one to them.
    EXPECT_TRUE(cache.avatar(QStringLiteral("x"))->initial().isEmpty());
    EXPECT_LE(bob->picture().height(), AvatarCache::side);
    EXPECT_GT(bob->picture().height(), 0);

    // Past the pixel cap nothing is decoded; under it, at avatar size.
    QImage big(5000, 4000, QImage::Format_Grayscale8);
    // 5000 by 4000 is 20,000,000 pixels, more than the default cap lets through.
    big.fill(128);
    QByteArray bigPng;
    QBuffer bigBuffer(&bigPng);
    bigBuffer.open(QIODevice::WriteOnly);
    big.save(&bigBuffer, "PNG");
    EXPECT_TRUE(AvatarCache::decode(bigPng.toBase64()).isNull());
    // The cap is raised to exactly the picture's pixel count, so a picture at the limit is
    // allowed. Scaled to a height of 64 it keeps its shape: 5000 × 64 / 4000 = 80 wide.
    const QImage allowed = AvatarCache::decode(bigPng.toBase64(), 64, 5000LL * 4000LL);
    EXPECT_EQ(allowed.size(), QSize(80, 64));
    EXPECT_TRUE(AvatarCache::decode(QByteArray("not a picture")).isNull());
}

TEST(ShareDialogState, CandidatesForBlankTextAskNobody)
{
    // Used just for its fixture's ports. The candidates port is replaced in a copy, so a second
    // model and state are built on that copy.
    Dialog d;
    QStringList asked;
    SharingPorts ports = d.fixture.ports();
    ports.getSharingCandidates = [&](QString text) -> QCoro::Task<QStringList> {
        asked << text;
        co_return QStringList{text + QStringLiteral("@x")};
    };
    ShareModel model(ports);
    ShareDialogState state(model, QStringLiteral("B"), std::nullopt);
    // Blank text gives an empty list without a request; the comparison of `asked` below shows that
    // only "bo" got through.
    EXPECT_TRUE(runTask(state.candidates(QStringLiteral("  "))).isEmpty());
    EXPECT_EQ(runTask(state.candidates(QStringLiteral("bo"))), QStringList{QStringLiteral("bo@x")});
    EXPECT_EQ(asked, QStringList{QStringLiteral("bo")});

    EXPECT_EQ(ShareDialogState::matchAt(QStringLiteral("Bob@X.com"), QStringLiteral("x.C")), 4);
    EXPECT_EQ(ShareDialogState::matchAt(QStringLiteral("bob"), QStringLiteral("z")), -1);
}
