#pragma once

#include "base/records/record_ptr.h"
#include "archives/archive_basics.h"
#include "archives/import_result.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Book archives (".fvx": one book folder with "bookModel.json"), section
// archives (".fvs": one section folder with "sectionModel.json") and the
// reader of old book archives (".fvz": XML files and attachments).
//
// An archive is outside input: it is unpacked into a private folder of its
// own by the checked extraction of FileUtil, only files that a record of the
// archive names are taken over, every record gets a new id, and a failed
// import removes everything it made (the new folders, the extraction
// folder; rows are written in one transaction, last). Long steps (packing,
// unpacking, copying, reading the JSON) run on workers; the caller sees
// progress as a percentage.
class ImportUtil {
public:
    // 0 to 100, on the calling thread.
    using Progress = ArchiveBasics::Progress;
    // Stores a section imported into a book (the section page's save).
    using SaveSection = std::function<QCoro::Task<>(SectionsPtr)>;

    // ---- book archive ----
    // Writes the book's archive into `folder` under the title made safe as a
    // file name (never empty, never leading out of the folder) and ".fvx";
    // a taken name gets " (n)". Written under a temporary name first and
    // renamed on success. False on any failure, leaving nothing behind.
    static QCoro::Task<bool> exportFVXBook(BookPtr book, QString folder, QString title, Progress progress = {});
    // The archive of the book at exactly `archivePath` (which must not
    // exist). Throws; a failure removes the half-written file. The book's
    // folder must exist.
    static QCoro::Task<> writeFVXBook(BookPtr book, QString archivePath, Progress progress = {});
    // Imports the archive as a new book of the signed-in user, first in the
    // manual order. Never throws: every failure is an ImportErrorResult and
    // leaves no trace.
    static QCoro::Task<ImportResultPtr> importFVXBook(QString archivePath, QString fileName, Progress progress = {});

    // New ids for a book, its sections and their items, and the matching
    // folders directly inside `baseFolder` (which ends with "/") renamed.
    // An old id that names no folder there (or cannot name one: a path, a
    // "..") renames nothing. Map view areas follow their sections.
    static BookPtr changeBookId(BookPtr book, const QString &baseFolder);
    static SectionsPtr changeSectionId(SectionsPtr section, const QString &bookId, const QString &bookFolder,
                                       std::optional<int> manualOrder);
    // Throws when the item has no id.
    static AttachmentsPtr changeAttachementId(AttachmentsPtr item, const QString &bookId, const QString &sectionId,
                                              const QString &sectionFolder);

    // ---- section archive ----
    // True when written (as exportFVXBook, with ".fvs"); throws
    // "Failed to export FVX section" otherwise, leaving nothing behind.
    static QCoro::Task<bool> exportFVXSection(SectionsPtr section, QString folder, QString title,
                                              Progress progress = {});
    // Imports the archive `folder` + `fileName` as a new section placed
    // after the book's last one, stored through `save`. True when done;
    // throws "Failed to import FVS section" otherwise, leaving nothing
    // behind.
    static QCoro::Task<bool> importFVXSection(BookPtr book, QString folder, QString fileName, SaveSection save,
                                              Progress progress = {});

    // ---- old book archive ----
    static QCoro::Task<ImportResultPtr> importFVZ(QString archivePath, QString fileName, Progress progress = {});

    // ---- shared ----
    // A free path in `folder` for an archive named by `title` and
    // `extension` (".fvx"): characters a file name cannot hold replaced,
    // leading dots removed, cut to fit, "Untitled" when nothing is left,
    // and " (n)" when the name is taken.
    static QString archivePath(const QString &folder, const QString &title, const QString &extension);
    // The largest picture a cover may claim to be; larger ones are skipped.
    static constexpr qint64 maxCoverPixels = ArchiveBasics::maxCoverPixels;
};
