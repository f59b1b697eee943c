#include "books/book_copy_files.h"

#include "books/book_folder_tree.h"
#include "base/file_util.h"
#include "base/json.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
bool isUuidName(const QString &id) { return id.size() == 36 && PathSafety::isUuid(id); }

const QString kParkedBooks = QStringLiteral("parkedBooks");

// Replaces `to` by `from` (moved, or copied with `copy`); a missing `from`
// leaves `to` missing.
bool replaceFile(const QString &from, const QString &to, bool copy)
{
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    if (!QFileInfo::exists(from))
        return true;
    return copy ? QFile::copy(from, to) : QFile::rename(from, to);
}
} // namespace

const QStringList &BookCopyFiles::names()
{
    static const QStringList all = {QStringLiteral("Cover.png"), QStringLiteral("MapView.json")};
    return all;
}

std::optional<QString> BookCopyFiles::parkedFolder(const QString &bookId, const QString &userId)
{
    if (!isUuidName(bookId) || !isUuidName(userId) || FileUtil::appSupportPath.isEmpty())
        return std::nullopt;
    return FileUtil::appSupportPath + QLatin1Char('/') + userId + QLatin1Char('/') + kParkedBooks + QLatin1Char('/')
        + BookFolderTree::bookFolderName(bookId);
}

std::optional<QString> BookCopyFiles::folderOf(const QString &bookId, const QString &userId)
{
    if (const auto parked = parkedFolder(bookId, userId); parked && QFileInfo(*parked).isDir())
        return parked;
    return BookFolderTree::bookFolder(bookId);
}

bool BookCopyFiles::park(const QString &bookId, const QString &holder, bool keepLive)
{
    const auto book = BookFolderTree::bookFolder(bookId);
    const auto parked = parkedFolder(bookId, holder);
    if (!book || !parked || !QDir().mkpath(*parked))
        return false;
    bool ok = true;
    for (const QString &name : names())
        ok = replaceFile(*book + QLatin1Char('/') + name, *parked + QLatin1Char('/') + name, keepLive) && ok;
    return ok;
}

bool BookCopyFiles::takeBack(const QString &bookId, const QString &userId, const std::optional<QString> &liveHolder)
{
    const auto book = BookFolderTree::bookFolder(bookId);
    const auto parked = parkedFolder(bookId, userId);
    if (!book || !parked)
        return false;
    const bool ownFiles = QFileInfo(*parked).isDir();
    bool ok = true;
    if (liveHolder && *liveHolder != userId && isUuidName(*liveHolder))
        ok = park(bookId, *liveHolder, !ownFiles);
    if (!ownFiles)
        return ok;
    if (!QDir().mkpath(*book))
        return false;
    for (const QString &name : names())
        ok = replaceFile(*parked + QLatin1Char('/') + name, *book + QLatin1Char('/') + name, false) && ok;
    return QDir(*parked).removeRecursively() && ok;
}

bool BookCopyFiles::drop(const QString &bookId, const QString &userId)
{
    const auto parked = parkedFolder(bookId, userId);
    return parked && QDir(*parked).removeRecursively();
}

bool BookCopyFiles::parkedMapViewNames(const QString &bookId, const QString &fileName)
{
    if (fileName.isEmpty() || FileUtil::appSupportPath.isEmpty())
        return false;
    const QStringList accounts = QDir(FileUtil::appSupportPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &account : accounts) {
        const auto parked = parkedFolder(bookId, account);
        if (!parked)
            continue;
        QFile file(*parked + QStringLiteral("/MapView.json"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const std::optional<Json> json = JsonText::tryParse(file.readAll());
        if (!json || !json->is_object())
            continue;
        const auto named = json->find("mapViewFileName");
        if (named != json->end() && named->is_string() && named->get<std::string>() == fileName.toStdString())
            return true;
    }
    return false;
}
