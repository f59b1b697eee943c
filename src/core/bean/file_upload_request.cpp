/*
 * Writes an upload request as JSON, with the item UUID worked out from the stored field and the
 * file path by the same helper the download request provides.
 */
#include "bean/file_upload_request.h"

#include "bean/file_download_request.h"
#include "model/record_json.h"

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
