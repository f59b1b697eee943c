#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// The picture side of thumbnails: first PDF pages, reduced pictures and video
// frames, each as JPEG bytes. Every function here is blocking and
// thread-safe, made to run on a worker thread; none of them throws (a file
// that cannot be made into a thumbnail gives none).
class ThumbnailRender {
public:
    // The longer side of a thumbnail, in pixels.
    static constexpr int maxSide = 500;
    static constexpr int pdfQuality = 50;
    static constexpr int imageQuality = 100;
    static constexpr int videoQuality = 50;

    // A PDF page's size in points brought down so its longer side is 500
    // (proportions kept, real numbers); smaller pages keep their size.
    static QSizeF fitPdfPage(const QSizeF &points);
    // A picture's pixel size brought down by s = max(w / 500, h / 500),
    // each side truncated; smaller pictures keep their size.
    static QSize fitPicture(const QSize &pixels);

    // The first page of the PDF on white, at most 500 pixels on its longer
    // side. A null picture when the file cannot be opened or rendered.
    static QImage pdfFirstPage(const QString &path);
    static std::optional<QByteArray> pdfThumbnail(const QString &path);

    // The picture decoded straight at its thumbnail size (JPEGs are reduced
    // while they are decoded, so a 12-megapixel photo never exists at full
    // size in memory), turned upright by its EXIF orientation.
    static QImage pictureAtThumbnailSize(const QString &path);
    static std::optional<QByteArray> imageThumbnail(const QString &path);

    // A frame of the video, fitted inside 500 x 500, as JPEG. The frame
    // goes through a temporary file of its own below tempFolder, unique to
    // this request and removed afterwards, so two videos of the same name
    // never share one.
    static std::optional<QByteArray> videoThumbnail(const QString &path, const QString &tempFolder);
    // How long a video may take to show its first frame.
    static int videoTimeoutMs;

    // The picture as JPEG bytes of the given quality; none when encoding fails.
    static std::optional<QByteArray> encodeJpeg(const QImage &image, int quality);
};
