#include "base/search_text.h"

#include <QIODevice>
#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>

namespace {
bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
} // namespace

QString SearchText::fold(const QString &text)
{
    // Plain ASCII is its own compatibility form: only the case changes.
    if (isAscii(text))
        return text.toLower();
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

bool SearchText::containsFolded(const QString &folded, const QString &searchText)
{
    return folded.contains(fold(searchText));
}

bool SearchText::contains(const QString &text, const QString &searchText)
{
    const QString wanted = fold(searchText);
    // Qt's case-insensitive search folds case as fold() does, without a
    // folded copy of a long text; only text outside ASCII needs the
    // compatibility form first.
    if (isAscii(text))
        return text.contains(wanted, Qt::CaseInsensitive);
    return text.normalized(QString::NormalizationForm_KC).contains(wanted, Qt::CaseInsensitive);
}

namespace {
// Whether the compatibility form of a text may be cut just before position
// i: the character there starts a part that nothing before it composes
// with. Normalising the parts on either side one at a time then gives what
// normalising the whole would.
bool normalisesApart(const QString &text, qsizetype i)
{
    const char16_t unit = text.at(i).unicode();
    if (unit < 0x80)
        return true;
    if (QChar::isLowSurrogate(unit))
        return false;
    char32_t code = unit;
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size())
        code = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
    if (QChar::combiningClass(code) != 0)
        return false;
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return false;
    default:
        break;
    }
    // Conjoining jamo compose with the jamo before them; the half-width
    // voiced sound marks become combining marks.
    const bool jamo = (code >= 0x1100 && code <= 0x11FF) || (code >= 0xA960 && code <= 0xA97F)
        || (code >= 0xD7B0 && code <= 0xD7FF);
    return !jamo && code != 0xFF9E && code != 0xFF9F;
}

// Where to cut decoded text that may go on in the next window: before the
// last character that normalises apart, looked for in the last few
// thousand; text without one there is cut at its end.
qsizetype safeCut(const QString &text)
{
    const qsizetype stop = std::max<qsizetype>(1, text.size() - 4096);
    for (qsizetype i = text.size() - 1; i >= stop; --i)
        if (normalisesApart(text, i))
            return i;
    qsizetype end = text.size();
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}
} // namespace

std::optional<SearchText::Found> SearchText::findInStream(QIODevice &in, const QString &searchText, bool folded,
                                                          qint64 window)
{
    const QString wanted = fold(searchText);
    const Qt::CaseSensitivity sensitivity = folded ? Qt::CaseSensitive : Qt::CaseInsensitive;
    window = std::max<qint64>(window, 16);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QByteArray chunk;
    // Decoded but not searched yet: held back to a place where it may be cut.
    QString pending;
    // The end of what was searched, where a match may begin that the next
    // window completes, and the page breaks before it.
    QString tail;
    int breaksBeforeTail = 0;
    std::optional<Found> found;
    for (bool atEnd = false; !atEnd;) {
        chunk.resize(window);
        const qint64 got = in.read(chunk.data(), window);
        if (got < 0)
            return std::nullopt;
        atEnd = got == 0;
        chunk.resize(got);
        pending += QString(decoder(chunk));
        if (decoder.hasError())
            return std::nullopt;
        if (found) {
            // Only checking that the rest is UTF-8.
            pending.clear();
            continue;
        }
        const qsizetype cut = atEnd ? pending.size() : safeCut(pending);
        QString part = pending.left(cut);
        pending.remove(0, cut);
        if (!folded && !isAscii(part))
            part = part.normalized(QString::NormalizationForm_KC);
        const QString searched = tail + part;
        const qsizetype at = searched.indexOf(wanted, 0, sensitivity);
        if (at >= 0) {
            found = Found{true, breaksBeforeTail + int(QStringView(searched).left(at).count(QChar(pageBreak)))};
            tail.clear();
            continue;
        }
        qsizetype from = searched.size() - std::min(searched.size(), std::max<qsizetype>(wanted.size() - 1, 0));
        if (from > 0 && from < searched.size() && searched.at(from).isLowSurrogate())
            --from;
        breaksBeforeTail += int(QStringView(searched).left(from).count(QChar(pageBreak)));
        tail = searched.mid(from);
    }
    return found ? *found : Found{};
}

namespace {
void sqlFold(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    // Most titles are ASCII: lower them in place of a round trip through
    // QString.
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    if (ascii) {
        QByteArray lowered(bytes, size);
        for (char &c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        sqlite3_result_text(context, lowered.constData(), size, SQLITE_TRANSIENT);
        return;
    }
    const QByteArray folded = SearchText::fold(QString::fromUtf8(bytes, size)).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}
// search_has(text, folded search text): whether the text holds it, as
// instr(search_fold(text), ?) > 0 would say, without a folded copy of an
// ASCII text.
void sqlHas(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto *hay = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int haySize = sqlite3_value_bytes(argv[0]);
    const auto *needle = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int needleSize = sqlite3_value_bytes(argv[1]);
    bool ascii = true;
    for (int i = 0; i < haySize && ascii; ++i)
        ascii = static_cast<unsigned char>(hay[i]) < 0x80;
    if (!ascii) {
        const QString folded = SearchText::fold(QString::fromUtf8(hay, haySize));
        sqlite3_result_int(context, folded.contains(QString::fromUtf8(needle, needleSize)) ? 1 : 0);
        return;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (int start = 0; start + needleSize <= haySize; ++start) {
        int i = 0;
        while (i < needleSize && lower(hay[start + i]) == needle[i])
            ++i;
        if (i == needleSize) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}
} // namespace

void SearchText::installSqlFunction(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "search_has", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlHas, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "search_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlFold, nullptr,
                               nullptr, nullptr);
}

QString SearchText::encodeHistory(const QStringList &entries)
{
    QStringList escaped;
    escaped.reserve(entries.size());
    for (QString entry : entries) {
        entry.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        entry.replace(QLatin1Char(';'), QStringLiteral("\\;"));
        escaped << entry;
    }
    return escaped.join(QLatin1Char(';'));
}

QStringList SearchText::decodeHistory(const QString &stored)
{
    QStringList entries;
    QString current;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c == QLatin1Char('\\') && i + 1 < stored.size()
            && (stored.at(i + 1) == QLatin1Char(';') || stored.at(i + 1) == QLatin1Char('\\'))) {
            current += stored.at(++i);
        } else if (c == QLatin1Char(';')) {
            if (!current.isEmpty())
                entries << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        entries << current;
    return entries;
}
