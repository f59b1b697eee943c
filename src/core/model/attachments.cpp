/*
 * Carries an attachment between its three forms: a new record in memory, the JSON exchanged with
 * the server, and a flat database row. JSON is parsed by readJson, which throws on bad input and
 * fills gaps with fallbacks; fromJson runs it under a guard, so its callers get null and an error
 * text instead. The nested file and headline travel inside the JSON but not in the row. A field
 * added to the record has to be added to each direction by hand, under the same key on both sides.
 */
#include "model/attachments.h"

#include "bean/user_bean.h"
#include "model/record_context.h"
#include "model/record_json.h"
#include "model/record_times.h"
#include "util/format_util.h"

// Makes a new record. An id or time given in the arguments wins; otherwise the id is a fresh UUID
// and the times are the present moment.
AttachmentsPtr Attachments::create(const Args &args)
{
    // Read once, so that a record given neither time gets exactly equal create and update times.
    const QString now = RecordTimes::now();
    const auto user = RecordContext::signedInUser();
    auto a = std::make_shared<Attachments>();
    a->bookId = args.bookId;
    // Tests whether an id was given, not what it holds: a given but empty id is kept as it is.
    a->id = args.id ? args.id : std::optional<QString>(FormatUtil::getUUID());
    a->sectionTitle = args.sectionTitle;
    a->sectionId = args.sectionId;
    a->file = args.file;
    a->headline = args.headline;
    a->manualOrder = args.manualOrder;
    // A new record starts at 1, whereas both readers fall back to 0 when the status is missing.
    a->status = 1;
    a->createTime = args.createTime.value_or(now);
    a->updateTime = args.updateTime.value_or(now);
    if (user) {
        a->creatorFirstName = user->firstName;
        a->creatorLastName = user->lastName;
    }
    return a;
}

// The manual order and status stay out of this JSON; toDBJson is what stores them.
Json Attachments::toJson() const
{
    Json out = Json::object();
    out["bookId"] = RecordJson::text(bookId);
    out["id"] = RecordJson::text(id);
    out["sectionTitle"] = RecordJson::text(sectionTitle);
    out["sectionId"] = RecordJson::text(sectionId);
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["creator_firstName"] = RecordJson::text(creatorFirstName);
    out["creator_lastName"] = RecordJson::text(creatorLastName);
    // With no file the key is left out altogether rather than written as null. The reader takes
    // both the same way.
    if (file)
        out["file"] = file->toJson();
    if (headline)
        out["headline"] = headline->toJson();
    return out;
}

// The two names are the caller's fallback for a creator the JSON does not name. Throws when the
// JSON is not an object.
Attachments Attachments::readJson(const Json &json, const std::optional<QString> &firstName,
                                  const std::optional<QString> &lastName)
{
    RecordJson::requireObject(json, "item");
    Attachments a;
    a.bookId = RecordJson::optText(json, "bookId");
    a.id = RecordJson::optText(json, "id");
    a.sectionTitle = RecordJson::optText(json, "sectionTitle");
    a.sectionId = RecordJson::optText(json, "sectionId");
    a.createTime = RecordJson::optText(json, "createTime").value_or(RecordTimes::epoch());
    a.updateTime = RecordJson::optText(json, "updateTime").value_or(RecordTimes::epoch());
    a.creatorFirstName = RecordJson::optText(json, "creator_firstName");
    // Each name falls back by itself: JSON with only the last name "Lee", read with the fallbacks
    // "Ann" and "Kim", gives "Ann Lee".
    if (!a.creatorFirstName)
        a.creatorFirstName = firstName;
    a.creatorLastName = RecordJson::optText(json, "creator_lastName");
    if (!a.creatorLastName)
        a.creatorLastName = lastName;
    // An error thrown while reading the nested file is not caught here, so one bad file fails the
    // whole attachment.
    if (const auto it = json.find("file"); it != json.end() && !it->is_null())
        a.file = std::make_shared<File>(File::readJson(*it));
    if (const auto it = json.find("headline"); it != json.end() && !it->is_null())
        a.headline = std::make_shared<Headline>(Headline::readJson(*it));
    a.manualOrder = RecordJson::optInt(json, "manualOrder");
    a.status = RecordJson::optInt(json, "status").value_or(0);
    return a;
}

AttachmentsPtr Attachments::fromJson(const Json &json, const std::optional<QString> &firstName,
                                     const std::optional<QString> &lastName, QString *error)
{
    // The parsed value is moved into the shared pointer, so it is not copied a second time.
    auto a = RecordJson::guarded([&] { return readJson(json, firstName, lastName); }, error);
    return a ? std::make_shared<Attachments>(std::move(*a)) : nullptr;
}

// The creator columns are spelt without the underscore that the JSON keys have, so the two key
// sets cannot be swapped.
DbRow Attachments::toDBJson() const
{
    return DbRow{{QStringLiteral("bookId"), RecordRow::value(bookId)},
                 {QStringLiteral("id"), RecordRow::value(id)},
                 {QStringLiteral("sectionTitle"), RecordRow::value(sectionTitle)},
                 {QStringLiteral("sectionId"), RecordRow::value(sectionId)},
                 {QStringLiteral("manualOrder"), RecordRow::value(manualOrder)},
                 {QStringLiteral("createTime"), RecordRow::value(createTime)},
                 {QStringLiteral("updateTime"), RecordRow::value(updateTime)},
                 {QStringLiteral("creatorFirstName"), RecordRow::value(creatorFirstName)},
                 {QStringLiteral("creatorLastName"), RecordRow::value(creatorLastName)},
                 {QStringLiteral("status"), status}};
}

// File and headline are not filled from this row. The creator names get no fallback here, while
// missing times become the epoch as in readJson.
AttachmentsPtr Attachments::fromDBJson(const DbRow &row)
{
    auto a = std::make_shared<Attachments>();
    a->bookId = RecordRow::text(row, QStringLiteral("bookId"));
    a->id = RecordRow::text(row, QStringLiteral("id"));
    a->sectionTitle = RecordRow::text(row, QStringLiteral("sectionTitle"));
    a->sectionId = RecordRow::text(row, QStringLiteral("sectionId"));
    a->manualOrder = RecordRow::integer(row, QStringLiteral("manualOrder"));
    a->createTime = RecordRow::text(row, QStringLiteral("createTime")).value_or(RecordTimes::epoch());
    a->updateTime = RecordRow::text(row, QStringLiteral("updateTime")).value_or(RecordTimes::epoch());
    a->creatorFirstName = RecordRow::text(row, QStringLiteral("creatorFirstName"));
    a->creatorLastName = RecordRow::text(row, QStringLiteral("creatorLastName"));
    a->status = RecordRow::integer(row, QStringLiteral("status")).value_or(0);
    return a;
}

AttachmentsPtr Attachments::create() { return create(Args()); }
