#pragma once

#include "base/live_instance.h"
#include "net/records/message_bean.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DbBatchWriter;
class SqliteDatabase;

// messages.db in the application-support folder: each user's copy of the
// inbox with the read flags (the server does not keep them), and each user's
// one draft. Rows of every user who signed in on this computer stay; each
// operation touches only the rows of the user it names.
//
// The program's start-up makes the one instance before any user is restored
// (a test makes its own); while it lives it is MessagesDB::live(). The file is
// opened when the instance is made; when that fails every operation fails
// with the same error.
//
// The server decides which messages exist: a merge inserts the messages it
// lists for the first time (with its read flag), keeps the stored rows and
// read flags of those it still lists, and deletes the rows it no longer
// lists. Only a fetch that succeeded (code 200 with a list) may delete: a
// failed one, offline included, leaves every row and flag as it was.
class MessagesDB : public LiveInstance<MessagesDB> {
public:
    static constexpr const char *fileName = "messages.db";
    static constexpr int schemaVersion = 2;

    // The server's inbox of the signed-in user, or none when it could not be
    // had; `loading` shows the busy overlay.
    using InboxFetch = std::function<QCoro::Task<std::optional<std::vector<ReceivedMessage>>>(bool loading)>;

    // `folder`: the application-support folder. `fetch` defaults to the
    // server's inbox through ApiService.
    explicit MessagesDB(const QString &folder, InboxFetch fetch = {});
    ~MessagesDB();
    MessagesDB(const MessagesDB &) = delete;
    MessagesDB &operator=(const MessagesDB &) = delete;

    const QString &path() const { return _path; }

    // The user's stored inbox, newest first by the text of createdAt; read
    // off the event loop.
    QCoro::Task<std::vector<ReceivedMessage>> getReceivedMessage(QString userId);
    // Writes the message as the user's (its userId set), replacing a stored
    // row of the same message.
    QCoro::Task<> insertReceivedMessage(QString userId, ReceivedMessage message);
    QCoro::Task<> deleteReceivedMessage(QString userId, QStringList messageIds);
    QCoro::Task<> setIsRead(QString userId, QString messageId);
    QCoro::Task<int> getUnreadMessageCount(QString userId);

    // What a merge did: the server's list with the stored read flags (none
    // when the fetch failed), and the unread count after it.
    struct Merge {
        std::optional<std::vector<ReceivedMessage>> messages;
        int unread = 0;
    };
    // Fetches the inbox (without the busy overlay unless `loading`) and
    // merges it; a failed fetch changes nothing.
    QCoro::Task<Merge> merge(QString userId, bool loading = false);
    // Merges a list the server gave. Messages without an id cannot be kept
    // or marked read: they are left out (and out of the answer). Every
    // insert and the delete are one transaction.
    QCoro::Task<Merge> mergeFetched(QString userId, std::vector<ReceivedMessage> server);
    // merge() for the menu's badge: the unread count after it.
    QCoro::Task<int> mergeReceivedMessageAndGetCount(QString userId);

    QCoro::Task<std::optional<DraftMessage>> getDraftMessage(QString userId);
    // Replaces the draft of the draft's user; a draft without a user is
    // refused (it would belong to nobody).
    QCoro::Task<> saveDraft(DraftMessage draft);
    QCoro::Task<> deleteDraft(QString userId);

private:
    SqliteDatabase &db();
    void open();

    QString _path;
    InboxFetch _fetch;
    std::unique_ptr<SqliteDatabase> _db;
    std::unique_ptr<DbBatchWriter> _writer;
    std::exception_ptr _openError;
    // The unread count by user, as last counted; every write of a user's
    // rows forgets it (only this instance writes the file).
    QHash<QString, int> _unread;
    // False once this instance is gone: an operation still on its way (a
    // merge nobody waits for) ends with an error instead of touching it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
