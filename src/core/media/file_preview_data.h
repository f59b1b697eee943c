#pragma once

#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// What a file's preview reads and keeps apart from drawing it: where the
// record's file is on this machine, and the digest of a record that has
// none, computed in the background and kept in its row so the next preview
// finds the thumbnail by it.
class FilePreviewData {
public:
    // Where the file of a record is on this machine: its place in the book
    // folder tree when it is there, else the per-user file cache; none when
    // the record names no safe place.
    static std::optional<QString> fileLocation(const File &file);
    // Computes the digest of the file at `location` into the record and
    // stores the record; a failure is logged and leaves the record as it was.
    static QCoro::Task<> storeDigest(FilePtr file, QString location);
};
