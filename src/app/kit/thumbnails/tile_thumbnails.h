#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>

#include <functional>
#include <optional>

class File;

// Preview pictures for the painting delegates of the section and item
// pages. Painting only takes what is ready: a miss asks ThumbnailUtil for
// the file's thumbnail and decodes it on a worker at the size shown, then
// calls `ready` so the view repaints. Until then (and for a file that is not
// on the machine) the placeholder picture of the file's type is given.
class TileThumbnails : public QObject {
    Q_OBJECT
public:
    explicit TileThumbnails(std::function<void()> ready, QObject *parent = nullptr);

    QPixmap picture(const File &file, const QSize &size);
    // The same for a file anywhere on the machine (a file just picked, not
    // yet in the book), by its path and attachment type.
    QPixmap pictureAt(const QString &path, const QString &type, const QSize &size);

private:
    void request(const QString &path, const QString &type, const QSize &size, const QString &key);

    std::function<void()> ready_;
    QCache<QString, QImage> cache_;
    QSet<QString> pending_;
};
