#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The pictures that stand for text and web files in lists: the file's text,
// or its page, drawn once on a worker thread and kept in the thumbnail folder
// by the content's digest, so one content is drawn once, across runs too.
// A page is drawn by the rich-text engine with no scripts, and with nothing
// loaded from the network or from other files (pictures written into the
// page as data are shown): pages come with books from other people.
class FilePreviewRender {
public:
    enum class Kind { text, html, office };
    // The side of the square picture, in pixels.
    static constexpr int side = 320;
    // Read at most this much of a file: a preview shows the beginning.
    static constexpr qint64 maxRead = 256 * 1024;
    // A page given by a preview service may be larger (pictures as data).
    static constexpr qint64 maxPage = 16 * 1024 * 1024;

    // The picture of a text and of a page (given as the file's bytes).
    static QImage renderText(const QByteArray &bytes);
    static QImage renderHtml(const QByteArray &bytes);

    // The stored picture of a file's content: `folder` + "/" + digest + "." +
    // kind + ".png". Worker thread.
    static QString storedPicture(const QString &folder, const QString &digest, Kind kind);
    // The lower-case MD5 of a file's content; none when it cannot be read.
    // Worker thread.
    static std::optional<QString> digestOf(const QString &path);
    // Draws the picture of `source` (a text or web file, or a page a preview
    // service gave for an office file) into `target` unless it is there
    // already; true when it is there afterwards. Worker thread.
    static bool renderInto(const QString &source, Kind kind, const QString &target);

    // How many pictures were drawn in this process (the benchmark reads it).
    static int renderCount();

private:
    static bool draw(const QString &source, Kind kind, const QString &target);
};
