#include "net/workgroup_listing_reader.h"

#include "net/json_values.h"

#include <simdjson.h>


namespace od = simdjson::ondemand;

namespace {

// The largest body read with the parser kept per thread (twice the
// listing of an owner of a hundred thousand members).
constexpr size_t keptParserLimit = 32u << 20;

// Anything the general reader and the records' own rules are left to judge.
struct NotPlain {};

struct PlainFaults {
    [[noreturn]] static void fault() { throw NotPlain(); }
    [[noreturn]] static void tooDeep() { throw NotPlain(); }
};

template <class T>
T got(simdjson::simdjson_result<T> result)
{
    return jsonvalues::take<PlainFaults>(std::move(result));
}

Json numberOf(od::value value) { return jsonvalues::number<PlainFaults>(value); }

// A value of the envelope as the general reader builds it. Deeper than the
// general reader allows: that reader refuses it.
Json treeOf(od::value value, int depth) { return jsonvalues::build<PlainFaults>(value, depth); }

// A member the records do not read is still read through, so that the text
// is checked as far as the general reader checks it.
void readThrough(od::value value, int depth)
{
    if (depth > JsonText::maxDepth)
        throw NotPlain();
    switch (got(value.type())) {
    case od::json_type::object:
        for (auto member : got(value.get_object())) {
            od::field field = got(std::move(member));
            got(field.unescaped_key());
            readThrough(field.value(), depth + 1);
        }
        return;
    case od::json_type::array:
        for (auto element : got(value.get_array()))
            readThrough(got(std::move(element)), depth + 1);
        return;
    case od::json_type::number:
        numberOf(value);
        return;
    case od::json_type::string:
        got(value.get_string());
        return;
    case od::json_type::boolean:
        got(value.get_bool());
        return;
    case od::json_type::null:
        if (!got(value.is_null()))
            throw NotPlain();
        return;
    }
    throw NotPlain();
}

// A member's name as it stands in the body when it has no escapes: not
// unescaped into the parser's buffer first.
std::string_view keyOf(od::field &field)
{
    const char *start = field.key().raw();
    const char *end = start;
    // The parser has matched every quote: the name ends at the first
    // unescaped one.
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end == '"')
        return {start, size_t(end - start)};
    return got(field.unescaped_key());
}

bool isNull(od::value &value) { return got(value.type()) == od::json_type::null && got(value.is_null()); }

// A text's characters as they stand in the body when it has no escapes
// (the parser has checked its UTF-8 and control characters): read there,
// not unescaped into the parser's buffer first. Otherwise unescaped.
std::string_view charsOf(od::value &value)
{
    if (got(value.type()) != od::json_type::string)
        throw NotPlain();
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (inner.find('\\') == std::string_view::npos)
            return inner;
    }
    return got(value.get_string());
}

// RecordJson::optText: null or absent is none, anything but a text fails.
std::optional<QString> textOf(od::value value)
{
    if (isNull(value))
        return std::nullopt;
    const std::string_view text = charsOf(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<bool> flagOf(od::value value)
{
    if (isNull(value))
        return std::nullopt;
    return got(value.get_bool());
}

// A role or state: one of a few words, each shared by every member that
// has it instead of a text of its own per member.
std::optional<QString> wordOf(od::value value)
{
    if (isNull(value))
        return std::nullopt;
    const std::string_view text = charsOf(value);
    static const QString words[] = {
        QStringLiteral("accepted"), QStringLiteral("reader"),        QStringLiteral("editor"),
        QStringLiteral("admin"),    QStringLiteral("owner"),         QStringLiteral("inviting"),
        QStringLiteral("joining"),  QStringLiteral("join-approved"), QStringLiteral("expired"),
        QStringLiteral("rejected"), QStringLiteral("join-expired"),  QStringLiteral("join-rejected"),
        QStringLiteral("disabled"),
    };
    for (const QString &word : words)
        if (size_t(word.size()) == text.size() && QLatin1String(text.data(), qsizetype(text.size())) == word)
            return word;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// ManagedUser::readJson.
ManagedUser memberOf(od::value value, int depth)
{
    ManagedUser user;
    for (auto entry : got(value.get_object())) {
        od::field field = got(std::move(entry));
        const std::string_view key = keyOf(field);
        if (key == "userName")
            user.userName = textOf(field.value());
        else if (key == "firstName")
            user.firstName = textOf(field.value());
        else if (key == "lastName")
            user.lastName = textOf(field.value());
        else if (key == "role")
            user.role = wordOf(field.value());
        else if (key == "state")
            user.state = wordOf(field.value());
        else if (key == "profileImage")
            user.profileImage = textOf(field.value());
        else
            readThrough(field.value(), depth + 1);
    }
    return user;
}

// ManagedUserGroup::readJson.
ManagedUserGroup groupOf(od::value value)
{
    constexpr int depth = 3; // envelope, list, group
    ManagedUserGroup group;
    bool hasOwner = false;
    for (auto entry : got(value.get_object())) {
        od::field field = got(std::move(entry));
        const std::string_view key = keyOf(field);
        od::value inner = field.value();
        if (key == "owner") {
            // Required, and an object.
            if (got(inner.type()) != od::json_type::object)
                throw NotPlain();
            group.owner = memberOf(inner, depth + 1);
            hasOwner = true;
        } else if (key == "isPublic") {
            group.isPublic = flagOf(inner);
        } else if (key == "autoApprove") {
            group.autoApprove = flagOf(inner);
        } else if (key == "workgroupId") {
            group.workgroupId = textOf(inner);
        } else if (key == "name") {
            group.name = textOf(inner);
        } else if (key == "members") {
            group.members.clear();
            if (isNull(inner))
                continue;
            od::array list = got(inner.get_array());
            // Sized once: a workgroup can hold thousands of members.
            group.members.reserve(got(list.count_elements()));
            for (auto element : list) {
                od::value member = got(std::move(element));
                if (got(member.type()) != od::json_type::object)
                    throw NotPlain();
                group.members.push_back(memberOf(member, depth + 2));
            }
        } else if (key == "sharedBooks") {
            group.sharedBooks.clear();
            if (isNull(inner))
                continue;
            for (auto element : got(inner.get_array())) {
                od::value book = got(std::move(element));
                const std::string_view id = got(book.get_string());
                group.sharedBooks << QString::fromUtf8(id.data(), qsizetype(id.size()));
            }
        } else {
            readThrough(inner, depth + 1);
        }
    }
    if (!hasOwner || !group.workgroupId)
        throw NotPlain();
    group.owner->workgroupId = group.workgroupId;
    for (ManagedUser &member : group.members) {
        member.workgroupId = group.workgroupId;
        member.ownerName = group.owner->userName;
        member.groupName = group.name;
    }
    return group;
}

} // namespace

Json WorkgroupListingReader::read(const QByteArray &body)
{
    _groups.clear();
    _hasGroups = false;
    try {
        // A parser kept per thread: the page fetches the listing again after
        // every change, and a parser made anew for each fetch has the system
        // map, fault in and unmap its index of a body of megabytes each time
        // (which took longer than the reading itself). It keeps the pages
        // its largest body touched (some 6 MB for a listing of a hundred
        // thousand members); a body beyond keptParserLimit gets a parser of
        // its own.
        thread_local od::parser kept;
        od::parser own;
        od::parser &parser = size_t(body.size()) <= keptParserLimit ? kept : own;
        simdjson::padded_string copy;
        const size_t size = size_t(body.size());
        // A body joined with room to spare is read where it lies.
        const bool padded = size_t(body.capacity()) >= size + simdjson::SIMDJSON_PADDING;
        if (!padded)
            copy = simdjson::padded_string(body.constData(), size);
        const char *text = padded ? body.constData() : copy.data();
        od::document document = got(parser.iterate(text, size, size + simdjson::SIMDJSON_PADDING));
        if (got(document.type()) != od::json_type::object)
            throw NotPlain();
        Json envelope = Json::object();
        bool sawResponse = false;
        for (auto entry : got(document.get_object())) {
            od::field field = got(std::move(entry));
            std::string key(got(field.unescaped_key()));
            od::value value = field.value();
            if (key == "response") {
                // A repeated list is the general reader's to settle.
                if (sawResponse)
                    throw NotPlain();
                sawResponse = true;
                if (got(value.type()) == od::json_type::array) {
                    for (auto element : got(value.get_array())) {
                        od::value group = got(std::move(element));
                        if (got(group.type()) != od::json_type::object)
                            throw NotPlain();
                        _groups.push_back(groupOf(group));
                    }
                    _hasGroups = true;
                    continue;
                }
            }
            jsonvalues::setMember(envelope, key, treeOf(value, 2));
        }
        // Nothing may follow the envelope.
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
            throw NotPlain();
        return envelope;
    } catch (const NotPlain &) {
        _groups.clear();
        _hasGroups = false;
        return JsonText::parse(body);
    }
}
