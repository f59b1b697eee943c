/*
 * Converts play lists to and from JSON, one at a time or as a map keyed by book id. The throwing
 * readers nest: readMapJson calls readJson for each value, so one bad list fails the whole map.
 * fromJson and mapFromJsonText run them under RecordJson::guarded, which turns the exception into
 * an empty result with an error text. Durations are bounded on the way in, not when written.
 */
#include "account/storage_play_list.h"

#include "base/records/record_json.h"

#include <algorithm>
#include <limits>

// The clamp works in 64 bits before the cast, so the cast cannot overflow: 0 gives 1 and 90000
// gives 86400.
int StoragePlayList::boundSeconds(qint64 seconds)
{
    return int(std::clamp<qint64>(seconds, 1, longestSeconds));
}

namespace {
// Stored durations keep what is small (a 0 is the reader's to raise) and
// lose only what is beyond the bound.
int storedSeconds(qint64 seconds)
{
    // The lower limit is there only to keep the cast in range: 0 and -5 stay as they are, while
    // 90000 becomes 86400.
    return int(std::min<qint64>(std::max<qint64>(seconds, std::numeric_limits<int>::min()), StoragePlayList::longestSeconds));
}
} // namespace

Json StoragePlayList::toJson() const
{
    Json itemsJson = Json::object();
    for (const auto &[key, seconds] : items)
        itemsJson[key.toStdString()] = seconds;
    Json out = Json::object();
    out["repeatPlay"] = repeatPlay;
    out["sameDuration"] = RecordJson::integer(sameDuration);
    out["items"] = std::move(itemsJson);
    return out;
}

StoragePlayList StoragePlayList::readJson(const Json &json)
{
    RecordJson::requireObject(json, "play list");
    StoragePlayList list;
    const auto repeat = RecordJson::optBool(json, "repeatPlay");
    if (!repeat)
        throw RecordReadError(QStringLiteral("\"repeatPlay\" is required"));
    list.repeatPlay = *repeat;
    if (const auto same = RecordJson::optInt64(json, "sameDuration"))
        list.sameDuration = storedSeconds(*same);
    const auto it = json.find("items");
    if (it == json.end() || !it->is_object())
        throw RecordReadError(QStringLiteral("\"items\" must be an object"));
    for (const auto &[key, value] : it->items()) {
        // A null, or a number written as 5.0, is not an integer to the JSON library and fails the
        // read here.
        if (!value.is_number_integer())
            throw RecordReadError(QStringLiteral("\"items\": expected integer seconds for \"%1\"")
                                      .arg(QString::fromStdString(key)));
        // optInt64 reads a named member, so the bare value is wrapped under a throwaway key. The
        // dereference below relies on the integer check above.
        const Json holder = {{"v", value}};
        list.items.insert(QString::fromStdString(key), storedSeconds(*RecordJson::optInt64(holder, "v")));
    }
    return list;
}

std::optional<StoragePlayList> StoragePlayList::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}

QString StoragePlayList::toString() const { return RecordJson::dump(toJson()); }

QString StoragePlayList::mapToJsonText(const StoragePlayListMap &map)
{
    Json out = Json::object();
    for (const auto &[bookId, list] : map)
        out[bookId.toStdString()] = list.toJson();
    return RecordJson::dump(out);
}

StoragePlayListMap StoragePlayList::readMapJson(const Json &json)
{
    RecordJson::requireObject(json, "play-list map");
    StoragePlayListMap map;
    for (const auto &[bookId, value] : json.items())
        map.insert(QString::fromStdString(bookId), readJson(value));
    return map;
}

std::optional<StoragePlayListMap> StoragePlayList::mapFromJsonText(const QString &text, QString *error)
{
    // Parsing happens inside the guarded call too, so malformed text is reported the same way as a
    // wrong shape.
    return RecordJson::guarded([&] { return readMapJson(RecordJson::parse(text)); }, error);
}
