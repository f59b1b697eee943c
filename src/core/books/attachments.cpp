/*
 * Creates items and converts them between server JSON and table rows. Neither form carries a whole
 * item: the JSON nests the file and headline but leaves out order and status, while a row keeps
 * order and status but not the file or headline. Reading JSON goes through fromJson(), which turns
 * a failed read into null. The row methods share one set of column positions, so a new column has
 * to be added to the enum, the name list, the writer and the reader together.
 */
#include "books/attachments.h"

#include "account/user_bean.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "base/records/record_times.h"
#include "base/records/row_writer.h"
#include "base/format_util.h"

AttachmentsPtr Attachments::create(const Args &args)
{
    // Read once, so a new item given neither time gets exactly equal create and update times.
    const QString now = RecordTimes::now();
    const auto user = RecordContext::signedInUser();
    auto a = std::make_shared<Attachments>();
    a->bookId = args.bookId;
    // Only an unset id draws a new UUID; an id that is set but empty is kept as it is.
    a->id = args.id ? args.id : std::optional<QString>(FormatUtil::getUUID());
    a->sectionTitle = args.sectionTitle;
    a->sectionId = args.sectionId;
    a->file = args.file;
    a->headline = args.headline;
    a->manualOrder = args.manualOrder;
    a->status = 1;
    a->createTime = args.createTime.value_or(now);
    a->updateTime = args.updateTime.value_or(now);
    if (user) {
        a->creatorFirstName = user->firstName;
        a->creatorLastName = user->lastName;
    }
    return a;
}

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
    if (file)
        out["file"] = file->toJson();
    if (headline)
        out["headline"] = headline->toJson();
    return out;
}

Attachments Attachments::readJson(const Json &json, const std::optional<QString> &firstName,
                                  const std::optional<QString> &lastName)
{
    RecordJson::requireObject(json, "item");
    Attachments a;
    a.bookId = RecordJson::optText(json, "bookId");
    a.id = RecordJson::optText(json, "id");
    a.sectionTitle = RecordJson::optText(json, "sectionTitle");
    a.sectionId = RecordJson::optText(json, "sectionId");
    // A missing time reads as the epoch rather than as now, so an item without times does not pass
    // for one just changed. fromDBRow() uses the same fallback.
    a.createTime = RecordJson::optText(json, "createTime").value_or(RecordTimes::epoch());
    a.updateTime = RecordJson::optText(json, "updateTime").value_or(RecordTimes::epoch());
    a.creatorFirstName = RecordJson::optText(json, "creator_firstName");
    // The item's own name wins; the caller's name is taken only when the key gave none. First and
    // last name fall back separately, so the two can come from different sources.
    if (!a.creatorFirstName)
        a.creatorFirstName = firstName;
    a.creatorLastName = RecordJson::optText(json, "creator_lastName");
    if (!a.creatorLastName)
        a.creatorLastName = lastName;
    // An absent key and an explicit null both leave the pointer unset. Any other value must read
    // as a file, or the whole item fails.
    if (const auto it = json.find("file"); it != json.end() && !it->is_null())
        a.file = std::make_shared<File>(File::readJson(*it));
    if (const auto it = json.find("headline"); it != json.end() && !it->is_null())
        a.headline = std::make_shared<Headline>(Headline::readJson(*it));
    a.manualOrder = RecordJson::optInt(json, "manualOrder");
    // toJson() writes no status, so an item with status 1 that goes out and is read back arrives
    // here without one and becomes 0.
    a.status = RecordJson::optInt(json, "status").value_or(0);
    return a;
}

AttachmentsPtr Attachments::fromJson(const Json &json, const std::optional<QString> &firstName,
                                     const std::optional<QString> &lastName, QString *error)
{
    auto a = RecordJson::guarded([&] { return readJson(json, firstName, lastName); }, error);
    return a ? std::make_shared<Attachments>(std::move(*a)) : nullptr;
}

namespace {
// Positions in Attachments::dbColumns().
enum AttachmentColumn {
    // The order must match the name list in dbColumns() entry by entry, because writeRow() and
    // fromDBRow() use these values as indexes. The last enumerator is not a column but the count,
    // here 10.
    BookId, Id, SectionTitle, SectionId, ManualOrder, CreateTime, UpdateTime, CreatorFirstName, CreatorLastName,
    Status, AttachmentColumnCount
};
} // namespace

const QStringList &Attachments::dbColumns()
{
    static const QStringList columns = {
        QStringLiteral("bookId"),     QStringLiteral("id"),         QStringLiteral("sectionTitle"),
        QStringLiteral("sectionId"),  QStringLiteral("manualOrder"), QStringLiteral("createTime"),
        QStringLiteral("updateTime"), QStringLiteral("creatorFirstName"), QStringLiteral("creatorLastName"),
        QStringLiteral("status")};
    // Compares the counts only, and only in builds where Q_ASSERT is active; two names in swapped
    // places would pass.
    Q_ASSERT(columns.size() == AttachmentColumnCount);
    return columns;
}

void Attachments::writeRow(RowWriter &out) const
{
    const QStringList &c = dbColumns();
    out.column(c[BookId], bookId);
    out.column(c[Id], id);
    out.column(c[SectionTitle], sectionTitle);
    out.column(c[SectionId], sectionId);
    out.column(c[ManualOrder], manualOrder);
    out.column(c[CreateTime], createTime);
    out.column(c[UpdateTime], updateTime);
    out.column(c[CreatorFirstName], creatorFirstName);
    out.column(c[CreatorLastName], creatorLastName);
    out.column(c[Status], status);
}

DbRow Attachments::toDBJson() const { return DbRowWriter::rowOf(*this, AttachmentColumnCount); }

AttachmentsPtr Attachments::fromDBJson(const DbRow &row) { return fromDBRow(DbRowReader(row, dbColumns())); }

AttachmentsPtr Attachments::fromDBRow(const RowReader &row)
{
    // The file and headline stay null here, so a caller that needs them has to attach them
    // afterwards.
    auto a = std::make_shared<Attachments>();
    a->bookId = row.text(BookId);
    a->id = row.text(Id);
    a->sectionTitle = row.text(SectionTitle);
    a->sectionId = row.text(SectionId);
    a->manualOrder = row.integer(ManualOrder);
    a->createTime = row.text(CreateTime).value_or(RecordTimes::epoch());
    a->updateTime = row.text(UpdateTime).value_or(RecordTimes::epoch());
    a->creatorFirstName = row.text(CreatorFirstName);
    a->creatorLastName = row.text(CreatorLastName);
    a->status = row.integer(Status).value_or(0);
    return a;
}

AttachmentsPtr Attachments::create() { return create(Args()); }
