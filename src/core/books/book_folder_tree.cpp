/*
 * Turns ids and names into absolute paths below the application-support folder, and removes
 * folders there. Ids are checked with isId() and names with PathSafety::isSafeName() before a path
 * is built from them; a refused part gives none, which is passed on up to the caller. Folder paths
 * end in inside(), which checks the joined text, and several file paths are such a folder plus a
 * checked name. Removal starts from the same folder methods, so a refused id never reaches the
 * disk. The shared value behind it all is FileUtil::appSupportPath: while it is empty, inside()
 * gives none.
 */
#include "books/book_folder_tree.h"

#include "base/file_util.h"
#include "base/path_safety.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {
// An id is exactly 36 characters (isUuid holds for the whole text).
bool isId(const QString &id) { return id.size() == 36 && PathSafety::isUuid(id); }

// The ids of "<book>_book/<section>_section/<file>_file/" (closing "/"
// optional), or none when the path has another form.
struct FileFolderIds {
    // The bare ids, with their folder suffixes taken off.
    QString book, section, file;
};

// Takes the suffix off and accepts only a whole id before it: "<id>_book" has 41 characters, of
// which the first 36 must be a UUID. Extra text in front of the id makes it too long and is
// refused.
std::optional<QString> idWithSuffix(const QString &component, const QString &suffix)
{
    if (!component.endsWith(suffix))
        return std::nullopt;
    const QString id = component.left(component.size() - suffix.size());
    if (!isId(id))
        return std::nullopt;
    return id;
}

std::optional<FileFolderIds> parseAttachmentPath(const QString &path)
{
    QString p = path;
    // Only one closing "/" is dropped. A second one, or a leading one, leaves an empty fourth part
    // and the path is refused by the count below.
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const QStringList parts = p.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto book = idWithSuffix(parts.at(0), QStringLiteral("_book"));
    const auto section = idWithSuffix(parts.at(1), QStringLiteral("_section"));
    const auto file = idWithSuffix(parts.at(2), QStringLiteral("_file"));
    if (!book || !section || !file)
        return std::nullopt;
    return FileFolderIds{*book, *section, *file};
}
} // namespace

namespace {
// A relative path of plain components only: no leading "/", no empty, "."
// or ".." component (a closing "/" allowed), nothing a system could read as
// a separator or a drive. Joined to a folder it names something below that
// folder, whatever the folder.
bool isPlainRelative(const QString &relative)
{
    if (relative.isEmpty())
        return false;
    qsizetype start = 0;
    const qsizetype size = relative.size();
    // Runs one step past the last character, so that the end of the text closes the last component
    // just as a "/" does. No character is read at that step.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size) {
            const QChar c = relative.at(i);
            if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0)
                return false;
            if (c != QLatin1Char('/'))
                continue;
        }
        const qsizetype length = i - start;
        // An empty component is allowed only at the very end. "a/b/" has size 4 and reaches i = 4
        // with start = 4, which passes; "a//b" has its empty component at i = 2 and is refused, as
        // is "/a" at i = 0.
        const bool closingSlash = i == size && length == 0 && size > 0;
        if (!closingSlash) {
            if (length == 0)
                return false;
            // Refuses exactly "." and "..". Names that merely begin with a dot, such as ".a" or
            // "...", pass.
            if (relative.at(start) == QLatin1Char('.')
                && (length == 1 || (length == 2 && relative.at(start + 1) == QLatin1Char('.'))))
                return false;
        }
        start = i + 1;
    }
    return true;
}
} // namespace

// Joins a relative path to the root. Plain paths return early; other texts go through the slower
// check of the cleaned path, which also refuses the root itself, so that no caller can be handed
// the whole tree as its folder.
std::optional<QString> BookFolderTree::inside(const QString &relative)
{
    const QString root = FileUtil::appSupportPath;
    // Without a root the joined path would begin at "/" and name a place in the file system's top
    // folder.
    if (root.isEmpty())
        return std::nullopt;
    const QString path = root + QLatin1Char('/') + relative;
    // The paths of the tree are built from ids and checked names: plain
    // components, which a synchronisation joins for every file of the
    // library. Their check is a look at each character, not two cleanings
    // of the whole path.
    if (isPlainRelative(relative))
        return path;
    // The components were checked one by one; this is the last guard that
    // the joined path stays in the tree and below the root.
    if (!PathSafety::isInside(root, path) || QDir::cleanPath(path) == QDir::cleanPath(root))
        return std::nullopt;
    return path;
}

std::optional<QString> BookFolderTree::attachmentPath(const QString &bookId, const QString &sectionId,
                                                      const QString &fileId)
{
    if (!isId(bookId) || !isId(sectionId) || !isId(fileId))
        return std::nullopt;
    return bookFolderName(bookId) + QLatin1Char('/') + sectionFolderName(sectionId) + QLatin1Char('/')
        + fileFolderName(fileId) + QLatin1Char('/');
}

std::optional<QString> BookFolderTree::bookFolder(const QString &bookId)
{
    if (!isId(bookId))
        return std::nullopt;
    return inside(bookFolderName(bookId));
}

std::optional<QString> BookFolderTree::sectionFolder(const QString &bookId, const QString &sectionId)
{
    if (!isId(bookId) || !isId(sectionId))
        return std::nullopt;
    return inside(bookFolderName(bookId) + QLatin1Char('/') + sectionFolderName(sectionId));
}

// The path is built anew from the parsed ids, not from the stored text, so texts with and without
// the closing "/" give the same folder.
std::optional<QString> BookFolderTree::fileFolder(const QString &attachmentPath)
{
    const auto ids = parseAttachmentPath(attachmentPath);
    if (!ids)
        return std::nullopt;
    return inside(bookFolderName(ids->book) + QLatin1Char('/') + sectionFolderName(ids->section) + QLatin1Char('/')
                  + fileFolderName(ids->file));
}

std::optional<QString> BookFolderTree::fileFolder(const QString &bookId, const QString &sectionId,
                                                  const QString &fileId)
{
    const auto path = attachmentPath(bookId, sectionId, fileId);
    return path ? fileFolder(*path) : std::nullopt;
}

std::optional<QString> BookFolderTree::filePath(const QString &attachmentPath, const QString &originalFileName)
{
    // The name is added after inside() has checked the folder, so this check alone keeps the
    // result in that folder.
    if (!PathSafety::isSafeName(originalFileName))
        return std::nullopt;
    const auto folder = fileFolder(attachmentPath);
    if (!folder)
        return std::nullopt;
    return *folder + QLatin1Char('/') + originalFileName;
}

std::optional<QString> BookFolderTree::filePath(const QString &bookId, const QString &sectionId, const QString &fileId,
                                                const QString &originalFileName)
{
    if (!isId(bookId) || !isId(sectionId) || !isId(fileId) || !PathSafety::isSafeName(originalFileName))
        return std::nullopt;
    return inside(bookFolderName(bookId) + QLatin1Char('/') + sectionFolderName(sectionId) + QLatin1Char('/')
                  + fileFolderName(fileId) + QLatin1Char('/') + originalFileName);
}

// A name without a dot keeps its whole text: "notes" becomes "notes.pdf". A name that already ends
// in ".pdf" comes back unchanged.
QString BookFolderTree::pdfRenditionName(const QString &originalFileName)
{
    const qsizetype dot = originalFileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? originalFileName : originalFileName.left(dot);
    return stem + QStringLiteral(".pdf");
}

QString BookFolderTree::webPagePictureName(const QString &link)
{
    // SHA-1 gives 20 bytes, so 40 hexadecimal digits. The link is hashed as it stands: two
    // spellings of one address give two names.
    const QByteArray digest = QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("webpage-") + QString::fromLatin1(digest) + QStringLiteral(".png");
}

bool BookFolderTree::isWebPagePictureName(const QString &fileName)
{
    // Lower case only, because toHex() writes lower-case digits. This pattern and
    // webPagePictureName() must change together.
    static const QRegularExpression pattern(QStringLiteral("^webpage-[0-9a-f]{40}\\.png$"));
    return pattern.match(fileName).hasMatch();
}

// Works on any path on disk, not just those of the tree. For a file that is itself a PDF, the
// rendition is that same file.
std::optional<QString> BookFolderTree::existingRendition(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    const std::optional<QString> rendition = PathSafety::resolveInside(info.absolutePath(), pdfRenditionName(info.fileName()));
    if (!rendition || !QFileInfo(*rendition).isFile())
        return std::nullopt;
    return rendition;
}

std::optional<QString> BookFolderTree::pdfRenditionPath(const QString &attachmentPath,
                                                        const QString &originalFileName)
{
    // The original name is checked before its ending is cut, since the cut can hide a bad part:
    // "x.a/b" would turn into "x.pdf". filePath() then checks the derived name.
    if (!PathSafety::isSafeName(originalFileName))
        return std::nullopt;
    return filePath(attachmentPath, pdfRenditionName(originalFileName));
}

std::optional<QString> BookFolderTree::coverPath(const QString &bookId)
{
    const auto folder = bookFolder(bookId);
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/Cover.png");
}

std::optional<QString> BookFolderTree::mapViewFilePath(const QString &bookId)
{
    const auto folder = bookFolder(bookId);
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/MapView.json");
}

std::optional<QString> BookFolderTree::mapViewPicturePath(const QString &bookId, const QString &pictureName)
{
    if (!PathSafety::isSafeName(pictureName))
        return std::nullopt;
    const auto folder = bookFolder(bookId);
    if (!folder)
        return std::nullopt;
    return *folder + QLatin1Char('/') + pictureName;
}

// Tries the three address forms in turn. They cannot be confused: a bare id has no suffix, a book
// folder is one component, and a file folder has three. Other addresses, such as a section folder,
// end in none.
std::optional<QString> BookFolderTree::transferPath(const QString &filePath, const QString &fileName)
{
    if (!PathSafety::isSafeName(fileName))
        return std::nullopt;
    if (isId(filePath)) {
        // The server's address of a cover: the bare book id.
        const auto folder = bookFolder(filePath);
        return folder ? std::optional<QString>(*folder + QLatin1Char('/') + fileName) : std::nullopt;
    }
    QString book = filePath;
    if (book.endsWith(QLatin1Char('/')))
        book.chop(1);
    if (const auto id = idWithSuffix(book, QStringLiteral("_book"))) {
        const auto folder = bookFolder(*id);
        return folder ? std::optional<QString>(*folder + QLatin1Char('/') + fileName) : std::nullopt;
    }
    // Passes the address as it came, since fileFolder() handles a closing "/" itself.
    return BookFolderTree::filePath(filePath, fileName);
}

QString BookFolderTree::searchIndexFolder() { return FileUtil::appSupportPath + QStringLiteral("/searchIndex"); }

// Clears the caches first, then the folder. The result speaks for the folder alone; a failure to
// remove caches is not reported.
bool BookFolderTree::removeFolder(const std::optional<QString> &folder)
{
    if (!folder)
        return false;
    // The search's text caches of what is removed go with it (they are kept
    // in a tree of their own that mirrors this one).
    const QString root = FileUtil::appSupportPath + QLatin1Char('/');
    // The part below the root is the same in both trees: "<root>/A_book/B_section" has its caches
    // in "<root>/searchIndex/A_book/B_section". If searchIndex is a link, nothing is removed
    // through it.
    if (folder->startsWith(root) && !QFileInfo(searchIndexFolder()).isSymLink())
        QDir(searchIndexFolder() + QLatin1Char('/') + folder->mid(root.size())).removeRecursively();
    const QFileInfo info(*folder);
    // For a link only the link goes, and what it points to stays. This must come before exists(),
    // which follows links: a link to a missing target would otherwise count as already removed.
    if (info.isSymLink())
        return QFile::remove(*folder);
    if (!info.exists())
        return true;
    return QDir(*folder).removeRecursively();
}

bool BookFolderTree::removeBookFolder(const QString &bookId) { return removeFolder(bookFolder(bookId)); }

bool BookFolderTree::removeSectionFolder(const QString &bookId, const QString &sectionId)
{
    return removeFolder(sectionFolder(bookId, sectionId));
}

bool BookFolderTree::removeFileFolder(const QString &attachmentPath)
{
    return removeFolder(fileFolder(attachmentPath));
}

bool BookFolderTree::removeFileFolder(const QString &bookId, const QString &sectionId, const QString &fileId)
{
    return removeFolder(fileFolder(bookId, sectionId, fileId));
}
