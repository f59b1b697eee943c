#pragma once

#include "base/records/ordered_text_map.h"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// One database row as the records write and read it: column name to value,
// in the order the record writes its columns.
//
// - A column that is absent from the map is not written at all, so one map
//   serves for inserting a row and for updating only the columns it holds.
// - A column present with a null QVariant (default-constructed) is SQL NULL.
// - Integers are qint64 (or int), reals double, texts QString.
class DbRow : public OrderedTextMap<QVariant> {
public:
    using OrderedTextMap<QVariant>::OrderedTextMap;

    // True when the column is absent or holds NULL.
    bool isNull(const QString &column) const
    {
        const QVariant *v = find(column);
        return !v || v->isNull();
    }
    QVariantList values() const
    {
        QVariantList out;
        for (const auto &e : *this)
            out << e.second;
        return out;
    }
    QVariantMap toVariantMap() const
    {
        QVariantMap out;
        for (const auto &e : *this)
            out.insert(e.first, e.second);
        return out;
    }
};
