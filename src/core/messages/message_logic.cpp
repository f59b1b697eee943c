/*
 * Carries out the messages page's work on its model: loading the draft, groups, sent box and
 * inbox, and composing, sending and deleting. Server and store calls are coroutines, so the model,
 * which owns the logic, may vanish or the user may change during any of them. They therefore hold
 * a QPointer to the model and look at it after a wait before touching the model or the logic
 * again. A load runs its parts one after another and notes the first failure, while the lists
 * already shown stay. Search indexes are built on a worker and handed to the model together with
 * their lists.
 */
#include "messages/message_logic.h"

#include "account/record_context.h"
#include "account/user_bean.h"
#include "base/async.h"
#include "base/error_capture.h"
#include "base/log.h"
#include "base/workers/worker_task.h"
#include "l10n/app_localizations.h"
#include "messages/messages_db.h"
#include "net/api_service.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

#include <stdexcept>

// The model owns its logic: it is made and ended here, where MessageLogic is
// complete, so that the model's pair need not include the logic's.
MessageModel::MessageModel(MessagePorts ports, QObject *parent)
    : QObject(parent), _ports(std::move(ports)), _logic(std::make_unique<MessageLogic>(*this))
{
}

MessageModel::~MessageModel() = default;

MessageLogic::MessageLogic(MessageModel &model) : _model(model) {}

// Throws when nobody is signed in or the user id is empty, so a caller that gets past it holds a
// usable id. In the coroutines the throw surfaces when the task is awaited.
QString MessageLogic::signedInUserId() const
{
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (!user || !user->userId || user->userId->isEmpty())
        throw std::logic_error("messages: nobody is signed in");
    return *user->userId;
}

namespace {
// Whether `userId` is the signed-in user.
bool signedIn(const QString &userId)
{
    // Read afresh on each call, because the answer may differ before and after a wait. A user
    // without an id matches nobody.
    const std::optional<UserBean> user = RecordContext::signedInUser();
    return user && user->userId == userId;
}

// Whether the model still lives and the signed-in user is still `userId`.
bool stillFor(const QPointer<MessageModel> &model, const QString &userId)
{
    // The model is tested first, and since it owns the logic, a true result also means that a
    // saved `self` pointer may still be used. The answer holds only until the next co_await, so it
    // is asked again after each one.
    return model && signedIn(userId);
}

// Keeps a list with the index built from exactly that list, so the two reach the model as a pair.
template <typename Message>
struct IndexedMessages {
    std::vector<Message> messages;
    MessageSearchIndex index;
};

// A list with its search index, made on a worker: indexing tens of
// thousands of messages takes longer than a turn of the event loop may.
template <typename Message>
QCoro::Task<IndexedMessages<Message>> indexOffLoop(std::vector<Message> messages)
{
    // The language is read here, before the work moves to the worker, and travels along as a plain
    // bool.
    const bool japanese = L10n::isJapanese();
    auto work = [messages = std::move(messages), japanese]() mutable {
        IndexedMessages<Message> indexed;
        // The index has to be built before the next line moves the messages away; the other way
        // round it would be built from an emptied list.
        indexed.index = MessageSearchIndex::build(messages, japanese);
        indexed.messages = std::move(messages);
        return indexed;
    };
    IndexedMessages<Message> indexed = co_await onWorker<IndexedMessages<Message>>(std::move(work));
    co_return indexed;
}
} // namespace

QCoro::Task<> MessageLogic::initModel()
{
    if (_loading)
        co_return;
    _loading = true;
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    // The exception is held back so that the loading flag is reset on success and on failure
    // alike, and is then passed on to the caller.
    std::exception_ptr failure;
    try {
        co_await self->load();
    } catch (...) {
        failure = std::current_exception();
    }
    // With the model gone the logic is gone too, so the flag may be written only while the model
    // lives.
    if (model)
        self->_loading = false;
    if (failure)
        std::rethrow_exception(failure);
}

// Runs the parts in sequence. A request that merely gives no answer is noted through loadFailed
// and the next part still runs, whereas an exception ends the load and leaves through initModel.
// The searches, the selections and the user id are set only after all parts have run for the same
// user.
QCoro::Task<> MessageLogic::load()
{
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    const QString userId = signedInUserId();
    // Cleared at the start so that the reason shown at the end belongs to this load and not to an
    // earlier one.
    self->_failure.clear();
    co_await self->initDraft();
    if (!stillFor(model, userId))
        co_return;
    co_await self->getGroups();
    if (!stillFor(model, userId))
        co_return;
    co_await self->getSentMessage();
    if (!stillFor(model, userId))
        co_return;
    co_await self->mergeReceivedMessage();
    if (!stillFor(model, userId))
        co_return;
    model->receivedSearchText.clear();
    model->sentSearchText.clear();
    model->showReceivedSearch = false;
    model->showSentSearch = false;
    model->selectedSentMessageId.clear();
    model->selectedReceivedMessageId.clear();
    model->userId = userId;
    model->loadFailure = self->_failure.isEmpty()
        ? QString()
        : QCoreApplication::translate("MessageLogic", "The messages could not be loaded: %1").arg(self->_failure);
}

void MessageLogic::loadFailed(const QString &reason)
{
    // Later reasons are ignored: if the groups fail with "timeout" and the inbox then fails
    // without a reason, "timeout" stays. A blank reason such as "  " is replaced by the general
    // sentence, so _failure is never left empty by a failure and load can use emptiness to mean
    // success.
    if (_failure.isEmpty())
        _failure = reason.trimmed().isEmpty()
            ? QCoreApplication::translate("MessageLogic", "The server did not answer as expected.")
            : reason;
}

QCoro::Task<> MessageLogic::initDraft()
{
    const QString userId = signedInUserId();
    QPointer<MessageModel> model(&_model);
    std::optional<DraftMessage> draft;
    // The store is optional. Without one, or when reading it throws, the draft stays unset and an
    // empty one is made below.
    if (MessagesDB *store = _model.ports().store) {
        try {
            draft = co_await store->getDraftMessage(userId);
        } catch (...) {
            ErrorCapture::report(std::current_exception());
        }
    }
    if (!stillFor(model, userId))
        co_return;
    // A draft is only ever the signed-in user's own.
    if (!draft || draft->userId != userId)
        draft = DraftMessage::empty(userId);
    // Gives the loaded draft a receiver list even when the stored one had none, so an absent list
    // and an empty one look the same from here on.
    if (!draft->receivers)
        draft->receivers = std::vector<Receiver>{};
    model->draftMessage = std::move(draft);
}

QCoro::Task<> MessageLogic::getGroups()
{
    const QString userId = signedInUserId();
    // The dereference relies on signedInUserId having just thrown if there were no user, with no
    // wait in between.
    const std::optional<QString> orgName = RecordContext::signedInUser()->orgName;
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    // Both requests write their reason into this one shared string, and it is read only if one of
    // them gave no list.
    auto failure = std::make_shared<QString>();
    auto owned = co_await ApiService::_getInstance().getManagedUserGroups(true, false, false, true, failure);
    if (!stillFor(model, userId))
        co_return;
    auto joined = co_await ApiService::_getInstance().getManagedUserGroups(true, true, false, true, failure);
    if (!stillFor(model, userId))
        co_return;
    // Both lists are needed: if either is missing, neither the groups nor the receivers are
    // replaced, so they never mix two loads.
    if (!owned || !joined) {
        // The receivers of the last load stay: a failed request says
        // nothing about the user's groups.
        self->loadFailed(*failure);
        co_return;
    }
    // Drops the user's own organisation from a group list; its name goes to buildReceivers
    // separately. With orgName "A1", groups "A1" and "B2" leave just "B2". Without an orgName
    // nothing is dropped.
    const auto notOrganisation = [&orgName](std::vector<ManagedUserGroup> list) {
        std::erase_if(list, [&orgName](const ManagedUserGroup &group) { return orgName && group.workgroupId == orgName; });
        return list;
    };
    model->ownedGroups = notOrganisation(owned.value_or(std::vector<ManagedUserGroup>{}));
    model->joinedGroups = notOrganisation(joined.value_or(std::vector<ManagedUserGroup>{}));
    model->receivers = MessageRules::buildReceivers(model->joinedGroups, model->ownedGroups, orgName);
    model->searchReceivers = model->receivers;
}

QCoro::Task<> MessageLogic::getSentMessage()
{
    const QString userId = signedInUserId();
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    auto failure = std::make_shared<QString>();
    auto sent = co_await ApiService::_getInstance().getSentMessages(failure);
    if (!stillFor(model, userId))
        co_return;
    if (!sent) {
        // The sent box of the last load stays.
        self->loadFailed(*failure);
        co_return;
    }
    std::vector<SentMessage> list = std::move(sent).value_or(std::vector<SentMessage>{});
    IndexedMessages<SentMessage> indexed = co_await indexOffLoop(std::move(list));
    // Indexing was another wait, so the check made after the request no longer counts.
    if (!stillFor(model, userId))
        co_return;
    model->setSentMessages(std::move(indexed.messages), std::move(indexed.index));
}

QCoro::Task<> MessageLogic::mergeReceivedMessage()
{
    const QString userId = signedInUserId();
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    std::vector<ReceivedMessage> shown;
    std::optional<int> unread;
    if (MessagesDB *store = _model.ports().store) {
        MessagesDB::Merge merged = co_await store->merge(userId, true);
        // Only the model's life matters here, for the use of `self`; whether the user is still the
        // same is checked below, before anything is shown.
        if (!model)
            co_return;
        if (merged.messages) {
            shown = std::move(*merged.messages);
        } else {
            // The server could not be asked: the stored inbox, as it was.
            self->loadFailed(QString());
            shown = co_await store->getReceivedMessage(userId);
        }
        unread = merged.unread;
    } else {
        // Without a store the inbox comes straight from the server, messages without an id are
        // left out, and `unread` stays unset.
        auto fetched = co_await ApiService::_getInstance().getReceivedMessages(true);
        if (!fetched) {
            self->loadFailed(QString());
            co_return;
        }
        shown = std::move(*fetched);
        std::erase_if(shown, [](const ReceivedMessage &message) { return !message.messageId; });
    }
    if (!stillFor(model, userId))
        co_return;
    IndexedMessages<ReceivedMessage> indexed = co_await indexOffLoop(std::move(shown));
    if (!stillFor(model, userId))
        co_return;
    model->setReceivedMessages(std::move(indexed.messages), std::move(indexed.index));
    model->notifyListeners();
    // A count that came with the merge is passed on directly. Otherwise it is read from the store,
    // which does nothing when there is no store.
    if (unread && model->ports().unreadCountChanged)
        model->ports().unreadCountChanged(*unread);
    else
        self->calcUnreadMessageCount();
}

QCoro::Task<QString> MessageLogic::sendMessage(QString title, QString content, QStringList receiverIds)
{
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    // The draft that was sent is the sender's: the reply may come after
    // another account signed in, whose draft stays.
    const QString sender = signedInUserId();
    // Taken before the wait because the model may be gone after it. The draft is deleted through
    // this pointer even then, so the store has to outlive the request.
    MessagesDB *store = _model.ports().store;
    // A refused send throws here, before the stored draft is deleted.
    const QString result = co_await ApiService::_getInstance().sendMessage(title, content, receiverIds);
    if (store)
        fireAndForget(deleteDraftOf(store, sender));
    if (!stillFor(model, sender))
        co_return result;
    // The message has already gone out, so an exception from reloading the sent box is reported
    // rather than thrown; the caller would otherwise take it for a failed send.
    try {
        co_await self->getSentMessage();
        if (model)
            fireAndForget(self->mergeReceivedMessage());
    } catch (...) {
        ErrorCapture::report(std::current_exception());
    }
    co_return result;
}

// Returns true on every path that returns; a failed request shows as an exception, thrown before
// the selection is cleared. Errors while reloading are reported and do not change the result.
QCoro::Task<bool> MessageLogic::deleteSentMessage(QStringList messageIds)
{
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    co_await ApiService::_getInstance().deleteSentMessage(messageIds);
    if (!model)
        co_return true;
    model->selectedSentMessageId.clear();
    try {
        co_await self->getSentMessage();
        if (!model)
            co_return true;
        // The inbox is reloaded only if a deleted message is also listed there, as with a message
        // sent to oneself: deleting "7" and "9" while the inbox holds "9" reloads it.
        const bool inInbox = std::any_of(model->receivedMessages().begin(), model->receivedMessages().end(),
                                         [&messageIds](const ReceivedMessage &message) {
                                             return message.messageId && messageIds.contains(*message.messageId);
                                         });
        if (inInbox) {
            model->selectedReceivedMessageId.clear();
            co_await self->mergeReceivedMessage();
        }
    } catch (...) {
        ErrorCapture::report(std::current_exception());
    }
    co_return true;
}

QCoro::Task<> MessageLogic::saveDraft(DraftMessage draft)
{
    MessagesDB *store = _model.ports().store;
    if (!store)
        co_return;
    // The user id is looked up inside the try, so having nobody signed in is logged like a storage
    // failure.
    try {
        // Only ever the signed-in user's draft.
        draft.userId = signedInUserId();
        co_await store->saveDraft(draft);
    } catch (const std::exception &e) {
        Log::warning(QStringLiteral("The draft was not saved: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<bool> MessageLogic::deleteDraft()
{
    MessagesDB *store = _model.ports().store;
    if (!store)
        co_return true;
    QString userId;
    try {
        userId = signedInUserId();
    } catch (const std::exception &e) {
        Log::warning(QStringLiteral("The draft was not deleted: %1").arg(QString::fromUtf8(e.what())));
        co_return true;
    }
    co_await deleteDraftOf(store, userId);
    co_return true;
}

// Static and fed only by its arguments, so it can finish after the model and logic are gone. The
// user id is taken by value because the coroutine outlives the caller's variable.
QCoro::Task<> MessageLogic::deleteDraftOf(MessagesDB *store, QString userId)
{
    try {
        co_await store->deleteDraft(userId);
    } catch (const std::exception &e) {
        Log::warning(QStringLiteral("The draft was not deleted: %1").arg(QString::fromUtf8(e.what())));
    }
}

void MessageLogic::calcUnreadMessageCount()
{
    MessagesDB *store = _model.ports().store;
    if (!store)
        return;
    const QString userId = signedInUserId();
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine, while captures would end with the temporary lambda at the first wait. The model
    // is not used, so the count can arrive after the page has closed, and it is dropped if another
    // user has signed in by then.
    fireAndForget([](MessagesDB *store, QString userId, std::function<void(int)> told) -> QCoro::Task<> {
        const int count = co_await store->getUnreadMessageCount(userId);
        if (told && signedIn(userId))
            told(count);
    }(store, userId, _model.ports().unreadCountChanged));
}

void MessageLogic::countAfterLeaving()
{
    // Leaving may happen after signing out, when calcUnreadMessageCount would throw, so the user
    // is checked first.
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (user && user->userId && !user->userId->isEmpty())
        calcUnreadMessageCount();
}

void MessageLogic::readMessage(const QString &messageId)
{
    MessagesDB *store = _model.ports().store;
    if (!store)
        return;
    const QString userId = signedInUserId();
    // The count is read once the flag is written, off the event loop; the
    // caller has already shown the message as read.
    fireAndForget([](MessagesDB *store, QString userId, QString messageId,
                     std::function<void(int)> told) -> QCoro::Task<> {
        co_await store->setIsRead(userId, messageId);
        const int count = co_await store->getUnreadMessageCount(userId);
        if (told && signedIn(userId))
            told(count);
    }(store, userId, messageId, _model.ports().unreadCountChanged));
}

void MessageLogic::toEdit()
{
    _model.dialogState = DialogState::edit;
    _model.isChanged = false;
    // Editing works on a copy; the draft itself changes only when keepDraft, discardDraft or
    // composed replaces it.
    _model.editDraftMessage = _model.draftMessage ? _model.draftMessage->copy() : DraftMessage::empty(signedInUserId());
    _model.notifyListeners();
}

void MessageLogic::toView()
{
    _model.dialogState = DialogState::view;
    _model.notifyListeners();
}

void MessageLogic::setMessageState(MessageState state)
{
    if (state == _model.messageState)
        return;
    _model.messageState = state;
    _model.notifyListeners();
}

bool MessageLogic::canSend(const QString &title, const QString &content) const
{
    // No draft being edited, a draft without a list and an empty list all count as having no
    // receiver.
    const bool receivers =
        _model.editDraftMessage && _model.editDraftMessage->receivers && !_model.editDraftMessage->receivers->empty();
    return !title.isEmpty() && !content.isEmpty() && receivers;
}

void MessageLogic::chooseReceiver(const MessageRules::ReceiverModel &entry)
{
    if (!_model.editDraftMessage)
        return;
    _model.isChanged = true;
    if (!_model.editDraftMessage->receivers)
        _model.editDraftMessage->receivers = std::vector<Receiver>{};
    _model.editDraftMessage->receivers->push_back(entry.toReceiver());
    _model.dialogState = DialogState::edit;
}

void MessageLogic::setReceivers(const std::vector<MessageRules::ReceiverModel> &chosen)
{
    if (!_model.editDraftMessage)
        return;
    _model.isChanged = true;
    std::vector<Receiver> receivers;
    for (const MessageRules::ReceiverModel &entry : chosen)
        receivers.push_back(entry.toReceiver());
    // Replaces the whole list, so an empty choice removes all receivers and canSend turns false.
    _model.editDraftMessage->receivers = std::move(receivers);
    _model.notifyListeners();
}

void MessageLogic::removeReceiver(int index)
{
    if (!_model.editDraftMessage || !_model.editDraftMessage->receivers)
        return;
    auto &receivers = *_model.editDraftMessage->receivers;
    // An index outside the list is ignored: with three receivers 0 to 2 are accepted, while -1 and
    // 3 change nothing.
    if (index < 0 || index >= int(receivers.size()))
        return;
    receivers.erase(receivers.begin() + index);
    _model.notifyListeners();
}

QCoro::Task<> MessageLogic::discardDraft()
{
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    // The id is read before the next line replaces the draft, so the empty draft keeps its owner.
    const QString userId = _model.draftMessage && _model.draftMessage->userId ? *_model.draftMessage->userId : QString();
    _model.draftMessage = DraftMessage::empty(userId);
    co_await self->deleteDraft();
    if (model)
        self->toView();
}

QCoro::Task<> MessageLogic::keepDraft(QString title, QString content)
{
    QPointer<MessageModel> model(&_model);
    MessageLogic *self = this;
    DraftMessage draft = DraftMessage::empty(_model.userId);
    draft.title = title;
    draft.content = content;
    draft.receivers = _model.editDraftMessage ? _model.editDraftMessage->receivers.value_or(std::vector<Receiver>{})
                                              : std::vector<Receiver>{};
    // The model gets the draft before it is stored, so a save that fails and is logged still
    // leaves the text in memory for this session.
    _model.draftMessage = draft;
    co_await self->saveDraft(draft);
    if (model)
        self->toView();
}

QCoro::Task<> MessageLogic::sendComposed(QString title, QString content)
{
    if (!_model.editDraftMessage)
        co_return;
    // Written into the edited draft before sending, so the typed text is still there when the send
    // throws.
    _model.editDraftMessage->title = title;
    _model.editDraftMessage->content = content;
    QStringList ids;
    for (const Receiver &receiver : _model.editDraftMessage->receivers.value_or(std::vector<Receiver>{}))
        ids << receiver.id.value_or(QString());
    co_await sendMessage(title, content, ids);
}

void MessageLogic::composed()
{
    _model.selectedSentMessageId.clear();
    _model.selectedReceivedMessageId.clear();
    _model.draftMessage = DraftMessage::empty(_model.draftMessage && _model.draftMessage->userId ? *_model.draftMessage->userId
                                                                                                 : _model.userId);
    // This notifies only if the state changes, so the toView call after it guarantees at least one
    // redraw when the sent box was already shown.
    setMessageState(MessageState::sent);
    toView();
}
