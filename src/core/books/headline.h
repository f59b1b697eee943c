#pragma once

#include "base/records/db_row.h"
#include "base/records/record_ptr.h"
#include "base/records/row_reader.h"
#include "base/json.h"

#include <QString>

#include <optional>

// A headline item: a text that divides the item list of a section.
class Headline {
public:
    struct Args {
        std::optional<QString> bookId{};
        std::optional<QString> headlineDescription{};
        std::optional<QString> headlineTitle{};
        std::optional<QString> id{};
        std::optional<QString> sectionId{};
    };

    std::optional<QString> headlineDescription;
    // Equals the item's id.
    std::optional<QString> id;
    std::optional<QString> headlineColor;
    std::optional<QString> headlineTitle;
    std::optional<QString> sectionId;
    std::optional<QString> bookId;

    // A new headline: the given values, a new id when none is given.
    static HeadlinePtr create(const Args &args);
    static HeadlinePtr create();

    // The six keys, nulls included; the row form has the same columns.
    Json toJson() const;
    static HeadlinePtr fromJson(const Json &json, QString *error = nullptr);
    // As fromJson, but throws RecordReadError (for readers nesting it).
    static Headline readJson(const Json &json);
    DbRow toDBJson() const;
    static HeadlinePtr fromDBJson(const DbRow &row);
    // The same from any row reader whose fields are dbColumns().
    static HeadlinePtr fromDBRow(const RowReader &row);
    // The columns of the row form, in the order toDBJson writes them.
    static const QStringList &dbColumns();

    bool operator==(const Headline &) const = default;
};
