#pragma once

#include "base/records/record_ptr.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>

#include <functional>
#include <optional>

class File;

// Preview pictures for the painting delegates of the lists that show files
// (section tiles and their collage, item lists, search results, the
// information dialog, the bookmark list, map-view items). Painting only
// takes what is ready: a miss starts the picture's making and decodes it on a
// worker at the size shown, then calls `ready` so the view repaints. Until
// then (and for a file that is not on the machine) the placeholder picture
// of the file's type is given.
//
// PDF, picture, video and Office files with their PDF rendition show their
// thumbnail (ThumbnailUtil); a text file shows its text and a web file its
// page (FilePreviewRender); an Office file without its rendition shows the
// page the online document preview service gives for it when one is set,
// else the PDF icon.
class TileThumbnails : public QObject {
    Q_OBJECT
public:
    explicit TileThumbnails(std::function<void()> ready, QObject *parent = nullptr);

    // The same as for the record, and a record of a file on the machine
    // that has no digest yet gets one: computed in the background, stored
    // in the record and its File row (a failure is logged).
    QPixmap picture(const FilePtr &file, const QSize &size);
    QPixmap picture(const File &file, const QSize &size);
    // The same for a file anywhere on the machine (a file just picked, not
    // yet in the book), by its path and attachment type.
    QPixmap pictureAt(const QString &path, const QString &type, const QSize &size);

private:
    QPixmap pictureOf(const QString &path, const QString &type, const QSize &size, const File *record);
    void request(const QString &path, const QString &type, const QSize &size, const QString &key, const File *record);

    std::function<void()> ready_;
    QCache<QString, QImage> cache_;
    QSet<QString> pending_;
    // Records whose digest is being computed, or could not be (by location).
    QSet<QString> digesting_;
};
