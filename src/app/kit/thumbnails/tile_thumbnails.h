#pragma once

#include "base/records/record_ptr.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class DebounceClock;
class File;
class Sections;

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
//
// A picture that could not be made is not asked for again at every paint:
// it is asked again when what it is made from changes (an Office file's
// rendition arrives, its upload completes) and, after a while, on its own
// (`ready` is called then), the wait doubling with each failure.
class TileThumbnails : public QObject {
    Q_OBJECT
public:
    // The first wait before a failed picture is asked again, and the longest.
    static constexpr int kRetryMs = 15'000;
    static constexpr int kLongestRetryMs = 8 * 60'000;

    // clock: the event loop's when empty (tests pass a manual one).
    explicit TileThumbnails(std::function<void()> ready, QObject *parent = nullptr,
                            std::shared_ptr<DebounceClock> clock = {});
    ~TileThumbnails() override;

    // Whether a record has a preview at all (a picture or its type's icon):
    // a type without icon has none, and takes no room in a collage.
    static bool hasPreview(const File &file);

    // The same as for the record, and a record of a file on the machine
    // that has no digest yet gets one: computed in the background, stored
    // in the record and its File row (a failure is logged).
    QPixmap picture(const FilePtr &file, const QSize &size);
    QPixmap picture(const File &file, const QSize &size);
    // The same for a file anywhere on the machine (a file just picked, not
    // yet in the book), by its path and attachment type.
    QPixmap pictureAt(const QString &path, const QString &type, const QSize &size);
    // The picture of a web section's page (WebPagePictures), at least as big
    // as `size`; a null picture while there is none yet (its making is
    // started) or for a section that is no web section, so the caller
    // draws what stands for the link instead.
    QPixmap webPicture(const Sections &section, const QSize &size);

private:
    QPixmap pictureOf(const QString &path, const QString &type, const QSize &size, const File *record);
    void request(const QString &path, const QString &type, const QSize &size, const QString &key, const File *record);
    void failed(const QString &key);

    std::function<void()> ready_;
    std::shared_ptr<DebounceClock> clock_;
    // Pixmaps made once, when their picture arrives: a paint only draws
    // them (a pixmap made from a picture at each paint converted it anew,
    // and Qt does a large conversion in parts on other threads that the
    // paint waits for).
    QCache<QString, QPixmap> cache_;
    QSet<QString> pending_;
    // Pictures that could not be made: how often in a row, by key.
    QHash<QString, int> failures_;
    // Records whose digest is being computed, or could not be (by location).
    QSet<QString> digesting_;
    // Whether `ready` is called when a page picture is made.
    bool hearsPages_ = false;
};
