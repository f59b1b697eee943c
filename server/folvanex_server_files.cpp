// The stored-file endpoints of the local server: pre-signed URLs for a
// file's content, listing and deleting stored files. Every request names a
// repository item (explicitly, or through the folder path it asks about);
// the user must be allowed to read it (URLs to download, listings) or edit
// it (URLs to upload, deletion), and the key asked for must lie under that
// item's own folders. A request that names no item is refused like one the
// user may not touch; one that names an item still to come is the first
// storing account's (a new book's files go up before the book itself).

#include "server/repository_listing.h"
#include "server/folvanex_server.h"
#include "server/json_text.h"

namespace {

// The item a request names: "repoItemUUID", or the part of "filePath"
// before "_book" (the whole path: a cover, or a question book's files).
QString namedItem(const Json &body)
{
    const QString named = jsonText(body, "repoItemUUID");
    if (!named.isEmpty())
        return named;
    const QString path = jsonText(body, "filePath");
    const qsizetype book = path.indexOf(QLatin1String("_book"));
    return book >= 0 ? path.left(book) : path;
}

// The item's own folders: "<id>/" (cover, question book files) and
// "<id>_book/" (the book's folder tree); a key of plain segments only.
bool underItem(const QString &key, const QString &uuid)
{
    if (!key.startsWith(uuid + QLatin1Char('/')) && !key.startsWith(uuid + QLatin1String("_book/")))
        return false;
    if (key.contains(QLatin1Char('\\')))
        return false;
    for (const QString &segment : key.split(QLatin1Char('/')))
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    return true;
}

FolvanexServer::Reply denied() { return FolvanexServer::Reply::envelope(403, QStringLiteral("Permission denied"), nullptr); }

} // namespace

void FolvanexServer::registerStoredFiles()
{
    // The item the request names, when it exists and the user may do
    // `needed` on it; none otherwise.
    auto permittedItem = [this](const Json &body, const QString &userId, int needed) -> std::optional<QString> {
        const QString uuid = namedItem(body);
        if (uuid.isEmpty())
            return std::nullopt;
        if (const SyncRepository::Item *item = _repo->item(uuid))
            return (_repo->permissionOf(*item, userId) & needed) ? std::optional<QString>(uuid) : std::nullopt;
        // An item still to come: only the account that stores under it first.
        const bool mine = (needed & SyncRepository::kEdit) ? _repo->claim(uuid, userId) : _repo->claimedBy(uuid, userId);
        return mine ? std::optional<QString>(uuid) : std::nullopt;
    };
    // The key of one stored file the user may do `needed` on, or the refusal.
    auto permittedKey = [permittedItem](const Json &body, const QString &userId, int needed, QString *key) -> std::optional<Reply> {
        const QString fileName = jsonText(body, "fileName");
        if (fileName.isEmpty())
            return Reply::envelope(400, QStringLiteral("fileName missing"), nullptr);
        const std::optional<QString> uuid = permittedItem(body, userId, needed);
        *key = storageKey(jsonText(body, "filePath"), fileName);
        if (!uuid || !underItem(*key, *uuid))
            return denied();
        return std::nullopt;
    };

    auto contentUrl = [this, permittedKey](const QByteArray &method) {
        return signedIn([this, method, permittedKey](const Request &request, const QString &userId) {
            QString key;
            const int needed = method == "PUT" ? SyncRepository::kEdit : SyncRepository::kRead;
            if (std::optional<Reply> refusal = permittedKey(request.json(), userId, needed, &key))
                return *refusal;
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
    _routes.insert(QStringLiteral("/api/listRepositoryContents"), signedIn([this, permittedItem](const Request &request, const QString &userId) {
        const Json body = request.json();
        const std::optional<QString> uuid = permittedItem(body, userId, SyncRepository::kRead);
        if (!uuid)
            return denied();
        QStringList keys = blobKeys();
        keys.removeIf([&](const QString &key) { return !underItem(key, *uuid); });
        return Reply::ok(repositoryListing(keys, jsonText(body, "filePath"), [this](const QString &key) { return blobMd5(key); }));
    }));
}
