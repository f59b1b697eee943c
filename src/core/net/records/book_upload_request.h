#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

// One item sent to the server: a book (metatype 1) or a published question
// book (metatype 2), changed or deleted, with the revision it is based on.
class BookUploadRequest {
public:
    struct Args {
        int metatype = 1;
        std::optional<qint64> revisionId{};
        qint64 baseRevision = 0;
    };

    BookUploadRequest(bool deleted, std::optional<QString> metadata, std::optional<QString> updateTime,
                      std::optional<QString> uuid, const Args &args);

    std::optional<QString> uuid;
    bool deleted = false;
    std::optional<QString> updateTime;
    // The JSON text of the item's server form.
    std::optional<QString> metadata;
    int metatype = 1;
    // The question book's own revision (question books only).
    std::optional<qint64> revisionId;
    qint64 baseRevision = 0;

    // "uuid", "deviceId", "deleted", "updateTime", "metadata", "metatype",
    // "baseRevision"; with metadata a summary of it ("bookSize", "bookTitle",
    // "numOfSections", and "bookDesc" for a book); "revisionId" when set.
    // Reads the file system (folder sizes).
    Json toJson() const;
};

// The body of one item upload.
class ItemsWrapper {
public:
    std::optional<std::vector<BookUploadRequest>> items;

    // {"items": [...]}; no key when the list is null.
    Json toJson() const;
};
