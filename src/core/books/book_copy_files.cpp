/*
 * Locates the cover and map view of each account's copy of a book, and brings those files over
 * from the places used earlier. An account's copy lies in its own folder; a book without an
 * account uses the shared book folder. Account paths are built in one helper that checks book id
 * and account first, so an empty result means there is no such folder. adoptOlderPlaces() may
 * delete the shared files at its end, so it has to be given the holders of the book together.
 */
#include "books/book_copy_files.h"

#include "books/book_folder_tree.h"
#include "base/file_util.h"
#include "base/json.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The length admits only the plain form of 32 hex digits and 4 hyphens; with braces it would be 38
// characters.
bool isUuidName(const QString &id) { return id.size() == 36 && PathSafety::isUuid(id); }
// An account names a folder of its own when its id is one plain name.
bool isAccount(const QString &account)
{
    return !account.isEmpty() && account != QLatin1String("null") && PathSafety::isSafeName(account);
}

const QString kCopies = QStringLiteral("books");
const QString kOlderParked = QStringLiteral("parkedBooks");

std::optional<QString> accountFolder(const QString &bookId, const QString &account, const QString &kind)
{
    // With an empty support path the result would begin at the file system root, as in
    // "/account/books", so it is refused like a bad id.
    if (!isUuidName(bookId) || !isAccount(account) || FileUtil::appSupportPath.isEmpty())
        return std::nullopt;
    return FileUtil::appSupportPath + QLatin1Char('/') + account + QLatin1Char('/') + kind + QLatin1Char('/')
        + BookFolderTree::bookFolderName(bookId);
}
} // namespace

const QStringList &BookCopyFiles::names()
{
    static const QStringList all = {QStringLiteral("Cover.png"), QStringLiteral("MapView.json")};
    return all;
}

std::optional<QString> BookCopyFiles::folderOf(const QString &bookId, const std::optional<QString> &account)
{
    // Only these three spellings of no account lead to the shared folder. Any other account that
    // fails the check in accountFolder() gets no folder at all, not the shared one.
    if (!account || account->isEmpty() || *account == QLatin1String("null"))
        return BookFolderTree::bookFolder(bookId);
    return accountFolder(bookId, *account, kCopies);
}

std::optional<QString> BookCopyFiles::coverPath(const QString &bookId, const std::optional<QString> &account)
{
    const auto folder = folderOf(bookId, account);
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/Cover.png");
}

std::optional<QString> BookCopyFiles::mapViewFilePath(const QString &bookId, const std::optional<QString> &account)
{
    const auto folder = folderOf(bookId, account);
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/MapView.json");
}

bool BookCopyFiles::remove(const QString &bookId, const QString &account)
{
    // Asks accountFolder() and not folderOf(), so an empty account can never lead to the shared
    // book folder being deleted.
    const auto folder = accountFolder(bookId, account, kCopies);
    return folder && QDir(*folder).removeRecursively();
}

std::optional<QString> BookCopyFiles::olderParkedFolder(const QString &bookId, const QString &account)
{
    return accountFolder(bookId, account, kOlderParked);
}

QString BookCopyFiles::mapViewPictureIn(const QString &folder)
{
    QFile file(folder + QStringLiteral("/MapView.json"));
    // A missing file, unreadable JSON and a missing or non-text name all give the same empty
    // result, so callers cannot tell them apart.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const std::optional<Json> json = JsonText::tryParse(file.readAll());
    if (!json || !json->is_object())
        return QString();
    const auto named = json->find("mapViewFileName");
    if (named == json->end() || !named->is_string())
        return QString();
    return QString::fromStdString(named->get<std::string>());
}

bool BookCopyFiles::otherCopyShowsPicture(const QString &bookId, const QString &fileName, const QString &account)
{
    // The empty name has to stop here: mapViewPictureIn() returns empty text for a copy without a
    // map view, and the comparison below would take that for a match.
    if (fileName.isEmpty() || FileUtil::appSupportPath.isEmpty())
        return false;
    const QStringList accounts = QDir(FileUtil::appSupportPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &other : accounts) {
        if (other == account)
            continue;
        const auto folder = accountFolder(bookId, other, kCopies);
        if (folder && mapViewPictureIn(*folder) == fileName)
            return true;
    }
    return false;
}

bool BookCopyFiles::replaceFile(const QString &from, const QString &to, Transfer how)
{
    // A missing source counts as success and leaves the target untouched, because a book need not
    // have both files.
    if (!QFileInfo(from).isFile())
        return true;
    // QFile::copy() and QFile::rename() do not overwrite, so an existing target has to go first.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return how == Transfer::Copy ? QFile::copy(from, to) : QFile::rename(from, to);
}

bool BookCopyFiles::adoptOlderPlaces(const QString &bookId, const QStringList &holders)
{
    const auto book = BookFolderTree::bookFolder(bookId);
    if (!book)
        return false;
    // The two flags differ on purpose: ok reports failures to the caller, allHaveOwn decides
    // whether the shared files may go. With one adopted account and one holder "null" the result
    // is true, yet the files stay.
    bool ok = true;
    bool allHaveOwn = true;
    for (const QString &holder : holders) {
        const auto own = accountFolder(bookId, holder, kCopies);
        if (!own) {
            // A copy of no account reads the book folder: its files stay.
            allHaveOwn = false;
            continue;
        }
        // An existing folder is taken as complete and never refilled, so a repeated run does not
        // overwrite a newer cover.
        if (QFileInfo(*own).isDir())
            continue;
        // The renames below do not create missing parent folders.
        const QString parent = QFileInfo(*own).absolutePath();
        if (!QDir().mkpath(parent)) {
            ok = allHaveOwn = false;
            continue;
        }
        // A parked folder takes precedence over the shared files, which are copied only when there
        // is none.
        const auto older = olderParkedFolder(bookId, holder);
        if (older && QFileInfo(*older).isDir()) {
            // One rename: the folder is there whole or not at all.
            if (!QDir().rename(*older, *own))
                ok = allHaveOwn = false;
            continue;
        }
        // Copied into a scratch folder first and put in place by one rename,
        // so that the address exists only with every file of the copy.
        const QString scratch = *own + QStringLiteral(".adopting");
        // Clears what an interrupted run may have left, so that old files cannot slip into the new
        // copy.
        QDir(scratch).removeRecursively();
        bool copied = QDir().mkpath(scratch);
        for (const QString &name : names())
            copied = copied
                && replaceFile(*book + QLatin1Char('/') + name, scratch + QLatin1Char('/') + name, Transfer::Copy);
        if (!copied || !QDir().rename(scratch, *own)) {
            QDir(scratch).removeRecursively();
            ok = allHaveOwn = false;
        }
    }
    // Deleting waits until the loop is done, since each holder without a parked folder copies from
    // these same files. One failed holder keeps them for the next run.
    if (allHaveOwn)
        for (const QString &name : names())
            QFile::remove(*book + QLatin1Char('/') + name);
    return ok;
}
