#pragma once

#include "books/book.h"
#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/sections.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <optional>
#include <vector>

namespace testing_support {

// A file item appended to the section (of a book whose id the section
// holds), its file written into the book folder tree with these bytes; no
// bytes: the file is not on the machine. The title is the name unless given.
inline FilePtr addFileItem(const SectionsPtr &section, const QString &name, const QString &type,
                           const std::optional<QByteArray> &bytes, const QString &title = QString(), int status = 0)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    File::Args args;
    args.id = id;
    args.bookId = section->bookId;
    args.sectionId = section->id;
    args.attachmentPath = BookFolderTree::attachmentPathText(*section->bookId, *section->id, id);
    args.originalFileName = name;
    args.attachmentType = type;
    args.title = title.isEmpty() ? name : title;
    FilePtr file = File::create(args);
    Attachments::Args itemArgs;
    itemArgs.id = id;
    itemArgs.bookId = section->bookId;
    itemArgs.sectionId = section->id;
    itemArgs.file = file;
    AttachmentsPtr item = Attachments::create(itemArgs);
    item->status = status;
    section->attachments.push_back(item);
    if (bytes) {
        const QString path = *BookFolderTree::filePath(*args.attachmentPath, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(*bytes);
    }
    return file;
}

// The book's file items, section by section, in order.
inline std::vector<FilePtr> filesOf(const BookPtr &book)
{
    std::vector<FilePtr> files;
    for (const auto &section : *book->sections)
        for (const auto &item : section->attachments)
            if (item->file)
                files.push_back(item->file);
    return files;
}

// Where a file item's file lies in the book folder tree.
inline QString placeOf(const FilePtr &file)
{
    return *BookFolderTree::filePath(*file->attachmentPath, *file->originalFileName);
}

} // namespace testing_support

using testing_support::addFileItem;
using testing_support::filesOf;
using testing_support::placeOf;
