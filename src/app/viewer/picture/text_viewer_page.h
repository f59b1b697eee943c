#pragma once

#include "app/viewer/picture/zoom_controller.h"

#include <QRectF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class QPlainTextEdit;
class ScaledTextView;
class SpinnerRing;

// A plain-text file inside the file viewer, zoomed by pinching, in steps,
// and back to its size by a double click. Once a zoom settles the text is
// laid out at the zoomed size, so its lines wrap at the page's width and the
// scroll extent reaches the end of the text at any zoom. While a step is
// animated or a pinch under way, the text laid out before is drawn scaled.
// A text of more than `maxZoomLayoutLines` lines keeps the layout of its own
// size, so that a zoom step over a text of many megabytes costs a paint, not
// a new layout: the lines in view are wrapped anew for the zoom as they are
// drawn, and zoomed in, the text scrolls on until its last line is at the top.
//
// The file is read off the user-interface thread in bounded pieces and must
// be UTF-8 as a whole; it is handed to a view that lays out only what is on
// screen, a piece per turn of the event loop, so that a file of many
// megabytes never holds the window. A file that cannot be read, or is not
// UTF-8, shows "Error loading file: " and the reason as its text.
class TextViewerPage : public QWidget, public ZoomController {
    Q_OBJECT
public:
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 3.0;
    static constexpr double zoomStep = 0.25;
    static constexpr int fontSize = 16;
    // Up to this many lines the text is laid out again at the zoomed size
    // once a zoom settles; a longer text is rewrapped as it is drawn.
    static constexpr int maxZoomLayoutLines = 5000;
    // A read takes at most this much at once.
    static constexpr qint64 readChunk = 1 << 20;
    // Larger files are not shown: no one reads them as one page, and they
    // would only take the memory.
    static constexpr qint64 maxFileSize = qint64(256) << 20;

    explicit TextViewerPage(QString path, QWidget *parent = nullptr);

    const QString &path() const { return _path; }
    bool isLoading() const { return _loading; }
    // The text shown once loaded (the error message on failure).
    QString content() const;
    double scaleFactor() const { return _scale; }
    // The scale the text is drawn at now (follows scaleFactor over 120 ms).
    double shownScale() const { return _shown; }
    // The scale the text is laid out at (scaleFactor once a zoom settled).
    double layoutScale() const { return _layoutScale; }
    // Where the character at `position` is drawn now, in the view's
    // viewport.
    QRectF drawnCursorRect(int position) const;
    QPlainTextEdit *view() const;

    void zoomIn() override;
    void zoomOut() override;
    void resetZoom() override;

    // The pinch gesture: its start, each update with the scale since the
    // start, and its end.
    void pinchStarted();
    void pinchUpdated(double scale);
    void pinchFinished();

signals:
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void feed(QString text, qsizetype from);
    void updateScaleFactor(double scale);
    void applyScale(double scale);
    // Too many lines to be laid out again at a zoom.
    bool isLong() const;
    // Lays the text out at `scale`; drawn at the scale shown.
    void layOutAt(double scale);

    QString _path;
    ScaledTextView *_view = nullptr;
    SpinnerRing *_spinner = nullptr;
    bool _loading = true;
    double _scale = 1.0;
    double _baseScale = 1.0;
    double _shown = 1.0;
    double _layoutScale = 1.0;
    bool _scaling = false;
    QVariantAnimation _animation;
};
