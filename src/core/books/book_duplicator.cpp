/*
 * Copies a tree of book records from the top down: each level creates its new record first and
 * hands the new ids to the level below, which builds its folder paths from them. File contents
 * follow the records through one helper, which either copies at once or adds a source and
 * destination pair to the caller's `deferred` list. Sections come before the map view, because its
 * copy needs the table from old to new section ids. Errors travel as exceptions: the section and
 * book levels each remove the folder they were filling and pass the error on.
 */
#include "books/book_duplicator.h"

#include "account/user_bean.h"
#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "books/map_view.h"
#include "base/file_util.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <stdexcept>

namespace {

// An exact, case-sensitive match. A file without a type does not count as Office, so no rendition
// is looked for.
bool isOfficeType(const std::optional<QString> &type)
{
    static const QStringList office{QStringLiteral("Word"), QStringLiteral("PPT"), QStringLiteral("Excel")};
    return type && office.contains(*type);
}

// Copies a file when both places are valid and the source exists; with a
// `deferred` list the copy is only listed (the job skips a missing source).
void copyIfPresent(const std::optional<QString> &source, const std::optional<QString> &destination,
                   FileCopies *deferred = nullptr)
{
    // A refused path (a bad id or an unsafe name) arrives here as none and ends the copy quietly
    // in both modes, so a listed pair always has both places.
    if (!source || !destination)
        return;
    if (deferred) {
        deferred->push_back({*source, *destination});
        return;
    }
    if (!QFileInfo(*source).isFile())
        return;
    // This call takes the destination first; the pairs listed above hold the source first.
    FileUtil::saveFileSync(*destination, *source);
}

} // namespace

// Even with a `deferred` list the map view is saved at once, so a failure can leave files to clear
// in that mode too.
BookPtr BookDuplicator::duplicate(const Book &book, FileCopies *deferred)
{
    BookPtr copy = Book::create();
    const QString newId = copy->id.value_or(QString());
    const QString oldId = book.id.value_or(QString());

    copy->setTitle(book.titleValue());
    // Set before the steps that write files: the cleanup below uses this account to find the
    // copy's own folder.
    copy->userId = book.userId;
    copy->accessCode = book.accessCode;
    copy->bookDescription = book.bookDescription;
    copy->coverUpdateTime = book.coverUpdateTime;
    copy->isCanSync = book.isCanSync;
    copy->defaultCover = book.defaultCover;
    copy->creatorFirstName = book.creatorFirstName;
    copy->creatorLastName = book.creatorLastName;
    copy->manualOrder = book.manualOrder;
    const auto user = RecordContext::signedInUser();
    // With nobody signed in the copy has no owner; the source's owner is not taken over.
    copy->ownerId = user ? user->userId : std::nullopt;

    try {
        // Old section id to new section id. A skipped section gets no entry, so the map view's
        // copy finds no new id for it here.
        QHash<QString, QString> sectionIds;
        if (book.sections) {
            for (const SectionsPtr &section : *book.sections) {
                if (!section || section->status == -1)
                    continue;
                // No title is given, so the section copy keeps the book title its source carried.
                SectionsPtr sectionCopy = duplicate(*section, newId, std::nullopt, deferred);
                copy->sections->push_back(sectionCopy);
                sectionIds.insert(section->id.value_or(QString()), sectionCopy->id.value_or(QString()));
            }
        }

        if (book.mapView) {
            copy->mapView = book.mapView->duplicate(newId, oldId, sectionIds);
            if (copy->mapView) {
                QString error;
                // saveSync() reports failure by its return value. Throwing sends it down the same
                // path as a failed file copy, so the new folders are cleared.
                if (!MapViewService::saveSync(*copy, *copy->mapView, &error))
                    throw std::runtime_error(error.toStdString());
            }
        }

        if (book.coverUpdateTime)
            copyIfPresent(book.cover(), copy->cover(), deferred);
    } catch (...) {
        // Two places need clearing: the book folder with its sections, and the account's folder,
        // where BookCopyFiles keeps a copy's cover and map view. Without an account those two lie
        // in the book folder, which the first call removes.
        BookFolderTree::removeBookFolder(newId);
        if (copy->userId)
            BookCopyFiles::remove(newId, *copy->userId);
        throw;
    }
    return copy;
}

// Only the book id goes into the arguments: the source section's id is not handed on, and the new
// one is read from the created record.
SectionsPtr BookDuplicator::duplicateWithoutItems(const Sections &section, const QString &bookId,
                                                  const std::optional<QString> &bookTitle)
{
    Sections::Args args;
    args.bookId = bookId;
    SectionsPtr copy = Sections::create(args);
    copy->bookTitle = bookTitle ? bookTitle : section.bookTitle;
    copy->title = section.title;
    copy->sectionDescription = section.sectionDescription;
    copy->manualOrder = section.manualOrder;
    copy->bookMarkText = section.bookMarkText;
    copy->bookMarkColor = section.bookMarkColor;
    copy->webUrl = section.webUrl;
    copy->status = 1;
    return copy;
}

// The section record comes first because the item folders lie below its new id. When the book's
// duplicate() is the caller, a failure clears this section folder and then, in the outer catch,
// the whole book folder.
SectionsPtr BookDuplicator::duplicate(const Sections &section, const QString &bookId,
                                      const std::optional<QString> &bookTitle, FileCopies *deferred)
{
    SectionsPtr copy = duplicateWithoutItems(section, bookId, bookTitle);
    const QString newId = copy->id.value_or(QString());

    try {
        for (const AttachmentsPtr &item : section.attachments) {
            if (!item || item->status < 0)
                continue;
            copy->attachments.push_back(duplicate(*item, bookId, newId, deferred));
        }
    } catch (...) {
        // No half-copied section folder is left behind.
        BookFolderTree::removeSectionFolder(bookId, newId);
        throw;
    }
    return copy;
}

// The new id goes to the file and the headline alike, so an item and its content share one id and
// the file folder is named after the item.
AttachmentsPtr BookDuplicator::duplicate(const Attachments &item, const QString &bookId, const QString &sectionId,
                                         FileCopies *deferred)
{
    AttachmentsPtr copy = Attachments::create();
    const QString newId = copy->id.value_or(QString());
    copy->status = 1;
    copy->bookId = bookId;
    copy->sectionId = sectionId;
    copy->sectionTitle = item.sectionTitle;
    copy->manualOrder = item.manualOrder;
    if (item.file)
        copy->file = duplicate(*item.file, bookId, newId, sectionId, deferred);
    if (item.headline)
        copy->headline = duplicate(*item.headline, bookId, newId, sectionId);
    return copy;
}

HeadlinePtr BookDuplicator::duplicate(const Headline &headline, const QString &bookId, const QString &id,
                                      const QString &sectionId)
{
    Headline::Args args;
    args.bookId = bookId;
    args.id = id;
    args.sectionId = sectionId;
    args.headlineDescription = headline.headlineDescription;
    args.headlineTitle = headline.headlineTitle;
    HeadlinePtr copy = Headline::create(args);
    copy->headlineColor = headline.headlineColor;
    return copy;
}

FilePtr BookDuplicator::duplicate(const File &file, const QString &bookId, const QString &id,
                                  const QString &sectionId, FileCopies *deferred)
{
    File::Args args;
    args.originalFileName = file.originalFileName;
    args.previewTitle = file.previewTitle;
    args.fileSize = file.fileSize;
    args.fileUpdateTime = file.fileUpdateTime;
    args.title = file.title;
    args.attachmentType = file.attachmentType;
    args.bookId = bookId;
    args.id = id;
    args.sectionId = sectionId;
    // This must keep the form that BookFolderTree::attachmentPath() builds: filePath() below
    // parses the text again and gives none for any other form, which would leave the record
    // without its content.
    args.attachmentPath = bookId + QStringLiteral("_book/") + sectionId + QStringLiteral("_section/") + id
        + QStringLiteral("_file/");
    args.isUploaded = false;
    FilePtr copy = File::create(args);
    copy->md5 = file.md5;

    // The source's path comes from a stored record: BookFolderTree refuses
    // one that would lead outside the book tree, and then nothing is copied.
    const QString name = file.originalFileName.value_or(QString());
    // A record without a path gives an empty text here. It does not have the three folder
    // components, so it is refused and only the record is copied.
    const QString sourceFolder = file.attachmentPath.value_or(QString());
    const QString targetFolder = copy->attachmentPath.value_or(QString());
    copyIfPresent(BookFolderTree::filePath(sourceFolder, name), BookFolderTree::filePath(targetFolder, name),
                  deferred);
    if (isOfficeType(file.attachmentType)) {
        // The rendition is copied, not made again: for "plan.docx" this takes "plan.pdf" from the
        // same source folder.
        copyIfPresent(BookFolderTree::pdfRenditionPath(sourceFolder, name),
                      BookFolderTree::pdfRenditionPath(targetFolder, name), deferred);
    }
    return copy;
}
