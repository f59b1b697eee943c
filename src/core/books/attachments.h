#pragma once

#include "base/records/db_row.h"
#include "books/file.h"
#include "books/headline.h"
#include "base/records/record_ptr.h"
#include "base/records/row_reader.h"
#include "base/json.h"

#include <QString>

#include <optional>

class RowWriter;

// An item of a section: holds either a file or a headline.
class Attachments {
public:
    struct Args {
        std::optional<QString> bookId{};
        std::optional<QString> createTime{};
        FilePtr file{};
        HeadlinePtr headline{};
        std::optional<QString> id{};
        std::optional<int> manualOrder{};
        std::optional<QString> sectionId{};
        std::optional<QString> sectionTitle{};
        std::optional<QString> updateTime{};
    };

    std::optional<QString> bookId;
    // Upper-case UUID; the file or headline it holds has the same id.
    std::optional<QString> id;
    std::optional<QString> sectionTitle;
    std::optional<QString> sectionId;
    FilePtr file;
    HeadlinePtr headline;
    std::optional<int> manualOrder;
    // Row status: 1 changed locally, -1 deleted locally, 0 in step.
    int status = 0;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> creatorFirstName;
    std::optional<QString> creatorLastName;

    // A new item: a new id unless given, times now unless given, the
    // signed-in user's names, status 1 (a new item counts as changed).
    static AttachmentsPtr create(const Args &args);
    static AttachmentsPtr create();

    // Server form; file and headline only when set. No order, no status.
    Json toJson() const;
    // `firstName`/`lastName` fill missing creator names. A value of the wrong
    // type anywhere in the item fails the read (null result).
    static AttachmentsPtr fromJson(const Json &json, const std::optional<QString> &firstName,
                                   const std::optional<QString> &lastName, QString *error = nullptr);
    static Attachments readJson(const Json &json, const std::optional<QString> &firstName,
                                const std::optional<QString> &lastName);
    // Row form of the Attachment table; file and headline are rows of their own.
    DbRow toDBJson() const;
    // The row form written column by column (the columns of toDBJson, in
    // its order): for a batch that stores it without a DbRow.
    void writeRow(RowWriter &out) const;
    static AttachmentsPtr fromDBJson(const DbRow &row);
    // The same from any row reader whose fields are dbColumns().
    static AttachmentsPtr fromDBRow(const RowReader &row);
    // The columns of the row form, in the order toDBJson writes them.
    static const QStringList &dbColumns();
};
