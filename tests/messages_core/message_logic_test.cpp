// The messages page's operations without the page: composing (receivers,
// what may be sent), keeping and discarding the draft, sending, and the
// results of a load that another sign-in overtook.

#include "sync/sync_env.h"

#include "messages/message_logic.h"
#include "messages/message_model.h"
#include "messages/messages_db.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own environment, a store opened in that environment's home directory and a
// model built on that store. The workgroup put on the server has Bob as an accepted member, so the
// receiver search has someone to find.
class MessageLogicTest : public ::testing::Test {
protected:
    SyncEnv env;
    std::unique_ptr<MessagesDB> store;
    std::unique_ptr<MessageModel> model;

    void SetUp() override
    {
        store = std::make_unique<MessagesDB>(env.home.path());
        env.server.putWorkgroup(Json{{"workgroupId", "WG"},
                                     {"owner", {{"userName", "ann@example.com"}}},
                                     {"members", Json::array({{{"userName", "bob@example.com"},
                                                               {"firstName", "Bob"},
                                                               {"lastName", "Berg"},
                                                               {"state", "accepted"}}})}});
        MessagePorts ports;
        ports.store = store.get();
        model = std::make_unique<MessageModel>(ports);
    }

    void TearDown() override
    {
        // The model goes before the store because it was handed only a raw pointer to it; the
        // other order would leave the model pointing at a destroyed store for a moment.
        env.settle();
        model.reset();
        store.reset();
    }

    MessageLogic &logic() { return model->logic(); }

    // Bob, as the receiver search offers him.
    MessageRules::ReceiverModel bob() const
    {
        // The candidates come from the model, so initModel has to run before this is called, as it
        // does in each test that uses it. A search that doesn't give exactly one hit is recorded
        // with EXPECT, since ASSERT can't be used in a function that returns a value, and the
        // empty case falls back to a default receiver instead of reading front() of nothing.
        const auto found = MessageRules::searchCandidates(model->searchReceivers, QStringLiteral("bob"), {});
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? MessageRules::ReceiverModel() : found.front();
    }

    std::vector<Receiver> editedReceivers() const
    {
        // No draft being edited and a draft without a receiver list both come back as an empty
        // list, so a size of 0 doesn't tell the two apart.
        return model->editDraftMessage ? model->editDraftMessage->receivers.value_or(std::vector<Receiver>{})
                                       : std::vector<Receiver>{};
    }
};

} // namespace

TEST_F(MessageLogicTest, ReceiversAreChosenReplacedAndRemovedAndOnlyAWholeMessageCanGo)
{
    runTask(logic().initModel());
    ASSERT_EQ(model->userId, env.userId);
    logic().toEdit();
    ASSERT_EQ(model->dialogState, DialogState::edit);
    EXPECT_FALSE(model->isChanged);

    // The state is set by hand to the receiver picker, so that finding it back at edit below can
    // only be the work of chooseReceiver.
    model->dialogState = DialogState::selectReceiver;
    logic().chooseReceiver(bob());
    EXPECT_TRUE(model->isChanged);
    EXPECT_EQ(model->dialogState, DialogState::edit);
    ASSERT_EQ(editedReceivers().size(), 1u);
    EXPECT_EQ(editedReceivers().front().userName, QStringLiteral("bob@example.com"));

    // The first row is a whole message and each later row lacks exactly one part, so a false there
    // points to that part alone.
    const struct {
        const char *title;
        const char *content;
        bool receivers;
        bool canSend;
    } cases[] = {
        {"Hello", "Body", true, true},
        {"", "Body", true, false},
        {"Hello", "", true, false},
        {"Hello", "Body", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.title) + "/" + c.content + (c.receivers ? "/to Bob" : "/to nobody"));
        // The list is replaced for each row, so no row inherits the receivers of the one before.
        // Title and content are handed to canSend, while the receivers are taken from the draft
        // being edited.
        logic().setReceivers(c.receivers ? std::vector{bob()} : std::vector<MessageRules::ReceiverModel>{});
        EXPECT_EQ(logic().canSend(QString::fromUtf8(c.title), QString::fromUtf8(c.content)), c.canSend);
    }

    // The group picker's answer replaces the receivers; a removal outside
    // the list changes nothing.
    logic().setReceivers({bob(), bob()});
    // The same receiver given twice stays twice: setReceivers doesn't merge duplicates.
    EXPECT_EQ(editedReceivers().size(), 2u);
    // With two entries the valid indexes are 0 and 1, so -1 and 2 are the nearest values outside
    // on either side.
    for (int outside : {-1, 2})
        logic().removeReceiver(outside);
    EXPECT_EQ(editedReceivers().size(), 2u);
    // After the first removal the second entry moves up to index 0, so removing index 0 twice
    // empties the list.
    logic().removeReceiver(0);
    logic().removeReceiver(0);
    EXPECT_TRUE(editedReceivers().empty());
}

TEST_F(MessageLogicTest, AKeptDraftIsStoredAndADiscardedOneDeleted)
{
    runTask(logic().initModel());
    logic().toEdit();
    logic().chooseReceiver(bob());
    runTask(logic().keepDraft(QStringLiteral("Title"), QStringLiteral("Body")));
    EXPECT_EQ(model->dialogState, DialogState::view);
    const std::optional<DraftMessage> stored = runTask(store->getDraftMessage(env.userId));
    // This has to hold before the comparison below, because two absent drafts would also compare
    // equal.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored, model->draftMessage);
    EXPECT_EQ(stored->title, QStringLiteral("Title"));
    EXPECT_EQ(stored->content, QStringLiteral("Body"));
    ASSERT_TRUE(stored->receivers && stored->receivers->size() == 1u);
    EXPECT_EQ(stored->receivers->front().userName, QStringLiteral("bob@example.com"));

    // Editing starts from the kept draft; discarding empties and deletes it.
    logic().toEdit();
    EXPECT_EQ(model->editDraftMessage->title, QStringLiteral("Title"));
    runTask(logic().discardDraft());
    EXPECT_EQ(model->dialogState, DialogState::view);
    EXPECT_FALSE(runTask(store->getDraftMessage(env.userId)));
    // Discarding removes the stored row, but the model still holds a draft: an empty one that
    // belongs to the same user.
    ASSERT_TRUE(model->draftMessage);
    EXPECT_EQ(model->draftMessage->userId, env.userId);
    EXPECT_TRUE(model->draftMessage->title.value_or(QString()).isEmpty());
}

TEST_F(MessageLogicTest, AFailedSendChangesNothingStoredAndASentOneShowsTheSentBox)
{
    // The stored title differs from the one sent later, so the checks can tell the stored draft
    // from the edited one. It is saved before initModel so that it is already there when the load
    // runs.
    DraftMessage stored = DraftMessage::empty(env.userId);
    stored.title = QStringLiteral("Stored title");
    runTask(store->saveDraft(stored));
    runTask(logic().initModel());
    logic().toEdit();
    logic().chooseReceiver(bob());

    // The server refuses: Bob's account is gone. The reason comes through,
    // and the draft being edited and the stored one stay.
    env.server.setUserDeleted(QStringLiteral("bob@example.com"), true);
    EXPECT_THROW(runTask(logic().sendComposed(QStringLiteral("Edited"), QStringLiteral("Body"))), std::exception);
    env.server.setUserDeleted(QStringLiteral("bob@example.com"), false);
    // The refused send has already put the new title into the edited draft, while the stored one
    // still reads "Stored title".
    EXPECT_EQ(model->editDraftMessage->title, QStringLiteral("Edited"));
    EXPECT_EQ(editedReceivers().size(), 1u);
    EXPECT_EQ(runTask(store->getDraftMessage(env.userId)), stored);
    EXPECT_TRUE(model->sentMessages().empty());

    // The second attempt chooses no receiver again; it relies on Bob still being in the edited
    // draft after the failure.
    runTask(logic().sendComposed(QStringLiteral("Edited"), QStringLiteral("Body")));
    const Json sent = env.server.lastRequest(QStringLiteral("/api/sendMessage"))->json();
    EXPECT_EQ(sent["title"], "Edited");
    EXPECT_EQ(sent["content"], "Body");
    ASSERT_EQ(model->sentMessages().size(), 1u);
    EXPECT_EQ(model->sentMessages()[0].title, QStringLiteral("Edited"));
    // The stored draft may still be there when sendComposed finishes, so its removal is polled for
    // instead of checked once.
    ASSERT_TRUE(waitUntil([&] { return !runTask(store->getDraftMessage(env.userId)); }));

    // A selection left from earlier gives composed() something to clear; without it the isEmpty
    // check below would prove nothing.
    model->selectedSentMessageId = QStringLiteral("old");
    logic().composed();
    EXPECT_EQ(model->messageState, MessageState::sent);
    EXPECT_EQ(model->dialogState, DialogState::view);
    EXPECT_TRUE(model->selectedSentMessageId.isEmpty());
    EXPECT_TRUE(model->draftMessage->title.value_or(QString()).isEmpty());
}

TEST_F(MessageLogicTest, ALoadOvertakenByAnotherSignInKeepsNothingOfIt)
{
    // The message is addressed to Ann alone. It has to exist, or an empty inbox after the
    // overtaken load would say nothing about what was dropped.
    env.server.putMessage(Json{{"messageId", "m1"},
                               {"title", "For Ann only"},
                               {"content", "private"},
                               {"senderId", toStd(env.otherId)},
                               {"senderUsername", "bob@example.com"},
                               {"createdAt", toStd(FolvanexServer::now())},
                               {"receivers", Json::array()},
                               {"recipientIds", Json::array({toStd(env.userId)})},
                               {"senderDeleted", false}});
    FolvanexServer::Fault switchUser;
    // The other user signs in while the request for the sent messages is still waiting, so the
    // load begins as Ann and ends as someone else.
    switchUser.whileWaiting = [this] { env.signInAs(env.otherId); };
    env.server.addFault(QStringLiteral("/api/getSentMessage"), switchUser);
    runTask(logic().initModel());
    // The overtaken load still has to finish cleanly: the loading flag is down again and the model
    // belongs to no user, neither the old one nor the new.
    EXPECT_FALSE(logic().loading());
    EXPECT_TRUE(model->userId.isEmpty());
    EXPECT_TRUE(model->receivedMessages().empty());

    // The next load is the new user's.
    runTask(logic().initModel());
    EXPECT_EQ(model->userId, env.otherId);
    EXPECT_TRUE(model->receivedMessages().empty());
}
