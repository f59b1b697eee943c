#pragma once

#include "base/records/record_ptr.h"
#include "base/file_copy_job.h"

#include <QString>

#include <optional>

// Builds the copy of a book that the book list's duplicate action stores:
// new ids throughout, owned by the signed-in user, with its own copies of
// every file, PDF rendition, cover picture and map view in the book folder
// tree. Nothing is written to books.db and nothing is sent to the server.
//
// Everything runs synchronously. Copying a missing source file does nothing;
// a copy that fails half way throws, after removing what was copied into the
// new book's folder, so the source is never touched and no half-built folder
// is left behind. Given a `deferred` list, the file contents are not copied
// but listed there, for a FileCopyJob to copy off the UI thread; the records
// (and a map view) are built as before.
class BookDuplicator {
public:
    // The copy of a whole book. Sections deleted locally (status -1) and
    // items whose status is negative are left out.
    static BookPtr duplicate(const Book &book, FileCopies *deferred = nullptr);
    // A copy of a section inside book `bookId`; `bookTitle` replaces the
    // copied book title when given. Status 1 (changed, not yet on the server).
    // A failed file copy removes the new section's folder and throws.
    static SectionsPtr duplicate(const Sections &section, const QString &bookId,
                                 const std::optional<QString> &bookTitle = std::nullopt,
                                 FileCopies *deferred = nullptr);
    // The same section's copy without its items (a caller that copies many
    // adds them itself, a few at a time, with duplicate() of each item).
    static SectionsPtr duplicateWithoutItems(const Sections &section, const QString &bookId,
                                             const std::optional<QString> &bookTitle = std::nullopt);
    // A copy of an item inside that book and section, with its file or
    // headline.
    static AttachmentsPtr duplicate(const Attachments &item, const QString &bookId, const QString &sectionId,
                                    FileCopies *deferred = nullptr);
    // A copy of a headline with the given ids.
    static HeadlinePtr duplicate(const Headline &headline, const QString &bookId, const QString &id,
                                 const QString &sectionId);
    // A copy of a file record with the given ids, its content (and the PDF
    // rendition of a Word, PPT or Excel file) copied into its new file
    // folder. Not uploaded yet.
    static FilePtr duplicate(const File &file, const QString &bookId, const QString &id, const QString &sectionId,
                             FileCopies *deferred = nullptr);
};
