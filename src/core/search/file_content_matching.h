#pragma once

#include "books/file.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// What the search asks of one file.
struct SearchFileObject {
    // The file's full path.
    QString path;
    FilePtr file;
    // The search text as typed.
    QString text;
};

// Whether a file of a book matches a search text: by its name, its title or
// its content. PDFs are read through the index's cache, plain text files
// directly, and Word, PowerPoint and Excel documents through a cache of the
// text of their XML parts, read straight from the archive.
class FileContentMatching {
public:
    // The attachment types the search page tests.
    static const QStringList searchableFileAttachementTypes;
    // The extensions whose content is read, compared exactly.
    static const QStringList searchableFileTypes;

    // Caps on reading an Office document: one XML part, all parts together.
    static constexpr qint64 maxPartSize = 64LL * 1024 * 1024;
    static constexpr qint64 maxTotalSize = 256LL * 1024 * 1024;

    // A file's answer, and for a match in a PDF's text the page (from 0) of
    // the first match, where a viewer opens it.
    struct Match {
        bool matches = false;
        std::optional<int> pdfPage;
    };

    static QCoro::Task<bool> isFileMatching(SearchFileObject object);
    static QCoro::Task<Match> matchFile(SearchFileObject object);
    // The content test alone.
    static QCoro::Task<bool> isTextInFile(QString text, FilePtr file, QString path);
    static QCoro::Task<Match> findTextInFile(QString text, FilePtr file, QString path);
    // The name or the title holds the text (nothing is read).
    static bool matchesByName(const File &file, const QString &text);
    // What a file's check comes to before any content is read: not on the
    // machine, matched by its name or title, its content to be read, or
    // its content to wait for the PDF index (a PDF whose cache is not
    // current). Blocking (looks at the file and the cache's first line):
    // called on a worker.
    enum class FirstLook { Missing, ByName, Content, WaitsForIndex };
    static FirstLook firstLook(const FilePtr &file, const QString &path, const QString &text);

    // The text of a docx, pptx or xlsx as the search reads it (parts joined
    // as each format needs); none when the document cannot be read or lacks
    // the parts its type needs. Blocking; called on a worker.
    static std::optional<QString> officeText(const QString &path, const QString &extension);
    // Office documents unpacked so far (tests: a second search reads the cache).
    static int officeExtractions();
};
