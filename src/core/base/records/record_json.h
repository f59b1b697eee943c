#pragma once

#include "base/records/db_row.h"
#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The error of a record reader: a value of the wrong JSON type (or a missing
// required value) fails the whole read. The public fromJson functions catch
// it and hand back no record; the nested readers (readJson) let it through
// so that the outermost reader drops the whole tree.
class RecordReadError : public std::runtime_error {
public:
    explicit RecordReadError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Helpers shared by the record conversions.
namespace RecordJson {

// Fails unless `json` is an object; `what` names the record for the message.
void requireObject(const Json &json, const char *what);

// The member `key` of an object; none (nullptr) when `object` is no object,
// or the key is missing or null.
const Json *nonNull(const Json &object, const char *key);

// Optional values: a missing key and null alike give none; a value of
// another JSON type fails the read.
std::optional<QString> optText(const Json &object, const char *key);
std::optional<bool> optBool(const Json &object, const char *key);
// Integers only: 1.0 is a real and fails, as does a value outside the range.
std::optional<qint64> optInt64(const Json &object, const char *key);
std::optional<int> optInt(const Json &object, const char *key);
// An array of texts (none for missing or null); any other element fails.
std::optional<QStringList> optTextList(const Json &object, const char *key);
// Any JSON value as text: texts as they are, other values in their JSON
// spelling; null or missing gives none.
std::optional<QString> anyAsText(const Json &object, const char *key);

// Writers: none becomes JSON null.
Json text(const std::optional<QString> &value);
Json boolean(const std::optional<bool> &value);
Json integer(const std::optional<qint64> &value);
Json integer(const std::optional<int> &value);
Json textList(const QStringList &list);
Json textList(const std::optional<QStringList> &list);

// Reads a JSON text; fails the read when it is not valid JSON or nests too
// deeply (JsonText::parse).
Json parse(const QString &text);
Json parse(std::string_view utf8);
inline Json parse(const QByteArray &utf8) { return parse(std::string_view(utf8.constData(), size_t(utf8.size()))); }
// The compact JSON text of a value.
QString dump(const Json &json);

// Runs a throwing reader and turns its RecordReadError into no result (and
// the message into *error): the public fromJson functions are built on it.
template <class F>
auto guarded(F &&reader, QString *error) -> std::optional<decltype(reader())>
{
    try {
        return reader();
    } catch (const RecordReadError &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

} // namespace RecordJson

// Helpers for row maps. Rows come from SQLite, whose columns may hold any
// type, so readers convert leniently instead of failing.
namespace RecordRow {

std::optional<QString> text(const DbRow &row, const QString &column);
std::optional<qint64> int64(const DbRow &row, const QString &column);
std::optional<int> integer(const DbRow &row, const QString &column);
// True only when the column holds the integer 1.
bool isOne(const DbRow &row, const QString &column);

// The same for one value; a missing value (nullptr) reads as NULL.
std::optional<QString> text(const QVariant *value);
std::optional<qint64> int64(const QVariant *value);
std::optional<int> integer(std::optional<qint64> value);
bool isOne(const QVariant *value);

QVariant value(const std::optional<QString> &value);
QVariant value(const std::optional<qint64> &value);
QVariant value(const std::optional<int> &value);

} // namespace RecordRow
