/*
 * Creates books, converts them between server JSON and table rows, and finds their cover file.
 * Sections and map view travel only in the JSON, while the download and newBook values exist only
 * in the row. A book read from a row therefore starts with an empty section list that the caller
 * has to fill. The getters title() and description() change the record when the text is unset, so
 * the code that writes or prints a book reads the fields directly.
 */
#include "books/book.h"

#include "account/user_bean.h"
#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "base/records/record_times.h"
#include "base/records/row_writer.h"
#include "base/format_util.h"

#include <QFileInfo>

BookPtr Book::create(const Args &args)
{
    const QString now = RecordTimes::now();
    const auto user = RecordContext::signedInUser();
    auto b = std::make_shared<Book>();
    // The creation time cannot be passed in, so a book made with an older updateTime still gets a
    // createTime of now.
    b->createTime = now;
    b->reorderUpdateTime = now;
    b->updateTime = args.updateTime.value_or(now);
    b->_title = args.title;
    b->bookDescription = args.subtitle;
    b->id = args.id ? args.id : std::optional<QString>(FormatUtil::getUUID());
    b->userId = args.userId;
    b->ownerId = args.userId;
    b->defaultCover = args.defaultCover;
    b->accessCode = args.accessCode;
    b->manualOrder = args.manualOrder;
    // The list is set even when none is given, so toJson() writes an empty "sections" array for a
    // new book instead of leaving the key out.
    b->sections = args.sections.value_or(std::vector<SectionsPtr>());
    if (user) {
        b->creatorFirstName = user->firstName;
        b->creatorLastName = user->lastName;
    }
    return b;
}

QString Book::title() const
{
    // This const getter writes to the record: after the first call on an untitled book,
    // titleValue(), toJson() and writeRow() see an empty title instead of none. For the same
    // reason, calls from several threads on one book need the locking of a write.
    if (!_title)
        _title = QString(QLatin1String(""));
    return *_title;
}

QString Book::description() const
{
    if (!bookDescription)
        bookDescription = QString(QLatin1String(""));
    return *bookDescription;
}

QString Book::cover() const
{
    // Dereferencing an unset id would be undefined, so a book without one leaves here with no
    // path.
    if (!id)
        return QString();
    // The userId picks the folder: an account's copy has its own cover, and a book without an
    // account uses the shared book folder.
    return BookCopyFiles::coverPath(*id, userId).value_or(QString());
}

bool Book::hasCover() const
{
    const QString path = cover();
    // A path alone proves nothing, since cover() returns one whether or not the file exists. A
    // folder with the cover's name does not count either.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString Book::toString() const
{
    // Works on the raw fields, because title() and description() would fill them in and printing
    // would alter the book. A book with only the title "A" gives "A:null:null:null": without an id
    // there is no cover path.
    const auto part = [](const std::optional<QString> &v) { return v.value_or(QStringLiteral("null")); };
    const QString c = cover();
    return part(_title) + QLatin1Char(':') + part(bookDescription) + QLatin1Char(':')
        + (c.isEmpty() ? QStringLiteral("null") : c) + QLatin1Char(':') + part(id);
}

Json Book::toJson() const
{
    Json out = Json::object();
    out["accessCode"] = RecordJson::text(accessCode);
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["reorderUpdateTime"] = RecordJson::text(reorderUpdateTime);
    out["title"] = RecordJson::text(_title);
    out["bookDescription"] = RecordJson::text(bookDescription);
    out["id"] = RecordJson::text(id);
    out["coverUpdateTime"] = RecordJson::text(coverUpdateTime);
    out["isCanSync"] = isCanSync;
    out["isCanExport"] = isCanExport;
    out["defaultCover"] = RecordJson::text(defaultCover);
    out["creator_firstName"] = RecordJson::text(creatorFirstName);
    out["creator_lastName"] = RecordJson::text(creatorLastName);
    out["ownerId"] = RecordJson::text(ownerId);
    // An unset list leaves the key out, while an empty one writes an empty array. readJson() keeps
    // the same difference.
    if (sections) {
        Json list = Json::array();
        // Sections deleted here (status -1) are left out, as their items
        // are: the server learns of a deletion by the book that lacks it.
        for (const SectionsPtr &s : *sections) {
            // Null entries are skipped as well. Sections with the statuses 1, -1 and 0 give an
            // array of two.
            if (s && s->status != -1)
                list.push_back(s->toJson());
        }
        out["sections"] = std::move(list);
    }
    if (mapView)
        out["mapView"] = mapView->toJson();
    return out;
}

BookPtr Book::readJson(const Json &json, const std::optional<QString> &firstName,
                       const std::optional<QString> &lastName)
{
    RecordJson::requireObject(json, "book");
    auto b = std::make_shared<Book>();
    b->accessCode = RecordJson::optText(json, "accessCode");
    b->createTime = RecordJson::optText(json, "createTime").value_or(RecordTimes::epoch());
    // This fallback differs from the one for createTime, and also from fromDBRow(), which uses the
    // epoch for both times.
    b->updateTime = RecordJson::optText(json, "updateTime").value_or(RecordTimes::year2020());
    b->reorderUpdateTime = RecordJson::optText(json, "reorderUpdateTime");
    b->_title = RecordJson::optText(json, "title");
    b->bookDescription = RecordJson::optText(json, "bookDescription");
    b->id = RecordJson::optText(json, "id");
    b->coverUpdateTime = RecordJson::optText(json, "coverUpdateTime");
    b->isCanSync = RecordJson::optBool(json, "isCanSync").value_or(true);
    b->isCanExport = RecordJson::optBool(json, "isCanExport").value_or(true);
    b->defaultCover = RecordJson::anyAsText(json, "defaultCover");
    b->creatorFirstName = RecordJson::optText(json, "creator_firstName");
    if (!b->creatorFirstName)
        b->creatorFirstName = firstName;
    b->creatorLastName = RecordJson::optText(json, "creator_lastName");
    if (!b->creatorLastName)
        b->creatorLastName = lastName;
    // A missing or null "sections" leaves the list unset, but an empty array sets an empty list.
    // Anything that is not an array throws, which ends the whole read and makes fromJson() return
    // null.
    if (const auto it = json.find("sections"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw RecordReadError(QStringLiteral("\"sections\": expected an array"));
        std::vector<SectionsPtr> list;
        // The names handed down are the caller's fallbacks, not the creator names just read for
        // this book.
        for (const Json &s : *it)
            list.push_back(Sections::readJson(s, firstName, lastName));
        b->sections = std::move(list);
    }
    if (const auto it = json.find("mapView"); it != json.end() && !it->is_null())
        b->mapView = MapViewConfig::readJson(*it);
    // toJson() writes none of userId, manualOrder and permission, so a book sent through it and
    // read back has no account or order and gets permission 15.
    b->userId = RecordJson::optText(json, "userId");
    b->manualOrder = RecordJson::optInt(json, "manualOrder");
    b->permission = RecordJson::optInt(json, "permission").value_or(15);
    return b;
}

BookPtr Book::fromJson(const Json &json, const std::optional<QString> &firstName,
                       const std::optional<QString> &lastName, QString *error)
{
    // The reader returns a pointer, so the guarded result is an optional around a pointer and has
    // to be unwrapped once; a failed read gives null.
    auto b = RecordJson::guarded([&] { return readJson(json, firstName, lastName); }, error);
    return b ? *b : nullptr;
}

namespace {
// Positions in Book::dbColumns().
enum BookColumn {
    // These values index dbColumns(), so both lists must keep the same order. A column added in
    // the middle needs its name at the same place there, and its own line in writeRow() and
    // fromDBRow().
    UserId, IsCanSync, IsCanExport, Download, NewBook, CreateTime, UpdateTime, ReorderUpdateTime, Title,
    BookDescription, Id, CoverUpdateTime, AccessCode, DefaultCover, CreatorFirstName, CreatorLastName, OwnerId,
    ManualOrder, Permission, BookColumnCount
};
} // namespace

const QStringList &Book::dbColumns()
{
    static const QStringList columns = {
        QStringLiteral("userId"),          QStringLiteral("isCanSync"),       QStringLiteral("isCanExport"),
        QStringLiteral("download"),        QStringLiteral("newBook"),         QStringLiteral("createTime"),
        QStringLiteral("updateTime"),      QStringLiteral("reorderUpdateTime"), QStringLiteral("title"),
        QStringLiteral("bookDescription"), QStringLiteral("id"),              QStringLiteral("coverUpdateTime"),
        QStringLiteral("accessCode"),      QStringLiteral("defaultCover"),    QStringLiteral("creatorFirstName"),
        QStringLiteral("creatorLastName"), QStringLiteral("ownerId"),         QStringLiteral("manualOrder"),
        QStringLiteral("permission")};
    // Checks the number of names against the 19 enumerators, not their order, and only where
    // Q_ASSERT is active.
    Q_ASSERT(columns.size() == BookColumnCount);
    return columns;
}

void Book::writeRow(RowWriter &out) const
{
    // Written by the names of dbColumns() themselves: a batch recognises a
    // row form by their shared storage.
    const QStringList &c = dbColumns();
    out.column(c[UserId], userId);
    // Flags are stored as the integers 1 and 0, the form fromDBRow() tests with isOne().
    out.column(c[IsCanSync], isCanSync ? 1 : 0);
    out.column(c[IsCanExport], isCanExport ? 1 : 0);
    out.column(c[Download], download ? 1 : 0);
    out.column(c[NewBook], newBook);
    out.column(c[CreateTime], createTime);
    out.column(c[UpdateTime], updateTime);
    out.column(c[ReorderUpdateTime], reorderUpdateTime);
    out.column(c[Title], _title);
    out.column(c[BookDescription], bookDescription);
    out.column(c[Id], id);
    out.column(c[CoverUpdateTime], coverUpdateTime);
    out.column(c[AccessCode], accessCode);
    out.column(c[DefaultCover], defaultCover);
    out.column(c[CreatorFirstName], creatorFirstName);
    out.column(c[CreatorLastName], creatorLastName);
    out.column(c[OwnerId], ownerId);
    // An unset order is left out rather than written as null, so such a book writes 18 columns
    // instead of 19 and permission comes straight after ownerId. What is written can then not be
    // matched to BookColumn by counting.
    if (manualOrder)
        out.column(c[ManualOrder], *manualOrder);
    out.column(c[Permission], permission);
}

DbRow Book::toDBJson() const { return DbRowWriter::rowOf(*this, BookColumnCount); }

BookPtr Book::fromDBJson(const DbRow &row) { return fromDBRow(DbRowReader(row, dbColumns())); }

BookPtr Book::fromDBRow(const RowReader &row)
{
    auto b = std::make_shared<Book>();
    b->userId = row.text(UserId);
    b->isCanSync = row.isOne(IsCanSync);
    b->isCanExport = row.isOne(IsCanExport);
    b->download = row.isOne(Download);
    b->newBook = row.integer(NewBook).value_or(0);
    b->createTime = row.text(CreateTime).value_or(RecordTimes::epoch());
    b->updateTime = row.text(UpdateTime).value_or(RecordTimes::epoch());
    b->reorderUpdateTime = row.text(ReorderUpdateTime);
    b->_title = row.text(Title);
    // An unset description becomes the empty text at once, while the title above stays unset until
    // title() is called.
    b->bookDescription = row.text(BookDescription).value_or(QString(QLatin1String("")));
    b->id = row.text(Id);
    b->coverUpdateTime = row.text(CoverUpdateTime);
    b->accessCode = row.text(AccessCode);
    b->defaultCover = row.text(DefaultCover);
    b->creatorFirstName = row.text(CreatorFirstName);
    b->creatorLastName = row.text(CreatorLastName);
    b->ownerId = row.text(OwnerId);
    b->manualOrder = row.integer(ManualOrder);
    b->permission = row.integer(Permission).value_or(15);
    // Set to empty rather than left unset. Calling toJson() before the sections are attached would
    // therefore write a book that has none.
    b->sections = std::vector<SectionsPtr>();
    return b;
}

BookPtr Book::create() { return create(Args()); }
