#pragma once

#include "archives/import_util.h"
#include "books/sections.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class SqliteDatabase;

// The frame of an import from a cloud drive. No cloud account is ever signed
// in on this platform: nothing lists or downloads cloud files, so the
// handler below has no caller in the program; what is live is the file
// database (made on first use) and the answer "not signed in".
class CloudDrive {
public:
    // The file database's name in the application-support folder and its
    // schema version.
    static constexpr const char *databaseName = "google.file.db";
    static constexpr int schemaVersion = 1;

    // `folder`: the application-support folder.
    explicit CloudDrive(QString folder);
    ~CloudDrive();
    CloudDrive(const CloudDrive &) = delete;
    CloudDrive &operator=(const CloudDrive &) = delete;

    // The database, opened (and on the first run created with its one
    // table) on the first call; later calls give the same one.
    SqliteDatabase &ready();

    // Whether a cloud account is signed in: never. Asking is the first use
    // of the cloud-drive services, which makes their file database in the
    // application-support folder when it is not there yet (at its version,
    // with its table). The database is not held open: nothing in the
    // program reads or writes it. A database that cannot be made is only
    // logged; the answer stays no.
    static bool isSignedIn();

    // One downloaded cloud file, as the download would describe it.
    struct DownloadedFile {
        // The file's name, with or without its extension.
        QString name;
        // The book it is to go into.
        QString bookId;
        // Without the dot; may be absent.
        std::optional<QString> extension;
        // The downloaded file's name in the temporary folder.
        QString tempName;
    };

    // The name the file gets: `name` when it already ends with the
    // extension, else name + "." + extension, made safe as one path
    // component (separators and control characters become "_"; nothing
    // left gives "file").
    static QString fileNameFor(const DownloadedFile &file);

    // Makes the file a new section, first in the book, with the file as its
    // only item, stored through `save` (the section page's own save, which
    // stores and uploads). Before anything is written it checks that the
    // book is the signed-in user's own and editable, and that `tempName`
    // names a file inside the temporary folder. Throws on any refusal or
    // failure, leaving nothing behind.
    static QCoro::Task<SectionsPtr> importDownloaded(DownloadedFile file, ImportUtil::SaveSection save);

private:
    QString _folder;
    std::unique_ptr<SqliteDatabase> _db;
};
