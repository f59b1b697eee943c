/*
 * Writes the address of a file to upload or delete, with its MIME type; the repository item comes
 * from FileDownloadRequest's rule, so both requests name the same item for a path.
 */
#include "net/records/file_upload_request.h"

#include "net/records/file_download_request.h"
#include "base/records/record_json.h"

std::optional<QString> FileUploadRequest::repoItemUUID() const
{
    return FileDownloadRequest::repoItemOf(_repoItemUUID, filePath);
}

Json FileUploadRequest::toJson() const
{
    Json out = Json::object();
    out["filePath"] = RecordJson::text(filePath);
    out["fileName"] = RecordJson::text(fileName);
    out["mimeType"] = RecordJson::text(mimeType);
    out["repoItemUUID"] = RecordJson::text(repoItemUUID());
    return out;
}
