/*
 * Converts between optional C++ values and two outside forms, JSON members and database row
 * values. The JSON readers reach their key through member() and throw RecordReadError on a value
 * of the wrong type, so one bad member ends the whole read. The row readers instead give none for
 * a value that does not convert. Writers on both sides turn none into null, which the matching
 * readers take back as none.
 */
#include "base/records/record_json.h"

#include <limits>

namespace RecordJson {

namespace {
QString typeName(const Json &value) { return QString::fromUtf8(value.type_name()); }

[[noreturn]] void wrongType(const char *key, const char *expected, const Json &value)
{
    throw RecordReadError(QStringLiteral("\"%1\": expected %2, found %3")
                              .arg(QString::fromUtf8(key), QString::fromUtf8(expected), typeName(value)));
}

// The pointer leads into `object` and holds only while that value lives unchanged. A value that is
// no object has no members to find, so it reads like a missing key.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

const Json *nonNull(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    return member(object, key);
}

void requireObject(const Json &json, const char *what)
{
    if (!json.is_object())
        throw RecordReadError(QStringLiteral("%1: expected an object, found %2")
                                  .arg(QString::fromUtf8(what), typeName(json)));
}

std::optional<QString> optText(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a text", *v);
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<bool> optBool(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, "a boolean", *v);
    return v->get<bool>();
}

std::optional<qint64> optInt64(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // Unsigned values come first because is_number_integer() is true for them too, and a plain
    // conversion of a large one would wrap to a negative number. 9223372036854775808, one above
    // the qint64 maximum, is refused here.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            wrongType(key, "an integer in range", *v);
        return static_cast<qint64>(u);
    }
    if (!v->is_number_integer())
        wrongType(key, "an integer", *v);
    return v->get<qint64>();
}

std::optional<int> optInt(const Json &object, const char *key)
{
    // Type errors are already thrown by optInt64(); only the narrower range is left to check.
    // 2147483648 passes there and fails here.
    const auto v = optInt64(object, key);
    if (!v)
        return std::nullopt;
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        throw RecordReadError(QStringLiteral("\"%1\": integer out of range").arg(QString::fromUtf8(key)));
    return static_cast<int>(*v);
}

std::optional<QStringList> optTextList(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        wrongType(key, "an array", *v);
    QStringList out;
    for (const Json &e : *v) {
        // Null gets no special treatment inside the list: ["a", null] fails the read, while null
        // in place of the whole array gives none. An empty array gives an empty list, not none.
        if (!e.is_string())
            wrongType(key, "an array of texts", e);
        out << QString::fromStdString(e.get_ref<const std::string &>());
    }
    return out;
}

std::optional<QString> anyAsText(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // dump() would put quotes and escapes around a text, so texts are taken directly. The number 5
    // and the text "5" therefore give the same result.
    if (v->is_string())
        return QString::fromStdString(v->get_ref<const std::string &>());
    return QString::fromStdString(v->dump());
}

// Only none becomes null; an empty text is written as "", so optText() can tell the two apart
// again.
Json text(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(nullptr); }
Json boolean(const std::optional<bool> &value) { return value ? Json(*value) : Json(nullptr); }
Json integer(const std::optional<qint64> &value) { return value ? Json(*value) : Json(nullptr); }
Json integer(const std::optional<int> &value) { return value ? Json(*value) : Json(nullptr); }

Json textList(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

// None is written as null and an empty list as [], a difference that optTextList() keeps when
// reading back.
Json textList(const std::optional<QStringList> &list) { return list ? textList(*list) : Json(nullptr); }

Json parse(const QString &text) { return parse(text.toUtf8()); }

Json parse(std::string_view utf8)
{
    // Bad syntax leaves as the same exception type as a wrong member, so a reader run in guarded()
    // needs only one handler for both.
    try {
        return JsonText::parse(utf8);
    } catch (const JsonParseError &e) {
        throw RecordReadError(QStringLiteral("invalid JSON text: %1").arg(QString::fromUtf8(e.what())));
    }
}

QString dump(const Json &json)
{
    // Replace invalid UTF-8 instead of throwing: texts come from QString and
    // are valid, but a dump must never bring a caller down.
    return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace RecordJson

namespace RecordRow {

std::optional<QString> text(const QVariant *v)
{
    if (!v || v->isNull())
        return std::nullopt;
    return v->toString();
}

std::optional<qint64> int64(const QVariant *v)
{
    // A null pointer stands for a missing column and a null QVariant for SQL NULL; both give none.
    if (!v || v->isNull())
        return std::nullopt;
    bool ok = false;
    // The flag separates a real 0 from a failed conversion, which also returns 0: the text "abc"
    // gives none, not 0.
    const qint64 n = v->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// Takes an optional so that it can be chained onto int64(). A value such as 2147483648 gives none,
// where RecordJson::optInt() would throw.
std::optional<int> integer(std::optional<qint64> v)
{
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

bool isOne(const QVariant *v)
{
    if (!v || v->isNull())
        return false;
    // A real 1.5 must not count as 1, so compare the value, not its
    // truncation.
    bool ok = false;
    const double d = v->toDouble(&ok);
    return ok && d == 1.0;
}

std::optional<QString> text(const DbRow &row, const QString &column) { return text(row.find(column)); }
std::optional<qint64> int64(const DbRow &row, const QString &column) { return int64(row.find(column)); }
std::optional<int> integer(const DbRow &row, const QString &column) { return integer(int64(row, column)); }
bool isOne(const DbRow &row, const QString &column) { return isOne(row.find(column)); }

// A default QVariant is null, so the readers above turn it back into none, while an empty text
// stays a value.
QVariant value(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }
QVariant value(const std::optional<qint64> &value) { return value ? QVariant(*value) : QVariant(); }
QVariant value(const std::optional<int> &value) { return value ? QVariant(*value) : QVariant(); }

} // namespace RecordRow
