/*
 * Builds sections and carries them between memory, the server's JSON and rows of the Section
 * table. The JSON form nests the items, while the row form leaves them out, so a section read from
 * a row starts with no attachments and they must be added separately. Both row readers end in
 * fromDBRow, which finds fields by position; the enum, dbColumns and any query feeding it must
 * therefore agree on one order.
 */
#include "books/sections.h"

#include "account/user_bean.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "base/records/record_times.h"
#include "base/records/row_writer.h"
#include "base/format_util.h"

SectionsPtr Sections::create(const Args &args)
{
    // The clock is read once, so the times that default to it are identical in a new section.
    const QString now = RecordTimes::now();
    const auto user = RecordContext::signedInUser();
    auto s = std::make_shared<Sections>();
    s->bookTitle = args.bookTitle;
    // With needId false the id stays null even if args.id was given.
    if (args.needId)
        s->id = args.id ? args.id : std::optional<QString>(FormatUtil::getUUID());
    s->title = args.title;
    s->bookId = args.bookId;
    s->manualOrder = args.manualOrder;
    s->createTime = args.createTime.value_or(now);
    s->updateTime = args.updateTime.value_or(now);
    // Takes the current time even when args supplies older create and update times.
    s->reorderUpdateTime = now;
    if (user) {
        s->creatorFirstName = user->firstName;
        s->creatorLastName = user->lastName;
    }
    s->bookMarkText = args.bookMarkText;
    return s;
}

// manualOrder and status are not written, although readJson accepts a manualOrder. A null
// description goes out as empty text, whereas the other texts go through RecordJson::text.
Json Sections::toJson() const
{
    Json out = Json::object();
    out["bookTitle"] = RecordJson::text(bookTitle);
    out["id"] = RecordJson::text(id);
    out["title"] = RecordJson::text(title);
    out["sectionDescription"] = sectionDescription.value_or(QString()).toStdString();
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["reorderUpdateTime"] = RecordJson::text(reorderUpdateTime);
    out["creator_firstName"] = RecordJson::text(creatorFirstName);
    out["creator_lastName"] = RecordJson::text(creatorLastName);
    out["bookMarkText"] = RecordJson::text(bookMarkText);
    out["bookMarkColor"] = RecordJson::text(bookMarkColor);
    out["webUrl"] = RecordJson::text(webUrl);
    out["isWebSection"] = webUrl.has_value();
    // An item deleted here (status -1) keeps its rows until the server has
    // taken the book without it; the server's copy must not list it, or the
    // file its stored content goes with would stay listed for ever.
    Json items = Json::array();
    // Null pointers are skipped too: items with status 0, -1 and 1 give an array of two, and a
    // section without items gives an empty array.
    for (const auto &a : attachments) {
        if (a && a->status != -1)
            items.push_back(a->toJson());
    }
    out["attachments"] = std::move(items);
    out["bookId"] = RecordJson::text(bookId);
    return out;
}

// Throws RecordReadError on unreadable input; fromJson is the entry that turns this into a null
// pointer.
SectionsPtr Sections::readJson(const Json &json, const std::optional<QString> &firstName,
                               const std::optional<QString> &lastName)
{
    RecordJson::requireObject(json, "section");
    auto s = std::make_shared<Sections>();
    s->bookTitle = RecordJson::optText(json, "bookTitle");
    s->id = RecordJson::optText(json, "id");
    s->title = RecordJson::optText(json, "title");
    s->sectionDescription = RecordJson::optText(json, "sectionDescription");
    s->createTime = RecordJson::optText(json, "createTime").value_or(RecordTimes::epoch());
    // This fallback differs from the one in fromDBRow, which uses the epoch for both times.
    s->updateTime = RecordJson::optText(json, "updateTime").value_or(RecordTimes::year2020());
    s->reorderUpdateTime = RecordJson::optText(json, "reorderUpdateTime");
    s->creatorFirstName = RecordJson::optText(json, "creator_firstName");
    // First and last name fall back separately, so a section that stores just one of them gets the
    // other from the caller.
    if (!s->creatorFirstName)
        s->creatorFirstName = firstName;
    s->creatorLastName = RecordJson::optText(json, "creator_lastName");
    if (!s->creatorLastName)
        s->creatorLastName = lastName;
    s->bookMarkText = RecordJson::optText(json, "bookMarkText");
    s->bookMarkColor = RecordJson::optText(json, "bookMarkColor");
    s->webUrl = RecordJson::optText(json, "webUrl");
    if (const auto it = json.find("attachments"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw RecordReadError(QStringLiteral("\"attachments\": expected an array"));
        // Array order is kept. Each item receives the caller's names, not the section's own
        // creator, and one unreadable item fails the whole section.
        for (const Json &item : *it)
            s->attachments.push_back(
                std::make_shared<Attachments>(Attachments::readJson(item, firstName, lastName)));
    }
    s->bookId = RecordJson::optText(json, "bookId");
    s->manualOrder = RecordJson::optInt(json, "manualOrder");
    // Only the number 3 marks a section deleted on the other side; any other
    // value, of whatever type, is "in step".
    const auto state = json.find("modifyState");
    // The type is tested first because get<double> on a text would throw. 3 and 3.0 both give -1,
    // while 2 and the text "3" give 0.
    s->status = (state != json.end() && state->is_number() && state->get<double>() == 3.0) ? -1 : 0;
    return s;
}

SectionsPtr Sections::fromJson(const Json &json, const std::optional<QString> &firstName,
                               const std::optional<QString> &lastName, QString *error)
{
    auto s = RecordJson::guarded([&] { return readJson(json, firstName, lastName); }, error);
    return s ? *s : nullptr;
}

namespace {
// Positions in Sections::dbColumns().
enum SectionColumn {
    // These values index dbColumns() when writing and the row's fields when reading, so a new
    // column goes into both lists at the same place, before SectionColumnCount, which then still
    // equals the number of columns (now 15).
    BookTitle, Id, Title, SectionDescription, BookId, ManualOrder, CreateTime, UpdateTime, ReorderUpdateTime,
    CreatorLastName, CreatorFirstName, BookMarkText, BookMarkColor, Url, Status, SectionColumnCount
};
} // namespace

const QStringList &Sections::dbColumns()
{
    static const QStringList columns = {
        QStringLiteral("bookTitle"),       QStringLiteral("id"),          QStringLiteral("title"),
        QStringLiteral("sectionDescription"), QStringLiteral("bookId"),   QStringLiteral("manualOrder"),
        QStringLiteral("createTime"),      QStringLiteral("updateTime"),  QStringLiteral("reorderUpdateTime"),
        QStringLiteral("creatorLastName"), QStringLiteral("creatorFirstName"), QStringLiteral("bookMarkText"),
        QStringLiteral("bookMarkColor"),   QStringLiteral("url"),         QStringLiteral("status")};
    // Compares the sizes alone, and just in builds with assertions on; two swapped names would
    // pass.
    Q_ASSERT(columns.size() == SectionColumnCount);
    return columns;
}

void Sections::writeRow(RowWriter &out) const
{
    const QStringList &c = dbColumns();
    out.column(c[BookTitle], bookTitle);
    out.column(c[Id], id);
    out.column(c[Title], title);
    out.column(c[SectionDescription], sectionDescription);
    out.column(c[BookId], bookId);
    out.column(c[ManualOrder], manualOrder);
    out.column(c[CreateTime], createTime);
    out.column(c[UpdateTime], updateTime);
    out.column(c[ReorderUpdateTime], reorderUpdateTime);
    out.column(c[CreatorLastName], creatorLastName);
    out.column(c[CreatorFirstName], creatorFirstName);
    out.column(c[BookMarkText], bookMarkText);
    out.column(c[BookMarkColor], bookMarkColor);
    out.column(c[Url], webUrl);
    out.column(c[Status], status);
}

DbRow Sections::toDBJson() const { return DbRowWriter::rowOf(*this, SectionColumnCount); }

// The reader pairs the named row with dbColumns(), so positions work on it as well.
SectionsPtr Sections::fromDBJson(const DbRow &row) { return fromDBRow(DbRowReader(row, dbColumns())); }

SectionsPtr Sections::fromDBRow(const RowReader &row)
{
    auto s = std::make_shared<Sections>();
    s->bookTitle = row.text(BookTitle);
    s->id = row.text(Id);
    s->title = row.text(Title);
    s->sectionDescription = row.text(SectionDescription);
    s->bookId = row.text(BookId);
    s->manualOrder = row.integer(ManualOrder);
    s->createTime = row.text(CreateTime).value_or(RecordTimes::epoch());
    s->updateTime = row.text(UpdateTime).value_or(RecordTimes::epoch());
    s->reorderUpdateTime = row.text(ReorderUpdateTime);
    s->creatorLastName = row.text(CreatorLastName);
    s->creatorFirstName = row.text(CreatorFirstName);
    s->bookMarkText = row.text(BookMarkText);
    s->bookMarkColor = row.text(BookMarkColor);
    s->webUrl = row.text(Url);
    // A row with a null status counts as in step.
    s->status = row.integer(Status).value_or(0);
    return s;
}

QString Sections::toString() const
{
    // A missing part is spelled out: no title and manualOrder 2 give "null 2".
    return title.value_or(QStringLiteral("null")) + QLatin1Char(' ')
        + (manualOrder ? QString::number(*manualOrder) : QStringLiteral("null"));
}

// Default Args have needId true, so this section gets a generated id but no title or book.
SectionsPtr Sections::create() { return create(Args()); }
