#pragma once

#include "base/search_text.h"
#include "books/file.h"

#include <QString>

#include <memory>
#include <optional>

class QSaveFile;

// The extracted, folded text of a searchable file (a PDF by the index, an
// Office document by the content search), kept in the folder "searchIndex"
// of the application-support folder under the file's own relative path.
// Keeping it out of the book folders means exports and copies of a book
// never carry it, and nothing is unpacked beside the user's files.
//
// Each cache file starts with one line naming what it was made from (the
// file's size, modification time and recorded MD5) and the form of the text
// (a PDF's pages separated by SearchText::pageBreak, the only ones in the
// text); a cache whose line no
// longer matches the file, or an older form, is stale and made again. A file that could not be
// read is remembered the same way, so it is not tried again until it
// changes. Caches are written to a temporary file and renamed into place.
class TextCache {
public:
    struct Stamp {
        qint64 size = -1;
        qint64 modified = 0;
        QString md5;
        bool operator==(const Stamp &) const = default;
    };
    struct Entry {
        // The file could not be read when the entry was made.
        bool failed = false;
        // Folded (SearchText::fold).
        QString text;
    };

    // The file's place in the book folder tree and the cache for it; none
    // when the record names no file inside the tree.
    static std::optional<QString> filePath(const File &file);
    static std::optional<QString> cachePath(const File &file);
    static QString rootFolder();

    // The stamp of the file as it is now; none when it is not there.
    static std::optional<Stamp> stampOf(const QString &path, const std::optional<QString> &md5);

    // The cache's entry when it was made from exactly this stamp.
    static std::optional<Entry> read(const QString &cachePath, const Stamp &stamp);
    struct Lookup {
        bool failed = false;
        SearchText::Found found;
    };
    // Looks for a search text in the cache made from exactly this stamp,
    // reading it a window at a time; none when the cache is not current. A
    // text that is not UTF-8 is not found.
    static std::optional<Lookup> find(const QString &cachePath, const Stamp &stamp, const QString &searchText);
    // Only the stamp line: whether the cache is current (no text read).
    static bool isCurrent(const QString &cachePath, const Stamp &stamp);
    // Writes the entry atomically; false when it could not be written.
    static bool write(const QString &cachePath, const Stamp &stamp, const Entry &entry);

    // A text entry written a piece at a time, so a long text never lies in
    // memory whole; nothing is in place until commit(), and a writer that
    // goes without it leaves the old cache as it was. One thread only.
    class Writer {
    public:
        Writer(const QString &cachePath, const Stamp &stamp);
        ~Writer();
        Writer(const Writer &) = delete;
        Writer &operator=(const Writer &) = delete;
        // Folded text, continuing what was appended before.
        void append(const QString &folded);
        // False when any of it could not be written.
        bool commit();

    private:
        std::unique_ptr<QSaveFile> _out;
        bool _ok = false;
    };
};
