/*
 * Carries a file record between the in-memory File, the server's JSON and a database row. JSON
 * comes in through fromJson, which wraps the throwing readJson; rows come in through fromDBRow,
 * which picks its fields by position. Writing and reading a row share one enum and the list of
 * dbColumns(), so a new column has to be added to both, at the same place. The upload flag and the
 * digest travel in the row form but are left out of toJson.
 */
#include "books/file.h"

#include "base/records/record_json.h"
#include "base/records/row_writer.h"
#include "base/file_util.h"
#include "base/format_util.h"

FilePtr File::create(const Args &args)
{
    auto f = std::make_shared<File>();
    f->originalFileName = args.originalFileName;
    f->previewTitle = args.previewTitle;
    f->sectionId = args.sectionId;
    f->fileSize = args.fileSize;
    f->bookId = args.bookId;
    // Only a missing id is replaced; an id that is set but empty is kept as it stands.
    f->id = args.id ? args.id : std::optional<QString>(FormatUtil::getUUID());
    f->attachmentPath = args.attachmentPath;
    f->fileUpdateTime = args.fileUpdateTime;
    f->title = args.title;
    f->attachmentType = args.attachmentType;
    f->isUploaded = args.isUploaded;
    return f;
}

Json File::toJson() const
{
    Json out = Json::object();
    out["originalFileName"] = RecordJson::text(originalFileName);
    out["previewTitle"] = RecordJson::text(previewTitle);
    out["sectionId"] = RecordJson::text(sectionId);
    out["fileSize"] = RecordJson::text(fileSize);
    out["bookId"] = RecordJson::text(bookId);
    out["id"] = RecordJson::text(id);
    out["attachmentPath"] = RecordJson::text(attachmentPath);
    out["fileUpdateTime"] = RecordJson::text(fileUpdateTime);
    out["title"] = RecordJson::text(title);
    out["attachmentType"] = RecordJson::text(attachmentType);
    return out;
}

File File::readJson(const Json &json)
{
    RecordJson::requireObject(json, "file");
    File f;
    f.originalFileName = RecordJson::optText(json, "originalFileName");
    f.previewTitle = RecordJson::optText(json, "previewTitle");
    f.sectionId = RecordJson::optText(json, "sectionId");
    f.fileSize = RecordJson::optText(json, "fileSize");
    f.bookId = RecordJson::optText(json, "bookId");
    f.id = RecordJson::optText(json, "id");
    f.attachmentPath = RecordJson::optText(json, "attachmentPath");
    f.fileUpdateTime = RecordJson::optText(json, "fileUpdateTime");
    f.title = RecordJson::optText(json, "title");
    f.attachmentType = RecordJson::optText(json, "attachmentType");
    // The lookup goes by the name alone, and a file without a name is looked up as the empty text.
    // Its result may again be empty or none.
    if (!f.attachmentType || f.attachmentType->isEmpty())
        f.attachmentType = FileUtil::getAttachmentType(f.originalFileName.value_or(QString()));
    // Set whatever the JSON says; a key of this name is not read.
    f.isUploaded = true;
    return f;
}

FilePtr File::fromJson(const Json &json, QString *error)
{
    // A failed read comes back as an empty optional, which turns into a null pointer here.
    auto f = RecordJson::guarded([&] { return readJson(json); }, error);
    return f ? std::make_shared<File>(std::move(*f)) : nullptr;
}

namespace {
// Positions in File::dbColumns().
enum FileColumn {
    // Must match the list in dbColumns() entry for entry: writeRow indexes that list with these
    // values and fromDBRow hands them to the reader as field numbers. FileSize is 6, for example,
    // and entry 6 of the list is "fileSize". The count stays last so that it equals the number of
    // columns, 12.
    OriginalFileName, PreviewTitle, SectionId, BookId, Id, AttachmentPath, FileSize, IsUploaded, Title,
    AttachmentType, FileUpdateTime, Md5, FileColumnCount
};
} // namespace

const QStringList &File::dbColumns()
{
    static const QStringList columns = {
        QStringLiteral("originalFileName"), QStringLiteral("previewTitle"), QStringLiteral("sectionId"),
        QStringLiteral("bookId"),           QStringLiteral("id"),           QStringLiteral("attachmentPath"),
        QStringLiteral("fileSize"),         QStringLiteral("isUploaded"),   QStringLiteral("title"),
        QStringLiteral("attachmentType"),   QStringLiteral("fileUpdateTime"), QStringLiteral("md5")};
    // Compares only the sizes, and only in debug builds; two swapped names would pass.
    Q_ASSERT(columns.size() == FileColumnCount);
    return columns;
}

void File::writeRow(RowWriter &out) const
{
    const QStringList &c = dbColumns();
    out.column(c[OriginalFileName], originalFileName);
    out.column(c[PreviewTitle], previewTitle);
    out.column(c[SectionId], sectionId);
    out.column(c[BookId], bookId);
    out.column(c[Id], id);
    out.column(c[AttachmentPath], attachmentPath);
    out.column(c[FileSize], fileSize);
    // None and false both become 0, so the row no longer tells them apart.
    out.column(c[IsUploaded], isUploaded.value_or(false) ? 1 : 0);
    out.column(c[Title], title);
    out.column(c[AttachmentType], attachmentType);
    out.column(c[FileUpdateTime], fileUpdateTime);
    // The digest is the last column, so leaving it out moves no other: the row has 11 columns
    // without it and 12 with it.
    if (md5)
        out.column(c[Md5], *md5);
}

DbRow File::toDBJson() const { return DbRowWriter::rowOf(*this, FileColumnCount); }

FilePtr File::fromDBJson(const DbRow &row) { return fromDBRow(DbRowReader(row, dbColumns())); }

FilePtr File::fromDBRow(const RowReader &row)
{
    auto f = std::make_shared<File>();
    f->originalFileName = row.text(OriginalFileName);
    f->previewTitle = row.text(PreviewTitle);
    f->sectionId = row.text(SectionId);
    f->bookId = row.text(BookId);
    f->id = row.text(Id);
    f->attachmentPath = row.text(AttachmentPath);
    f->fileSize = row.text(FileSize);
    f->isUploaded = row.isOne(IsUploaded);
    f->title = row.text(Title);
    f->attachmentType = row.text(AttachmentType);
    f->fileUpdateTime = row.text(FileUpdateTime);
    f->md5 = row.text(Md5);
    return f;
}

FilePtr File::create() { return create(Args()); }
