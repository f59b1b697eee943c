/*
 * Carries a headline between memory, the server's JSON and a database row. JSON is read by the
 * throwing readJson, which fromJson wraps for callers that want a null pointer and an error text
 * instead. Rows are written by name and read by position, both through one enum and the list of
 * dbColumns(), which have to stay in step.
 */
#include "books/headline.h"

#include "base/records/record_json.h"
#include "base/format_util.h"

HeadlinePtr Headline::create(const Args &args)
{
    auto h = std::make_shared<Headline>();
    h->bookId = args.bookId;
    h->headlineDescription = args.headlineDescription;
    h->headlineTitle = args.headlineTitle;
    // An id that is set but empty counts as given; only a missing one gets a new UUID. The colour
    // has no argument, so a new headline starts without one.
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
    // The JSON has the book before the section, while the row form has them the other way round;
    // the two orders are independent.
    out["bookId"] = RecordJson::text(bookId);
    out["sectionId"] = RecordJson::text(sectionId);
    return out;
}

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

HeadlinePtr Headline::fromJson(const Json &json, QString *error)
{
    // Turns a read that throws into an empty optional, with the reason passed out through `error`.
    auto h = RecordJson::guarded([&] { return readJson(json); }, error);
    return h ? std::make_shared<Headline>(std::move(*h)) : nullptr;
}

namespace {
// Positions in Headline::dbColumns().
enum HeadlineColumn { HeadlineDescription, Id, HeadlineColor, HeadlineTitle, SectionId, BookId, HeadlineColumnCount };
} // namespace

const QStringList &Headline::dbColumns()
{
    // The order is that of HeadlineColumn: "sectionId" is entry 4, as SectionId is 4. A name moved
    // here but not there would make fromDBRow fill the wrong field.
    static const QStringList columns = {QStringLiteral("headlineDescription"), QStringLiteral("id"),
                                        QStringLiteral("headlineColor"),       QStringLiteral("headlineTitle"),
                                        QStringLiteral("sectionId"),           QStringLiteral("bookId")};
    Q_ASSERT(columns.size() == HeadlineColumnCount);
    return columns;
}

DbRow Headline::toDBJson() const
{
    const QStringList &c = dbColumns();
    DbRow row;
    row.reserve(HeadlineColumnCount);
    // Each column is appended whether its value is set or not, so the row has six entries, in the
    // order of dbColumns().
    row.append(c[HeadlineDescription], RecordRow::value(headlineDescription));
    row.append(c[Id], RecordRow::value(id));
    row.append(c[HeadlineColor], RecordRow::value(headlineColor));
    row.append(c[HeadlineTitle], RecordRow::value(headlineTitle));
    row.append(c[SectionId], RecordRow::value(sectionId));
    row.append(c[BookId], RecordRow::value(bookId));
    return row;
}

// The reader gets the column list so that the enum positions used in fromDBRow can be matched to
// the names in the row.
HeadlinePtr Headline::fromDBJson(const DbRow &row) { return fromDBRow(DbRowReader(row, dbColumns())); }

HeadlinePtr Headline::fromDBRow(const RowReader &row)
{
    auto h = std::make_shared<Headline>();
    h->headlineDescription = row.text(HeadlineDescription);
    h->id = row.text(Id);
    h->headlineColor = row.text(HeadlineColor);
    h->headlineTitle = row.text(HeadlineTitle);
    h->sectionId = row.text(SectionId);
    h->bookId = row.text(BookId);
    return h;
}

HeadlinePtr Headline::create() { return create(Args()); }
