/*
 * Loads and stores a book's map view as a JSON file and renames its picture. Two folders are in
 * play: load and saveSync go through copyFolder, which depends on the account, while renameFile
 * works in the folder of the book itself. Both folder methods report a missing or unusable book id
 * as an empty path, which the other methods test before they touch the disk. save wraps saveSync
 * for coroutine callers.
 */
#include "books/map_view.h"

#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "books/book.h"
#include "base/records/record_json.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kFileName = QStringLiteral("MapView.json");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

QString MapViewService::bookFolder(const Book &book)
{
    if (!book.id)
        return QString();
    return BookFolderTree::bookFolder(*book.id).value_or(QString());
}

QString MapViewService::copyFolder(const Book &book)
{
    if (!book.id)
        return QString();
    return BookCopyFiles::folderOf(*book.id, book.userId).value_or(QString());
}

std::optional<MapViewConfig> MapViewService::load(const Book &book, QString *error)
{
    const QString folder = copyFolder(book);
    // An empty path must stop here: with "/MapView.json" appended it would point at the root of
    // the file system.
    if (folder.isEmpty()) {
        setError(error, QStringLiteral("map view: the book id is not a UUID"));
        return std::nullopt;
    }
    QFile file(folder + QLatin1Char('/') + kFileName);
    // `error` is left untouched, so a caller that tells a missing file from a bad one by the text
    // has to pass in an empty string.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("map view: cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    // Parsing runs inside the guarded call too, so broken JSON and a record that lacks a required
    // key are both reported through `error`.
    return RecordJson::guarded(
        [&] { return MapViewConfig::readJson(RecordJson::parse(content)); }, error);
}

bool MapViewService::saveSync(const Book &book, const MapViewConfig &mapView, QString *error)
{
    // The copy of the account the book was read or received for, at its
    // own address: the same place load reads.
    const QString folder = copyFolder(book);
    if (folder.isEmpty()) {
        setError(error, QStringLiteral("map view: the book id is not a UUID"));
        return false;
    }
    // Also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("map view: cannot create %1").arg(folder));
        return false;
    }
    // Written to a temporary file and moved into place, so a crash never
    // leaves half a map view behind.
    QSaveFile file(folder + QLatin1Char('/') + kFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("map view: cannot write %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    // The result of the write needs no check of its own: QSaveFile remembers a write error and
    // commit() then fails, leaving the earlier file in place.
    file.write(RecordJson::dump(mapView.toJson()).toUtf8());
    if (!file.commit()) {
        setError(error, QStringLiteral("map view: cannot write %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    return true;
}

QCoro::Task<bool> MapViewService::save(const Book &book, const MapViewConfig &mapView)
{
    // Copies: the caller's records may be gone by the time this runs.
    const Book bookCopy = book;
    const MapViewConfig mapCopy = mapView.copy();
    QString error;
    const bool ok = saveSync(bookCopy, mapCopy, &error);
    // The caller only gets false; the reason goes to the log.
    if (!ok)
        Log::writeString(error);
    co_return ok;
}

QString MapViewService::renameFile(const Book &book, const MapViewConfig &mapView)
{
    const QString folder = bookFolder(book);
    const auto picture = BookFolderTree::mapViewPicturePath(book.id.value_or(QString()), mapView.mapViewFileName);
    if (folder.isEmpty() || !picture)
        return QString();
    const QString oldPath = *picture;
    if (!QFileInfo(oldPath).isFile())
        return QString();
    const QString suffix = QFileInfo(mapView.mapViewFileName).suffix();
    // The suffix is the part after the last dot: "plan.old.png" gives "<uuid>.png". A name without
    // one becomes the bare UUID, with no trailing dot.
    const QString newName = UuidUtil::newV4UuidString() + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    QFile::rename(oldPath, folder + QLatin1Char('/') + newName);
    return newName;
}
