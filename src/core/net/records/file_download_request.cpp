/*
 * Writes the address of a file to download and works out which repository item the file belongs
 * to; FileUploadRequest uses the same rule through repoItemOf.
 */
#include "net/records/file_download_request.h"

#include "base/records/record_json.h"

std::optional<QString> FileDownloadRequest::repoItemOf(const std::optional<QString> &stored,
                                                       const std::optional<QString> &filePath)
{
    if (stored)
        return stored;
    if (!filePath)
        return std::nullopt;
    // The first match counts: "abc_book/x_book" gives "abc". A path that starts with "_book" gives
    // an empty text, not none.
    const qsizetype at = filePath->indexOf(QLatin1String("_book"));
    return at < 0 ? *filePath : filePath->left(at);
}

std::optional<QString> FileDownloadRequest::repoItemUUID() const { return repoItemOf(_repoItemUUID, filePath); }

Json FileDownloadRequest::toJson() const
{
    Json out = Json::object();
    out["filePath"] = RecordJson::text(filePath);
    out["fileName"] = RecordJson::text(fileName);
    out["forOrganization"] = nullptr;
    out["repoItemUUID"] = RecordJson::text(repoItemUUID());
    return out;
}
