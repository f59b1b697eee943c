/*
 * Carries a headline between a new record, the server's JSON and a database row. All six fields go
 * through both forms under the same key names, so nothing is lost by switching between them.
 * Attachments nests the JSON form within its own through readJson, which throws on bad input;
 * fromJson is the guarded way in for a headline on its own.
 */
#include "model/headline.h"

#include "model/record_json.h"
#include "util/format_util.h"

// The colour is not among the values taken from the arguments; it keeps its initial value until
// set by the caller or read from JSON or a row.
HeadlinePtr Headline::create(const Args &args)
{
    auto h = std::make_shared<Headline>();
    h->bookId = args.bookId;
    h->headlineDescription = args.headlineDescription;
    h->headlineTitle = args.headlineTitle;
    // Only a missing id is replaced by a new UUID; an empty one that was given stays.
    h->id = args.id ? args.id : std::optional<QString>(FormatUtil::getUUID());
    h->sectionId = args.sectionId;
    return h;
}

Json Headline::toJson() const
{
    Json out = Json::object();
    out["headlineDescription"] = RecordJson::text(headlineDescription);
    out["id"] = RecordJson::text(id);
    out["headlineColor"] = RecordJson::text(headlineColor);
    out["headlineTitle"] = RecordJson::text(headlineTitle);
    out["bookId"] = RecordJson::text(bookId);
    out["sectionId"] = RecordJson::text(sectionId);
    return out;
}

// Requires an object but no particular field: an absent one stays unset, the id included, and no
// new id is made for it.
Headline Headline::readJson(const Json &json)
{
    RecordJson::requireObject(json, "headline");
    Headline h;
    h.headlineDescription = RecordJson::optText(json, "headlineDescription");
    h.id = RecordJson::optText(json, "id");
    h.headlineColor = RecordJson::optText(json, "headlineColor");
    h.headlineTitle = RecordJson::optText(json, "headlineTitle");
    h.bookId = RecordJson::optText(json, "bookId");
    h.sectionId = RecordJson::optText(json, "sectionId");
    return h;
}

// Turns an error thrown by readJson into null and an error text.
HeadlinePtr Headline::fromJson(const Json &json, QString *error)
{
    auto h = RecordJson::guarded([&] { return readJson(json); }, error);
    return h ? std::make_shared<Headline>(std::move(*h)) : nullptr;
}

DbRow Headline::toDBJson() const
{
    return DbRow{{QStringLiteral("headlineDescription"), RecordRow::value(headlineDescription)},
                 {QStringLiteral("id"), RecordRow::value(id)},
                 {QStringLiteral("headlineColor"), RecordRow::value(headlineColor)},
                 {QStringLiteral("headlineTitle"), RecordRow::value(headlineTitle)},
                 {QStringLiteral("sectionId"), RecordRow::value(sectionId)},
                 {QStringLiteral("bookId"), RecordRow::value(bookId)}};
}

// Fills in no defaults, so an unset column stays an unset field.
HeadlinePtr Headline::fromDBJson(const DbRow &row)
{
    auto h = std::make_shared<Headline>();
    h->headlineDescription = RecordRow::text(row, QStringLiteral("headlineDescription"));
    h->id = RecordRow::text(row, QStringLiteral("id"));
    h->headlineColor = RecordRow::text(row, QStringLiteral("headlineColor"));
    h->headlineTitle = RecordRow::text(row, QStringLiteral("headlineTitle"));
    h->sectionId = RecordRow::text(row, QStringLiteral("sectionId"));
    h->bookId = RecordRow::text(row, QStringLiteral("bookId"));
    return h;
}

HeadlinePtr Headline::create() { return create(Args()); }
