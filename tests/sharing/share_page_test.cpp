/*
 * Checks how the page of shared books builds its rows and carries out what the user asks of them,
 * from the bare logic through the list widget to the whole page. FakeSharing plays the server:
 * ports() supplies the model with the signed-in name and the send, pagePorts() supplies the page
 * with its two lists. Both capture the fake's address, so it is declared before the model or page
 * that uses it. Stopping a share runs from the confirm hook to setSharing, then to the report hook
 * if refused, and ends in a reload. Tests wait for page.loads() to rise before they look at the
 * result.
 */
#include "app/kit/load_failure_bar.h"
#include "app/kit/navigator.h"
#include "app/kit/thumbnails/default_cover.h"
#include "app/sharing/share_item.h"
#include "app/sharing/share_page.h"
#include "base/loading_manager.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <deque>

namespace {

// Makes a server record. With `shared` true it lists bob as its one user; with false it has
// neither user nor code, so it counts as not shared until a test adds one. The description is
// derived from the uuid, for example "About M", so a test can tell which record a text came from.
SharingBook record(const QString &uuid, const QString &owner, bool shared, const QString &title = QString())
{
    SharingBook book;
    book.uuid = uuid;
    book.owner = owner;
    book.title = title.isEmpty() ? uuid : title;
    book.description = QStringLiteral("About ") + uuid;
    if (shared) {
        SharingUsers user;
        user.userName = QStringLiteral("bob@example.com");
        book.sharedUsers.push_back(user);
    }
    return book;
}

// Only id and title are set. The missing description lets a test tell whether a row shows the
// local book's text or the server's.
BookWrapperPtr localBook(const QString &id, const QString &title)
{
    Book::Args args;
    args.id = id;
    args.title = title;
    return std::make_shared<NormalBookWrapper>(Book::create(args));
}

// The server as the page sees it: the owner's list and the sends.
struct FakeSharing {
    // No value means the request failed; an empty vector means it went through and found nothing.
    std::optional<std::vector<SharingBook>> list;
    std::vector<BookWrapperPtr> local;
    QStringList refused; // ids whose send is refused
    // Ids in the order of sending, refused ones included, because the send is logged before the
    // reply is chosen.
    QStringList sent;
    std::vector<SharingBook> sentRecords;

    SharingPorts ports()
    {
        SharingPorts p;
        p.signedInUserName = [] { return std::optional<QString>(QStringLiteral("ann@example.com")); };
        p.setSharing = [this](SharingBook book) -> QCoro::Task<ResponseBean> {
            sent << book.uuid.value_or(QString());
            sentRecords.push_back(book);
            ResponseBean reply;
            // With `refused` holding B, sending A answers 200 and sending B answers 400. The set
            // is read at each send, so a test can change it midway.
            reply.code = refused.contains(book.uuid.value_or(QString())) ? 400 : 200;
            co_return reply;
        };
        return p;
    }
    SharePagePorts pagePorts()
    {
        SharePagePorts p;
        p.listSharing = [this]() -> QCoro::Task<std::optional<std::vector<SharingBook>>> {
            // Each load gets its own copy of whatever the test last assigned, and `list` stays
            // intact for the next load.
            auto copy = list;
            co_return copy;
        };
        p.localBooks = [this]() -> QCoro::Task<std::vector<BookWrapperPtr>> {
            auto copy = local;
            co_return copy;
        };
        return p;
    }
};

// Reduces records to their ids in order, so a whole list can be compared in one line. A record
// without a uuid shows up as an empty string.
QStringList ids(const std::vector<SharingBook> &books)
{
    QStringList out;
    for (const SharingBook &b : books)
        out << b.uuid.value_or(QString());
    return out;
}

} // namespace

TEST(SharePageLogic, JoinsTheOwnersRecordsToTheLocalBooks)
{
    FakeSharing server;
    // No users are listed here, so the code alone has to make this book count as shared.
    SharingBook byCode = record(QStringLiteral("C"), QStringLiteral("ann@example.com"), false);
    byCode.accessCode = QStringLiteral("AB12");
    SharingBook emptyCode = record(QStringLiteral("E"), QStringLiteral("ann@example.com"), false);
    // A code that is set but empty must count like no code at all, which puts E in the other list.
    emptyCode.accessCode = QString();
    server.list = std::vector<SharingBook>{
        record(QStringLiteral("A"), QStringLiteral("ann@example.com"), true),
        record(QStringLiteral("X"), QStringLiteral("bob@example.com"), true), // another owner's
        record(QStringLiteral("Y"), QStringLiteral("Ann@example.com"), true), // case differs
        byCode,
        emptyCode,
        record(QStringLiteral("M"), QStringLiteral("ann@example.com"), true, QStringLiteral("Missing here")),
    };
    server.local = {localBook(QStringLiteral("A"), QStringLiteral("Local A")),
                    localBook(QStringLiteral("C"), QStringLiteral("Local C")),
                    localBook(QStringLiteral("E"), QStringLiteral("Local E"))};
    ShareModel model(server.ports());
    SharePageLogic logic(model, server.pagePorts());
    ASSERT_TRUE(testing_support::runTask(logic.getSharingBooks()));
    EXPECT_EQ(ids(model.sharedBooks), (QStringList{"A", "C", "M"}));
    EXPECT_EQ(ids(model.notSharedBooks), QStringList{"E"});
    // Compares pointers: the joined record holds the very wrapper that the local list handed over,
    // not a rebuilt one.
    EXPECT_EQ(model.sharedBooks[0].bookWrapper, server.local[0]);
    // A book this machine lacks: a placeholder from the server's record.
    const auto *missing = dynamic_cast<NormalBookWrapper *>(model.sharedBooks[2].bookWrapper.get());
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->book->id, QStringLiteral("M"));
    EXPECT_EQ(missing->book->title(), QStringLiteral("Missing here"));
    EXPECT_EQ(missing->book->description(), QStringLiteral("About M"));

    // A failed list says so and leaves both lists as the last load made
    // them: a failed request tells nothing about what is shared.
    const size_t shared = model.sharedBooks.size();
    const size_t notShared = model.notSharedBooks.size();
    server.list.reset();
    EXPECT_FALSE(testing_support::runTask(logic.getSharingBooks()));
    EXPECT_EQ(model.sharedBooks.size(), shared);
    EXPECT_EQ(model.notSharedBooks.size(), notShared);
    EXPECT_FALSE(logic.failureText().isEmpty());
}

TEST(SharePageLogic, SettingsForSeveralBooksReachEveryBookAndTheFailuresAreReported)
{
    FakeSharing server;
    // The refused book is the middle one of three, so the test can tell carrying on after a
    // refusal from stopping at it.
    server.refused = {QStringLiteral("B")};
    ShareModel model(server.ports());
    SharePageLogic logic(model, server.pagePorts());
    int notified = 0;
    QObject::connect(&model, &ShareModel::changed, [&] { ++notified; });

    // Only the settings: nothing is sent, nothing reloads.
    EXPECT_TRUE(testing_support::runTask(logic.updateBooks({SharingBook()})).isEmpty());
    EXPECT_TRUE(server.sent.isEmpty());
    EXPECT_EQ(notified, 0);

    SharingBook settings;
    settings.enableAccessCode = true;
    settings.accessCode = QStringLiteral("AB12");
    // The first element carries the settings and those after it are the books to receive them. The
    // result names the refused books by title, ready to be shown to the user, not by id.
    const QStringList failed = testing_support::runTask(logic.updateBooks(
        {settings, record(QStringLiteral("A"), {}, false, QStringLiteral("Book A")),
         record(QStringLiteral("B"), {}, false, QStringLiteral("Book B")),
         record(QStringLiteral("C"), {}, false, QStringLiteral("Book C"))}));
    // The refusal for B does not keep C from its settings.
    EXPECT_EQ(server.sent, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(failed, QStringList{"Book B"});
    // None of the three book records had a code of its own, so "AB12" can only have come from the
    // settings element.
    for (const SharingBook &sent : server.sentRecords)
        EXPECT_EQ(sent.accessCode, QStringLiteral("AB12"));
    // One notification for the whole batch, not one for each of the three sends.
    EXPECT_EQ(notified, 1);
}

TEST(SharePages, StoppingAllSharingAsksFirstAndReportsARefusal)
{
    LoadingManager loading;
    Navigator nav;
    FakeSharing server;
    server.list = std::vector<SharingBook>{record(QStringLiteral("A"), QStringLiteral("ann@example.com"), true)};
    server.local = {localBook(QStringLiteral("A"), QStringLiteral("Local A"))};
    // One answer is taken for each question, in order. front() on an empty deque is undefined, so
    // there must be at least as many answers as questions.
    std::deque<bool> answers{false, true, true};
    QStringList asked;
    QStringList reports;
    SharePageScreenPorts hooks;
    hooks.confirmStop = [&](QString title) -> QCoro::Task<bool> {
        asked << title;
        const bool yes = answers.front();
        answers.pop_front();
        co_return yes;
    };
    hooks.report = [&](QString text) { reports << text; };
    // The hooks refer to the locals above by reference. Declaring the page after them means it is
    // destroyed first, while they still exist.
    SharePage page(std::make_unique<ShareModel>(server.ports()), server.pagePorts(), hooks);
    page.resize(900, 600);
    // The page starts its first load by itself; nothing here calls reload(). The count also rises
    // for a load that fails, as the third one below does.
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 1; }));
    EXPECT_EQ(page.list()->model()->rowCount(), 1);
    EXPECT_EQ(LoadingManager::count(), 0);

    // Declined: nothing is sent.
    testing_support::runTask(page.stopRow(0));
    EXPECT_EQ(asked, QStringList{"Local A"});
    EXPECT_TRUE(server.sent.isEmpty());

    // Refused by the server: said, and the page reloads.
    server.refused = {QStringLiteral("A")};
    testing_support::runTask(page.stopRow(0));
    ASSERT_EQ(server.sentRecords.size(), 1u);
    // Stopping is sent as the same book's record with its users emptied and no access code.
    EXPECT_TRUE(server.sentRecords[0].sharedUsers.empty());
    EXPECT_FALSE(server.sentRecords[0].hasAccessCode());
    EXPECT_EQ(reports.size(), 1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 2; }));

    // A load that fails: the rows stay, the overlay goes at once, and the
    // line above them says so until a load goes through.
    server.list.reset();
    page.reload();
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 3; }));
    EXPECT_EQ(page.list()->model()->rowCount(), 1);
    EXPECT_EQ(LoadingManager::count(), 0);
    // isHidden() is used because this page is never shown: isVisible() would be false whatever the
    // bar does, while isHidden() tells whether the bar itself is hidden.
    EXPECT_FALSE(page.failureBar()->isHidden());
    EXPECT_TRUE(page.failureBar()->text().startsWith(QStringLiteral("The shared books could not be loaded: ")));
}

TEST(SharePages, TheColumnHeaderNeedsSixHundredPixels)
{
    FakeSharing server;
    // An empty list, not a missing one, so the load succeeds and no failure line comes into play.
    server.list = std::vector<SharingBook>{};
    SharePage page(std::make_unique<ShareModel>(server.ports()), server.pagePorts());
    // The header's isVisible() depends on its parents being shown, so without this the check at
    // 600 pixels could not pass.
    page.show();
    page.resize(599, 600);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.columnHeader()->isVisible());
    page.resize(600, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.columnHeader()->isVisible());
}

namespace {

// The id is the first letter of the name, so "Sales" gets "S". Groups whose names begin alike
// would share an id.
SharedGroups shareGroup(const QString &name)
{
    SharedGroups group;
    group.groupId = name.left(1);
    group.groupName = name;
    return group;
}

// A point in viewport coordinates, 40 pixels below the row's top. The row must already be laid
// out, since its rectangle is what places the point.
QPoint rowPoint(ShareItemList &list, int row, int x)
{
    const QRect r = list.visualRect(list.model()->index(row, 0));
    return {x, r.top() + 40};
}

// A drag along a row from `from` by `dx` pixels.
void dragRow(ShareItemList &list, QPoint from, int dx)
{
    QWidget *viewport = list.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Two moves make a gradual drag instead of a single jump. For a dx of -300 they land 100 and
    // then 300 pixels to the left of the press.
    QTest::mouseMove(viewport, from + QPoint(dx / 3, 0));
    QTest::mouseMove(viewport, from + QPoint(dx, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

} // namespace

TEST(ShareRows, ShowWithWhomOrTheAccessCodeAndAnswerTheirButtons)
{
    FakeSharing server;
    SharingBook members = record(QStringLiteral("A"), QStringLiteral("ann@example.com"), true);
    members.sharedGroups = {shareGroup(QStringLiteral("Sales"))};
    // Passing a vector one of its own elements is allowed here, even if it has to grow. The copy
    // is then renamed, leaving the users in the order bob, cy.
    members.sharedUsers.push_back(members.sharedUsers[0]);
    members.sharedUsers[1].userName = QStringLiteral("cy@example.com");
    SharingBook byCode = record(QStringLiteral("B"), QStringLiteral("ann@example.com"), false);
    byCode.accessCode = QStringLiteral("AB12");
    SharingBook missing = record(QStringLiteral("M"), QStringLiteral("ann@example.com"), true, QStringLiteral("Missing here"));
    ShareModel model(server.ports());
    // Fills the model straight from the given lists, with no request. The records keep their
    // order, so A is row 0, B row 1 and M row 2.
    SharePageLogic::join(model, {members, byCode, missing},
                         {localBook(QStringLiteral("A"), QStringLiteral("Local A")),
                          localBook(QStringLiteral("B"), QStringLiteral("Local B"))},
                         QStringLiteral("ann@example.com"));
    ShareItemRows rows(model);
    ShareItemList list(&rows);
    list.resize(900, 600);
    list.show();
    rows.reset();
    // The rectangles and geometry used below depend on layout, so the test waits until the last
    // row has a height.
    ASSERT_TRUE(testing_support::waitUntil([&] { return list.visualRect(rows.index(2)).height() > 0; }));
    ShareItem &items = *list.items();

    // Groups first, then users, in list order; no QR button.
    const ShareItemGeometry &shared = items.geometry(0);
    ASSERT_EQ(shared.chips.size(), 3u);
    EXPECT_TRUE(shared.chips[0].group);
    EXPECT_EQ(shared.chips[0].text, QStringLiteral("Sales"));
    EXPECT_EQ(shared.chips[1].name, QStringLiteral("bob@example.com"));
    EXPECT_EQ(shared.chips[2].name, QStringLiteral("cy@example.com"));
    EXPECT_FALSE(shared.byAccessCode);
    EXPECT_TRUE(list.qrRect(0).isEmpty());
    // Wide: the title and the chips side by side.
    EXPECT_EQ(shared.chips[0].rect.top(), shared.title.top());
    // Together with the equal tops, this shows the chips start to the right of the title on the
    // same line.
    EXPECT_GT(shared.chips[0].rect.left(), shared.title.right());
    EXPECT_EQ(shared.titleLines, QStringList{"Local A"});
    // The local book's description (it has none), not the server's.
    EXPECT_TRUE(shared.descriptionLines.isEmpty());
    // By access code only: the text and the QR button.
    EXPECT_TRUE(items.geometry(1).byAccessCode);
    EXPECT_TRUE(items.geometry(1).chips.empty());
    // Not on this machine: the server's title and description, the
    // built-in cover.
    const ShareItemGeometry &placeholder = items.geometry(2);
    EXPECT_EQ(placeholder.titleLines, QStringList{"Missing here"});
    EXPECT_EQ(placeholder.descriptionLines, QStringList{"About M"});
    // With no local book there is no cover file to show, so the path stays empty and the fallback
    // is the one chosen for a missing cover.
    EXPECT_TRUE(placeholder.coverPath.isEmpty());
    EXPECT_EQ(placeholder.coverFallback, defaultCoverResource(std::nullopt));
    // The same user on several rows shares one avatar.
    EXPECT_EQ(model.avatars().avatar(QStringLiteral("bob@example.com")),
              model.avatars().avatar(shared.chips[1].name));

    // The list only announces which row was pressed. The first signal argument is the row number,
    // which the checks below read.
    QSignalSpy edits(&list, &ShareItemList::editRequested);
    QSignalSpy codes(&list, &ShareItemList::qrRequested);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.editRect(0).center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.qrRect(1).center());
    // Beside the buttons: nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowPoint(list, 2, 300));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0][0].toInt(), 0);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0][0].toInt(), 1);
    // Enter edits the current row.
    list.setCurrentIndex(rows.index(2));
    // Keys go to the list itself, while mouse clicks go to its viewport, as Qt's item views
    // expect.
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[1][0].toInt(), 2);

    // Narrow: the chips under the title, no description.
    items.setNarrow(true);
    // Read again after the switch, because the layout has changed and the checks need the narrow
    // positions.
    const ShareItemGeometry &narrow = items.geometry(0);
    // The chips must begin at least 12 pixels below the title's bottom edge; a title ending at 50
    // would put them at 62 or lower.
    EXPECT_GE(narrow.chips[0].rect.top(), narrow.title.bottom() + 12);
    EXPECT_TRUE(narrow.descriptionLines.isEmpty());
}

TEST(ShareRows, TheDelActionBehindASwipeAndItsKeyAndMenuAskBeforeStopping)
{
    LoadingManager loading;
    FakeSharing server;
    server.list = std::vector<SharingBook>{record(QStringLiteral("A"), QStringLiteral("ann@example.com"), true),
                                           record(QStringLiteral("B"), QStringLiteral("ann@example.com"), true)};
    server.local = {localBook(QStringLiteral("A"), QStringLiteral("Local A")),
                    localBook(QStringLiteral("B"), QStringLiteral("Local B"))};
    std::deque<bool> answers;
    QStringList asked;
    QStringList reports;
    SharePageScreenPorts hooks;
    hooks.confirmStop = [&](QString title) -> QCoro::Task<bool> {
        asked << title;
        // With no answer left, the question counts as declined, so an unexpected one cannot send
        // anything.
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        co_return yes;
    };
    hooks.report = [&](QString text) { reports << text; };
    SharePage page(std::make_unique<ShareModel>(server.ports()), server.pagePorts(), hooks);
    page.resize(1000, 600);
    page.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 1 && page.list()->model()->rowCount() == 2; }));
    ShareItemList &list = *page.list();
    ASSERT_TRUE(testing_support::waitUntil([&] { return list.visualRect(list.model()->index(1, 0)).height() > 0; }));
    const int pane = list.paneWidth();
    // A fifth of 890 pixels, which gives 178. The drags below are measured against this width.
    EXPECT_EQ(pane, 890 / 5);

    // Dragged towards its start past half the pane: it stays open, no
    // further than the pane.
    dragRow(list, rowPoint(list, 0, 700), -400);
    EXPECT_EQ(list.swipedRow(), 0);
    // The drag covers 400 pixels but the offset stops at 178, the width of the pane.
    EXPECT_EQ(list.swipeOffset(0), pane);
    // A press on another row only closes it; a short drag springs back.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowPoint(list, 1, 300));
    EXPECT_EQ(list.swipedRow(), -1);
    // Half of 178 is 89, less 10 makes 79 pixels: just short of the halfway mark, so the row
    // closes again.
    dragRow(list, rowPoint(list, 1, 700), -(pane / 2 - 10));
    EXPECT_EQ(list.swipedRow(), -1);
    EXPECT_EQ(list.swipeOffset(1), 0);

    // "Del" asks first; declined, nothing is sent and the pane is closed.
    answers = {false};
    dragRow(list, rowPoint(list, 0, 700), -300);
    ASSERT_EQ(list.swipedRow(), 0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.paneRect(0).center());
    // The question is asked through a coroutine started by the click, so the test waits for it
    // instead of expecting it at once.
    ASSERT_TRUE(testing_support::waitUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked, QStringList{"Local A"});
    EXPECT_EQ(list.swipedRow(), -1);
    // A short wait with events running gives a wrongly started send time to show itself before the
    // check that nothing was sent.
    QTest::qWait(20);
    EXPECT_TRUE(server.sent.isEmpty());

    // Delete on the current row: agreed, refused by the server and said.
    answers = {true};
    server.refused = {QStringLiteral("B")};
    list.setFocus();
    // The key acts on the current row, so B has to be made current before Delete is pressed.
    list.setCurrentIndex(list.model()->index(1, 0));
    QTest::keyClick(&list, Qt::Key_Delete);
    ASSERT_TRUE(testing_support::waitUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(server.sent, QStringList{"B"});
    EXPECT_TRUE(server.sentRecords[0].sharedUsers.empty());
    // A refused stop reloads too. Waiting for it here keeps that load from being mistaken for the
    // one after the menu action.
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 2; }));

    // The context menu holds the same actions; taken, nothing is said.
    answers = {true};
    server.refused.clear();
    ASSERT_TRUE(testing_support::waitUntil([&] { return list.model()->rowCount() == 2; }));
    // The menu is built without being opened, so its actions can be read and triggered without
    // blocking on a popup.
    QMenu *menu = list.contextMenuFor(0, &list);
    QStringList texts;
    QAction *stop = nullptr;
    for (QAction *action : menu->actions()) {
        texts << action->text();
        if (action->text() == QStringLiteral("Stop sharing"))
            stop = action;
    }
    EXPECT_EQ(texts, (QStringList{"Edit", "Stop sharing"}));
    ASSERT_NE(stop, nullptr);
    stop->trigger();
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.sent.size() == 2; }));
    EXPECT_EQ(server.sent[1], QStringLiteral("A"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 3; }));
    // Still the one report from B's refusal: the accepted stop of A adds none.
    EXPECT_EQ(reports.size(), 1);
    delete menu;
}
