#pragma once

#include "questions/published_question_book.h"
#include "base/records/record_ptr.h"

#include <QString>

#include <optional>
#include <variant>

// The kinds of object the information dialog shows, in this order.
enum class DataType { book, section, file, questionBook };

// "DataType.book", "DataType.section", ...
QString dataTypeText(DataType type);

// One of the objects the information dialog takes.
using InfoObject = std::variant<BookPtr, SectionsPtr, AttachmentsPtr, PublishedQuestionBookPtr>;

// What the information dialog shows of one object, read from it once when
// the dialog opens.
struct InfoData {
    std::optional<QString> bookId;
    std::optional<QString> sectionId;
    std::optional<QString> attachmentId;
    DataType type = DataType::book;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> creatorFirstName;
    std::optional<QString> creatorLastName;
    std::optional<QString> accessCode;
    // The item count as decimal text; never set for a file item.
    std::optional<QString> length;
    std::optional<QString> size;
    std::optional<QString> fileType;
    std::optional<int> permission;
    bool isCanSync = false;
    bool isCanExport = true;
    // The preview: a picture file or one of our built-in covers (":/...")
    // for a book or question book, the file whose thumbnail is shown for a
    // section or file item; neither when there is no preview.
    std::optional<QString> imagePath;
    FilePtr imageFile;

    // Fills the record from the object (a null title or description of a
    // book, or title of a question book, becomes "" in the object too).
    static InfoData setData(const InfoObject &object);
    static InfoData setData(const BookPtr &book);
    static InfoData setData(const SectionsPtr &section);
    static InfoData setData(const AttachmentsPtr &item);
    static InfoData setData(const PublishedQuestionBookPtr &book);

    // The size text of a file or folder ("0B" when it is missing).
    static QString sizeOf(const std::optional<QString> &path);
    // A stored time as local time "yyyy-MM-dd HH:mm:ss"; the empty text when
    // it is missing or cannot be read (never the current time).
    static QString displayTime(const std::optional<QString> &stored);
};
