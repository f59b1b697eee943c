// The workgroup page, its cards, rows and dialogs on screen, against the
// local server.

#include "workgroup_fixture.h"

#include "account/person_name.h"
#include "account/record_context.h"
#include "base/core_ports.h"
#include "account/user_bean.h"

#include "kit/ui_fixture.h"

#include "app/kit/controls/expansion_widget.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "app/workgroups/member_row.h"
#include "app/workgroups/workgroup_card.h"
#include "app/workgroups/workgroup_dialogs.h"
#include "app/workgroups/workgroup_page.h"
#include "app/kit/load_failure_bar.h"
#include "app/workgroups/workgroup_texts.h"
#include "net/records/workgroup_join_link.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace WorkgroupFixture;

// Shows the real page over the same server. A test opens the page on one tab, clicks its controls,
// lets the logic come to rest and then checks both the widgets and what the server has stored.
class WorkgroupScreens : public UiTest, public WorkgroupEnv {
protected:
    // Owned by the test. One that opens a second page has to delete the first and set this to
    // null, since openPage() simply overwrites the pointer.
    WorkgroupPage *page = nullptr;
    int tabRefreshes = 0;
    // Read through a port when the page asks, so it is set before the page is opened.
    bool dedicated = false;

    void TearDown() override
    {
        // Replies still on their way refer to the page's model, so they are awaited before the
        // page is deleted. A test that opened no page skips the wait, and deleting null does
        // nothing.
        if (page)
            runTask(page->model().logic().settled());
        delete page;
        UiTest::TearDown();
    }

    // Returns after the first listing has been handled. The default width gives the wide layout;
    // the tests of the narrow one pass 500.
    void openPage(WorkgroupState tab, int width = 900)
    {
        // The core's signed-in user and the card's own QR dialog, as the
        // program's wiring hands them.
        WorkgroupPorts ports;
        ports.userName = []() -> std::optional<QString> {
            const std::optional<UserBean> user = RecordContext::signedInUser();
            return user ? user->userName : std::nullopt;
        };
        ports.userKey = [] { return RecordContext::signedInUserId(); };
        ports.refreshTabs = [this]() -> QCoro::Task<> {
            ++tabRefreshes;
            co_return;
        };
        WorkgroupPagePorts pagePorts;
        pagePorts.dedicatedServer = [this] { return dedicated; };
        pagePorts.card.showQr = &showJoinLinkQr;
        // The tab is chosen before the page takes the model over, so the first listing is already
        // for that tab. Afterwards the model is reached through the page.
        auto model = std::make_unique<WorkgroupModel>(ports);
        model->tab = tab;
        page = new WorkgroupPage(std::move(model), pagePorts);
        // Sized before it is shown, so the first layout already has the width under test.
        page->resize(width, 700);
        page->show();
        settle();
    }
    // First the requests end, then pending events are handled, so that what the page queued for
    // the new data is carried out as well.
    void settle()
    {
        runTask(page->model().logic().settled());
        QCoreApplication::processEvents();
    }
    // Waits until the cards' rows are all made.
    void rowsBuilt()
    {
        // A collapsed card passes at once, as its rows are not awaited. For a long list,
        // complete() does not mean that a widget exists for every member: the test with 300
        // members finds it true with fewer than 80 rows made.
        for (WorkgroupItem *card : page->cards())
            QTRY_VERIFY(card->memberList()->complete() || !card->expansion()->isExpanded());
    }
    // Gives the first row found for the user on the whole page, or null when none is made: the
    // member is hidden, has gone or is scrolled out of a long list. Rows can be replaced after a
    // listing, so tests look them up again instead of keeping the pointer.
    ManagedUserItem *row(const QString &userName) const
    {
        for (ManagedUserItem *r : page->findChildren<ManagedUserItem *>())
            if (r->member().userName == userName)
                return r;
        return nullptr;
    }
    int listings() const { return server.requestCount(QStringLiteral("/api/listWorkgroup")); }
};

// Opens the page twice with the same account, first as on a dedicated server and then as on an
// ordinary one, so the difference in the button comes from that setting alone.
TEST_F(WorkgroupScreens, DedicatedServerHidesAddAndJoinAndSkipsOwned)
{
    dedicated = true;
    openPage(WorkgroupState::owned);
    EXPECT_TRUE(page->addButton()->isHidden());
    // The explanation takes the place of a list, and no listing is requested for it.
    ASSERT_TRUE(page->unavailable());
    EXPECT_EQ(page->unavailable()->text(), QStringLiteral("This feature is not available for the current login account."));
    EXPECT_EQ(listings(), 0);
    // The Joined tab works as usual, still without the join button.
    QTest::mouseClick(page->joinedTab(), Qt::LeftButton);
    settle();
    EXPECT_EQ(listings(), 1);
    EXPECT_TRUE(page->addButton()->isHidden());

    // The pointer is cleared at once, so TearDown would not touch a deleted page if opening the
    // next one failed.
    delete page;
    page = nullptr;
    dedicated = false;
    openPage(WorkgroupState::owned);
    EXPECT_FALSE(page->addButton()->isHidden());
    EXPECT_EQ(page->addButton()->text(), QStringLiteral("Add Workgroup"));
}

// One card holds an accepted administrator, an invited member, one asking to join and a disabled
// one, so the buttons of a row can be compared by state under the same owner.
TEST_F(WorkgroupScreens, OwnerCardShowsHeaderControlsAndRowsByState)
{
    server.putWorkgroup(group("A", ann,
                              Json::array({person(bob, "admin"), person(carl, "reader", "inviting"),
                                           person(QStringLiteral("d@example.com"), "reader", "joining"),
                                           person(QStringLiteral("x@example.com"), "reader", "disabled")})));
    openPage(WorkgroupState::owned);
    rowsBuilt();
    const QList<WorkgroupItem *> cards = page->cards();
    ASSERT_EQ(cards.size(), 1);
    WorkgroupItem *card = cards.front();
    EXPECT_EQ(card->level(), 2);
    EXPECT_EQ(card->title(), ann + QStringLiteral("'s Workgroup"));
    EXPECT_TRUE(card->participation() && card->qrButton() && card->inviteButton() && card->deleteButton());
    // A disabled member is in the listing but gets no row.
    EXPECT_FALSE(row(QStringLiteral("x@example.com")));
    // The owner's own row: no trailing button, a plain label.
    ManagedUserItem *own = row(ann);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->button(QStringLiteral("deleteUser")) || own->button(QStringLiteral("exitGroup")));
    EXPECT_FALSE(own->button(QStringLiteral("rolePicker")));
    EXPECT_TRUE(row(bob)->button(QStringLiteral("rolePicker")));
    EXPECT_TRUE(row(bob)->button(QStringLiteral("deleteUser")));
    // An open invitation can be withdrawn or sent again by the owner; a request to join, further
    // down, is accepted or rejected instead.
    EXPECT_TRUE(row(carl)->button(QStringLiteral("inviteCancel")) && row(carl)->button(QStringLiteral("inviteResend")));
    EXPECT_TRUE(row(carl)->shownText().contains(QStringLiteral("waiting for confirmation.")));
    ManagedUserItem *joining = row(QStringLiteral("d@example.com"));
    EXPECT_TRUE(joining->button(QStringLiteral("joinAccept")) && joining->button(QStringLiteral("joinReject")));
    // At the default width the two buttons fit beside the text, so no second line is made.
    EXPECT_FALSE(joining->hasActionLine());

    // Approving the join request: its request and one fetch of the list.
    server.clearRequests();
    QTest::mouseClick(joining->button(QStringLiteral("joinAccept")), Qt::LeftButton);
    // The click merely starts the work, so the count is waited for. After settle() it is compared
    // again, which would catch a second listing that came later.
    QTRY_COMPARE(listings(), 1);
    settle();
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/approveManagedUserJoin")), 1);
    EXPECT_EQ(listings(), 1);
    // An approved request gets a state of its own and does not become "accepted".
    EXPECT_EQ(stateOf("A", QStringLiteral("d@example.com")), QStringLiteral("join-approved"));
}

TEST(WorkgroupRows, TheHeightOfARowIsKnownWithoutMakingIt)
{
    // The card places rows it has not made by this height: it must be the
    // height the row takes once made.
    const char *states[] = {"accepted", "join-approved", "inviting", "joining", "expired", "rejected", "join-rejected",
                            "join-expired", "disabled"};
    // Nine states, four levels and two widths give 72 rows, each compared with the height worked
    // out from the same values.
    for (const char *state : states)
        for (int level : {0, 1, 2, 3})
            for (bool narrow : {false, true}) {
                ManagedUser member;
                member.userName = QStringLiteral("m@example.com");
                member.role = QStringLiteral("reader");
                member.state = QString::fromLatin1(state);
                // The row is made without a parent list or page, so its height can depend on these
                // values alone.
                ManagedUserItem row(nullptr, member, level, narrow);
                EXPECT_EQ(row.sizeHint().height(), ManagedUserItem::rowHeight(member, level, narrow))
                    << state << " level " << level << (narrow ? " narrow" : " wide");
            }
}

// Names are shown without stray blanks: a member without a first name, a
// pending address right inside its quote marks.
TEST(WorkgroupRows, NamesCarryNoStrayBlanks)
{
    ManagedUser member;
    member.userName = QStringLiteral("dora@example.com");
    // Present but empty, unlike the last name further down, which is taken away altogether. Both
    // must leave no blank behind.
    member.firstName = QString();
    member.lastName = QStringLiteral("Lee");
    member.role = QStringLiteral("reader");
    member.ownerName = QStringLiteral("ann@example.com");
    member.state = QStringLiteral("accepted");
    {
        ManagedUserItem row(nullptr, member, WorkgroupRules::ownerLevel, false);
        // The missing first name must not leave a blank before "Lee".
        auto *full = row.findChild<QLabel *>(QStringLiteral("fullName"));
        ASSERT_TRUE(full);
        EXPECT_EQ(full->text(), QStringLiteral("Lee"));
    }
    member.state = QStringLiteral("inviting");
    {
        ManagedUserItem row(nullptr, member, WorkgroupRules::ownerLevel, false);
        // Shown as rich text: the quote marks are entities there.
        EXPECT_TRUE(row.shownText().contains(QStringLiteral("&quot;dora@example.com&quot;"))) << row.shownText().toStdString();
        // The lead is plain text, so the quote marks stand as they are; they become entities when
        // the row turns it into rich text.
        EXPECT_EQ(WorkgroupTexts::pendingLead(member, WorkgroupRules::ownerLevel), QStringLiteral("\"dora@example.com\" "));
    }
    member.state = QStringLiteral("expired");
    // At level 0 the lead gives the member's name and then the owner, where the owner's level
    // shows the pending address. The first name is empty, so a single blank comes before "Lee".
    EXPECT_EQ(WorkgroupTexts::pendingLead(member, 0), QStringLiteral(" Lee from \"ann@example.com\" "));
    // With no name left, one blank remains before "from", not the two that joining empty parts
    // would give.
    member.lastName.reset();
    EXPECT_EQ(WorkgroupTexts::pendingLead(member, 0), QStringLiteral(" from \"ann@example.com\" "));
}

// A member's avatar shows the initials in the order of the name beside it,
// by the one rule the drawer and the account list follow: the family name
// first in Japanese.
TEST(WorkgroupRows, InitialsFollowTheOrderOfTheName)
{
    // The names are in lower case, so the expected "AL" and "LA" also show that initials are made
    // capital.
    ManagedUser member;
    member.userName = QStringLiteral("ann@example.com");
    member.firstName = QStringLiteral("ann");
    member.lastName = QStringLiteral("lee");
    const struct {
        const char *language;
        const char *name;
        const char *initials;
    } cases[] = {{"en", "ann lee", "AL"}, {"ja", "lee ann", "LA"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        CorePorts ports;
        // The language is captured as a string of its own, so the port does not depend on the
        // table's pointer.
        ports.languageCode = [language = QString::fromLatin1(c.language)]() -> std::optional<QString> { return language; };
        // Holds the language for one round and goes at its end, so the next round can set up
        // another.
        const CoreHost host(std::move(ports));
        EXPECT_EQ(WorkgroupTexts::fullName(member), QString::fromLatin1(c.name));
        EXPECT_EQ(WorkgroupTexts::initials(member), QString::fromLatin1(c.initials));
        // The last argument says whether the first name leads: true for English, false for
        // Japanese. Comparing with std::string compares the letters and not the two pointers.
        EXPECT_EQ(WorkgroupTexts::initials(member),
                  PersonName::initials(QStringLiteral("ann"), QStringLiteral("lee"), c.language == std::string("en")));
    }
}

// At the narrowest window the owner's header keeps every control inside the
// card and the title stops short of "Use Participation", with a gap; so it
// does at the window's usual width.
TEST_F(WorkgroupScreens, TheOwnersHeaderFitsTheNarrowestWindow)
{
    const QString longName = QStringLiteral("a.very.long.owner.name.for.the.header@example.com");
    ids[longName] = server.addUser(longName, QStringLiteral("pw"));
    // The title is made from the owner's name, so the long name has to be the signed-in owner's to
    // fill the header.
    actAs(longName);
    server.putWorkgroup(group("L", longName, Json::array({person(carl, "reader")})));
    // Each width gets a page of its own. In the first round there is none yet, and deleting null
    // is harmless.
    for (const int width : {599, 850}) {
        SCOPED_TRACE(width);
        delete page;
        page = nullptr;
        openPage(WorkgroupState::owned, width);
        rowsBuilt();
        ASSERT_EQ(page->cards().size(), 1);
        WorkgroupItem *card = page->cards().front();
        auto *title = card->findChild<QLabel *>(QStringLiteral("cardTitle"));
        ASSERT_TRUE(title && card->participation());
        QLabel *use = nullptr;
        // This label is found by its text; its left edge is where the title has to stop.
        for (QLabel *label : card->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Use Participation"))
                use = label;
        ASSERT_TRUE(use);
        // The card's own area starting at 0, 0. Controls may sit in nested widgets, so their
        // positions are mapped to the card before they are compared.
        const QRect cardBox(QPoint(0, 0), card->size());
        for (QWidget *control : {static_cast<QWidget *>(use), static_cast<QWidget *>(card->participation()),
                                 static_cast<QWidget *>(card->qrButton()), static_cast<QWidget *>(card->inviteButton()),
                                 static_cast<QWidget *>(card->deleteButton())})
            EXPECT_TRUE(cardBox.contains(QRect(control->mapTo(card, QPoint(0, 0)), control->size())))
                << control->objectName().toStdString();
        // Measures the end of the text and not of the label, whose box may reach further than what
        // is drawn in it.
        const int titleRight = title->mapTo(card, QPoint(title->fontMetrics().horizontalAdvance(title->text()), 0)).x();
        // A clear gap, not the ellipsis against the label.
        EXPECT_GE(use->mapTo(card, QPoint(0, 0)).x() - titleRight, 12);
        // A card wider than the page would hold all its controls and still push some of them out
        // of the window.
        EXPECT_LE(card->width(), page->width());
        // The title may be shortened on screen, so the full one has to be available here.
        EXPECT_EQ(title->toolTip(), card->title());
    }
}

// Scrolls a card of 301 rows to its end and back. Rows exist near the visible part only, yet each
// must stand exactly where a fully built list would have it.
TEST_F(WorkgroupScreens, ALargeCardMakesTheRowsInViewWhereTheyBelongAndKeepsChanges)
{
    // 300 members, every third one invited: on a narrow window the invited
    // rows are taller (their buttons stand on a second line).
    const auto name = [](int i) { return QStringLiteral("m%1@example.com").arg(i, 3, 10, QLatin1Char('0')); };
    // The members are numbered with three digits, as in "m007", so the check below can read a
    // row's place back from its name. The states repeat in threes: 1, 4, 7 and so on are invited,
    // 100 of the 300, which mixes tall and low rows all along the list.
    Json members = Json::array();
    for (int i = 0; i < 300; ++i)
        members.push_back(person(name(i), "reader", i % 3 == 1 ? "inviting" : "accepted"));
    server.putWorkgroup(group("A", ann, members));
    openPage(WorkgroupState::owned, 500);
    rowsBuilt();
    ASSERT_EQ(page->cards().size(), 1);
    MemberList *list = page->cards().front()->memberList();
    // The 300 members and the owner, who is not in the member list but has a row.
    ASSERT_EQ(list->rowCount(), 301);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // Each made row shows its member (the owner first, then reply order)
    // in the place the list gives it, at the height it takes.
    const auto checkMadeRows = [&](const char *where) {
        // Rows given up while scrolling may still wait for their deferred deletion; without this
        // they would be found and counted as made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<ManagedUserItem *> made = list->findChildren<ManagedUserItem *>();
        EXPECT_FALSE(made.isEmpty()) << where;
        // Far below 301, so a list that built every row would fail here.
        EXPECT_LT(made.size(), 80) << where;
        for (ManagedUserItem *r : made) {
            const QString user = r->member().userName.value_or(QString());
            // The owner is row 0 and the members follow: "m007" gives 7 and so stands at index 8.
            const int index = user == ann ? 0 : user.mid(1, 3).toInt() + 1;
            EXPECT_EQ(r->geometry(), list->rowRect(index)) << where << ' ' << user.toStdString();
            // The place was reserved before the row existed, so the height the row asks for must
            // agree with it, or the rows below would be out of line.
            EXPECT_EQ(r->sizeHint().height(), list->rowRect(index).height()) << where << ' ' << user.toStdString();
        }
        EXPECT_TRUE(list->complete()) << where;
    };
    checkMadeRows("top");
    EXPECT_TRUE(row(ann));
    // The last member is far below the view, so no row has been made for it yet.
    EXPECT_FALSE(row(name(299)));

    // A role changed in place outlives its row.
    ManagedUserItem *second = row(name(0));
    ASSERT_TRUE(second);
    // A role change fetches no new listing, so the new role has to be kept somewhere other than in
    // this row, which the scrolling below removes.
    runTask(second->setRole(QStringLiteral("editor")));
    EXPECT_EQ(roleOf("A", name(0)), QStringLiteral("editor"));

    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    checkMadeRows("bottom");
    EXPECT_TRUE(row(name(299)));
    // The owner's row is gone at the bottom: rows that leave the view are dropped, not collected.
    EXPECT_FALSE(row(ann));

    bar->setValue(0);
    QCoreApplication::processEvents();
    checkMadeRows("back at the top");
    ASSERT_TRUE(row(name(0)));
    // This row was made anew after the scroll. It shows the text for "editor", so it was built
    // from the changed member and not from the first listing.
    EXPECT_TRUE(row(name(0))->shownText().contains(QStringLiteral("With sharing privilege")));
}

TEST_F(WorkgroupScreens, QrCodeOfTheCardIsTheEncodedJoinLinkOfThisServer)
{
    // Both the name and the group id hold characters that have a meaning in a query: a bare "&"
    // would cut the id off after "W", and "+" is commonly read as a blank.
    const QString odd = QStringLiteral("a+b&c@example.com");
    ids[odd] = server.addUser(odd, QStringLiteral("pw"));
    actAs(odd);
    server.putWorkgroup(group("W&1", odd, Json::array()));
    openPage(WorkgroupState::owned);
    rowsBuilt();
    ASSERT_EQ(page->cards().size(), 1);
    QTest::mouseClick(page->cards().front()->qrButton(), Qt::LeftButton);
    QRDialog *dialog = nullptr;
    // The assignment is inside the condition, so each try looks for the dialog again and the
    // pointer is set once it is there.
    QTRY_VERIFY((dialog = top<QRDialog>()));
    const QString link = dialog->content().text;
    // "&" has become %26, "+" %2B and "@" %40, while the separators between the parameters stay
    // bare.
    EXPECT_EQ(link, server.baseUrl() + QStringLiteral("/join/workgroup?id=W%261&name=a%2Bb%26c%40example.com"));
    EXPECT_FALSE(dialog->code().isNull());
    EXPECT_EQ(dialog->content().title, QStringLiteral("Workgroup QR Code"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!top<QRDialog>());
    // The server reads it back: a join request from another account.
    actAs(bob);
    // The same group again, now public, so that another account may ask to join it.
    server.putWorkgroup(group("W&1", odd, Json::array(), true));
    EXPECT_TRUE(runTask(ApiService::_getInstance().joinWorkgroup(link)));
    // The group does not approve automatically, so the request waits as "joining". It also proves
    // that the server decoded the id back to the right group.
    EXPECT_EQ(stateOf(QStringLiteral("W&1"), bob), QStringLiteral("joining"));
}

TEST_F(WorkgroupScreens, AnOwnersGroupsAreShownByTheirNamesWithTheOwnerWhereItIsShown)
{
    openPage(WorkgroupState::owned);
    // Made as a user makes them: typed into the add popup, sent, listed.
    for (const QString &name : {QStringLiteral("Walk Team"), QStringLiteral("Run Team")}) {
        // The popup runs as a task of its own while the test types into it; its result appears in
        // this holder when it closes.
        auto done = start(WorkgroupPopupMenu::open(WorkgroupState::owned, &page->model(), nav));
        WorkgroupPopupMenu *popup = nullptr;
        QTRY_VERIFY((popup = top<WorkgroupPopupMenu>()));
        QTest::keyClicks(popup->nameField(), name);
        QTest::mouseClick(popup->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(done->has_value());
        ASSERT_TRUE((*done)->group);
        // The popup hands back a group and does not create it, so the test sends it on through the
        // logic.
        EXPECT_TRUE(runTask(page->model().logic().addWorkgroup(*(*done)->group)));
        settle();
    }
    // One more, from before groups had names: titled by its owner.
    server.putWorkgroup(group("OLD", ann, Json::array()));
    // The group was put straight on the server, which tells the client nothing, so a new listing
    // has to be asked for.
    page->model().notify();
    settle();
    rowsBuilt();
    QStringList titles;
    for (WorkgroupItem *card : page->cards())
        titles << card->title();
    // The order of the cards is not part of this test. Capitals sort before small letters, so the
    // title that starts with the owner's address comes last.
    titles.sort();
    EXPECT_EQ(titles, QStringList({QStringLiteral("Run Team"), QStringLiteral("Walk Team"),
                                   ann + QStringLiteral("'s Workgroup")}));

    // The QR code names the group with its owner; the link stays the owner's.
    WorkgroupItem *walk = nullptr;
    // Cards were found in no fixed order, so this one is picked by its title.
    for (WorkgroupItem *card : page->cards())
        if (card->title() == QStringLiteral("Walk Team"))
            walk = card;
    ASSERT_TRUE(walk);
    QTest::mouseClick(walk->qrButton(), Qt::LeftButton);
    QRDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = top<QRDialog>()));
    QStringList shown;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Walk Team (owner: ") + ann + QLatin1Char(')'))) << shown.join('|').toStdString();
    const auto link = WorkgroupJoinLink::parse(dialog->content().text, server.baseUrl());
    ASSERT_TRUE(link);
    // The group's name is shown to people, but the link still carries the owner's, which is what
    // the name in a join link stands for.
    EXPECT_EQ(link->name, ann);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!top<QRDialog>());

    // The invitation in the Joined tab names Bob's group and Bob.
    Json bobs = group("B", bob, Json::array({person(ann, "reader", "inviting")}));
    // The helper writes no name, so it is added to the finished listing.
    bobs["name"] = "Bike Club";
    server.putWorkgroup(bobs);
    QTest::mouseClick(page->joinedTab(), Qt::LeftButton);
    settle();
    ManagedUserItem *invitation = nullptr;
    // Looked up by group and not by user: rows in this tab are all the signed-in user's own.
    for (ManagedUserItem *r : page->findChildren<ManagedUserItem *>())
        if (r->member().workgroupId == QStringLiteral("B"))
            invitation = r;
    ASSERT_TRUE(invitation);
    EXPECT_TRUE(invitation->shownText().contains(QStringLiteral("Bike Club (owner: ") + bob + QLatin1Char(')')))
        << invitation->shownText().toStdString();
}

// An invited member's two buttons move below the text at this width and must still be there.
TEST_F(WorkgroupScreens, NarrowWindowPutsTheButtonsOnASecondLine)
{
    server.putWorkgroup(group("A", ann, Json::array({person(carl, "reader", "inviting")})));
    openPage(WorkgroupState::owned, 500);
    rowsBuilt();
    ASSERT_TRUE(row(carl));
    EXPECT_TRUE(row(carl)->hasActionLine());
    EXPECT_TRUE(row(carl)->button(QStringLiteral("inviteResend")));
}

// From the invited side an invitation can be answered, while the user's own request to join shows
// text and nothing to press.
TEST_F(WorkgroupScreens, JoinedTabRowsOfferTheInvitedUsersAnswers)
{
    server.putWorkgroup(group("B", bob, Json::array({person(ann, "reader", "inviting")})));
    server.putWorkgroup(group("C", carl, Json::array({person(ann, "reader", "joining")})));
    openPage(WorkgroupState::joined);
    const QList<ManagedUserItem *> rows = page->findChildren<ManagedUserItem *>();
    ASSERT_EQ(rows.size(), 2);
    // The two rows are told apart by group, as the test does not count on their order.
    ManagedUserItem *invited = rows[0]->member().workgroupId == QStringLiteral("B") ? rows[0] : rows[1];
    ManagedUserItem *asking = invited == rows[0] ? rows[1] : rows[0];
    EXPECT_TRUE(invited->button(QStringLiteral("inviteAccept")) && invited->button(QStringLiteral("inviteReject")));
    EXPECT_TRUE(invited->shownText().contains(bob));
    EXPECT_TRUE(asking->pieces() == std::vector<WorkgroupRules::Piece>{WorkgroupRules::Piece::text});

    // Accept: the code dialog closes on its sixth character; a wrong code
    // keeps the invitation.
    QTest::mouseClick(invited->button(QStringLiteral("inviteAccept")), Qt::LeftButton);
    InvitationDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = top<InvitationDialog>()));
    // One character goes into each box. After five the dialog must still be open, and the sixth
    // closes it with no button pressed.
    for (int i = 0; i < 5; ++i)
        QTest::keyClicks(dialog->box(i), QStringLiteral("1"));
    EXPECT_EQ(top<InvitationDialog>(), dialog);
    QTest::keyClicks(dialog->box(5), QStringLiteral("9"));
    QTRY_VERIFY(!top<InvitationDialog>());
    QTRY_COMPARE(server.requestCount(QStringLiteral("/api/acceptManagedUser")), 1);
    // The five "1" and the last "9", joined in the order of the boxes.
    EXPECT_EQ(server.lastRequest(QStringLiteral("/api/acceptManagedUser"))->json()["invitationCode"], "111119");
    // The refusal is shown once. Waited for here: its reply may come after
    // the request has arrived, and would otherwise land in the next test.
    QTRY_COMPARE(errors, QStringList{QStringLiteral("Invalid invitation code")});
    settle();
    EXPECT_EQ(stateOf("B", ann), QStringLiteral("inviting"));
    // Nothing was joined, so the tabs are not asked to refresh.
    EXPECT_EQ(tabRefreshes, 0);
}

TEST_F(WorkgroupScreens, RefusedInvitationKeepsTheDialogOpenWithItsText)
{
    server.putWorkgroup(group("A", ann, Json::array()));
    openPage(WorkgroupState::owned);
    rowsBuilt();
    WorkgroupItem *card = page->cards().front();
    QTest::mouseClick(card->inviteButton(), Qt::LeftButton);
    // Turns null by itself if the dialog is deleted, so the checks below can tell a closed dialog
    // from an open one without reading freed memory.
    QPointer<InviteUserDialog> dialog;
    QTRY_VERIFY((dialog = top<InviteUserDialog>()));
    QTest::keyClicks(dialog->field(), QStringLiteral(" not an address "));
    QTest::mouseClick(dialog->inviteButton(), Qt::LeftButton);
    // The refusal's reply has come when the dialog no longer sends; its
    // message is shown before that.
    QTRY_VERIFY(!dialog || (server.requestCount(QStringLiteral("/api/addManagedUser")) == 1 && !dialog->sending()));
    ASSERT_TRUE(dialog) << "a refused invitation closed the dialog";
    // Sent as typed, refused, shown once; the dialog stays with the text.
    EXPECT_EQ(server.lastRequest(QStringLiteral("/api/addManagedUser"))->json()["userName"], " not an address ");
    EXPECT_EQ(errors.size(), 1) << errors.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(top<InviteUserDialog>(), dialog);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral(" not an address "));

    // The field still holds the refused text, and typing adds to it, so it is emptied first.
    QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
    QTest::keyClicks(dialog->field(), carl);
    const int before = listings();
    QTest::mouseClick(dialog->inviteButton(), Qt::LeftButton);
    QTRY_VERIFY(!top<InviteUserDialog>());
    settle();
    EXPECT_EQ(stateOf("A", carl), QStringLiteral("inviting"));
    // Counted from just before the second attempt: a successful invitation leads to exactly one
    // more listing.
    EXPECT_EQ(listings(), before + 1);
}

// The typed text must equal the owner's name in every character. Other case, a blank at either end
// and an empty field are each refused, and the dialog stays open for another try.
TEST_F(WorkgroupScreens, DeleteAsksForTheOwnersNameExactly)
{
    struct Case {
        QString typed;
        bool confirms;
    };
    const std::vector<Case> cases = {{ann.toUpper(), false},
                                     {QStringLiteral(" ") + ann, false},
                                     {ann + QStringLiteral(" "), false},
                                     {QString(), false},
                                     {ann, true}};
    for (const Case &c : cases) {
        auto done = start(DeleteWorkgroupDialog::ask(ann, nav));
        DeleteWorkgroupDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = top<DeleteWorkgroupDialog>()));
        QTest::keyClicks(dialog->field(), c.typed);
        // Cleared in every round, so the list compared below holds the message of this one alone.
        errors.clear();
        QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
        if (c.confirms) {
            QTRY_VERIFY(done->has_value());
            // The holder points to an optional answer: the first star reaches the optional, the
            // second the value in it.
            EXPECT_TRUE(**done);
        } else {
            EXPECT_EQ(errors, QStringList{"Workgroup Name Error"}) << c.typed.toStdString();
            EXPECT_EQ(top<DeleteWorkgroupDialog>(), dialog);
            // A refused name gives no answer, so the task would stay open. Cancel ends it with
            // false and clears the screen for the next case.
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(done->has_value());
            EXPECT_FALSE(**done);
        }
    }
}

// Follows one deletion from the card's button through the typed name to the server, and then back
// to the page, which loses the card.
TEST_F(WorkgroupScreens, DeletingFromTheCardRemovesTheWorkgroupAndRefreshesTheTabs)
{
    server.putWorkgroup(group("A", ann, Json::array({person(bob, "reader")})));
    openPage(WorkgroupState::owned);
    rowsBuilt();
    QTest::mouseClick(page->cards().front()->deleteButton(), Qt::LeftButton);
    DeleteWorkgroupDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = top<DeleteWorkgroupDialog>()));
    QTest::keyClicks(dialog->field(), ann);
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    // Waits in the order things happen: the request arrives, the group leaves the store, and the
    // listing that follows empties the page.
    QTRY_COMPARE(server.requestCount(QStringLiteral("/api/deleteWorkgroup")), 1);
    QTRY_VERIFY(storedGroup(QStringLiteral("A")).is_null());
    settle();
    QTRY_VERIFY(page->cards().isEmpty());
    // Exactly one refresh for the deletion; the listings in between add none.
    EXPECT_EQ(tabRefreshes, 1);
}

// The check is for an empty field and not for a blank one: nothing typed brings up an alert, while
// three blanks pass and come back unchanged.
TEST_F(WorkgroupScreens, AddPopupSendsTheNameAsTypedAndRefusesAnEmptyOne)
{
    openPage(WorkgroupState::owned);
    auto done = start(WorkgroupPopupMenu::open(WorkgroupState::owned, &page->model(), nav));
    WorkgroupPopupMenu *popup = nullptr;
    QTRY_VERIFY((popup = top<WorkgroupPopupMenu>()));
    // Wide window: a 375 x 300 panel at the top right.
    EXPECT_EQ(popup->panel()->size(), QSize(375, 300));
    QTest::mouseClick(popup->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(top<CommonAlertDialog>());
    EXPECT_TRUE(top<CommonAlertDialog>()->contentLabel()->text().contains(QStringLiteral("can not be empty!")));
    QTest::mouseClick(top<CommonAlertDialog>()->okButton(), Qt::LeftButton);
    // After the alert the same popup is on top again, so what the user had entered is not lost by
    // the refusal.
    QTRY_COMPARE(top<WorkgroupPopupMenu>(), popup);
    QTest::keyClicks(popup->nameField(), QStringLiteral("   "));
    QTest::mouseClick(popup->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(done->has_value());
    ASSERT_TRUE((*done)->group);
    EXPECT_EQ((*done)->group->name, QStringLiteral("   "));
}

// Goes through the popup's two steps, entering the link and confirming it, with text that is no
// join link, with a join link the server refuses and at last with the right one.
TEST_F(WorkgroupScreens, JoinPopupNamesTheOwnerKeepsTheLinkAndStaysOnARefusal)
{
    server.putWorkgroup(group("B", bob, Json::array(), true));
    openPage(WorkgroupState::joined);
    auto done = start(WorkgroupPopupMenu::open(WorkgroupState::joined, &page->model(), nav));
    WorkgroupPopupMenu *popup = nullptr;
    QTRY_VERIFY((popup = top<WorkgroupPopupMenu>()));
    // Text that is not a join link, a route that merely ends like the join
    // route included, shows only the refusal and can not be sent.
    for (const QString &notJoin : {QStringLiteral("/api/deleteAccount"),
                                   QStringLiteral("/api/deleteUser/join/workgroup?id=B&name=b")}) {
        QTest::keyClicks(popup->urlField(), server.baseUrl() + notJoin);
        QTest::mouseClick(popup->actionButton(), Qt::LeftButton);
        // Tells the first step, entering the link, from the second; it turns false when the popup
        // has moved on.
        QTRY_VERIFY(!popup->isBefore());
        EXPECT_EQ(popup->joinName()->text(), QStringLiteral("This is not a workgroup link."));
        EXPECT_TRUE(popup->aboutLabel()->isHidden());
        EXPECT_TRUE(popup->joinButton()->isHidden());
        EXPECT_FALSE(popup->joinButton()->isEnabled());
        // Clicked although hidden and disabled, to show that even then nothing is sent. Both
        // routes are counted below.
        QTest::mouseClick(popup->joinButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(server.requestCount(QStringLiteral("/join/workgroup")), 0);
        EXPECT_EQ(server.requestCount(QStringLiteral("/api/deleteAccount")), 0);
        QTest::mouseClick(popup->backButton(), Qt::LeftButton);
        // Back keeps the typed link and typing would add to it, so the field is emptied for the
        // next round.
        popup->urlField()->clear();
    }

    const QString wrong = server.baseUrl() + QStringLiteral("/join/workgroup?id=B&name=someone%2Belse");
    QTest::keyClicks(popup->urlField(), wrong);
    QTest::mouseClick(popup->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(!popup->isBefore());
    // The name comes from the link and is decoded for display: %2B is shown as "+".
    EXPECT_EQ(popup->joinName()->text(), QStringLiteral("someone+else"));
    EXPECT_FALSE(popup->aboutLabel()->isHidden());
    EXPECT_FALSE(popup->joinButton()->isHidden());
    QTest::mouseClick(popup->joinButton(), Qt::LeftButton);
    QTRY_COMPARE(server.requestCount(QStringLiteral("/join/workgroup")), 1);
    // The request count rises when the server gets the request, before its refusal has been shown,
    // so the message is waited for separately.
    QTRY_COMPARE(errors.size(), 1);
    EXPECT_EQ(top<WorkgroupPopupMenu>(), popup);
    // After the refusal the popup stays on its second step, from where Back leads to the link.
    EXPECT_FALSE(popup->isBefore());
    // Back keeps the link; corrected, it joins.
    QTest::mouseClick(popup->backButton(), Qt::LeftButton);
    EXPECT_EQ(popup->urlField()->text(), wrong);
    popup->urlField()->setText(WorkgroupJoinLink::compose(server.baseUrl(), QStringLiteral("B"), bob));
    QTest::mouseClick(popup->actionButton(), Qt::LeftButton);
    // The name changes from the wrong one to Bob, which shows that the popup has read the
    // corrected link before it is sent.
    QTRY_COMPARE(popup->joinName()->text(), bob);
    QTest::mouseClick(popup->joinButton(), Qt::LeftButton);
    QTRY_VERIFY(done->has_value());
    EXPECT_TRUE((*done)->joined);
    EXPECT_EQ(stateOf("B", ann), QStringLiteral("joining"));
    // One from the successful join; the refused attempt did not count.
    EXPECT_EQ(tabRefreshes, 1);
}

TEST_F(WorkgroupScreens, MemberPicturesAreDecodedAtRowSizeAndAHugeOneIsRefused)
{
    // Makes a plain picture, writes it as a PNG into memory and returns it in base64, the form in
    // which a listing carries it.
    const auto pictureOf = [](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::string(png.toBase64().constData());
    };
    // A PNG header that claims 30000 x 30000 pixels: refused from the header.
    QByteArray claimed = QByteArray::fromBase64(QByteArray::fromStdString(pictureOf(QSize(2, 2))));
    // Writes a number over four bytes, highest byte first, as PNG stores its sizes. 30000 is
    // 0x7530, so the bytes become 00 00 75 30.
    const auto putBigEndian = [&claimed](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            claimed[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // A PNG starts with 8 bytes of signature, then 4 of length and 4 of type for its first chunk.
    // So the width begins at byte 16 and the height at byte 20.
    putBigEndian(16, 30000);
    putBigEndian(20, 30000);
    Json big = person(bob, "reader");
    big["profileImage"] = pictureOf(QSize(1200, 900));
    Json hostile = person(carl, "reader");
    hostile["profileImage"] = std::string(claimed.toBase64().constData());
    server.putWorkgroup(group("A", ann, Json::array({big, hostile})));
    openPage(WorkgroupState::owned);
    rowsBuilt();
    ASSERT_TRUE(row(bob) && row(carl));
    // The rows are ready before their pictures; the initials stand there until the decoded one
    // arrives.
    QTRY_VERIFY(!row(bob)->avatarPicture().isNull());
    const QSize side = row(bob)->avatarPicture().size();
    // The source measures 1200 x 900, so a picture kept at full size would fail here. The limit is
    // on the longer side.
    EXPECT_LE(std::max(side.width(), side.height()), 2 * WorkgroupLogic::avatarSide) << side.width() << "x" << side.height();
    // The hostile one is decoded to nothing: its row keeps the initials.
    QTRY_VERIFY(page->model().avatarPictures.size() == 2);
    EXPECT_TRUE(row(carl)->avatarPicture().isNull());
}

} // namespace

namespace {

// An administrator of Ann's workgroup signed in as Bob, against the server.
class AdminScreens : public WorkgroupScreens {
protected:
    const QString otherAdmin = QStringLiteral("e@example.com");
    const QString expired = QStringLiteral("h@example.com");
    const QString joining = QStringLiteral("g@example.com");

    // The groups are put first, then the client changes from Ann to Bob. No page is open yet, so
    // the first listing a test sees is Bob's.
    void SetUp() override
    {
        WorkgroupScreens::SetUp();
        server.putWorkgroup(group("A", ann,
                                  Json::array({person(bob, "admin"), person(carl, "reader"), person(otherAdmin, "admin"),
                                               person(expired, "reader", "expired"), person(joining, "reader", "joining")})));
        // Bob owns one of his own, listed beside it.
        server.putWorkgroup(group("B", bob, Json::array()));
        actAs(bob);
    }
};

} // namespace

// The card an administrator gets, and exactly what the server takes from an
// administrator: offered actions go through, the owner's are neither offered
// nor accepted.
TEST_F(AdminScreens, AnAdministratorGetsTheCardWithWhatTheServerAllowsIt)
{
    // Goes from what the card shows, through what the server accepts, to what it refuses, and ends
    // with Bob leaving. The steps build on each other: each one changes group "A" for those after
    // it.
    openPage(WorkgroupState::owned);
    rowsBuilt();
    QList<WorkgroupItem *> cards = page->cards();
    ASSERT_EQ(cards.size(), 2);
    // The order of the two cards is not assumed, so the right one is chosen by its id.
    WorkgroupItem *card = cards[0]->group().workgroupId == QStringLiteral("A") ? cards[0] : cards[1];
    EXPECT_EQ(card->level(), WorkgroupRules::adminLevel);
    // The owner's controls stay the owner's; inviting is the administrator's too.
    EXPECT_FALSE(card->participation() || card->qrButton() || card->deleteButton());
    ASSERT_TRUE(card->inviteButton());

    ManagedUserItem *owner = row(ann);
    ManagedUserItem *self = row(bob);
    ManagedUserItem *other = row(otherAdmin);
    ManagedUserItem *plain = row(carl);
    ASSERT_TRUE(owner && self && other && plain);
    // The owner and a fellow administrator are both out of reach: no removal and no role picker on
    // either row.
    for (ManagedUserItem *untouchable : {owner, other}) {
        EXPECT_FALSE(untouchable->button(QStringLiteral("deleteUser")) || untouchable->button(QStringLiteral("exitGroup")));
        EXPECT_FALSE(untouchable->button(QStringLiteral("rolePicker")));
    }
    // On his own row Bob can leave, but he can not change his own role.
    EXPECT_TRUE(self->button(QStringLiteral("exitGroup")));
    EXPECT_FALSE(self->button(QStringLiteral("rolePicker")));
    EXPECT_TRUE(plain->button(QStringLiteral("rolePicker")) && plain->button(QStringLiteral("deleteUser")));
    // "admin" is missing from the choices, so an administrator can not appoint another.
    EXPECT_EQ(WorkgroupRules::roleChoices(card->level()), (QStringList{"reader", "editor"}));
    // An expired invitation: cancelled, not sent again (the owner's) nor asked for.
    EXPECT_TRUE(row(expired)->pieces()
                == (std::vector{WorkgroupRules::Piece::text, WorkgroupRules::Piece::inviteCancel}));
    EXPECT_TRUE(row(joining)->button(QStringLiteral("joinAccept")));

    // What is offered, the server takes from the administrator.
    runTask(plain->setRole(QStringLiteral("editor")));
    EXPECT_EQ(roleOf("A", carl), QStringLiteral("editor"));
    // Approving leads to a new listing that may replace the rows, so from here on rows are looked
    // up again and the pointers taken above are no longer used.
    QTest::mouseClick(row(joining)->button(QStringLiteral("joinAccept")), Qt::LeftButton);
    QTRY_COMPARE(stateOf("A", joining), QStringLiteral("join-approved"));
    settle();
    rowsBuilt();
    QTest::mouseClick(row(expired)->button(QStringLiteral("inviteCancel")), Qt::LeftButton);
    // An empty state means the member is no longer listed: cancelling an invitation takes the
    // entry away.
    QTRY_COMPARE(stateOf("A", expired), QString());
    settle();
    rowsBuilt();
    // Removing asks first: Cancel keeps the member, OK removes it.
    const int removals = server.requestCount(QStringLiteral("/api/deleteManagedUser"));
    QTest::mouseClick(row(carl)->button(QStringLiteral("deleteUser")), Qt::LeftButton);
    QTRY_VERIFY(top<CommonAlertDialog>());
    EXPECT_EQ(top<CommonAlertDialog>()->contentLabel()->text(), QStringLiteral("Remove %1 from the workgroup?").arg(carl));
    QTest::mouseClick(top<CommonAlertDialog>()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!top<CommonAlertDialog>());
    // Gives a request wrongly started by Cancel the chance to go out before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/deleteManagedUser")), removals);
    EXPECT_EQ(stateOf("A", carl), QStringLiteral("accepted"));
    QTest::mouseClick(row(carl)->button(QStringLiteral("deleteUser")), Qt::LeftButton);
    QTRY_VERIFY(top<CommonAlertDialog>());
    QTest::mouseClick(top<CommonAlertDialog>()->okButton(), Qt::LeftButton);
    QTRY_COMPARE(stateOf("A", carl), QString());
    settle();
    ManagedUser invited;
    invited.workgroupId = QStringLiteral("A");
    invited.userName = QStringLiteral("new@example.com");
    EXPECT_TRUE(runTask(page->model().logic().addManagedUser(invited)));
    EXPECT_EQ(stateOf("A", QStringLiteral("new@example.com")), QStringLiteral("inviting"));
    // Covers everything done so far: not one of the offered actions brought up an error.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();

    // What is not offered, the server refuses: deleting the group, the
    // participation switch, another administrator's role or membership.
    ManagedUserGroup groupA;
    groupA.workgroupId = QStringLiteral("A");
    // The page has no control for these, so the calls go straight to the service. It is the
    // server's own refusal that is checked.
    EXPECT_FALSE(runTask(ApiService::_getInstance().deleteWorkgroup(groupA)).ok());
    groupA.isPublic = true;
    EXPECT_FALSE(runTask(ApiService::_getInstance().modifyWorkgroup(groupA)).ok());
    ManagedUser demoted;
    demoted.workgroupId = QStringLiteral("A");
    demoted.userName = otherAdmin;
    demoted.role = QStringLiteral("reader");
    EXPECT_FALSE(runTask(ApiService::_getInstance().modifyManagedUser(demoted)));
    ManagedUser removed;
    removed.workgroupId = QStringLiteral("A");
    removed.userName = otherAdmin;
    EXPECT_FALSE(runTask(ApiService::_getInstance().deleteManagedUser(removed)));
    // A refused call must also leave no trace, so the group, its switch and the other
    // administrator's role are read from the store.
    EXPECT_TRUE(storedGroup("A").is_object());
    EXPECT_FALSE(storedGroup("A").value("isPublic", false));
    EXPECT_EQ(roleOf("A", otherAdmin), QStringLiteral("admin"));

    // The group is the administrator's Owned card, not a Joined row.
    QTest::mouseClick(page->joinedTab(), Qt::LeftButton);
    settle();
    // The Joined tab may hold other rows, but none of this group, or it would be listed in both
    // tabs.
    for (ManagedUserItem *r : page->findChildren<ManagedUserItem *>())
        EXPECT_NE(r->member().workgroupId, QStringLiteral("A"));

    // Leaving from the administrator's own row.
    QTest::mouseClick(page->ownedTab(), Qt::LeftButton);
    // Coming back to this tab lists again and makes new cards, so Bob's row is looked up after
    // that.
    settle();
    rowsBuilt();
    ASSERT_TRUE(row(bob));
    QTest::mouseClick(row(bob)->button(QStringLiteral("exitGroup")), Qt::LeftButton);
    QTRY_VERIFY(top<CommonAlertDialog>());
    EXPECT_EQ(top<CommonAlertDialog>()->contentLabel()->text(), QStringLiteral("Leave this workgroup?"));
    QTest::mouseClick(top<CommonAlertDialog>()->okButton(), Qt::LeftButton);
    QTRY_COMPARE(stateOf("A", bob), QString());
    // The page lists again after the leave; wait for that listing, not for time.
    QTRY_COMPARE(page->cards().size(), qsizetype(1));
    ASSERT_EQ(page->cards().size(), 1);
    // Bob's own group remains; the one he left is gone from his list.
    EXPECT_EQ(page->cards()[0]->group().workgroupId, QStringLiteral("B"));
}

// A listing that names the user in ten thousand workgroups: the Joined tab
// makes a bounded number of rows and says how many more there are.
TEST_F(WorkgroupScreens, AHostileJoinedListingMakesBoundedRows)
{
    Json groups = Json::array();
    for (int i = 0; i < 10000; ++i)
        groups.push_back(group(("G" + std::to_string(i)).c_str(), bob, Json::array({person(ann, "reader", "inviting")})));
    FolvanexServer::Fault reply;
    // The fault replaces the server's answer with this one, in the usual envelope of a successful
    // reply, so the client reads it as an ordinary listing.
    reply.body = Json{{"code", 200}, {"message", "success"}, {"response", groups}};
    server.addFault(QStringLiteral("/api/listWorkgroup"), reply);
    openPage(WorkgroupState::joined);
    // The limit applies to the widgets alone: the model keeps all ten thousand.
    EXPECT_EQ(page->model().joinedUsers.size(), 10000u);
    const QList<ManagedUserItem *> rows = page->findChildren<ManagedUserItem *>();
    EXPECT_EQ(rows.size(), WorkgroupPage::maxJoinedRows);
    auto *more = page->findChild<QLabel *>(QStringLiteral("moreJoined"));
    ASSERT_NE(more, nullptr);
    // The rows made and the number named here add up to the full 10000.
    EXPECT_EQ(more->text(), QStringLiteral("… and %1 more").arg(10000 - WorkgroupPage::maxJoinedRows));
    // The rows made still answer: the first invitation is declined with its group.
    EXPECT_TRUE(rows.front()->button(QStringLiteral("inviteReject")));
}

// A listing that fails (the server out of reach, then a server error) says
// why above the list, which keeps its rows; "Try again" fetches again and,
// once the server answers, the line goes.
TEST_F(WorkgroupScreens, AFailedListingSaysWhyAndTryAgainFetchesAgain)
{
    server.putWorkgroup(group("B", bob, Json::array({person(ann, "reader", "inviting")})));
    openPage(WorkgroupState::joined);
    // A good listing first, so there is a row for the failures below to keep.
    ASSERT_EQ(page->model().joinedUsers.size(), 1u);
    EXPECT_TRUE(page->failureBar()->isHidden());

    FolvanexServer::Fault lost;
    // The connection is lost instead of answered, and for four requests, so a repeated attempt
    // meets the same fault.
    lost.drop = true;
    lost.times = 4;
    server.addFault(QStringLiteral("/api/listWorkgroup"), lost);
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    settle();
    ASSERT_FALSE(page->failureBar()->isHidden());
    const QString text = page->failureBar()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The workgroups could not be loaded: "))) << text.toStdString();
    // A reason must follow the fixed beginning: more than three characters, whatever its wording.
    EXPECT_GT(text.size(), QStringLiteral("The workgroups could not be loaded: ").size() + 3) << text.toStdString();
    EXPECT_EQ(page->model().joinedUsers.size(), 1u);
    EXPECT_EQ(page->findChildren<ManagedUserItem *>().size(), 1);

    // Some of the four drops may be unused, and they would get in the way of the next fault.
    server.clearFaults();
    FolvanexServer::Fault broken;
    broken.status = 500;
    broken.times = 2;
    server.addFault(QStringLiteral("/api/listWorkgroup"), broken);
    const int before = listings();
    QTest::mouseClick(page->failureBar()->retryButton(), Qt::LeftButton);
    settle();
    // Asks for more requests and not for exactly one, as a failing listing may be tried more than
    // once.
    EXPECT_GT(listings(), before);
    ASSERT_FALSE(page->failureBar()->isHidden());

    server.clearFaults();
    QTest::mouseClick(page->failureBar()->retryButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->failureBar()->isHidden());
    // The row is not doubled by the listings that were repeated.
    EXPECT_EQ(page->findChildren<ManagedUserItem *>().size(), 1);
}
