#pragma once

#include "base/records/db_row.h"
#include "base/records/record_ptr.h"
#include "base/records/row_reader.h"
#include "base/json.h"

#include <QString>

#include <optional>

class RowWriter;

// The file of a file item.
class File {
public:
    struct Args {
        std::optional<QString> attachmentPath{};
        std::optional<QString> attachmentType{};
        std::optional<QString> bookId{};
        std::optional<QString> fileSize{};
        std::optional<QString> fileUpdateTime{};
        std::optional<QString> id{};
        std::optional<bool> isUploaded{};
        std::optional<QString> originalFileName{};
        std::optional<QString> previewTitle{};
        std::optional<QString> sectionId{};
        std::optional<QString> title{};
    };

    // The name as added; the file lies under it in its file folder.
    std::optional<QString> originalFileName;
    std::optional<QString> previewTitle;
    std::optional<QString> sectionId;
    // Size as display text.
    std::optional<QString> fileSize;
    std::optional<QString> bookId;
    // Equals the item's id.
    std::optional<QString> id;
    // "<book id>_book/<section id>_section/<file id>_file/", relative to the
    // application-support folder.
    std::optional<QString> attachmentPath;
    std::optional<QString> fileUpdateTime;
    std::optional<QString> title;
    // "PDF", "Image", "Video", "Audio", "Text", "Word", "Excel", "PPT", the
    // empty text for another known kind, none for an unknown one.
    std::optional<QString> attachmentType;
    // Lower-case hex MD5 of the content, none until computed.
    std::optional<QString> md5;
    // The content is on the server; none counts as false.
    std::optional<bool> isUploaded;

    // A new file record with the given values and a new id when none is given.
    static FilePtr create(const Args &args);
    static FilePtr create();

    // The ten server keys in order, nulls included (no md5, no isUploaded).
    Json toJson() const;
    // A file the server lists is on the server (isUploaded true); a missing
    // or empty "attachmentType" is looked up from the file name.
    static FilePtr fromJson(const Json &json, QString *error = nullptr);
    static File readJson(const Json &json);
    // "md5" only when set, so an update keeps a stored digest.
    DbRow toDBJson() const;
    // The row form written column by column (the columns of toDBJson, in
    // its order): for a batch that stores it without a DbRow.
    void writeRow(RowWriter &out) const;
    static FilePtr fromDBJson(const DbRow &row);
    // The same from any row reader whose fields are dbColumns().
    static FilePtr fromDBRow(const RowReader &row);
    // The columns of the row form, in the order toDBJson writes them.
    static const QStringList &dbColumns();

    bool operator==(const File &) const = default;
};
