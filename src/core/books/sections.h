#pragma once

#include "books/attachments.h"
#include "base/records/db_row.h"
#include "base/records/record_ptr.h"
#include "base/records/row_reader.h"
#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

class RowWriter;

// A section of a book: a title, a text or a web link, a bookmark, and its
// items in display order.
class Sections {
public:
    struct Args {
        std::optional<QString> bookId{};
        std::optional<QString> bookMarkText{};
        std::optional<QString> bookTitle{};
        std::optional<QString> createTime{};
        std::optional<QString> id{};
        std::optional<int> manualOrder{};
        // False leaves the id null (the section dialogs give it one later).
        bool needId = true;
        std::optional<QString> title{};
        std::optional<QString> updateTime{};
    };

    std::optional<QString> bookTitle;
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> sectionDescription;
    std::vector<AttachmentsPtr> attachments;
    std::optional<QString> bookId;
    std::optional<int> manualOrder;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> reorderUpdateTime;
    std::optional<QString> creatorFirstName;
    std::optional<QString> creatorLastName;
    std::optional<QString> bookMarkText;
    // The section is bookmarked when this is set.
    std::optional<QString> bookMarkColor;
    // Set (the empty text included) marks a web section.
    std::optional<QString> webUrl;
    // Row status: 1 changed locally, -1 deleted locally, 0 in step.
    int status = 0;

    // A new section: times now unless given, the signed-in user's names, no
    // items, status 0.
    static SectionsPtr create(const Args &args);
    static SectionsPtr create();

    // Server form, items nested; "isWebSection" derived from webUrl. Items
    // deleted locally (status -1) are left out.
    Json toJson() const;
    // "modifyState" 3 reads as deleted (-1). A value of the wrong type
    // anywhere in the section fails the read (null result).
    static SectionsPtr fromJson(const Json &json, const std::optional<QString> &firstName = std::nullopt,
                                const std::optional<QString> &lastName = std::nullopt, QString *error = nullptr);
    static SectionsPtr readJson(const Json &json, const std::optional<QString> &firstName,
                                const std::optional<QString> &lastName);
    // Row form of the Section table (the link in the column "url").
    DbRow toDBJson() const;
    // The row form written column by column (the columns of toDBJson, in
    // its order): for a batch that stores it without a DbRow.
    void writeRow(RowWriter &out) const;
    static SectionsPtr fromDBJson(const DbRow &row);
    // The same from any row reader whose fields are dbColumns().
    static SectionsPtr fromDBRow(const RowReader &row);
    // The columns of the row form, in the order toDBJson writes them.
    static const QStringList &dbColumns();

    // The title, a blank and manualOrder.
    QString toString() const;
};
