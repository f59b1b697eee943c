#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// The address of one content file for a pre-signed download URL.
class FileDownloadRequest {
public:
    FileDownloadRequest() = default;
    FileDownloadRequest(std::optional<QString> filePath, std::optional<QString> fileName,
                        std::optional<QString> repoItemUUID = std::nullopt)
        : filePath(std::move(filePath)), fileName(std::move(fileName)), _repoItemUUID(std::move(repoItemUUID))
    {
    }

    std::optional<QString> filePath;
    std::optional<QString> fileName;

    // The stored value when set; else the part of filePath before its first
    // "_book" (the whole path when it has none); else none. For every path
    // of the book tree this is the book id.
    std::optional<QString> repoItemUUID() const;
    void setRepoItemUUID(const std::optional<QString> &value) { _repoItemUUID = value; }

    // "filePath", "fileName", "forOrganization" (always null), "repoItemUUID".
    Json toJson() const;

    // The repository item a content path belongs to (shared with uploads).
    static std::optional<QString> repoItemOf(const std::optional<QString> &stored,
                                             const std::optional<QString> &filePath);

private:
    std::optional<QString> _repoItemUUID;
};
