/*
 * Defines the one normal form in which texts are compared, and offers it to C++ callers and to
 * SQL, so both sides match alike. It also packs a list of search entries into one string and
 * unpacks it again.
 */
#include "tools/search_text.h"

#include <sqlite3.h>

QString SearchText::fold(const QString &text)
{
    // Compatibility normalization comes first: a full-width "Ａ" becomes "A" and then "a", and the
    // ligature "ﬁ" becomes "fi".
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

// `folded` must already have gone through fold(); only the search text is folded here.
bool SearchText::containsFolded(const QString &folded, const QString &searchText)
{
    return folded.contains(fold(searchText));
}

namespace {
void sqlFold(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text has to be fetched before its byte count, since fetching may convert the value and
    // change its length.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray folded = SearchText::fold(QString::fromUtf8(bytes, sqlite3_value_bytes(argv[0]))).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which die with `folded` on return.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}
} // namespace

void SearchText::installSqlFunction(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "search_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlFold, nullptr,
                               nullptr, nullptr);
}

QString SearchText::encodeHistory(const QStringList &entries)
{
    QStringList escaped;
    escaped.reserve(entries.size());
    for (QString entry : entries) {
        // Backslashes go first, or those added for semicolons would be doubled. The entries "a;b"
        // and "c\" are stored as "a\;b;c\\".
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
        // A backslash before any other character, or at the very end, is kept literally.
        if (c == QLatin1Char('\\') && i + 1 < stored.size()
            && (stored.at(i + 1) == QLatin1Char(';') || stored.at(i + 1) == QLatin1Char('\\'))) {
            current += stored.at(++i);
        } else if (c == QLatin1Char(';')) {
            // Empty entries are dropped, so they do not survive a round trip.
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
