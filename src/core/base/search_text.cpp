#include "base/search_text.h"

#include <sqlite3.h>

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
