#include "app/mapview/map_view_saver.h"

#include "app/mapview/map_view_logic.h"
#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "library/book_service.h"
#include "l10n/app_localizations.h"
#include "books/map_view.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
MapViewSaveResult failed(const QString &error)
{
    Log::writeString(QStringLiteral("map view save: ") + error);
    MapViewSaveResult result;
    result.error = error;
    return result;
}

// The extension of a picture name, with its dot and in its case; none when
// it is anything but letters and digits (it becomes part of a file name).
QString safeSuffix(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty() || suffix.size() > 10)
        return QString();
    for (const QChar c : suffix)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return QString();
    return QLatin1Char('.') + suffix;
}

// The picture of the book's saved map view, when it names one.
QString savedPicture(const Book &book)
{
    return book.mapView ? book.mapView->mapViewFileName : QString();
}

// Deletes a picture of the book folder; false when the name is not a safe
// file name there (a name read from outside is never followed anywhere), or
// when another account's copy of the book still shows it: the picture stays,
// here and on the server, for that copy.
bool removeStoredPicture(const Book &book, const QString &name)
{
    if (name.isEmpty()
        || BookCopyFiles::otherCopyShowsPicture(book.id.value_or(QString()), name, book.userId.value_or(QString())))
        return false;
    const auto path = BookFolderTree::mapViewPicturePath(book.id.value_or(QString()), name);
    if (!path)
        return false;
    if (QFileInfo(*path).isFile())
        QFile::remove(*path);
    return true;
}
} // namespace

QString MapViewSaver::missingPictureText()
{
    return QCoreApplication::translate("MapViewSaver",
                                       "The chosen picture is no longer there. Please choose the background again.");
}

QCoro::Task<MapViewSaveResult> MapViewSaver::save(MapViewConfigModel model, PreviewImageModel picture)
{
    if (!model.isSet())
        co_return failed(QStringLiteral("no map view is being edited"));
    const BookPtr book = model.book;
    MapViewConfig &config = *model.mapViewConfig;
    const QString bookId = book->id.value_or(QString());
    const auto folder = BookFolderTree::bookFolder(bookId);
    if (!folder)
        co_return failed(QStringLiteral("the book id names no folder"));
    if (!QDir().mkpath(*folder))
        co_return failed(QStringLiteral("cannot create the book folder"));
    const QString t = FormatUtil::getTimeFormat();
    const QString oldPicture = savedPicture(*book);

    QString newPicture;
    QString temporaryCopy;
    if (picture.isNewImage) {
        // Where the new picture comes from: a built-in background, or the
        // copy an album choice left in the temporary folder.
        QString source;
        QString originalName;
        if (config.defaultImage >= 1) {
            source = MapViewLogic::backgroundAsset(config.defaultImage);
            originalName = MapViewLogic::defaultBackgrounds().value(config.defaultImage);
            if (source.isEmpty())
                co_return failed(QStringLiteral("no built-in background %1").arg(config.defaultImage));
        } else {
            originalName = QFileInfo(picture.imagePath).fileName();
            if (originalName.isEmpty() || FileUtil::tempPath.isEmpty())
                co_return failed(missingPictureText());
            temporaryCopy = QDir(FileUtil::tempPath).filePath(originalName);
            if (!QFileInfo(temporaryCopy).isFile()) {
                MapViewSaveResult result;
                result.error = missingPictureText();
                Log::writeString(QStringLiteral("map view save: the temporary copy of the picture is missing"));
                co_return result;
            }
            source = temporaryCopy;
        }
        // A new name every time, never one taken from outside.
        newPicture = UuidUtil::newV4UuidString() + safeSuffix(originalName);
        const auto target = BookFolderTree::mapViewPicturePath(bookId, newPicture);
        if (!target)
            co_return failed(QStringLiteral("no place for the new picture"));
        if (!QFile::copy(source, *target))
            co_return failed(QStringLiteral("cannot copy the new picture into the book folder"));
        QFile::setPermissions(*target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        config.originalFileName = originalName;
        config.mapViewFileName = newPicture;
        config.imageUpdateTime = t;
    }
    if (config.createTime.isEmpty())
        config.createTime = t;
    config.updateTime = t;
    config.items.erase(std::remove_if(config.items.begin(), config.items.end(),
                                      [](const MapViewItem &item) { return !item.sections; }),
                       config.items.end());

    QString error;
    if (!MapViewService::saveSync(*book, config, &error)) {
        // The old map view stays whole; the copied picture would be an orphan.
        if (!newPicture.isEmpty())
            removeStoredPicture(*book, newPicture);
        co_return failed(error);
    }
    try {
        co_await BookService::stampChanged(bookId, t);
    } catch (const std::exception &e) {
        co_return failed(QString::fromUtf8(e.what()));
    }
    book->updateTime = t;
    book->mapView = config;

    MapViewSaveResult result;
    result.ok = true;
    if (!newPicture.isEmpty()) {
        // Nothing refers to the old picture any more.
        if (!oldPicture.isEmpty() && oldPicture != newPicture && removeStoredPicture(*book, oldPicture))
            result.replacedPictures << oldPicture;
        if (!temporaryCopy.isEmpty())
            QFile::remove(temporaryCopy);
    }
    co_return result;
}

QCoro::Task<MapViewSaveResult> MapViewSaver::remove(MapViewConfigModel model)
{
    if (!model.book)
        co_return failed(QStringLiteral("no map view is being edited"));
    const BookPtr book = model.book;
    const QString bookId = book->id.value_or(QString());
    const QString t = FormatUtil::getTimeFormat();
    const bool hadMapView = book->mapView.has_value();
    const QString oldPicture = savedPicture(*book);
    book->updateTime = t;

    if (const auto file = BookCopyFiles::mapViewFilePath(bookId, book->userId); file && QFileInfo::exists(*file)) {
        if (!QFile::remove(*file))
            co_return failed(QStringLiteral("cannot remove the map view file"));
    }
    if (hadMapView) {
        try {
            co_await BookService::stampChanged(bookId, t);
        } catch (const std::exception &e) {
            co_return failed(QString::fromUtf8(e.what()));
        }
    }
    book->mapView.reset();

    MapViewSaveResult result;
    result.ok = true;
    if (removeStoredPicture(*book, oldPicture))
        result.replacedPictures << oldPicture;
    co_return result;
}
