/*
 * Keeps each book's autoplay settings as one JSON object keyed by book id, locally in the
 * preferences store and on the server as text in a user property. Both saves read the current
 * copy, replace one entry through withEntry and write the whole object back. Both loads pass the
 * object through readEntries, which drops entries it cannot parse. The local and server paths
 * differ on unreadable data: the local save starts over from an empty object, while the server
 * save sends nothing.
 */
#include "sync/play_list_store.h"

#include "account/user_bean.h"
#include "net/api_service.h"
#include "base/records/record_json.h"
#include "base/log.h"
#include "base/sp_util.h"

#include <QMap>

namespace {
const QString kKey = QStringLiteral("playlist");

// The stored local object; an empty one when there is none or it is no
// JSON object (nothing readable would be lost by replacing it).
Json storedObject(SPUtil *store)
{
    try {
        const std::optional<Json> value = store->getObject(kKey);
        if (value)
            return *value;
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("Stored play lists unreadable: ") + QString::fromUtf8(e.what()));
    }
    return Json::object();
}

// The server's "playlists" text as an object: none when it is there but is
// no JSON object (it must not be overwritten blindly).
std::optional<Json> serverObject(const UserBean &user)
{
    // A user without properties counts as having no play lists yet, so the first save can go ahead
    // with an empty object.
    if (!user.property || !user.property->is_object())
        return Json::object();
    const auto it = user.property->find("playlists");
    if (it == user.property->end() || it->is_null())
        return Json::object();
    // From here on something is stored under the key, so anything but the text of a JSON object
    // gives none, which makes saveServer stop before it overwrites that value.
    if (!it->is_string())
        return std::nullopt;
    const std::optional<Json> parsed = JsonText::tryParse(it->get<std::string>());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return *parsed;
}
} // namespace

StoragePlayListMap PlayListStore::readEntries(const Json &object)
{
    StoragePlayListMap map;
    if (!object.is_object())
        return map;
    // A bad entry is only logged. The object itself is not changed, so a save that goes through
    // withEntry still carries that entry along.
    for (const auto &[bookId, value] : object.items()) {
        QString error;
        if (const std::optional<StoragePlayList> list = StoragePlayList::fromJson(value, &error))
            map.insert(QString::fromStdString(bookId), *list);
        else
            Log::writeLogLine(QStringLiteral("Play list of book %1 unreadable: %2")
                                   .arg(QString::fromStdString(bookId), error));
    }
    return map;
}

Json PlayListStore::withEntry(Json object, const QString &bookId, const StoragePlayList &list)
{
    // An entry can only be set by key on an object, so any other value is replaced first.
    if (!object.is_object())
        object = Json::object();
    object[bookId.toStdString()] = list.toJson();
    return object;
}

QCoro::Task<std::optional<StoragePlayListMap>> PlayListStore::loadLocal()
{
    SPUtil *store = co_await SPUtil::getInstance();
    std::optional<Json> value;
    try {
        value = store->getObject(kKey);
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("Stored play lists unreadable: ") + QString::fromUtf8(e.what()));
    }
    if (!value)
        co_return std::nullopt;
    // A stored value that is no object still yields an empty map here, not none.
    co_return readEntries(*value);
}

QCoro::Task<bool> PlayListStore::saveLocalMap(StoragePlayListMap map)
{
    SPUtil *store = co_await SPUtil::getInstance();
    Json object = Json::object();
    for (const auto &[bookId, list] : map)
        object[bookId.toStdString()] = list.toJson();
    co_return co_await store->setObject(kKey, std::move(object));
}

QCoro::Task<bool> PlayListStore::saveLocal(QString bookId, StoragePlayList list)
{
    SPUtil *store = co_await SPUtil::getInstance();
    Json merged = withEntry(storedObject(store), bookId, list);
    const bool saved = co_await store->setObject(kKey, std::move(merged));
    co_return saved;
}

QCoro::Task<std::optional<StoragePlayListMap>> PlayListStore::loadServer()
{
    const std::optional<UserBean> user = co_await ApiService::_getInstance().getUser();
    if (!user)
        co_return std::nullopt;
    const std::optional<Json> object = serverObject(*user);
    // An empty object counts as no play lists. An object whose entries are all unreadable does
    // not, and gives an empty map.
    if (!object || object->empty())
        co_return std::nullopt;
    co_return readEntries(*object);
}

QCoro::Task<bool> PlayListStore::saveServer(QString bookId, StoragePlayList list)
{
    const std::optional<UserBean> user = co_await ApiService::_getInstance().getUser();
    if (!user) {
        Log::writeLogLine(QStringLiteral("Play list not saved on the server: its copy could not be read"));
        co_return false;
    }
    const std::optional<Json> object = serverObject(*user);
    if (!object) {
        Log::writeLogLine(QStringLiteral("Play list not saved on the server: its copy is not a play-list map"));
        co_return false;
    }
    const Json merged = withEntry(*object, bookId, list);
    QMap<QString, Json> map;
    // The property is sent as a map from book id to entry, including the entries that were not
    // touched.
    for (const auto &[id, value] : merged.items())
        map.insert(QString::fromStdString(id), value);
    co_return co_await ApiService::_getInstance().modifyProperty(std::move(map));
}
