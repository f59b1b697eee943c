#include "base/log_masking.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

qsizetype skipSpace(const QString &s, qsizetype i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

// End (one past the closing quote) of the string starting at `open`, which
// holds a double quote; the text's end when it is unterminated.
qsizetype stringEnd(const QString &s, qsizetype open)
{
    qsizetype i = open + 1;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'\\')
            i += 2;
        else if (c == u'"')
            return i + 1;
        else
            ++i;
    }
    return s.size();
}

// End of the JSON value starting at i (after white space): a string, an
// object or array (nested, strings respected) or a bare scalar.
qsizetype valueEnd(const QString &s, qsizetype i)
{
    i = skipSpace(s, i);
    if (i >= s.size())
        return i;
    const QChar c = s[i];
    if (c == u'"')
        return stringEnd(s, i);
    if (c == u'{' || c == u'[') {
        int depth = 0;
        while (i < s.size()) {
            const QChar d = s[i];
            if (d == u'"') {
                i = stringEnd(s, i);
                continue;
            }
            if (d == u'{' || d == u'[')
                ++depth;
            else if (d == u'}' || d == u']') {
                if (--depth == 0)
                    return i + 1;
            }
            ++i;
        }
        return i;
    }
    while (i < s.size() && s[i] != u',' && s[i] != u'}' && s[i] != u']' && !isSpace(s[i]))
        ++i;
    return i;
}

// A JSON string token's text with its escapes decoded (keys rarely have any).
QString decodeEscapes(QStringView raw)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QStringLiteral("[\"%1\"]").arg(raw).toUtf8());
    return doc.isArray() ? doc.array().at(0).toString() : raw.toString();
}

struct Member {
    qsizetype keyStart; // the key's opening quote
    qsizetype valueStop; // one past the value
};

// The next member at or after `from` whose key satisfies `match`.
template <typename Match>
std::optional<Member> findMember(const QString &s, qsizetype from, Match match)
{
    qsizetype i = from;
    while (i < s.size()) {
        const qsizetype quote = s.indexOf(u'"', i);
        if (quote < 0)
            return std::nullopt;
        const qsizetype end = stringEnd(s, quote);
        const qsizetype after = skipSpace(s, end);
        if (after < s.size() && s[after] == u':') {
            const QStringView raw = QStringView(s).mid(quote + 1, qMax<qsizetype>(0, end - quote - 2));
            const bool hit = raw.contains(u'\\') ? match(QStringView(decodeEscapes(raw))) : match(raw);
            if (hit)
                return Member{quote, valueEnd(s, after + 1)};
        }
        i = end;
    }
    return std::nullopt;
}

bool endsInPassword(QStringView key)
{
    return key.endsWith(QLatin1String("password")) || key.endsWith(QLatin1String("Password"));
}

} // namespace

const QStringList LogMasking::secretKeys = {
    QStringLiteral("idToken"),        QStringLiteral("accessToken"), QStringLiteral("refreshToken"),
    QStringLiteral("digitalNumber"),  QStringLiteral("invitationCode"), QStringLiteral("accessCode"),
    QStringLiteral("accessCodes"),
};

QString LogMasking::removePasswords(const QString &text)
{
    QString out;
    qsizetype pos = 0; // start of the text not yet handled
    for (;;) {
        const auto member = findMember(text, pos, endsInPassword);
        if (!member) {
            out += QStringView(text).mid(pos);
            return out;
        }
        // Keep what lies before the first quote of the remaining text, drop
        // everything from there through the value and the one comma or
        // closing brace after it.
        const qsizetype firstQuote = text.indexOf(u'"', pos);
        out += QStringView(text).mid(pos, firstQuote - pos);
        qsizetype stop = skipSpace(text, member->valueStop);
        if (stop < text.size() && (text[stop] == u',' || text[stop] == u'}'))
            ++stop;
        else
            stop = member->valueStop;
        pos = stop;
    }
}

QString LogMasking::removeKeys(const QString &text, const QStringList &keys)
{
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const auto member = findMember(text, pos, [&](QStringView key) { return keys.contains(key); });
        if (!member) {
            out += QStringView(text).mid(pos);
            return out;
        }
        qsizetype start = member->keyStart;
        qsizetype stop = skipSpace(text, member->valueStop);
        if (stop < text.size() && text[stop] == u',') {
            stop = skipSpace(text, stop + 1);
        } else {
            // Last member: take the comma before it instead, if any.
            stop = member->valueStop;
            qsizetype back = start - 1;
            while (back >= pos && isSpace(text[back]))
                --back;
            if (back >= pos && text[back] == u',')
                start = back;
        }
        out += QStringView(text).mid(pos, start - pos);
        pos = stop;
    }
}

QString LogMasking::mask(const QString &text)
{
    return removeKeys(removePasswords(text), secretKeys);
}

const QString LogMasking::presignedUrlKey = QStringLiteral("url");

QString LogMasking::removePresignedUrls(const QString &text)
{
    return removeKeys(removeLeadingUrlObjects(text), {presignedUrlKey});
}

QString LogMasking::removeLeadingUrlObjects(const QString &text)
{
    const QString quotedKey = QLatin1Char('"') + presignedUrlKey + QLatin1Char('"');
    QString out;
    qsizetype pos = 0;
    for (;;) {
        qsizetype brace = text.indexOf(u'{', pos);
        qsizetype found = -1;
        qsizetype stop = -1;
        while (brace >= 0) {
            const qsizetype key = skipSpace(text, brace + 1);
            if (QStringView(text).mid(key, quotedKey.size()) == quotedKey) {
                const qsizetype colon = skipSpace(text, key + quotedKey.size());
                if (colon < text.size() && text[colon] == u':') {
                    found = brace;
                    const qsizetype valueStop = valueEnd(text, colon + 1);
                    stop = skipSpace(text, valueStop);
                    if (stop < text.size() && (text[stop] == u',' || text[stop] == u'}'))
                        ++stop;
                    else
                        stop = valueStop;
                    break;
                }
            }
            brace = text.indexOf(u'{', brace + 1);
        }
        if (found < 0) {
            out += QStringView(text).mid(pos);
            return out;
        }
        out += QStringView(text).mid(pos, found - pos);
        pos = stop;
    }
}
