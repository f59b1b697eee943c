/*
 * Turns the aggregation records into JSON and back. The readers in the unnamed namespace build on
 * a few typed getters that throw SyncReadBad at the first value they cannot accept, and
 * syncReadConfig and the log page reader pass that failure up from their nested records. The
 * public fromJson functions catch it and return none, so a caller gets a complete record or
 * nothing. The toJson functions work the other way, nesting the records' own toJson results and
 * writing absent optionals as null.
 */
#include "net/aggregation/sync_config.h"


#include <cmath>
#include <limits>

namespace {

// Thrown inside the readers; fromJson turns it into none.
struct SyncReadBad {};

// A missing key and an explicit null come back alike, as a reference to the shared null, which is
// static so that it outlives the call. Otherwise the reference points into the given object, which
// must stay alive while it is used. A value that is no object, such as a 5 in a list of jobs,
// fails here.
const Json &syncMember(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        throw SyncReadBad{};
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// An empty text passes; a missing key fails, because the null that stands for it is not a string.
QString syncRequiredText(const Json &object, const char *key)
{
    const Json &value = syncMember(object, key);
    if (!value.is_string())
        throw SyncReadBad{};
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// Three outcomes: missing or null gives none, a string gives its text, and a wrong kind such as 42
// fails the record instead of counting as absent.
std::optional<QString> syncOptionalText(const Json &object, const char *key)
{
    const Json &value = syncMember(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw SyncReadBad{};
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// Nothing is converted: 0, 1 and "true" fail just as a missing key does.
bool syncRequiredBool(const Json &object, const char *key)
{
    const Json &value = syncMember(object, key);
    if (!value.is_boolean())
        throw SyncReadBad{};
    return value.get<bool>();
}

// Any JSON number, cut towards zero; one outside the range of 64 bits fails.
std::optional<qint64> syncOptionalInt(const Json &object, const char *key)
{
    const Json &value = syncMember(object, key);
    if (value.is_null())
        return std::nullopt;
    // Unsigned first: the reader keeps every number of zero or more as
    // unsigned, and is_number_integer() holds for those too, so reading one
    // beyond 64 signed bits as signed would wrap it below zero.
    if (value.is_number_unsigned()) {
        // For example, 9223372036854775808 is one above the largest signed value and fails here,
        // while 9223372036854775807 passes.
        const auto v = value.get<quint64>();
        if (v > quint64(std::numeric_limits<qint64>::max()))
            throw SyncReadBad{};
        return qint64(v);
    }
    // Negative integers from a parsed text arrive here and fit as they are, since the parser turns
    // integers beyond 64 bits into floating point.
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // Cutting comes before the range test: -3.7 becomes -3. The limits lie slightly inside the
        // true 64-bit range of about 9.223e18, because casting a double outside that range is
        // undefined. NaN would pass both comparisons, hence isfinite.
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            throw SyncReadBad{};
        return qint64(d);
    }
    // Booleans and numbers written as text, such as "5", end here.
    throw SyncReadBad{};
}

// Turns the none of syncOptionalInt, which stands for a missing key or null, into a failure; the
// cutting and range rules stay the same.
qint64 syncRequiredInt(const Json &object, const char *key)
{
    const std::optional<qint64> value = syncOptionalInt(object, key);
    if (!value)
        throw SyncReadBad{};
    return *value;
}

Json syncText(const QString &value) { return value.toStdString(); }

Json syncOptional(const std::optional<qint64> &value) { return value ? Json(*value) : Json(nullptr); }

Json syncOptional(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(nullptr); }

// syncConfigId is optional in the struct but required here, so an entry written with a null
// syncConfigId does not read back.
SyncConfigEntry syncReadEntry(const Json &json)
{
    SyncConfigEntry e;
    e.id = syncOptionalInt(json, "id");
    e.syncConfigId = syncRequiredInt(json, "syncConfigId");
    e.sourceFolder = syncRequiredText(json, "sourceFolder");
    e.targetBookUUID = syncRequiredText(json, "targetBookUUID");
    e.targetSectionUUID = syncOptionalText(json, "targetSectionUUID");
    e.isSubSection = syncRequiredBool(json, "isSubSection");
    e.isDeleteAllowed = syncRequiredBool(json, "isDeleteAllowed");
    e.isSubfoldersIncluded = syncRequiredBool(json, "isSubfoldersIncluded");
    return e;
}

SyncConfig syncReadConfig(const Json &json)
{
    SyncConfig c;
    c.id = syncOptionalInt(json, "id");
    // Read in 64 bits and checked before it is narrowed to int: 2147483648 fails instead of
    // wrapping to a negative interval.
    const qint64 interval = syncRequiredInt(json, "syncInterval");
    if (interval < std::numeric_limits<int>::min() || interval > std::numeric_limits<int>::max())
        throw SyncReadBad{};
    c.syncInterval = int(interval);
    c.targetBookUUID = syncRequiredText(json, "targetBookUUID");
    c.username = syncRequiredText(json, "username");
    c.userid = syncRequiredText(json, "userid");
    c.accessToken = syncRequiredText(json, "accessToken");
    c.refreshToken = syncRequiredText(json, "refreshToken");
    c.lastAPICall = syncRequiredInt(json, "lastAPICall");
    c.userFirstName = syncRequiredText(json, "userFirstName");
    c.userLastName = syncRequiredText(json, "userLastName");
    c.serverUrl = syncRequiredText(json, "serverUrl");
    // A missing list fails, since null is no array; an empty array is accepted and gives a job
    // without entries. One bad entry throws out of the loop and fails the whole job.
    const Json &entries = syncMember(json, "entries");
    if (!entries.is_array())
        throw SyncReadBad{};
    c.entries.reserve(entries.size());
    for (const Json &entry : entries)
        c.entries.push_back(syncReadEntry(entry));
    return c;
}

// The time must parse in one of the two ISO forms, so a line returned from here has a valid time.
// Unlike the optional section of a job entry, targetSectionID must be present as a string, though
// it may be empty.
SyncLog syncReadLog(const Json &json)
{
    SyncLog l;
    l.id = syncOptionalInt(json, "id");
    const QString time = syncRequiredText(json, "time");
    l.time = QDateTime::fromString(time, Qt::ISODateWithMs);
    if (!l.time.isValid())
        l.time = QDateTime::fromString(time, Qt::ISODate);
    if (!l.time.isValid())
        throw SyncReadBad{};
    l.operation = syncRequiredText(json, "operation");
    l.targetUserID = syncRequiredText(json, "targetUserID");
    l.targetBookID = syncRequiredText(json, "targetBookID");
    l.targetSectionID = syncRequiredText(json, "targetSectionID");
    l.sourceFileName = syncRequiredText(json, "sourceFileName");
    return l;
}

} // namespace

Json SyncConfigEntry::toJson() const
{
    Json j = Json::object();
    j["id"] = syncOptional(id);
    j["syncConfigId"] = syncOptional(syncConfigId);
    j["sourceFolder"] = syncText(sourceFolder);
    j["targetBookUUID"] = syncText(targetBookUUID);
    j["targetSectionUUID"] = syncOptional(targetSectionUUID);
    j["isSubSection"] = isSubSection;
    j["isDeleteAllowed"] = isDeleteAllowed;
    j["isSubfoldersIncluded"] = isSubfoldersIncluded;
    return j;
}

// Catches just the readers' own failure type; other exceptions, such as running out of memory,
// pass through to the caller.
std::optional<SyncConfigEntry> SyncConfigEntry::fromJson(const Json &json)
{
    try {
        return syncReadEntry(json);
    } catch (const SyncReadBad &) {
        return std::nullopt;
    }
}

// The result holds both tokens as plain text, so treat it, and any text dumped from it, as a
// secret.
Json SyncConfig::toJson() const
{
    Json j = Json::object();
    j["id"] = syncOptional(id);
    j["syncInterval"] = syncInterval;
    j["targetBookUUID"] = syncText(targetBookUUID);
    j["username"] = syncText(username);
    j["userid"] = syncText(userid);
    j["accessToken"] = syncText(accessToken);
    j["refreshToken"] = syncText(refreshToken);
    j["lastAPICall"] = lastAPICall;
    j["userFirstName"] = syncText(userFirstName);
    j["userLastName"] = syncText(userLastName);
    j["serverUrl"] = syncText(serverUrl);
    // Starting from an array makes a job without entries write [] and not null, which
    // syncReadConfig would refuse.
    Json list = Json::array();
    for (const SyncConfigEntry &entry : entries)
        list.push_back(entry.toJson());
    j["entries"] = std::move(list);
    return j;
}

std::optional<SyncConfig> SyncConfig::fromJson(const Json &json)
{
    try {
        return syncReadConfig(json);
    } catch (const SyncReadBad &) {
        return std::nullopt;
    }
}

// An empty array gives an empty list, which is different from none: none means the reply was no
// array or held a bad job. Jobs already read before a bad one are dropped with the local vector.
std::optional<std::vector<SyncConfig>> SyncConfig::listFromJson(const Json &json)
{
    if (!json.is_array())
        return std::nullopt;
    std::vector<SyncConfig> out;
    out.reserve(json.size());
    try {
        for (const Json &job : json)
            out.push_back(syncReadConfig(job));
    } catch (const SyncReadBad &) {
        return std::nullopt;
    }
    return out;
}

// The password goes in as plain text when it is set, so the result needs the same care as the
// tokens of a job.
Json CoordinatorLoginUser::toJson() const
{
    Json j = Json::object();
    j["userId"] = syncOptional(userId);
    j["url"] = syncOptional(url);
    j["userName"] = syncOptional(userName);
    j["password"] = syncOptional(password);
    j["language"] = syncOptional(language);
    j["platform"] = syncOptional(platform);
    j["deviceId"] = syncOptional(deviceId);
    return j;
}

// Holds the user's password and the job's tokens together, each under the object that toJson of
// its part builds.
Json CoordinatorLoginRequest::toJson() const
{
    Json j = Json::object();
    j["user"] = user.toJson();
    j["config"] = config.toJson();
    return j;
}

Json SyncLogRequest::toJson() const
{
    Json j = Json::object();
    j["userId"] = syncText(userId);
    // An empty list of operations is sent as [], not left out.
    Json ops = Json::array();
    for (const QString &op : operationType)
        ops.push_back(op.toStdString());
    j["operationType"] = std::move(ops);
    j["limit"] = limit;
    j["offset"] = offset;
    return j;
}

SyncLogRequest SyncLogRequest::getDefault(const QString &userId)
{
    SyncLogRequest r;
    r.userId = userId;
    r.operationType = {QStringLiteral("Start"), QStringLiteral("Add"), QStringLiteral("Delete"),
                       QStringLiteral("Update")};
    r.limit = 10;
    r.offset = 0;
    return r;
}

// Written with milliseconds, the form syncReadLog tries first. An invalid time becomes an empty
// text, which syncReadLog refuses, so such a line does not read back.
Json SyncLog::toJson() const
{
    Json j = Json::object();
    j["id"] = syncOptional(id);
    j["time"] = time.toString(Qt::ISODateWithMs).toStdString();
    j["operation"] = syncText(operation);
    j["targetUserID"] = syncText(targetUserID);
    j["targetBookID"] = syncText(targetBookID);
    j["targetSectionID"] = syncText(targetSectionID);
    j["sourceFileName"] = syncText(sourceFileName);
    return j;
}

std::optional<SyncLog> SyncLog::fromJson(const Json &json)
{
    try {
        return syncReadLog(json);
    } catch (const SyncReadBad &) {
        return std::nullopt;
    }
}

Json SyncLogResponse::toJson() const
{
    Json j = Json::object();
    Json list = Json::array();
    for (const SyncLog &line : logs)
        list.push_back(line.toJson());
    j["logs"] = std::move(list);
    j["totalResult"] = totalResult;
    return j;
}

// One unreadable line fails the whole page, and so does a missing totalResult. A negative count is
// tolerated instead: -1 reads as 0. The count is not compared with the number of lines, because it
// covers more than this page.
std::optional<SyncLogResponse> SyncLogResponse::fromJson(const Json &json)
{
    try {
        SyncLogResponse r;
        const Json &lines = syncMember(json, "logs");
        if (!lines.is_array())
            return std::nullopt;
        for (const Json &line : lines)
            r.logs.push_back(syncReadLog(line));
        // The count comes from the tool: anything below zero is nothing.
        r.totalResult = std::max<qint64>(0, syncRequiredInt(json, "totalResult"));
        return r;
    } catch (const SyncReadBad &) {
        return std::nullopt;
    }
}
