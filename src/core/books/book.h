#pragma once

#include "base/records/db_row.h"
#include "books/map_view_config_model.h"
#include "base/records/record_ptr.h"
#include "base/records/row_reader.h"
#include "books/sections.h"
#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

class RowWriter;

// A book: title, description, cover, owner and creator, permission, access
// code, times, its sections in display order and its map view.
class Book {
public:
    struct Args {
        std::optional<QString> accessCode{};
        std::optional<QString> defaultCover{};
        std::optional<QString> id{};
        std::optional<int> manualOrder{};
        std::optional<std::vector<SectionsPtr>> sections{};
        std::optional<QString> subtitle{};
        std::optional<QString> title{};
        std::optional<QString> updateTime{};
        std::optional<QString> userId{};
    };

    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    // Subtitle; the description() getter replaces none by the empty text.
    mutable std::optional<QString> bookDescription;
    std::optional<QString> id;
    // The account on this machine whose copy this is.
    std::optional<QString> userId;
    // The user who owns the book on the server.
    std::optional<QString> ownerId;
    // The built-in cover shown when the book has none of its own.
    std::optional<QString> defaultCover;
    std::optional<QString> creatorFirstName;
    std::optional<QString> creatorLastName;
    // When the book's own cover was last set; none when it has none.
    std::optional<QString> coverUpdateTime;
    std::optional<QString> reorderUpdateTime;
    std::optional<QString> accessCode;
    bool isCanSync = true;
    std::optional<int> manualOrder;
    // None only when a server form had no "sections".
    std::optional<std::vector<SectionsPtr>> sections;
    // 2 from the server, 1 or-ed in by a merge, 0 once opened.
    int newBook = 0;
    bool isCanExport = true;
    bool download = true;
    int permission = 15;
    std::optional<MapViewConfig> mapView;

    // A new book: times now, a new id unless given, owner = user, the
    // signed-in user's names as creator, an empty section list.
    static BookPtr create(const Args &args);
    static BookPtr create();

    // The title; none is replaced by the empty text in the record.
    QString title() const;
    void setTitle(const std::optional<QString> &title) { _title = title; }
    // The title as stored, none included.
    const std::optional<QString> &titleValue() const { return _title; }
    // bookDescription, none replaced by the empty text in the record.
    QString description() const;
    // "Cover.png" of this copy of the book (its account's own, see
    // BookCopyFiles), whether or not it exists; the empty text when the id
    // is not a UUID (it then names no folder).
    QString cover() const;
    // The cover file exists; any error counts as false.
    bool hasCover() const;
    // title:bookDescription:cover:id, a null part written as "null".
    QString toString() const;

    // The server form; "sections" only when the list is set, "mapView" only
    // when there is one. Sections and items deleted locally (status -1) are
    // left out: they stay in the records and rows for the synchronisation,
    // never in what the server is sent.
    Json toJson() const;
    // `firstName`/`lastName` fill missing creator names, down to every
    // section and item. A value of the wrong type anywhere in the tree fails
    // the read (null result, the reason in *error).
    static BookPtr fromJson(const Json &json, const std::optional<QString> &firstName = std::nullopt,
                            const std::optional<QString> &lastName = std::nullopt, QString *error = nullptr);
    static BookPtr readJson(const Json &json, const std::optional<QString> &firstName,
                            const std::optional<QString> &lastName);
    // Book row; "manualOrder" only when set. Sections and map view are not
    // part of it.
    DbRow toDBJson() const;
    // The row form written column by column (the columns of toDBJson, in
    // its order): for a batch that stores it without a DbRow.
    void writeRow(RowWriter &out) const;
    static BookPtr fromDBJson(const DbRow &row);
    // The same from any row reader whose fields are dbColumns().
    static BookPtr fromDBRow(const RowReader &row);
    // The columns of the row form, in the order toDBJson writes them.
    static const QStringList &dbColumns();

private:
    mutable std::optional<QString> _title;
};
