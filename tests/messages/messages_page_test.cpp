/*
 * Drives a messages page end to end through its lists, reading pane, compose view and dialogs,
 * with a test server behind it and a local store for drafts and unread counts. The fixture builds
 * the environment, signs a user in and gathers the unread counts and failure texts the page
 * reports, so tests can compare them afterwards. A typical test first puts data on the server,
 * opens a page and waits for its load, then acts through widgets or logic calls and checks the
 * page model, the server's request counts and the store. Loads and sends are asynchronous, so
 * results are polled with waitUntil or run to the end with runTask. The last test needs no page:
 * it compares the search of the list models with a plain scan of the whole list.
 */
#include "shell/shell_fixture.h"
#include "sync/sync_env.h"

#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/load_failure_bar.h"
#include "app/kit/navigator.h"
#include "app/messages/messages_page.h"
#include "app/messages/receiver_chip.h"
#include "base/async.h"
#include "support/app/gallery.h"
#include "app/session/global_config.h"
#include "app/session/global_model.h"
#include "messages/message_logic.h"
#include "l10n/app_localizations.h"
#include "messages/message_search_index.h"
#include "messages/messages_db.h"

#include <QDir>
#include <QLabel>
#include <QMenu>

#include <map>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QApplication>
#include <QTest>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every test gets a fresh environment, configuration and store, with env->userId signed in. Tests
// hold their pages as locals, so a page is gone before TearDown takes away what it points to.
class MessagesPageTest : public ::testing::Test {
protected:
    // Holds the test server, the ids of the two accounts and the home directory the store lives
    // in, so it is created first and released last.
    std::unique_ptr<SyncEnv> env;
    std::unique_ptr<GlobalConfig> config;
    // config keeps a pointer to this object, which is why TearDown resets config by hand: members
    // are destroyed in reverse order of declaration, and ui would otherwise go first.
    StubUi ui;
    // Lent to pages as a raw pointer through MessagePorts; it has to outlive each page opened on
    // it.
    std::unique_ptr<MessagesDB> store;
    // Unread counts in the order the page reported them; back() is the latest, and the size tells
    // whether another report came in.
    std::vector<int> counts;
    // Failure texts passed to showFailure. Only pages from openPage are connected to it, so an
    // empty list proves nothing for a page built by hand.
    QStringList failures;

    // A fatal failure in here skips the test body but still runs TearDown, which copes with a
    // store not yet created because resetting an empty pointer does nothing.
    void SetUp() override
    {
        env = std::make_unique<SyncEnv>();
        config = std::make_unique<GlobalConfig>();
        config->start();
        // Replaced by a function that does nothing, so whatever invokes it during a test finds
        // something callable.
        config->clearAllQueues = [] {};
        config->getGlobal().setUi(&ui);
        // Signing in waits until the settings are applied, so the user is assigned to a
        // configuration that has finished starting.
        ASSERT_TRUE(waitUntil([&] { return config->settingsApplied(); }));
        signIn(env->userId);
        store = std::make_unique<MessagesDB>(env->home.path());
        // The workgroup has no name, only an owner. It therefore appears under the owner's
        // address, and a search for "bob" finds the member Bob without also finding the group.
        env->server.putWorkgroup(Json{{"workgroupId", "WG"},
                                      {"owner", {{"userName", "ann@example.com"}}},
                                      {"members", Json::array({{{"userName", "bob@example.com"},
                                                                {"firstName", "Bob"},
                                                                {"lastName", "Berg"},
                                                                {"state", "accepted"}}})}});
    }

    void TearDown() override
    {
        // Events already queued are delivered and outstanding work settles while the store and the
        // configuration still exist; resetting them first would leave late callbacks with dangling
        // pointers.
        QCoreApplication::processEvents();
        env->settle();
        store.reset();
        config.reset();
        env.reset();
    }

    // Switches both sides to the same account: the environment's session and the user held by the
    // configuration. The id must belong to a user the server knows, since the name is read from
    // its record. Calling it again in the middle of a test acts as an account switch.
    void signIn(const QString &id)
    {
        env->signInAs(id);
        UserBean user;
        user.userId = id;
        user.userName = env->server.user(id)->userName;
        config->assignUser(user);
    }

    // Returns a page whose first load has finished. Messages and drafts meant to appear at once
    // must be on the server or in the store before the call. A user must be signed in, because the
    // id is dereferenced unchecked.
    std::unique_ptr<MessagesPage> openPage()
    {
        MessagePorts ports;
        ports.store = store.get();
        ports.unreadCountChanged = [this](int count) { counts.push_back(count); };
        auto page = std::make_unique<MessagesPage>(ports);
        page->showFailure = [this](QString text) { failures << text; };
        page->resize(1000, 700);
        const QString id = *config->user()->userId;
        // The id check ties the finished load to the present user, so a page that is idle but has
        // not taken up this user does not pass. EXPECT is used because the fatal ASSERT macros
        // need a function returning void; after a timeout the page is still returned.
        EXPECT_TRUE(waitUntil([&] { return page->model().userId == id && !page->model().logic().loading(); }));
        return page;
    }

    // Puts a message from Bob on the server, addressed to env->userId whoever is signed in at the
    // moment. An open page does not learn of it from here; it takes a load to show it.
    void inboxMessage(const QString &id, const QString &title, const QString &content, Json receivers = Json::array())
    {
        env->server.putMessage(Json{{"messageId", toStd(id)},
                                    {"title", toStd(title)},
                                    {"content", toStd(content)},
                                    {"senderId", toStd(env->otherId)},
                                    {"senderUsername", "bob@example.com"},
                                    {"senderFirstName", "Bob"},
                                    {"senderLastName", "Berg"},
                                    {"createdAt", toStd(FolvanexServer::now())},
                                    {"receivers", std::move(receivers)},
                                    {"recipientIds", Json::array({toStd(env->userId)})},
                                    {"senderDeleted", false}});
    }

    // Compose with a title, a content and Bob as the receiver.
    void compose(MessagesPage &page, const QString &title, const QString &content)
    {
        // Starting again while already composing is fine for the callers: the title and the
        // content are overwritten right after.
        page.startCompose();
        page.titleField()->setText(title);
        page.contentField()->setPlainText(content);
        page.receiverSearchField()->setText(QStringLiteral("bob"));
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with a
        // half-filled form and reports follow-up failures.
        ASSERT_EQ(page.candidates().size(), 1u);
        page.chooseCandidate(0);
        ASSERT_TRUE(page.sendButton()->isEnabled());
    }
};

} // namespace

// Covers three things in a row: one load despite many redraws, the unread count falling once per
// message read, and a search that takes the selected message out of view.
TEST_F(MessagesPageTest, RedrawsWhileLoadingStartNoSecondLoadAndReadingCountsDown)
{
    inboxMessage("m1", "Hello", "<b>not bold</b>");
    inboxMessage("m2", "Again", "plain");
    MessagePorts ports;
    ports.store = store.get();
    ports.unreadCountChanged = [this](int count) { counts.push_back(count); };
    // Built directly instead of through openPage, which would wait for the load to end; the
    // redraws below have to happen while it is still running.
    MessagesPage page(ports);
    for (int i = 0; i < 5; ++i)
        page.refresh();
    ASSERT_TRUE(waitUntil([&] { return page.model().userId == env->userId && !page.model().logic().loading(); }));
    page.refresh();
    // One request per list, although refresh ran five times during the load and once after it.
    EXPECT_EQ(env->server.requestCount(QStringLiteral("/api/getReceivedMessage")), 1);
    EXPECT_EQ(env->server.requestCount(QStringLiteral("/api/getSentMessage")), 1);
    ASSERT_EQ(page.receivedList().rowCount(), 2);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), 2);
    // Receivers: the owned workgroup, then its members, among whom the
    // listing names the owner.
    ASSERT_EQ(page.model().receivers.size(), 3u);

    // The row of m1 is looked up by id, so the test does not depend on how two messages created
    // almost together are ordered.
    int row = page.receivedList().index(0).data(MessageListModel::IdRole).toString() == "m1" ? 0 : 1;
    page.selectRow(MessageState::received, row);
    // Shown as the text it is, never as markup.
    EXPECT_EQ(page.readingPane()->toPlainText(), QStringLiteral("<b>not bold</b>"));
    // Marking as read ends in a callback, so the drop from 2 to 1 is waited for. The store is then
    // asked separately, which shows that the count was written and not merely announced.
    ASSERT_TRUE(waitUntil([&] { return counts.back() == 1; }));
    EXPECT_EQ(runTask(store->getUnreadMessageCount(env->userId)), 1);
    // Selecting it again reads nothing more.
    const size_t told = counts.size();
    // The message is already read, so no further report may come. The events are processed first
    // to give a queued one the chance to arrive.
    page.selectRow(MessageState::received, row);
    QCoreApplication::processEvents();
    EXPECT_EQ(counts.size(), told);

    // A search that hides the selected message empties the pane.
    page.setSearchText(QStringLiteral("plain"));
    // "plain" occurs in m2 but not in m1, whose content is "<b>not bold</b>". One row is left, and
    // the selected m1 is no longer among the results.
    EXPECT_EQ(page.receivedList().rowCount(), 1);
    EXPECT_TRUE(page.readingPane()->toPlainText().isEmpty());
    page.setSearchText(QStringLiteral("nothing"));
    // isVisibleTo asks whether the label would show if the page did. The page is never shown in
    // this test, so isVisible would be false in any case.
    EXPECT_TRUE(page.emptyLabel()->isVisibleTo(&page));
}

// Sends the same message twice, refused and then accepted, and checks that only the accepted send
// touches the form, the sent list and the stored draft.
TEST_F(MessagesPageTest, AFailedSendKeepsTheFieldsReceiversAndStoredDraft)
{
    DraftMessage draft = DraftMessage::empty(env->userId);
    draft.title = QStringLiteral("Stored title");
    // Stored before the page opens, so the load picks it up; the equality check below compares the
    // whole draft, not just its title.
    runTask(store->saveDraft(draft));
    auto page = openPage();
    EXPECT_EQ(page->model().draftMessage, draft);
    page->startCompose();
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("Stored title"));

    compose(*page, QStringLiteral("Edited"), QStringLiteral("Body"));
    // The server refuses: Bob's account is gone.
    env->server.setUserDeleted(QStringLiteral("bob@example.com"), true);
    // The account is marked deleted only for the duration of this send. Bob was chosen as a
    // receiver beforehand, so the refusal comes from the server and not from the candidate search.
    runTask(page->send());
    env->server.setUserDeleted(QStringLiteral("bob@example.com"), false);
    EXPECT_EQ(failures, QStringList{QStringLiteral("Failed to send message.\nException: Unknown receiver")});
    EXPECT_EQ(page->model().dialogState, DialogState::edit);
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("Edited"));
    EXPECT_EQ(page->contentField()->toPlainText(), QStringLiteral("Body"));
    ASSERT_EQ(page->model().editDraftMessage->receivers->size(), 1u);
    EXPECT_TRUE(page->model().isChanged);
    // The store still holds "Stored title" and not "Edited": a refused send neither deletes the
    // draft nor saves the edits over it.
    EXPECT_EQ(runTask(store->getDraftMessage(env->userId)), draft);
    // Still the one request from opening the page, so a refused send does not reload the sent
    // list.
    EXPECT_EQ(env->server.requestCount(QStringLiteral("/api/getSentMessage")), 1);

    // The same again once the server takes it: the sent tab, nothing
    // selected, the stored draft gone, compose starts empty.
    runTask(page->send());
    EXPECT_EQ(page->model().dialogState, DialogState::view);
    EXPECT_EQ(page->model().messageState, MessageState::sent);
    ASSERT_EQ(page->model().sentMessages().size(), 1u);
    EXPECT_EQ(page->model().sentMessages()[0].title, QStringLiteral("Edited"));
    // Waited for, because the stored draft need not be gone yet when send() returns.
    ASSERT_TRUE(waitUntil([&] { return !runTask(store->getDraftMessage(env->userId)); }));
    page->startCompose();
    EXPECT_TRUE(page->titleField()->text().isEmpty());
    EXPECT_FALSE(page->sendButton()->isEnabled());
}

// A load that fails says why above the lists, which keep what they showed;
// "Try again" loads again, and once the server answers the line goes.
TEST_F(MessagesPageTest, AFailedLoadSaysWhyAndTryAgainLoadsAgain)
{
    inboxMessage("m1", "Hello", "plain");
    auto page = openPage();
    page->show();
    ASSERT_EQ(page->receivedList().rowCount(), 1);
    EXPECT_TRUE(page->failureBar()->isHidden());
    QToolButton *refresh = nullptr;
    // The button is recognised by its English tooltip, so the English texts must be loaded. A
    // missing button is caught by the check after the loop, before the pointer is used.
    for (QToolButton *button : page->findChildren<QToolButton *>())
        if (button->toolTip() == QStringLiteral("Refresh"))
            refresh = button;
    ASSERT_NE(refresh, nullptr);

    FolvanexServer::Fault lost;
    lost.drop = true;
    lost.times = 4;
    // Only the request for sent messages is dropped. One failed half of the load is enough to show
    // the bar, while the received list keeps its row.
    env->server.addFault(QStringLiteral("/api/getSentMessage"), lost);
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Waits for the bar and for the end of loading together, so that the checks below see the
    // final state and not one in the middle of a load.
    ASSERT_TRUE(waitUntil([&] { return !page->failureBar()->isHidden() && !page->model().logic().loading(); }));
    const QString prefix = QStringLiteral("The messages could not be loaded: ");
    EXPECT_TRUE(page->failureBar()->text().startsWith(prefix)) << page->failureBar()->text().toStdString();
    // More than three characters must follow the prefix, so an empty or nearly empty reason fails
    // the test without its wording being fixed here.
    EXPECT_GT(page->failureBar()->text().size(), prefix.size() + 3);
    EXPECT_EQ(page->receivedList().rowCount(), 1);

    env->server.clearFaults();
    // Counted before the click. A hidden bar and an idle page could also be seen before the new
    // load has got anywhere; a count above this one proves that the request was really repeated.
    const int before = env->server.requestCount(QStringLiteral("/api/getSentMessage"));
    QTest::mouseClick(page->failureBar()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return page->failureBar()->isHidden() && !page->model().logic().loading()
            && env->server.requestCount(QStringLiteral("/api/getSentMessage")) > before;
    }));
    EXPECT_EQ(page->receivedList().rowCount(), 1);
}

// Follows one page through an account switch and then a second page of the new account, checking
// the lists, the draft in the model and the drafts in the store.
TEST_F(MessagesPageTest, ADraftNeverReachesAnotherAccount)
{
    {
        // The inner scope closes this page once the draft is stored, so the next page can only
        // know the draft from the store.
        auto page = openPage();
        DraftMessage draft = DraftMessage::empty(env->userId);
        draft.title = QStringLiteral("Ann's secret");
        runTask(page->model().logic().saveDraft(draft));
    }
    inboxMessage("m1", "For Ann only", "private");
    auto shown = openPage();
    ASSERT_EQ(shown->receivedList().rowCount(), 1);
    // Another account signs in while the page is shown: Ann's messages go at
    // once, and the page loads Bob's.
    signIn(env->otherId);
    // Checked without waiting: the old rows must be gone as soon as signIn returns, not only when
    // the new account's load ends.
    EXPECT_EQ(shown->receivedList().rowCount(), 0);
    // Passes with no draft at all or with one that belongs to someone else; only a draft still
    // carrying Ann's id fails.
    EXPECT_FALSE(shown->model().draftMessage && shown->model().draftMessage->userId == env->userId);
    ASSERT_TRUE(waitUntil([&] { return shown->model().userId == env->otherId && !shown->model().logic().loading(); }));
    EXPECT_EQ(shown->receivedList().rowCount(), 0);
    shown.reset();
    auto page = openPage();
    // Bob has nothing stored, yet the model holds a draft: an empty one with his id and a title
    // that is set but has no text.
    ASSERT_TRUE(page->model().draftMessage);
    EXPECT_EQ(page->model().draftMessage->userId, env->otherId);
    EXPECT_TRUE(page->model().draftMessage->title->isEmpty());
    // A draft handed in with another user's id is stored as the signed-in
    // user's own.
    DraftMessage foreign = DraftMessage::empty(env->userId);
    foreign.title = QStringLiteral("overwrite");
    runTask(page->model().logic().saveDraft(foreign));
    // Both accounts are read back. Storing under the id inside the draft would have replaced
    // "Ann's secret" with "overwrite" and left Bob without a draft.
    EXPECT_EQ(runTask(store->getDraftMessage(env->userId))->title, QStringLiteral("Ann's secret"));
    EXPECT_EQ(runTask(store->getDraftMessage(env->otherId))->title, QStringLiteral("overwrite"));
}

TEST_F(MessagesPageTest, DeletingRemovesEveryMarkedMessageAlsoThoseHiddenBySearch)
{
    auto page = openPage();
    // These messages go straight through the service after the page has loaded, so the page knows
    // nothing of them until getSentMessage fetches the list again.
    for (const char *title : {"alpha", "beta", "gamma"})
        runTask(ApiService::_getInstance().sendMessage(QString::fromLatin1(title), QStringLiteral("c"),
                                                       {QStringLiteral("bob@example.com")}));
    runTask(page->model().logic().getSentMessage());
    page->model().logic().setMessageState(MessageState::sent);
    ASSERT_EQ(page->sentList().rowCount(), 3);
    EXPECT_FALSE(page->deleteButton()->isEnabled());
    // Finds a row in the list as currently filtered and returns -1 when the title is not shown.
    // Both marks are therefore set before the search text, which hides "alpha".
    const auto rowOf = [&](const QString &title) {
        for (int row = 0; row < page->sentList().rowCount(); ++row)
            if (page->sentList().index(row).data(MessageListModel::TitleRole).toString() == title)
                return row;
        return -1;
    };
    page->toggleSentMark(rowOf("alpha"));
    page->toggleSentMark(rowOf("beta"));
    page->setSearchText(QStringLiteral("beta"));
    EXPECT_TRUE(page->deleteButton()->isEnabled());
    // Stands in for the dialog and agrees at once. The page passes in the deletion itself as a
    // coroutine, whose bool result says whether it went through.
    page->confirmDelete = [](std::function<QCoro::Task<bool>()> confirmed) -> QCoro::Task<> {
        const bool done = co_await confirmed();
        EXPECT_TRUE(done);
    };
    runTask(page->deleteMarked());
    // Of alpha, beta and gamma the first two were marked and only beta was visible. That gamma
    // alone remains shows that deletion goes by the marks, not by the visible rows.
    ASSERT_EQ(page->model().sentMessages().size(), 1u);
    EXPECT_EQ(page->model().sentMessages()[0].title, QStringLiteral("gamma"));
    EXPECT_FALSE(page->deleteButton()->isEnabled());
    EXPECT_TRUE(failures.isEmpty());
}

// The confirmation stays open over a deletion the server refuses, says why,
// and closes once a second OK goes through.
TEST_F(MessagesPageTest, AFailedDeleteKeepsTheQuestionOpenAndSaysWhy)
{
    // The confirmation opens as this navigator's top route, which is where the test looks for it.
    // confirmDelete is left as it is here, so the real dialog appears.
    Navigator nav;
    nav.resize(1000, 700);
    nav.show();
    auto page = openPage();
    runTask(ApiService::_getInstance().sendMessage(QStringLiteral("alpha"), QStringLiteral("c"),
                                                   {QStringLiteral("bob@example.com")}));
    runTask(page->model().logic().getSentMessage());
    page->model().logic().setMessageState(MessageState::sent);
    page->toggleSentMark(0);
    // The server cannot be reached: nothing is deleted there.
    env->server.addFault(QStringLiteral("/api/deleteSentMessage"), dropFault());
    // Shared with the coroutine, which may still be suspended when a failed ASSERT ends the test
    // early; a plain local would then be written after its lifetime.
    auto endedFlag = std::make_shared<bool>(false);
    const bool &ended = *endedFlag;
    // Started without waiting, since deleteMarked does not finish until the question is answered
    // and the answer comes from the clicks below. The page and the flag are parameters, not
    // captures: parameters are copied into the coroutine frame, whereas captures would vanish with
    // the temporary lambda.
    fireAndForget([](MessagesPage *page, std::shared_ptr<bool> ended) -> QCoro::Task<> {
        co_await page->deleteMarked();
        *ended = true;
    }(page.get(), endedFlag));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CommonAlertDialog *>(nav.topRoute().widget) != nullptr; }));
    // A QPointer becomes null when the dialog is destroyed, so it can tell an open question from a
    // closed one without touching a dead object.
    QPointer<CommonAlertDialog> question(qobject_cast<CommonAlertDialog *>(nav.topRoute().widget));
    EXPECT_EQ(question->contentLabel()->text(),
              QStringLiteral("Are you sure you want to delete the selected message from server?"));
    QTest::mouseClick(question->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Failed to delete message.\nException: "))) << failures[0].toStdString();
    ASSERT_TRUE(question) << "the question stays open";
    EXPECT_EQ(nav.topRoute().widget, question.data());
    // deleteMarked is still suspended: a failed attempt does not end the operation, it returns to
    // the same question.
    EXPECT_FALSE(ended);
    ASSERT_EQ(page->model().sentMessages().size(), 1u);
    EXPECT_TRUE(page->model().sentMessages()[0].isSelected) << "the marks stay";

    // Again, and the server takes it: the question closes.
    ASSERT_TRUE(waitUntil([&] { return question->okButton()->isEnabled(); }));
    // No fault is cleared before this click, so the second attempt counts on the first one having
    // used up the drop.
    QTest::mouseClick(question->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended && !question; })) << failures.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(page->model().sentMessages().empty());
    // Still the one text from the first attempt; the successful one adds none.
    EXPECT_EQ(failures.size(), 1);
}

namespace {
// Chooses the action with this text in the menu the owner opens next (its
// exec() runs a loop of its own, in which this acts).
void chooseInNextMenu(QWidget *owner, const QString &text)
{
    // Owned by the owner widget, so a timer that never finds its menu ends with it.
    auto *poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, owner, [poll, owner, text] {
        for (QMenu *menu : owner->findChildren<QMenu *>()) {
            if (!menu->isVisible())
                continue;
            for (QAction *action : menu->actions()) {
                if (action->text() != text)
                    continue;
                // Stopped before the click, so that events handled during the click cannot fire it
                // again. It is deleted later because this code runs inside the timer's own signal.
                poll->stop();
                poll->deleteLater();
                // actionGeometry is in the menu's coordinates, as mouseClick expects. A real click
                // closes the menu the way a user's choice does, which triggering the action would
                // not.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
    });
    poll->start(5);
}
} // namespace

// The back menu of an edited message offers "Delete draft" in red and
// "Save draft" in blue; closed without a choice, compose stays as it was.
TEST_F(MessagesPageTest, TheBackMenuDrawsDeleteInRedAndSaveInBlue)
{
    auto page = openPage();
    page->show();
    page->startCompose();
    QTest::keyClicks(page->titleField(), QStringLiteral("Plan"));
    auto *back = page->findChild<QToolButton *>(QStringLiteral("backButton"));
    ASSERT_TRUE(back);
    // Pixels of each entry's text: reddish, bluish, or other ink.
    struct Ink {
        int red = 0, blue = 0, other = 0;
    };
    // Keyed by action text and filled only by the timer below, so a size of 2 means that both
    // entries have been measured.
    std::map<QString, Ink> inks;
    auto *poll = new QTimer(page.get());
    QObject::connect(poll, &QTimer::timeout, page.get(), [&, poll] {
        for (QMenu *menu : page->findChildren<QMenu *>()) {
            // Skips menus that are closed or do not have exactly two entries, such as a context
            // menu of a text field.
            if (!menu->isVisible() || menu->actions().size() != 2)
                continue;
            poll->stop();
            const QImage shot = menu->grab().toImage();
            for (QAction *action : menu->actions()) {
                Ink &ink = inks[action->text()];
                // The rectangle indexes the picture directly, which takes one image pixel per
                // logical pixel, a device pixel ratio of 1.
                const QRect r = menu->actionGeometry(action);
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) {
                        const QColor c = shot.pixelColor(x, y);
                        // Drops the light background; lightness is the mean of the largest and the
                        // smallest channel. Pure red (255, 0, 0) has 127 and counts as red. A
                        // blended edge pixel (255, 128, 128) has 191, so it stays in, but fails
                        // the green limit of 120 and counts as other.
                        if (c.lightness() > 200)
                            continue;
                        if (c.red() > 160 && c.green() < 120 && c.blue() < 120)
                            ++ink.red;
                        else if (c.blue() > 160 && c.red() < 120)
                            ++ink.blue;
                        else
                            ++ink.other;
                    }
            }
            // Closing the menu ends its loop, which lets the click that opened it return.
            menu->close();
            return;
        }
    });
    // Must run before the click, whose menu loop is what delivers the timer's ticks.
    poll->start(5);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return inks.size() == 2; }));
    const Ink discard = inks[QStringLiteral("Delete draft")];
    const Ink save = inks[QStringLiteral("Save draft")];
    EXPECT_GT(discard.red, 20);
    // Fewer than a third as many blue pixels as red ones: with 60 red, 19 blue pass (57 < 60) and
    // 20 do not.
    EXPECT_LT(discard.blue * 3, discard.red);
    EXPECT_GT(save.blue, 20);
    EXPECT_LT(save.red * 3, save.blue);
    EXPECT_EQ(page->model().dialogState, DialogState::edit);
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("Plan"));
}

// The group picker's answer becomes the receivers; a cancelled picker
// changes nothing. Back with changes: the draft is saved, or deleted.
TEST_F(MessagesPageTest, ThePickersAnswerAndTheBackMenuSaveOrDeleteTheDraft)
{
    auto page = openPage();
    page->show();
    page->startCompose();
    ASSERT_FALSE(page->model().receivers.empty());
    std::vector<Receiver> shownAsChosen;
    std::optional<std::vector<MessageRules::ReceiverModel>> answer =
        std::vector<MessageRules::ReceiverModel>{page->model().receivers.back()};
    // Takes the place of the picker dialog. It captures answer by reference, so emptying that
    // variable later turns the same function into a cancelled picker.
    page->pickGroups = [&](const std::vector<MessageRules::ReceiverModel> &, const std::vector<Receiver> &chosen) {
        shownAsChosen = chosen;
        return answer;
    };
    auto *picker = page->findChild<QToolButton *>(QStringLiteral("pickerButton"));
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_EQ(page->model().editDraftMessage->receivers->size(), 1u);
    EXPECT_EQ(page->model().editDraftMessage->receivers->front().id,
              page->model().receivers.back().toReceiver().id);
    EXPECT_TRUE(page->model().isChanged);
    // Cancelled: what was chosen stays, and the picker was shown it.
    answer.reset();
    QTest::mouseClick(picker, Qt::LeftButton);
    // The first call was given no chosen receivers and the second was given the one picked before,
    // so a size of 1 proves that the current choice is handed to the picker.
    ASSERT_EQ(shownAsChosen.size(), 1u);
    ASSERT_EQ(page->model().editDraftMessage->receivers->size(), 1u);

    // Back, "Save draft": stored, and the page back to the lists.
    QTest::keyClicks(page->titleField(), QStringLiteral("Plan"));
    auto *back = page->findChild<QToolButton *>(QStringLiteral("backButton"));
    ASSERT_TRUE(back);
    // Set up before the click on the back button, because that click stays inside the menu's loop
    // until an entry is chosen.
    chooseInNextMenu(page.get(), QStringLiteral("Save draft"));
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->model().dialogState == DialogState::view; }));
    std::optional<DraftMessage> stored = runTask(store->getDraftMessage(env->userId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Plan"));
    ASSERT_TRUE(stored->receivers);
    EXPECT_EQ(stored->receivers->size(), 1u);

    // Compose starts from it; back, "Delete draft": gone.
    page->startCompose();
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("Plan"));
    // Changes the loaded draft, here to "Plan B", so that going back asks again instead of simply
    // leaving.
    QTest::keyClicks(page->titleField(), QStringLiteral(" B"));
    chooseInNextMenu(page.get(), QStringLiteral("Delete draft"));
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->model().dialogState == DialogState::view; }));
    // The stored draft itself is removed, not just the edit: neither "Plan" nor "Plan B" is left.
    EXPECT_FALSE(runTask(store->getDraftMessage(env->userId)));
    page->startCompose();
    EXPECT_TRUE(page->titleField()->text().isEmpty());
}

// The reply to a send arrives after another account signed in: the draft
// that goes is the sender's, and the other account's stays.
TEST_F(MessagesPageTest, ASentDraftIsDeletedInTheSendersAccount)
{
    DraftMessage theirs = DraftMessage::empty(env->otherId);
    theirs.title = QStringLiteral("Bob's own draft");
    runTask(store->saveDraft(theirs));
    DraftMessage mine = DraftMessage::empty(env->userId);
    mine.title = QStringLiteral("Ann's draft");
    runTask(store->saveDraft(mine));
    auto page = openPage();
    compose(*page, QStringLiteral("Ann's draft"), QStringLiteral("Body"));
    FolvanexServer::Fault switchUser;
    // Runs while the send request is being answered, so the account is already Bob's when the page
    // resumes. Code that looked up the current user only then would delete Bob's draft.
    switchUser.whileWaiting = [this] { signIn(env->otherId); };
    env->server.addFault(QStringLiteral("/api/sendMessage"), switchUser);
    runTask(page->send());
    EXPECT_TRUE(failures.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !runTask(store->getDraftMessage(env->userId)); }));
    const std::optional<DraftMessage> kept = runTask(store->getDraftMessage(env->otherId));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, QStringLiteral("Bob's own draft"));
}

// The receiver search offers chips: a workgroup by its name alone with the
// group picture, the typed part in bold; a click on a chip chooses it, and
// the compose view shows it as a chip with its picture and a remove mark.
TEST_F(MessagesPageTest, ReceiverSuggestionsAreChipsAndChosenOnesTooWithTheGroupPicture)
{
    // Ann also owns the nameless workgroup from the fixture, so the two groups differ in how they
    // are found: this one by its name, the other by Ann's address.
    env->server.putWorkgroup(Json{{"workgroupId", "WALK"},
                                  {"name", "Walk Team"},
                                  {"owner", {{"userName", "ann@example.com"}}},
                                  {"members", Json::array({{{"userName", "bob@example.com"}, {"state", "accepted"}}})}});
    auto page = openPage();
    page->show();
    page->startCompose();
    page->receiverSearchField()->setText(QStringLiteral("Walk"));
    // The people and the nameless group do not contain "Walk", which leaves this group alone.
    ASSERT_EQ(page->candidates().size(), 1u);
    EXPECT_TRUE(page->candidates()[0].isGroup());
    QList<ReceiverChip *> chips = page->candidateChips();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->name(), QStringLiteral("Walk Team"));
    EXPECT_TRUE(chips[0]->isGroup());
    EXPECT_TRUE(chips[0]->findChild<QLabel *>(QStringLiteral("groupPicture")));
    // The label holds rich text: the matched part is wrapped in a bold span and the rest of the
    // name follows unstyled.
    EXPECT_EQ(chips[0]->label()->text(), QStringLiteral("<span style=\"font-weight:bold; font-size:18px\">Walk</span> Team"));
    // The group without a name goes by its owner's address, with the
    // picture and no word of its own; the people have no picture.
    page->receiverSearchField()->setText(QStringLiteral("example.com"));
    chips = page->candidateChips();
    ASSERT_EQ(chips.size(), int(page->candidates().size()));
    ASSERT_GT(chips.size(), 1);
    QStringList groups;
    for (ReceiverChip *chip : chips) {
        EXPECT_FALSE(chip->name().startsWith(QStringLiteral("Workgroup")));
        EXPECT_EQ(chip->isGroup(), chip->findChild<QLabel *>(QStringLiteral("groupPicture")) != nullptr);
        if (chip->isGroup())
            groups << chip->name();
    }
    // "Walk Team" is missing although Ann owns it too: a named group is searched by its name, not
    // by its owner's address.
    EXPECT_EQ(groups, QStringList{QStringLiteral("ann@example.com")});
    // Chosen by a click, it is addressed by its name and shown as a chip.
    page->receiverSearchField()->setText(QStringLiteral("Walk"));
    // New chips have no final geometry until pending layout events are handled, and the click
    // below is aimed by coordinates.
    QApplication::processEvents();
    chips = page->candidateChips();
    ASSERT_EQ(chips.size(), 1);
    // A click on the name itself, where the user reads it.
    const QWidget *name = chips[0]->label();
    // Sent to the window and not to the chip, so Qt itself decides which widget lies under the
    // point. A label that swallowed the click would make the test fail, which a click sent to the
    // chip directly would hide.
    QTest::mouseClick(chips[0]->window()->windowHandle(), Qt::LeftButton, {},
                      name->mapTo(chips[0]->window(), name->rect().center()));
    ASSERT_TRUE(page->model().editDraftMessage && page->model().editDraftMessage->receivers);
    ASSERT_EQ(page->model().editDraftMessage->receivers->size(), 1u);
    EXPECT_EQ(page->model().editDraftMessage->receivers->back().groupName, QStringLiteral("Walk Team"));
    QApplication::processEvents();
    const QList<ReceiverChip *> chosen = page->composeChips();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_TRUE(chosen[0]->findChild<QLabel *>(QStringLiteral("groupPicture")));
    ASSERT_TRUE(chosen[0]->removeMark());
    QTest::mouseClick(chosen[0]->removeMark(), Qt::LeftButton);
    // Removing the last receiver leaves an empty list in the draft, not a missing one, so the
    // dereference is valid.
    EXPECT_TRUE(page->model().editDraftMessage->receivers->empty());
    EXPECT_TRUE(page->composeChips().isEmpty());
}

// The reading pane: From, a divider, To with the receivers as chips (a
// group's with its picture) in rows that wrap, a divider, the content.
TEST_F(MessagesPageTest, TheReadingPaneShowsTheReceiversAsChipsBetweenDividers)
{
    // One receiver has just a group name, the other an address with first and last name, so both
    // kinds of chip appear in the same row of receivers.
    env->server.putMessage(Json{{"messageId", "m1"},
                                {"title", "Walk"},
                                {"content", "Saturday"},
                                {"senderId", toStd(env->otherId)},
                                {"senderUsername", "bob@example.com"},
                                {"senderFirstName", "Bob"},
                                {"senderLastName", "Berg"},
                                {"createdAt", toStd(FolvanexServer::now())},
                                {"receivers", Json::array({{{"id", "WALK"}, {"groupName", "Walk Team"}},
                                                           {{"id", "ann@example.com"}, {"userName", "ann@example.com"},
                                                            {"receiverFirstName", "Ann"}, {"receiverLastName", "Lee"}}})},
                                {"recipientIds", Json::array({toStd(env->userId)})},
                                {"senderDeleted", false}});
    auto page = openPage();
    page->resize(1000, 700);
    page->show();
    ASSERT_EQ(page->receivedList().rowCount(), 1);
    QApplication::processEvents();
    // Nothing selected: the pane is empty, without labels or lines.
    EXPECT_FALSE(page->senderLabel()->isVisible());
    EXPECT_FALSE(page->readingPane()->isVisible());
    for (QWidget *line : page->findChildren<QWidget *>(QStringLiteral("paneDivider")))
        EXPECT_FALSE(line->isVisible());
    // A thin line parts the list from the pane over the whole height.
    auto *parting = page->findChild<QWidget *>(QStringLiteral("listPaneDivider"));
    ASSERT_TRUE(parting);
    EXPECT_TRUE(parting->isVisible());
    EXPECT_EQ(parting->width(), 1);
    EXPECT_GT(parting->height(), page->height() / 2);
    const QImage partingShot = parting->grab().toImage();
    // Sampled near both ends of the line: at a height of 600, in pixel rows 60 and 540. A line
    // that fades out or stops short would be as light as the background at one of them.
    EXPECT_LT(partingShot.pixelColor(0, partingShot.height() / 10).lightness(), 230);
    EXPECT_LT(partingShot.pixelColor(0, partingShot.height() * 9 / 10).lightness(), 230);
    // The list takes 5 parts of the width, the pane 9.
    QListView *received = page->findChild<QListView *>(QStringLiteral("receivedList"));
    ASSERT_TRUE(received);
    EXPECT_NEAR(double(received->width()) / page->readingPane()->parentWidget()->parentWidget()->width(), 5.0 / 9, 0.05);

    // Item views take mouse input on their viewport, and visualRect is given in the viewport's
    // coordinates.
    QTest::mouseClick(received->viewport(), Qt::LeftButton, {}, received->visualRect(page->receivedList().index(0)).center());
    // The positions compared below are only valid once the newly shown labels, chips and lines
    // have been laid out.
    QApplication::processEvents();
    EXPECT_TRUE(page->readingPane()->isVisible());
    const QList<ReceiverChip *> chips = page->readingChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->name(), QStringLiteral("Walk Team"));
    EXPECT_TRUE(chips[0]->findChild<QLabel *>(QStringLiteral("groupPicture")));
    EXPECT_EQ(chips[1]->name(), QStringLiteral("Ann Lee (ann@example.com)"));
    EXPECT_FALSE(chips[1]->findChild<QLabel *>(QStringLiteral("groupPicture")));
    EXPECT_EQ(page->senderLabel()->text(), QStringLiteral("Bob Berg (bob@example.com)"));
    // The dividers lie between the sender, the receivers and the content.
    QList<int> lines;
    // Positions are mapped to the page, because the widgets compared may have different parents
    // and their own coordinates would not be comparable.
    for (QWidget *line : page->readingPane()->parentWidget()->findChildren<QWidget *>(QStringLiteral("paneDivider")))
        if (line->isVisible())
            lines << line->mapTo(page.get(), QPoint(0, 0)).y();
    // findChildren returns the lines in object order, not from top to bottom, so they are sorted
    // before the order on screen is checked.
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2);
    const int senderY = page->senderLabel()->mapTo(page.get(), QPoint(0, 0)).y();
    const int chipsY = chips[0]->mapTo(page.get(), QPoint(0, 0)).y();
    const int contentY = page->readingPane()->mapTo(page.get(), QPoint(0, 0)).y();
    EXPECT_LT(senderY, lines[0]);
    EXPECT_LT(lines[0], chipsY);
    EXPECT_LT(chipsY, lines[1]);
    EXPECT_LT(lines[1], contentY);
}

// Takes pictures of the main states of the page: received, sent, an empty search, compose and the
// receiver search.
TEST_F(MessagesPageTest, GalleryOfTheMessageScreens)
{
    inboxMessage("m1", "Meeting on Friday", "Shall we go through the training book on Friday at 10:00?",
                 Json::array({{{"id", "WG"}, {"groupName", "Safety Team"}},
                              {{"id", "ann@example.com"}, {"userName", "ann@example.com"},
                               {"receiverFirstName", "Ann"}, {"receiverLastName", "Lee"}}}));
    inboxMessage("m2", "Welcome to the team", "Hi Ann,\nthe handbook is in our workgroup.");
    runTask(ApiService::_getInstance().sendMessage(QStringLiteral("Re: Welcome"), QStringLiteral("Thanks Bob!"),
                                                   {QStringLiteral("WG"), QStringLiteral("bob@example.com")}));
    // The messages above are put on the server once; the block runs for each language with a page
    // of its own, so one run's selection, marks and search text do not reach the next.
    Gallery::inEachLanguage([&] {
        auto page = openPage();
        page->selectRow(MessageState::received, 1);
        Gallery::shoot(*page, QStringLiteral("messages-received"), 1000, 640);
        page->model().logic().setMessageState(MessageState::sent);
        page->toggleSentMark(0);
        page->selectRow(MessageState::sent, 0);
        Gallery::shoot(*page, QStringLiteral("messages-sent"), 1000, 640);
        page->model().logic().setMessageState(MessageState::received);
        // Set directly on the model so that the search field belongs to the picture; the text
        // alone would only filter the list.
        page->model().showReceivedSearch = true;
        page->setSearchText(QStringLiteral("nothing like it"));
        Gallery::shoot(*page, QStringLiteral("messages-empty-search"), 800, 500);
        compose(*page, QStringLiteral("Training"), QStringLiteral("See you at 10:00."));
        Gallery::shoot(*page, QStringLiteral("messages-compose"), 1000, 640);
        page->receiverSearchField()->setText(QStringLiteral("WG"));
        page->receiverSearchField()->setText(QStringLiteral("ann"));
        Gallery::shoot(*page, QStringLiteral("messages-receiver-search"), 1000, 640);
    });
}

namespace {

// Builds a received message without a server. The title doubles as the message id, so titles
// within one list should differ.
ReceivedMessage inboxRow(const QString &title, const QString &content, std::vector<Receiver> receivers = {})
{
    ReceivedMessage m;
    m.messageId = title;
    m.title = title;
    m.content = content;
    m.receivers = std::move(receivers);
    return m;
}

} // namespace

TEST(MessagesPageSearch, EveryKeystrokeShowsWhatASearchFromScratchWould)
{
    // While typing on, a search looks only among the rows the last one
    // found. Each step below changes something that makes those rows the
    // wrong place to look; every step must show what a search of the whole
    // list shows.
    L10n::load(QLocale(QStringLiteral("en")));
    const Receiver anna("aberg", {.userName = "aberg", .receiverFirstName = "Anna", .receiverLastName = "Berg"});
    // Pairs a list with the index built from it in the language loaded at that moment. The index
    // is built before the list is moved out; the other way round it would describe an empty list.
    const auto inbox = [](std::vector<ReceivedMessage> list) {
        MessageSearchIndex index = MessageSearchIndex::build(list, L10n::isJapanese());
        return std::make_pair(std::move(list), std::move(index));
    };
    const std::vector<ReceivedMessage> first = {inboxRow("Plans", "See you Friday", {anna}),
                                                inboxRow("Friday", "no plans"), inboxRow("Fries", "for lunch"),
                                                inboxRow("Other", "nothing")};
    const std::vector<ReceivedMessage> second = {inboxRow("Plans B", "Fr"), inboxRow("Frank", "wrote Plans"),
                                                 inboxRow("Fri", "x", {anna})};
    // The empty ports give the model no store and no callbacks; the test only sets lists and
    // search texts.
    MessageModel model{MessagePorts{}};
    auto [list, index] = inbox(first);
    model.setReceivedMessages(list, index);
    SentMessage sentOne;
    sentOne.title = QStringLiteral("Friday plans");
    SentMessage sentTwo;
    sentTwo.title = QStringLiteral("Re: lunch");
    model.setSentMessages({sentOne, sentTwo});
    // Both list models read the same message model but filter by their own tab's search text, so a
    // search in one must not disturb the rows the other remembers.
    MessageListModel received(model, MessageState::received);
    MessageListModel sent(model, MessageState::sent);

    // One change followed by one search. before runs ahead of setting the text and does nothing
    // unless a step replaces it.
    struct Step {
        const char *what;
        MessageState tab;
        QString text;
        std::function<void()> before = [] {};
    };
    // The order matters, as each step starts from the rows the previous one left. "Frid" finds
    // rows 0 and 1 of the first list; going back to "Fri" must also bring back "Fries" in row 2,
    // which a search among those two would miss.
    const std::vector<Step> steps = {
        {"typing", MessageState::received, "F"},
        {"typing on", MessageState::received, "Fri"},
        {"typing on again", MessageState::received, "Frid"},
        {"a character deleted", MessageState::received, "Fri"},
        {"a different text pasted", MessageState::received, "nothing"},
        {"another one pasted", MessageState::received, "Plans"},
        {"the same text again", MessageState::received, "Plans"},
        {"the sent tab's own search", MessageState::sent, "Fri"},
        {"the inbox loaded anew under the same text", MessageState::received, "Plans",
         [&] {
             // The text stays "Plans", so the text alone cannot reveal that the remembered rows
             // are out of date. They number a list of four messages, while the new one has three.
             auto [again, againIndex] = inbox(second);
             model.setReceivedMessages(again, againIndex);
         }},
        {"cleared", MessageState::received, ""},
        {"a name in English order", MessageState::received, "g A"},
        {"the language switched, then typing on", MessageState::received, "g An",
         [] { L10n::load(QLocale(QStringLiteral("ja"))); }},
        {"an inbox without its index", MessageState::received, "g Ann", [&] { model.setReceivedMessages(first); }},
        {"typing on without an index", MessageState::received, "g Anna"},
        {"the sent tab again", MessageState::sent, "Fri"},
    };
    for (const Step &step : steps) {
        step.before();
        MessageListModel &shown = step.tab == MessageState::received ? received : sent;
        (step.tab == MessageState::received ? model.receivedSearchText : model.sentSearchText) = step.text;
        // No page is attached to redraw the lists, so the rebuild is requested by hand after each
        // change.
        shown.rebuild();
        std::vector<int> rows;
        // messageIndex turns a shown row into its position in the full list, the same numbering
        // the plain scan below produces.
        for (int row = 0; row < shown.rowCount(); ++row)
            rows.push_back(shown.messageIndex(row));
        std::vector<int> expected;
        // Read anew in every step, after before() has run, because one step switches the language.
        const bool japanese = L10n::isJapanese();
        if (step.tab == MessageState::received) {
            // The expected rows come from testing each message with the matching rule itself,
            // without index or earlier result. They ascend, and the vectors are compared in order,
            // so rows shown in a different order fail as well.
            for (int i = 0; i < int(model.receivedMessages().size()); ++i) {
                const ReceivedMessage &m = model.receivedMessages()[size_t(i)];
                if (MessageRules::matches(step.text, m.title, m.content, m.receivers, japanese))
                    expected.push_back(i);
            }
        } else {
            for (int i = 0; i < int(model.sentMessages().size()); ++i) {
                const SentMessage &m = model.sentMessages()[size_t(i)];
                if (MessageRules::matches(step.text, m.title, m.content, m.receivers, japanese))
                    expected.push_back(i);
            }
        }
        EXPECT_EQ(rows, expected) << step.what;
    }
    // The loaded language outlasts this test, and others look for English texts. The checks above
    // are not fatal, so this line is reached even when a step fails.
    L10n::load(QLocale(QStringLiteral("en")));
}
