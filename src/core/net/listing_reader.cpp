#include "net/listing_reader.h"

#include "net/json_values.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

namespace od = simdjson::ondemand;

struct ListingReader::Document {
    od::parser parser;
    // The body, copied only when it came without room to spare.
    simdjson::padded_string copy;
};

ListingReader::ListingReader() = default;
ListingReader::~ListingReader() = default;

namespace {

// Any fault of the text: the general reader then words the error.
struct Unreadable {};

struct ListingFaults {
    [[noreturn]] static void fault() { throw Unreadable(); }
    [[noreturn]] static void tooDeep()
    {
        throw JsonParseError("JSON text nested deeper than " + std::to_string(JsonText::maxDepth) + " levels");
    }
};

template <class T>
T take(simdjson::simdjson_result<T> result)
{
    return jsonvalues::take<ListingFaults>(std::move(result));
}

using jsonvalues::setMember;

// Members are unique (setMember), so one erase takes the key out.
void eraseMember(Json &object, std::string_view key) { object.erase(std::string(key)); }

Json build(od::value value, int depth) { return jsonvalues::build<ListingFaults>(value, depth); }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A code unit of a "\uXXXX" escape at text[i] (the backslash); -1 when none.
int escapedUnit(std::string_view text, size_t i)
{
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
        return -1;
    int unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int digit = hexValue(text[k]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The escapes of a string literal's body (between its quotes). Everything
// else in it (UTF-8, control characters, where it ends) the parser checked
// while indexing the text; a book text left unread is checked this far.
void checkEscapes(std::string_view body)
{
    for (size_t i = 0; i < body.size(); ++i) {
        const void *found = std::memchr(body.data() + i, '\\', body.size() - i);
        if (!found)
            return;
        i = size_t(static_cast<const char *>(found) - body.data());
        if (i + 1 >= body.size())
            throw Unreadable();
        const char next = body[i + 1];
        if (next != 'u') {
            if (!std::strchr("\"\\/bfnrt", next) || next == '\0')
                throw Unreadable();
            ++i;
            continue;
        }
        const int unit = escapedUnit(body, i);
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            throw Unreadable();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escapedUnit(body, i + 6);
            if (low < 0xDC00 || low > 0xDFFF)
                throw Unreadable();
            i += 6;
        }
        i += 5;
    }
}

// A text member's literal, quotes included, as it stands in the body.
std::string_view literalOf(od::value value)
{
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        throw Unreadable();
    checkEscapes(token.substr(1, token.size() - 2));
    return token;
}

ListingReader::Item itemOf(od::value element)
{
    ListingReader::Item item;
    if (take(element.type()) != od::json_type::object) {
        item.fields = build(element, 3);
        return item;
    }
    item.fields = Json::object();
    for (auto member : take(element.get_object())) {
        od::field field = take(std::move(member));
        const std::string name(take(field.unescaped_key()));
        od::value value = field.value();
        if (name == "metadata") {
            if (take(value.type()) == od::json_type::string) {
                item.metadata = literalOf(value);
                eraseMember(item.fields, name);
                continue;
            }
            item.metadata.reset();
        }
        setMember(item.fields, name, build(value, 4));
    }
    return item;
}

} // namespace

Json ListingReader::read(const QByteArray &body)
{
    _items.clear();
    _hasList = false;
    _body = body;
    _document = std::make_unique<Document>();
    try {
        const size_t size = size_t(body.size());
        // A body joined with room to spare is read where it lies.
        const bool padded = size_t(body.capacity()) >= size + simdjson::SIMDJSON_PADDING;
        if (!padded)
            _document->copy = simdjson::padded_string(body.constData(), size);
        const char *text = padded ? body.constData() : _document->copy.data();
        od::document document = take(_document->parser.iterate(text, size, size + simdjson::SIMDJSON_PADDING));
        if (take(document.type()) != od::json_type::object)
            throw Unreadable();
        Json envelope = Json::object();
        for (auto member : take(document.get_object())) {
            od::field field = take(std::move(member));
            const std::string name(take(field.unescaped_key()));
            od::value value = field.value();
            if (name == "response") {
                _items.clear();
                _hasList = take(value.type()) == od::json_type::array;
                if (_hasList) {
                    eraseMember(envelope, name);
                    for (auto element : take(value.get_array()))
                        _items.push_back(itemOf(take(std::move(element))));
                    continue;
                }
            }
            setMember(envelope, name, build(value, 2));
        }
        // Nothing may follow the envelope.
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
            throw Unreadable();
        return envelope;
    } catch (const Unreadable &) {
        // The general reader words the error (or reads what only it accepts,
        // a root that is not an object included).
        _items.clear();
        _hasList = false;
        _document.reset();
        _body = QByteArray();
        return JsonText::parse(body);
    }
}
