/*
 * Converts a settings entry to and from its database row, with an empty optional standing for a
 * null column in both directions.
 */
#include "books/store/db_config_entry.h"

namespace {
QVariant column(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

std::optional<QString> text(const DbRow &row, const QString &column)
{
    const QVariant *v = row.find(column);
    // A column absent from the row reads the same as a null one.
    if (!v || v->isNull())
        return std::nullopt;
    return v->toString();
}
} // namespace

DbRow DBConfigEntry::toDBJson() const
{
    DbRow row;
    row.insert(QStringLiteral("id"), column(id));
    row.insert(QStringLiteral("value"), column(value));
    return row;
}

DBConfigEntry DBConfigEntry::fromDBJson(const DbRow &row)
{
    return DBConfigEntry(text(row, QStringLiteral("id")), text(row, QStringLiteral("value")));
}
