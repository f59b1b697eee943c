#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// How every search of the program compares texts: both sides are folded
// the same way (compatibility normalisation, so full-width letters and the
// radicals some PDFs carry match ordinary text, then Unicode case folding)
// and the search text must be a substring of the searched one.
class SearchText {
public:
    static QString fold(const QString &text);
    // Whether `folded` (already folded) holds the search text.
    static bool containsFolded(const QString &folded, const QString &searchText);
    // The same for a text not folded yet (a plain text file).
    static bool contains(const QString &text, const QString &searchText);

    // Registers fold() as the SQL function "search_fold" and the test
    // "search_has(column, folded text)" on the connection, so queries compare
    // as the file search does and the user's "%" and "_" stay plain
    // characters.
    static void installSqlFunction(sqlite3 *db);

    // The search history as it is kept in one Config value: entries joined
    // with ";", a ";" or "\" inside an entry written with a "\" before it.
    // Values written before entries were escaped read as before.
    static QString encodeHistory(const QStringList &entries);
    static QStringList decodeHistory(const QString &stored);
};
