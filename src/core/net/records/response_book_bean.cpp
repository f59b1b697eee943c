/*
 * Builds repository items from a server listing and writes them back as JSON. Both ways of reading
 * meet in readItem: one finds the metadata text inside the item, the other is handed it
 * separately. The item's own members are read first; then the metadata text is parsed as a book or
 * a question book, or skipped when the caller asks for that. Errors travel as exceptions until the
 * fromJson functions turn them into an empty result.
 */
#include "net/records/response_book_bean.h"

#include "account/user_bean.h"
#include "base/records/record_json.h"

ResponseBookBean::ResponseBookBean(std::optional<bool> deleted, std::optional<QString> uuid)
    : ResponseBookBean(std::move(deleted), std::move(uuid), Args())
{
}

ResponseBookBean::ResponseBookBean(std::optional<bool> deleted, std::optional<QString> uuid, const Args &args)
    : uuid(std::move(uuid)), deleted(deleted), createTime(args.createTime), updateTime(args.updateTime),
      ownerId(args.ownerId), permission(args.permission), baseRevision(args.baseRevision)
{
}

namespace {

// metadata is only a view: the text behind it must stay alive for the whole call, though not
// afterwards.
ResponseBookBean readItem(const Json &json, std::optional<std::string_view> metadata, bool readText,
                          const UserBean *user)
{
    RecordJson::requireObject(json, "repository item");
    ResponseBookBean b;
    b.uuid = RecordJson::optText(json, "uuid");
    b.deleted = RecordJson::optBool(json, "deleted");
    b.createTime = RecordJson::optText(json, "createTime");
    b.updateTime = RecordJson::optText(json, "updateTime");
    b.ownerId = RecordJson::optText(json, "ownerId");
    b.permission = RecordJson::optInt(json, "permission");
    b.baseRevision = RecordJson::optInt64(json, "baseRevision");
    // A missing list becomes an empty one, so children is set on an item that was read, unlike on
    // one made by the constructors.
    b.children = RecordJson::optTextList(json, "children").value_or(QStringList());
    b.metatype = RecordJson::optInt(json, "metatype");
    // Checked before the readText test, so an item without a metadata text fails even when its
    // text would be skipped.
    if (!metadata)
        throw RecordReadError(QStringLiteral("repository item: \"metadata\" must be a text"));
    if (!readText) {
        // Returns before any parsing: metadata and questionBook stay null, and neither damaged
        // book text nor the access code is noticed on this path.
        b.knownRevision = true;
        return b;
    }
    const Json decoded = RecordJson::parse(*metadata);
    // An absent metatype does not equal 2, so it takes the book branch, as does any other number.
    if (b.metatype == 2) {
        b.questionBook = PublishedQuestionBook::readJson(decoded, user ? user->userId : std::nullopt);
    } else {
        b.metadata = Book::readJson(decoded, user ? user->firstName : std::nullopt,
                                    user ? user->lastName : std::nullopt);
        // The access code belongs to the item, not to the book's JSON.
        b.metadata->accessCode = RecordJson::optText(json, "accessCode");
    }
    return b;
}

} // namespace

ResponseBookBean ResponseBookBean::readJson(const Json &json, const UserBean *user)
{
    RecordJson::requireObject(json, "repository item");
    // Read from the reply's own UTF-8 text: a listing carries tens of MB of
    // it, which need not pass through UTF-16 on the way.
    std::optional<std::string_view> text;
    // If the member is missing or is not a string, text stays empty and readItem reports the
    // error. The reference taken here avoids copying the string, and json outlives the call.
    if (const auto metadata = json.find("metadata"); metadata != json.end() && metadata->is_string())
        text = std::string_view(metadata->get_ref<const std::string &>());
    return readItem(json, text, true, user);
}

std::optional<ResponseBookBean> ResponseBookBean::fromJson(const Json &json, const UserBean *user, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json, user); }, error);
}

std::optional<ResponseBookBean> ResponseBookBean::fromJson(const Json &json, std::optional<std::string_view> metadata,
                                                           bool readText, const UserBean *user, QString *error)
{
    return RecordJson::guarded([&] { return readItem(json, metadata, readText, user); }, error);
}

Json ResponseBookBean::toJson() const
{
    Json out = Json::object();
    out["uuid"] = RecordJson::text(uuid);
    out["deleted"] = RecordJson::boolean(deleted);
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["ownerId"] = RecordJson::text(ownerId);
    out["children"] = RecordJson::textList(children);
    out["metatype"] = RecordJson::integer(metatype);
    // Only a book is written here; a question-book item gives null, as does one whose text was
    // skipped.
    out["metadata"] = metadata ? metadata->toJson() : Json(nullptr);
    out["permission"] = RecordJson::integer(permission);
    out["baseRevision"] = RecordJson::integer(baseRevision);
    return out;
}
