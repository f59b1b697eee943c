#pragma once

#include "base/records/ordered_text_map.h"
#include "base/json.h"

#include <QString>

#include <optional>

class StoragePlayList;
// The saved play lists of every book, by book id.
using StoragePlayListMap = OrderedTextMap<StoragePlayList>;

// The saved autoplay settings of one book: repeat, one common image duration
// (or none when each image has its own) and the chosen items with their
// seconds, keyed by file id (or section id for a video-site web section).
class StoragePlayList {
public:
    // The longest a picture is shown in a run: a day. Longer waits are no
    // slide show, and a bound keeps the milliseconds of a wait well inside
    // an int.
    static constexpr int longestSeconds = 24 * 60 * 60;
    // A duration brought into 1 .. longestSeconds.
    static int boundSeconds(qint64 seconds);

    bool repeatPlay = false;
    std::optional<int> sameDuration;
    OrderedTextMap<int> items;

    // {"repeatPlay", "sameDuration" (null when off), "items"}.
    Json toJson() const;
    // "repeatPlay" (boolean) and "items" (object of integers) are required,
    // "sameDuration" is an integer or absent/null; any other shape fails and
    // gives no record. Durations above longestSeconds (however large) read
    // as longestSeconds.
    static std::optional<StoragePlayList> fromJson(const Json &json, QString *error = nullptr);
    // As fromJson, but throws RecordReadError (for readers nesting it).
    static StoragePlayList readJson(const Json &json);
    // The JSON text of toJson, for diagnostics.
    QString toString() const;

    // The stored form of the whole map: a JSON text whose members are book
    // ids and whose values are play-list objects. Reading fails as a whole
    // when the text is not such an object.
    static QString mapToJsonText(const StoragePlayListMap &map);
    static std::optional<StoragePlayListMap> mapFromJsonText(const QString &text, QString *error = nullptr);
    static StoragePlayListMap readMapJson(const Json &json);

    bool operator==(const StoragePlayList &) const = default;
};
