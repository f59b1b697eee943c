// The stored-file endpoints of the local server: pre-signed URLs for a
// file's content, listing and deleting stored files. The item a request
// is about is decided from the storage key (or the folder path) it asks
// about, by SyncRepository::itemOfKey, the same rule the storage port uses;
// a "repoItemUUID" sent beside it must name that same item. The user must
// be allowed to read the item (URLs to download, listings) or edit it (URLs
// to upload, deletion). A key that is not of plain segments is refused like
// one the user may not touch; one under an item still to come is the first
// storing account's (a new book's files go up before the book itself), and
// only an id of the program's own form can be claimed so.

#include "server/repository_listing.h"
#include "base/path_safety.h"
#include "server/folvanex_server.h"
#include "server/json_text.h"

namespace {

FolvanexServer::Reply denied() { return FolvanexServer::Reply::envelope(403, QStringLiteral("Permission denied"), nullptr); }

} // namespace

void FolvanexServer::registerStoredFiles()
{
    // The user may do `needed` on the item: it exists and grants it, or it
    // is still to come and the user stores under it first.
    auto permitted = [this](const QString &uuid, const QString &userId, int needed) {
        if (const SyncRepository::Item *item = _repo->item(uuid))
            return (_repo->permissionOf(*item, userId) & needed) != 0;
        return (needed & SyncRepository::kEdit) ? _repo->claim(uuid, userId) : _repo->claimedBy(uuid, userId);
    };
    // A "repoItemUUID" sent beside a path names the path's own item or none.
    auto sameItem = [](const Json &body, const QString &uuid) {
        const QString named = jsonText(body, "repoItemUUID");
        return named.isEmpty() || named == uuid;
    };
    // The key of one stored file the user may do `needed` on, or the refusal.
    auto permittedKey = [permitted, sameItem](const Json &body, const QString &userId, int needed, QString *key) -> std::optional<Reply> {
        const QString fileName = jsonText(body, "fileName");
        if (fileName.isEmpty())
            return Reply::envelope(400, QStringLiteral("fileName missing"), nullptr);
        // A name is one segment: a whole key sent as a name is refused.
        if (!PathSafety::isSafeName(fileName))
            return denied();
        *key = storageKey(jsonText(body, "filePath"), fileName);
        const std::optional<QString> uuid = SyncRepository::itemOfKey(*key);
        if (!uuid || !sameItem(body, *uuid) || !permitted(*uuid, userId, needed))
            return denied();
        return std::nullopt;
    };

    auto contentUrl = [this, permittedKey](const QByteArray &method) {
        return signedIn([this, method, permittedKey](const Request &request, const QString &userId) {
            QString key;
            const int needed = method == "PUT" ? SyncRepository::kEdit : SyncRepository::kRead;
            if (std::optional<Reply> refusal = permittedKey(request.json(), userId, needed, &key))
                return *refusal;
            // A signature keeps its key for its lifetime: both are bounded.
            if (key.toUtf8().size() > _limits.storageKeyBytes)
                return tooLarge(QStringLiteral("File name"));
            if (heldSignatures(userId) >= _limits.signedUrlsPerAccount)
                return overHolding(QStringLiteral("signed URLs"));
            return Reply::ok(Json::array({Json{{"url", toStd(presign(key, method, userId))}}}));
        });
    };
    _routes.insert(QStringLiteral("/api/getDownloadRepositoryContentUrl"), contentUrl("GET"));
    _routes.insert(QStringLiteral("/api/getUploadRepositoryContentUrl"), contentUrl("PUT"));

    _routes.insert(QStringLiteral("/api/deleteRepositoryContent"), signedIn([this, permittedKey](const Request &request, const QString &userId) {
        QString key;
        if (std::optional<Reply> refusal = permittedKey(request.json(), userId, SyncRepository::kEdit, &key))
            return *refusal;
        removeBlob(key);
        return Reply::ok();
    }));

    // The files under the asked folder path, of the named item only.
    _routes.insert(QStringLiteral("/api/listRepositoryContents"), signedIn([this, permitted, sameItem](const Request &request, const QString &userId) {
        const Json body = request.json();
        const std::optional<QString> uuid = SyncRepository::itemOfFolder(jsonText(body, "filePath"));
        if (!uuid || !sameItem(body, *uuid) || !permitted(*uuid, userId, SyncRepository::kRead))
            return denied();
        QStringList keys = blobKeys();
        keys.removeIf([&](const QString &key) { return SyncRepository::itemOfKey(key) != uuid; });
        return Reply::ok(repositoryListing(keys, jsonText(body, "filePath"), [this](const QString &key) { return blobMd5(key); }));
    }));
}

// ---------------------------------------------------------------- stored bytes

QString FolvanexServer::storageAccountOf(const QString &key) const
{
    const std::optional<QString> uuid = SyncRepository::itemOfKey(key);
    if (!uuid)
        return {};
    if (const SyncRepository::Item *item = _repo->item(*uuid))
        return item->ownerId;
    return _repo->claimant(*uuid);
}

void FolvanexServer::countStored(const QString &key, std::optional<qint64> size)
{
    const std::optional<qint64> before = _storedBytes.sizeOf(key);
    _storedBytes.record(key, size, storageAccountOf(key));
    // A change the state folder rolls back is not counted either.
    if (_store)
        _store->undoOnRollback([this, key, before] { _storedBytes.record(key, before, storageAccountOf(key)); });
}

void FolvanexServer::recountStored()
{
    _storedBytes.clear();
    if (_store) {
        const QHash<QString, qint64> sizes = _store->blobSizes();
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            _storedBytes.record(it.key(), it.value(), storageAccountOf(it.key()));
    } else {
        for (auto it = _blobs.cbegin(); it != _blobs.cend(); ++it)
            _storedBytes.record(it.key(), it.value().size(), storageAccountOf(it.key()));
    }
}

std::optional<FolvanexServer::Reply> FolvanexServer::storageQuotaRefusal(const QByteArray &method, const QUrl &url,
                                                                         qint64 size) const
{
    if (method != "PUT")
        return std::nullopt;
    const QString key = storageKeyOf(url);
    const QString account = storageAccountOf(key);
    if (account.isEmpty() || _storedBytes.keptWith(account, key, size) <= _limits.storedBytes)
        return std::nullopt;
    // Refused as the body cap refuses: from the head when it declares the
    // length, else once the upload is whole.
    Reply reply = Reply::envelope(413, QStringLiteral("Storage quota exceeded"), nullptr);
    reply.status = 413;
    return reply;
}
