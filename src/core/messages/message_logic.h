#pragma once

#include "messages/message_model.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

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

    // Notes why a part of the load failed (the first reason is kept).
    void loadFailed(const QString &reason);

    MessageModel &_model;
    bool _loading = false;
    // The first failure of the load that runs.
    QString _failure;
};
