#pragma once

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

} // namespace testing_support

using testing_support::addFileItem;
