#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;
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

    // Where a text was first found: `page` is the number of page breaks
    // (pageBreak) before the match, so the 0-based page of a PDF's text.
    struct Found {
        bool found = false;
        int page = 0;
    };
    // Separates the pages of an extracted PDF's text.
    static constexpr char16_t pageBreak = u'\f';
    // Bytes read at a time by findInStream.
    static constexpr qint64 streamWindow = 1024 * 1024;

    // Whether the rest of `in`, UTF-8, holds the search text; read a window
    // at a time, so a file of any size takes a few windows of memory, and a
    // match across the edge of two windows is found. `folded`: the text is
    // folded already (a cache) and compared exactly; otherwise it is compared
    // as contains() compares. None when it cannot be read or is not UTF-8:
    // all of it is read to know, also after a match.
    static std::optional<Found> findInStream(QIODevice &in, const QString &searchText, bool folded,
                                             qint64 window = streamWindow);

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
