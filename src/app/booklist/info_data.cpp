/*
 * Flattens a book, section, file item or question book into one InfoData record for display. The
 * variant overload dispatches to the overload for the held pointer type, which copies the object's
 * fields and works out a size and a preview where it can. Fields that a kind does not fill keep
 * their defaults, so type tells a reader which ones to expect. Times stay in their stored form
 * until displayTime converts them.
 */
#include "app/booklist/info_data.h"

#include "app/booklist/book_tile_delegate.h"
#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/sections.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QFileInfo>

QString dataTypeText(DataType type)
{
    switch (type) {
    case DataType::book:
        return QStringLiteral("DataType.book");
    case DataType::section:
        return QStringLiteral("DataType.section");
    case DataType::file:
        return QStringLiteral("DataType.file");
    case DataType::questionBook:
        return QStringLiteral("DataType.questionBook");
    }
    // Reached only by a value outside the enum; without a default label the compiler can warn
    // about a kind that has no case.
    return {};
}

QString InfoData::sizeOf(const std::optional<QString> &path)
{
    // A missing path counts as 0 bytes, so the caller still gets a size text.
    return FormatUtil::getSizeFormat(path ? FileUtil::getFileSize(*path) : 0);
}

QString InfoData::displayTime(const std::optional<QString> &stored)
{
    if (!stored)
        return {};
    const QDateTime time = FormatUtil::parseServerTime(*stored);
    if (!time.isValid())
        return {};
    // The text depends on the machine's time zone: a time parsed as 2024-01-01 20:00 UTC reads
    // 2024-01-02 05:00:00 at UTC+9.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

InfoData InfoData::setData(const InfoObject &object)
{
    // The exact pointer type is a better match than a conversion back to InfoObject, so this does
    // not recurse. A type added to the variant without an overload of its own would call this one
    // endlessly.
    return std::visit([](const auto &value) { return InfoData::setData(value); }, object);
}

// The book must not be null. A null section list gives the length "0", and a book without an id
// has the size of 0 bytes.
InfoData InfoData::setData(const BookPtr &book)
{
    InfoData data;
    data.type = DataType::book;
    data.title = book->title();
    data.description = book->description();
    data.createTime = book->createTime;
    data.updateTime = book->updateTime;
    data.creatorFirstName = book->creatorFirstName;
    data.creatorLastName = book->creatorLastName;
    data.accessCode = book->accessCode;
    data.isCanExport = book->isCanExport;
    data.permission = book->permission;
    data.isCanSync = book->isCanSync;
    data.bookId = book->id;
    data.length = QString::number(book->sections ? book->sections->size() : 0);
    data.size = sizeOf(book->id ? BookFolderTree::bookFolder(*book->id) : std::nullopt);
    // The picture the book's tile shows: its own cover before a default one.
    data.imagePath = BookTileDelegate::coverPath(NormalBookWrapper(book));
    return data;
}

InfoData InfoData::setData(const SectionsPtr &section)
{
    InfoData data;
    data.type = DataType::section;
    data.bookId = section->bookId;
    data.sectionId = section->id;
    data.title = section->title;
    data.description = section->sectionDescription;
    data.createTime = section->createTime;
    data.updateTime = section->updateTime;
    data.creatorFirstName = section->creatorFirstName;
    data.creatorLastName = section->creatorLastName;
    std::optional<QString> folder;
    // Both ids are needed to find the folder; with either missing, the length is "0" and the size
    // that of 0 bytes.
    if (section->bookId && section->id)
        folder = BookFolderTree::sectionFolder(*section->bookId, *section->id);
    // One sub-folder per file item whose content is on the machine.
    data.length = QString::number(folder ? FileUtil::getFiles(*folder).size() : 0);
    data.size = sizeOf(folder);
    // The first attachment that has a file supplies the preview; null entries and those without a
    // file are passed over.
    for (const AttachmentsPtr &item : section->attachments)
        if (item && item->file) {
            data.imageFile = item->file;
            break;
        }
    return data;
}

InfoData InfoData::setData(const AttachmentsPtr &item)
{
    InfoData data;
    data.type = DataType::file;
    data.bookId = item->bookId;
    data.sectionId = item->sectionId;
    data.attachmentId = item->id;
    data.createTime = item->createTime;
    data.updateTime = item->updateTime;
    data.creatorFirstName = item->creatorFirstName;
    data.creatorLastName = item->creatorLastName;
    // Without a file, the title, size, file type and preview stay unset. With one, a size recorded
    // on the file is preferred to measuring its folder.
    if (const FilePtr &file = item->file) {
        data.title = file->title;
        if (file->fileSize)
            data.size = file->fileSize;
        else
            data.size = sizeOf(file->attachmentPath ? BookFolderTree::fileFolder(*file->attachmentPath) : std::nullopt);
        data.imageFile = file;
        data.fileType = file->attachmentType;
    }
    return data;
}

InfoData InfoData::setData(const PublishedQuestionBookPtr &book)
{
    InfoData data;
    data.type = DataType::questionBook;
    data.bookId = book->id;
    data.title = book->title();
    data.createTime = book->createTime;
    data.updateTime = book->updateTime;
    data.creatorFirstName = book->creatorFirstName();
    data.creatorLastName = book->creatorLastName();
    const QString folder = book->baseDirPath();
    // An empty folder path becomes no path, so sizeOf answers for 0 bytes instead of measuring an
    // empty name.
    data.size = sizeOf(folder.isEmpty() ? std::nullopt : std::optional<QString>(folder));
    data.length = QString::number(book->questions ? book->questions->size() : 0);
    data.isCanSync = book->isCanSync.value_or(false);
    data.imagePath = BookTileDelegate::coverPath(QuestionBookWrapper(book));
    return data;
}
