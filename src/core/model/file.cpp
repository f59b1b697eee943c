/*
 * Carries the description of an attached file between a new record, the server's JSON and a
 * database row; the file's content is not touched. What concerns only this computer, the upload
 * flag and the md5, goes into the row but not into the JSON. Attachments nests this JSON within
 * its own and calls readJson directly, so errors there rise to the attachment's guard. Callers
 * with a lone file use fromJson, which gives null instead of throwing.
 */
#include "model/file.h"

#include "model/record_json.h"
#include "util/file_util.h"
#include "util/format_util.h"

// Only the id is made up when missing. The attachment type is taken as given and not worked out
// from the file name as readJson does, and the md5 is left unset.
FilePtr File::create(const Args &args)
{
    auto f = std::make_shared<File>();
    f->originalFileName = args.originalFileName;
    f->previewTitle = args.previewTitle;
    f->sectionId = args.sectionId;
    f->fileSize = args.fileSize;
    f->bookId = args.bookId;
    f->id = args.id ? args.id : std::optional<QString>(FormatUtil::getUUID());
    f->attachmentPath = args.attachmentPath;
    f->fileUpdateTime = args.fileUpdateTime;
    f->title = args.title;
    f->attachmentType = args.attachmentType;
    f->isUploaded = args.isUploaded;
    return f;
}

// The upload flag is not sent, since readJson sets it by itself.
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

// Returns a plain value, so that each caller can put it into a shared pointer of its own. Throws
// when the JSON is not an object.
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
    // A missing or empty type is worked out from the original file name; without a name the lookup
    // gets a null string.
    if (!f.attachmentType || f.attachmentType->isEmpty())
        f.attachmentType = FileUtil::getAttachmentType(f.originalFileName.value_or(QString()));
    // Being listed in the JSON counts as proof of upload, whatever the JSON says. The flag then
    // reaches the row as 1.
    f.isUploaded = true;
    return f;
}

// Returns null on failure, with the reason left in the error text.
FilePtr File::fromJson(const Json &json, QString *error)
{
    auto f = RecordJson::guarded([&] { return readJson(json); }, error);
    return f ? std::make_shared<File>(std::move(*f)) : nullptr;
}

// The optional upload flag has three states but the column two: both unset and false are stored as
// 0, so the difference is lost on reading back.
DbRow File::toDBJson() const
{
    DbRow row{{QStringLiteral("originalFileName"), RecordRow::value(originalFileName)},
              {QStringLiteral("previewTitle"), RecordRow::value(previewTitle)},
              {QStringLiteral("sectionId"), RecordRow::value(sectionId)},
              {QStringLiteral("bookId"), RecordRow::value(bookId)},
              {QStringLiteral("id"), RecordRow::value(id)},
              {QStringLiteral("attachmentPath"), RecordRow::value(attachmentPath)},
              {QStringLiteral("fileSize"), RecordRow::value(fileSize)},
              {QStringLiteral("isUploaded"), isUploaded.value_or(false) ? 1 : 0},
              {QStringLiteral("title"), RecordRow::value(title)},
              {QStringLiteral("attachmentType"), RecordRow::value(attachmentType)},
              {QStringLiteral("fileUpdateTime"), RecordRow::value(fileUpdateTime)}};
    // Without an md5 the row has no such key at all, rather than an empty value.
    if (md5)
        row.insert(QStringLiteral("md5"), *md5);
    return row;
}

// Takes the columns as stored: an unset attachment type stays unset, as the file name is not
// consulted here.
FilePtr File::fromDBJson(const DbRow &row)
{
    auto f = std::make_shared<File>();
    f->originalFileName = RecordRow::text(row, QStringLiteral("originalFileName"));
    f->previewTitle = RecordRow::text(row, QStringLiteral("previewTitle"));
    f->sectionId = RecordRow::text(row, QStringLiteral("sectionId"));
    f->bookId = RecordRow::text(row, QStringLiteral("bookId"));
    f->id = RecordRow::text(row, QStringLiteral("id"));
    f->attachmentPath = RecordRow::text(row, QStringLiteral("attachmentPath"));
    f->fileSize = RecordRow::text(row, QStringLiteral("fileSize"));
    f->isUploaded = RecordRow::isOne(row, QStringLiteral("isUploaded"));
    f->title = RecordRow::text(row, QStringLiteral("title"));
    f->attachmentType = RecordRow::text(row, QStringLiteral("attachmentType"));
    f->fileUpdateTime = RecordRow::text(row, QStringLiteral("fileUpdateTime"));
    f->md5 = RecordRow::text(row, QStringLiteral("md5"));
    return f;
}

FilePtr File::create() { return create(Args()); }
