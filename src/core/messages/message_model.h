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
    // Why the last load could not get everything from the server (what it
    // could not get keeps what an earlier load had); empty when it could.
    QString loadFailure;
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
