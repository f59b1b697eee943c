#pragma once

#include "account/storage_play_list.h"
#include "base/json.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The saved autoplay settings of every book, kept under "playlist" in the
// preferences store and as the user property "playlists" on the server.
//
// Both copies are read book by book: one book's entry of the wrong shape
// is left out (and kept as it is when the copy is written back), never the
// whole map. A save changes one book's entry in a freshly read copy, so it
// never erases other books' entries, whatever the screen loaded before.
class PlayListStore {
public:
    // The local map; none when nothing is stored. Entries that cannot be
    // read are left out.
    static QCoro::Task<std::optional<StoragePlayListMap>> loadLocal();
    // Replaces the whole local map (the server's copy wins when it comes).
    static QCoro::Task<bool> saveLocalMap(StoragePlayListMap map);
    // Writes one book's entry into the stored local map.
    static QCoro::Task<bool> saveLocal(QString bookId, StoragePlayList list);

    // The server's map read with the user record; none when the record
    // cannot be read or holds no play lists.
    static QCoro::Task<std::optional<StoragePlayListMap>> loadServer();
    // Reads the server's copy anew and sends it back with this book's entry
    // replaced. When the server's copy cannot be read (no reply, a text that
    // is no JSON object) nothing is sent, so nothing stored there is lost;
    // false then, with the reason in the log.
    static QCoro::Task<bool> saveServer(QString bookId, StoragePlayList list);

    // Reads a stored map text entry by entry.
    static StoragePlayListMap readEntries(const Json &object);
    // The object with the book's entry replaced (added at the end when new).
    static Json withEntry(Json object, const QString &bookId, const StoragePlayList &list);
};
