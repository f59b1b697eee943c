/*
 * Turns a changed or deleted item into its upload JSON. The plain fields are written first; when
 * there is metadata, it is decoded into a book or a published question book, from which a summary
 * is taken, with the size of the book's folder on disk. ItemsWrapper gathers the JSON of several
 * items into one body.
 */
#include "net/records/book_upload_request.h"

#include "books/book_folder_tree.h"
#include "books/book.h"
#include "questions/published_question_book.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "base/file_util.h"
#include "base/log.h"

BookUploadRequest::BookUploadRequest(bool deleted, std::optional<QString> metadata, std::optional<QString> updateTime,
                                     std::optional<QString> uuid, const Args &args)
    : uuid(std::move(uuid)), deleted(deleted), updateTime(std::move(updateTime)), metadata(std::move(metadata)),
      metatype(args.metatype), revisionId(args.revisionId), baseRevision(args.baseRevision)
{
}

namespace {
// Total size of a folder; 0 when it is missing or not a safe place.
qint64 folderSize(const QString &folder)
{
    return folder.isEmpty() ? 0 : FileUtil::getFileSize(folder);
}

QString bookFolder(const Book &book)
{
    // A book without an id has no folder; the empty path makes folderSize give 0.
    if (!book.id)
        return QString();
    return BookFolderTree::bookFolder(*book.id).value_or(QString());
}
} // namespace

Json BookUploadRequest::toJson() const
{
    Json out = Json::object();
    out["uuid"] = RecordJson::text(uuid);
    // Taken from RecordContext when the JSON is made, not stored in the request.
    out["deviceId"] = RecordJson::text(RecordContext::deviceId());
    out["deleted"] = deleted;
    out["updateTime"] = RecordJson::text(updateTime);
    out["metadata"] = RecordJson::text(metadata);
    out["metatype"] = metatype;
    out["baseRevision"] = baseRevision;
    // The test is on the metadata and not on `deleted`, so a deleted item that still carries
    // metadata gets a summary too.
    if (metadata) {
        // The summary is for the server's listings; the metadata itself is
        // what counts, so a summary that cannot be made is written empty
        // rather than holding the upload back.
        Json decoded;
        // On a parse failure `decoded` stays null, so no book is built below and the summary falls
        // back to size 0, an empty title and a null section count.
        try {
            decoded = RecordJson::parse(*metadata);
        } catch (const RecordReadError &e) {
            Log::writeString(QStringLiteral("upload summary of %1: %2").arg(uuid.value_or(QString()), e.message()));
        }
        // The metatype picks the class that reads the metadata; any value other than 2 is read as
        // a Book.
        if (metatype == 2) {
            QString error;
            const auto book = decoded.is_null() ? nullptr : PublishedQuestionBook::fromJson(decoded, std::nullopt, &error);
            out["bookSize"] = book ? folderSize(book->baseDirPath()) : 0;
            out["bookTitle"] = book ? book->title().toStdString() : std::string();
            out["numOfSections"] = nullptr;
        } else {
            QString error;
            const auto book = decoded.is_null() ? nullptr : Book::fromJson(decoded, std::nullopt, std::nullopt, &error);
            out["bookSize"] = book ? folderSize(bookFolder(*book)) : 0;
            out["bookTitle"] = book ? book->title().toStdString() : std::string();
            // Null means the count is unknown, either no book or no section list; an empty list
            // gives 0.
            out["numOfSections"] =
                book && book->sections ? Json(static_cast<qint64>(book->sections->size())) : Json(nullptr);
            out["bookDesc"] = book ? book->description().toStdString() : std::string();
        }
    }
    // Left out rather than written as null when unset, unlike the fields above.
    if (revisionId)
        out["revisionId"] = *revisionId;
    return out;
}

Json ItemsWrapper::toJson() const
{
    Json out = Json::object();
    // A null list writes no key, while an empty list writes "items": [].
    if (items) {
        Json list = Json::array();
        for (const BookUploadRequest &r : *items)
            list.push_back(r.toJson());
        out["items"] = std::move(list);
    }
    return out;
}
