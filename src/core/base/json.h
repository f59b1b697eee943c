#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string_view>

// Every wire form, stored JSON file and archive JSON keeps its key order and
// the difference between 1 and 1.0, which QJsonObject loses.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

// A JSON text that could not be read: invalid, or nested too deeply.
class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one way to read JSON that comes from outside the program: server
// replies, the JSON inside archives and stored JSON files.
//
// Copying, comparing and destroying a JSON value recurse once per level of
// nesting, so a small hostile text nested tens of thousands of levels deep
// would overflow the stack long after it was read. Texts nested deeper than
// maxDepth are refused before any value is built (arrays may reach one level
// further). No real document comes
// near it (a book with its sections and items is under ten levels).
namespace JsonText {

constexpr int maxDepth = 256;

// Throws JsonParseError.
Json parse(std::string_view text);
inline Json parse(const QByteArray &bytes) { return parse(std::string_view(bytes.constData(), size_t(bytes.size()))); }
inline Json parse(const char *text) { return parse(std::string_view(text)); }

// None (and the reason in *error) instead of throwing.
std::optional<Json> tryParse(std::string_view text, QString *error = nullptr);
inline std::optional<Json> tryParse(const QByteArray &bytes, QString *error = nullptr)
{
    return tryParse(std::string_view(bytes.constData(), size_t(bytes.size())), error);
}
inline std::optional<Json> tryParse(const char *text, QString *error = nullptr)
{
    return tryParse(std::string_view(text), error);
}

// Whether arrays and objects nest deeper than `limit` anywhere in the text
// (a linear scan that skips strings; the text need not be valid JSON).
bool nestsDeeperThan(std::string_view text, int limit);

} // namespace JsonText
