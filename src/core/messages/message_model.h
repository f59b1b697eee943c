#pragma once

#include "messages/message_ports.h"
#include "messages/message_rules.h"
#include "messages/message_search_index.h"
#include "net/records/message_bean.h"
#include "account/managed_user_group.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MessagesDB;
class MessageLogic;

enum class MessageState { received, sent };
enum class DialogState { view, edit, selectReceiver };

// The state of the messages page, made anew each time the page opens.
class MessageModel : public QObject {
    Q_OBJECT
public:
    explicit MessageModel(MessagePorts ports, QObject *parent = nullptr);
    ~MessageModel() override;

    MessageLogic &logic() { return *_logic; }
    const MessagePorts &ports() const { return _ports; }

    MessageState messageState = MessageState::received;
    DialogState dialogState = DialogState::view;
    std::vector<ManagedUserGroup> joinedGroups;
    std::vector<ManagedUserGroup> ownedGroups;
    std::vector<MessageRules::ReceiverModel> receivers;
    std::optional<DraftMessage> draftMessage;
    std::optional<DraftMessage> editDraftMessage;
    bool isChanged = false;
    QString selectedReceivedMessageId;
    QString selectedSentMessageId;
    // The user the model was last loaded for; empty until the first load.
    QString userId;
    std::vector<MessageRules::ReceiverModel> searchReceivers;
    QString receivedSearchText;
    QString sentSearchText;
    bool showReceivedSearch = false;
    bool showSentSearch = false;

    // The sent box and the inbox (after the last merge, in the server's
    // order). Each is replaced as a whole, together with the search index
    // made for it when it was loaded; in place only a received message's
    // read flag and a sent message's deletion mark change, neither of which
    // a search looks at.
    const std::vector<SentMessage> &sentMessages() const { return _sentMessages; }
    const std::vector<ReceivedMessage> &receivedMessages() const { return _receivedMessages; }
    // An index made for another list, or none, leaves the list to be
    // searched message by message.
    void setSentMessages(std::vector<SentMessage> messages, MessageSearchIndex index = {});
    void setReceivedMessages(std::vector<ReceivedMessage> messages, MessageSearchIndex index = {});
    void setRead(size_t at) { _receivedMessages.at(at).isRead = true; }
    void toggleMarked(size_t at) { _sentMessages.at(at).isSelected = !_sentMessages.at(at).isSelected; }
    const MessageSearchIndex &searchIndex(MessageState tab) const
    {
        return tab == MessageState::received ? _receivedIndex : _sentIndex;
    }
    // Counts the replacements of a tab's list: a search narrowed from an
    // earlier one's rows is only right over the same list.
    quint64 listRevision(MessageState tab) const
    {
        return tab == MessageState::received ? _receivedRevision : _sentRevision;
    }

    void notifyListeners() { emit changed(); }

signals:
    void changed();

private:
    MessagePorts _ports;
    std::unique_ptr<MessageLogic> _logic;
    std::vector<SentMessage> _sentMessages;
    std::vector<ReceivedMessage> _receivedMessages;
    MessageSearchIndex _sentIndex;
    MessageSearchIndex _receivedIndex;
    quint64 _sentRevision = 0;
    quint64 _receivedRevision = 0;
};

// The operations of the messages page. Every one that names the user needs
// a signed-in user; it is taken when the operation starts, and a result that
// arrives after the signed-in user changed is dropped.
class MessageLogic {
public:
    explicit MessageLogic(MessageModel &model);

    // Loads the draft, the receivers, the sent box and the inbox, then
    // clears the searches and selections and records the user. One load at a
    // time: a call while one runs waits for it and loads nothing more.
    QCoro::Task<> initModel();
    bool loading() const { return _loading; }
    QCoro::Task<> initDraft();
    QCoro::Task<> getGroups();
    QCoro::Task<> getSentMessage();
    QCoro::Task<> mergeReceivedMessage();
    // "" on success; throws with the server's reason, leaving the stored
    // draft alone.
    QCoro::Task<QString> sendMessage(QString title, QString content, QStringList receiverIds);
    QCoro::Task<bool> deleteSentMessage(QStringList messageIds);
    // Storage failures are logged, never thrown.
    QCoro::Task<> saveDraft(DraftMessage draft);
    // The signed-in user's stored draft.
    QCoro::Task<bool> deleteDraft();
    // The stored draft of this user, whoever is signed in now; failures are
    // logged.
    static QCoro::Task<> deleteDraftOf(MessagesDB *store, QString userId);
    void calcUnreadMessageCount();
    // The page goes: the stored unread count reaches the badge later, the
    // model not needed for it.
    void countAfterLeaving();
    void readMessage(const QString &messageId);
    void toEdit();
    void toView();
    void setMessageState(MessageState state);

    // ---- composing: the edited draft's receivers, keeping it, sending it ----
    // Whether a message can go: a title, a content and at least one receiver.
    bool canSend(const QString &title, const QString &content) const;
    // A candidate of the receiver search becomes the last receiver and the
    // search ends; the caller redraws (it clears its search field first).
    void chooseReceiver(const MessageRules::ReceiverModel &entry);
    // The group picker's answer: exactly these receivers.
    void setReceivers(const std::vector<MessageRules::ReceiverModel> &chosen);
    void removeReceiver(int index);
    // "Delete draft" on leaving the editor: the draft is emptied and the
    // stored one deleted, then the list is shown.
    QCoro::Task<> discardDraft();
    // "Save draft" on leaving the editor: the typed title and content with
    // the chosen receivers become the draft and are stored, then the list is
    // shown.
    QCoro::Task<> keepDraft(QString title, QString content);
    // Sends the edited draft with this title and content to its receivers;
    // throws with the server's reason, leaving the draft being edited as it
    // was. Then composed() shows the sent box.
    QCoro::Task<> sendComposed(QString title, QString content);
    // After a send went through: no selection, an empty draft, the sent box.
    void composed();

private:
    QString signedInUserId() const;
    QCoro::Task<> load();

    MessageModel &_model;
    bool _loading = false;
};
