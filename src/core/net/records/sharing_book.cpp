/*
 * Reads a book's sharing settings from server JSON, checking them on the way, and writes them
 * back. One bad time, permission or list entry throws and so rejects the whole record; fromJson
 * turns that into an empty result with a reason. Times are checked by parsing but kept as the
 * server's text. The written form is narrower than the one read: title and description are left
 * out, and so are empty lists.
 */
#include "net/records/sharing_book.h"

#include "base/format_util.h"
#include "base/records/record_json.h"

namespace {

// A missing or empty text passes as "no time set"; only a non-empty text that does not parse is an
// error. The original text is returned, so writing it back does not change its format.
std::optional<QString> optTime(const Json &json, const char *key)
{
    std::optional<QString> text = RecordJson::optText(json, key);
    if (text && !text->isEmpty() && !FormatUtil::parseServerTime(*text).isValid())
        throw RecordReadError(QStringLiteral("\"%1\": not a time").arg(QString::fromUtf8(key)));
    return text;
}

// T needs a static readJson that returns a T. An absent or null member gives an empty list, but a
// member of another type throws.
template <typename T>
std::vector<T> optList(const Json &json, const char *key)
{
    std::vector<T> out;
    const Json *list = RecordJson::nonNull(json, key);
    if (!list)
        return out;
    if (!list->is_array())
        throw RecordReadError(QStringLiteral("\"%1\": not a list").arg(QString::fromUtf8(key)));
    out.reserve(list->size());
    for (const Json &element : *list)
        out.push_back(T::readJson(element));
    return out;
}

} // namespace

SharingBook SharingBook::readJson(const Json &json)
{
    RecordJson::requireObject(json, "sharing book");
    SharingBook book;
    book.uuid = RecordJson::optText(json, "uuid");
    book.owner = RecordJson::optText(json, "owner");
    book.title = RecordJson::optText(json, "title");
    book.description = RecordJson::optText(json, "description");
    book.enableAccessCode = RecordJson::optBool(json, "enableAccessCode");
    book.accessCodePermission = RecordJson::optInt64(json, "accessCodePermission");
    // The range is tested only when a value is present: 7 passes, -1 and 2147483648 are refused,
    // and an absent permission stays absent.
    if (book.accessCodePermission && !Permission::plausible(*book.accessCodePermission))
        throw RecordReadError(QStringLiteral("\"accessCodePermission\": no permission"));
    book.accessCode = RecordJson::optText(json, "accessCode");
    book.permission = RecordJson::optInt64(json, "permission");
    book.enableSharingDuration = RecordJson::optBool(json, "enableSharingDuration");
    book.sharingBeginsAt = optTime(json, "sharingBeginsAt");
    book.sharingEndsAt = optTime(json, "sharingEndsAt");
    book.accessCodeExpiresAt = RecordJson::optText(json, "accessCodeExpiresAt");
    book.accessCodeSharableTo = RecordJson::optText(json, "accessCodeSharableTo");
    book.sharedUsers = optList<SharingUsers>(json, "sharedUsers");
    book.sharedGroups = optList<SharedGroups>(json, "sharedGroups");
    return book;
}

std::optional<SharingBook> SharingBook::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}

Json SharingBook::toJson() const
{
    Json out = Json::object();
    out["uuid"] = RecordJson::text(uuid);
    out["owner"] = RecordJson::text(owner);
    out["enableAccessCode"] = RecordJson::boolean(enableAccessCode);
    out["accessCode"] = RecordJson::text(accessCode);
    out["accessCodePermission"] = RecordJson::integer(accessCodePermission);
    out["permission"] = RecordJson::integer(permission);
    out["enableSharingDuration"] = RecordJson::boolean(enableSharingDuration);
    out["sharingBeginsAt"] = RecordJson::text(sharingBeginsAt);
    out["sharingEndsAt"] = RecordJson::text(sharingEndsAt);
    out["accessCodeExpiresAt"] = RecordJson::text(accessCodeExpiresAt);
    out["accessCodeSharableTo"] = RecordJson::text(accessCodeSharableTo);
    // The key is omitted for an empty list, and optList reads a missing key as an empty list, so
    // nothing is lost between the two. Code that reads this JSON must not expect the key to be
    // there.
    if (!sharedUsers.empty()) {
        Json users = Json::array();
        for (const SharingUsers &user : sharedUsers)
            users.push_back(user.toJson());
        out["sharedUsers"] = std::move(users);
    }
    if (!sharedGroups.empty()) {
        Json groups = Json::array();
        for (const SharedGroups &group : sharedGroups)
            groups.push_back(group.toJson());
        out["sharedGroups"] = std::move(groups);
    }
    return out;
}
