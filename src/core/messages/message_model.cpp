/*
 * Replaces a message list together with its search index and counts the replacement, so a search
 * narrowed over the old list can be told apart.
 */
#include "messages/message_model.h"

void MessageModel::setSentMessages(std::vector<SentMessage> messages, MessageSearchIndex index)
{
    _sentMessages = std::move(messages);
    // Compared after the move, so against the list now held.
    _sentIndex = index.rowCount() == int(_sentMessages.size()) ? std::move(index) : MessageSearchIndex();
    ++_sentRevision;
}

void MessageModel::setReceivedMessages(std::vector<ReceivedMessage> messages, MessageSearchIndex index)
{
    _receivedMessages = std::move(messages);
    _receivedIndex = index.rowCount() == int(_receivedMessages.size()) ? std::move(index) : MessageSearchIndex();
    ++_receivedRevision;
}
