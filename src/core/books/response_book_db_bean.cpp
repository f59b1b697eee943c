/*
 * Moves the server's state of an item between server JSON and a database row, with absent values
 * held as empty optionals. A bean read from the server has no userId, because that field belongs
 * to the row form; it has to be set before toDBJson if the stored row is to belong to an account.
 * toJson leaves userId out as well, so a trip through JSON loses it.
 */
#include "books/response_book_db_bean.h"

#include "base/records/record_json.h"

std::optional<ResponseBookDBBean> ResponseBookDBBean::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded(
        [&] {
            // A wrong shape or type is reported by throwing inside the lambda; guarded turns that
            // into an empty result with the reason in error, so no half-filled bean reaches the
            // caller.
            RecordJson::requireObject(json, "item");
            ResponseBookDBBean b;
            b.uuid = RecordJson::optText(json, "uuid");
            b.deleted = RecordJson::optBool(json, "deleted");
            b.createTime = RecordJson::optText(json, "createTime");
            b.updateTime = RecordJson::optText(json, "updateTime");
            b.ownerId = RecordJson::optText(json, "ownerId");
            b.baseRevision = RecordJson::optInt64(json, "baseRevision");
            return b;
        },
        error);
}

Json ResponseBookDBBean::toJson() const
{
    Json out = Json::object();
    out["uuid"] = RecordJson::text(uuid);
    out["deleted"] = RecordJson::boolean(deleted);
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["ownerId"] = RecordJson::text(ownerId);
    out["baseRevision"] = RecordJson::integer(baseRevision);
    return out;
}

DbRow ResponseBookDBBean::toDBJson() const
{
    // The column holds 1 or 0, so an unset deleted and a false one are stored alike and cannot be
    // told apart afterwards.
    return DbRow{{QStringLiteral("uuid"), RecordRow::value(uuid)},
                 {QStringLiteral("deleted"), deleted.value_or(false) ? 1 : 0},
                 {QStringLiteral("createTime"), RecordRow::value(createTime)},
                 {QStringLiteral("updateTime"), RecordRow::value(updateTime)},
                 {QStringLiteral("ownerId"), RecordRow::value(ownerId)},
                 {QStringLiteral("userId"), RecordRow::value(userId)},
                 {QStringLiteral("baseRevision"), RecordRow::value(baseRevision)}};
}

ResponseBookDBBean ResponseBookDBBean::fromDBJson(const DbRow &row)
{
    ResponseBookDBBean b;
    b.uuid = RecordRow::text(row, QStringLiteral("uuid"));
    b.deleted = RecordRow::isOne(row, QStringLiteral("deleted"));
    b.createTime = RecordRow::text(row, QStringLiteral("createTime"));
    b.updateTime = RecordRow::text(row, QStringLiteral("updateTime"));
    b.ownerId = RecordRow::text(row, QStringLiteral("ownerId"));
    b.userId = RecordRow::text(row, QStringLiteral("userId"));
    b.baseRevision = RecordRow::int64(row, QStringLiteral("baseRevision"));
    return b;
}
