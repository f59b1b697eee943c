#pragma once

#include "net/records/sharing_book.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// What a row of one sharing book shows, taken from its local book-list
// entry: cover, title, description, whether it may be exported, and the
// folder whose size is shown.
struct ShareBookRow {
    QString title;
    QString description;
    // The book's own cover file, when it has one.
    std::optional<QString> coverPath;
    // The built-in cover's name otherwise.
    std::optional<QString> defaultCover;
    // A published question book is never exportable.
    bool exportAllowed = false;
    QString folder;

    static ShareBookRow of(const SharingBook &book);
    // The total size of the files below `folder` ("0B" when it is missing),
    // counted on a worker.
    static QCoro::Task<QString> folderSize(QString folder);
};
