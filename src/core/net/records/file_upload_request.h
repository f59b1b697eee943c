#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// The address of one content file for a pre-signed upload URL (or, with
// the same body, for deleting the stored content).
class FileUploadRequest {
public:
    FileUploadRequest() = default;
    FileUploadRequest(std::optional<QString> filePath, std::optional<QString> fileName,
                      std::optional<QString> mimeType = std::nullopt, std::optional<QString> repoItemUUID = std::nullopt)
        : filePath(std::move(filePath)), fileName(std::move(fileName)), mimeType(std::move(mimeType)),
          _repoItemUUID(std::move(repoItemUUID))
    {
    }

    std::optional<QString> filePath;
    std::optional<QString> fileName;
    // Looked up from the file name; "image/png" for a cover.
    std::optional<QString> mimeType;

    // As FileDownloadRequest::repoItemUUID.
    std::optional<QString> repoItemUUID() const;
    void setRepoItemUUID(const std::optional<QString> &value) { _repoItemUUID = value; }

    // "filePath", "fileName", "mimeType", "repoItemUUID".
    Json toJson() const;

private:
    std::optional<QString> _repoItemUUID;
};
