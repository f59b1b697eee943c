#pragma once

#include "app/viewer/picture/zoom_controller.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

// One picture inside the file viewer: fitted to the page (never enlarged),
// zoomed by the wheel and in steps, panned by dragging. After each drawing
// it tells the viewer (on the event bus) whether the picture's left or right
// edge is in view, so that a swipe pans the picture or turns the page.
//
// The picture is decoded off the user-interface thread, no larger than the
// screen the page is on (see DisplayPicture): pictures of any size then cost
// the page the memory of a screenful. One that cannot be decoded, or whose
// decoded size would pass the cap, shows an error instead and zooms nothing.
class ImageViewerPage : public QWidget, public ZoomController {
    Q_OBJECT
public:
    static constexpr double minScale = 0.1;
    static constexpr double maxScale = 5.0;
    static constexpr double zoomStep = 0.25;
    explicit ImageViewerPage(QString path, QWidget *parent = nullptr);
    // As above, decoding for a screen area of `box` device pixels instead of
    // the page's screen.
    ImageViewerPage(QString path, QSize box, QWidget *parent = nullptr);
    ~ImageViewerPage() override;

    const QString &path() const { return _path; }
    bool isLoaded() const { return !_image.isNull(); }
    bool failed() const { return _failed; }
    // Refused because its decoded size would pass the cap.
    bool tooLarge() const { return _tooLarge; }
    // The picture's own size (upright), and the size it was decoded at.
    QSize pictureSize() const { return _pictureSize; }
    QSize decodedSize() const { return _image.size(); }
    // "This picture is too large to show: W × H pixels."
    static QString tooLargeText(QSize size);
    // The total scale over the fitted size; 1.0 while nothing is shown.
    double scale() const { return _scale; }
    // Where the picture was last drawn, in the page's coordinates.
    QRectF drawnRect() const;
    int lastSentFlags() const { return _lastSentFlags; }

    void zoomIn() override;
    void zoomOut() override;
    void resetZoom() override;
    // Zooms to `scale` (clamped) keeping the picture point under `about`
    // where it is.
    void zoomTo(double scale, QPointF about);
    void panBy(QPointF delta);

signals:
    // The picture was decoded (ok) or could not be.
    void loaded(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startLoading(QSize box);
    double fitScale() const;
    QPointF screenCenter() const;
    void clampOffset();
    void optimizedSendEvent(const QRectF &drawn, double maxWidth);
    void sendFlags();

    QString _path;
    // Set when the page goes: a picture still waiting for a worker then is
    // never decoded (a slide show moving on faster than a busy machine
    // decodes would otherwise decode every picture it passed).
    std::shared_ptr<std::atomic<bool>> _gone = std::make_shared<std::atomic<bool>>(false);
    QImage _image;
    QSize _pictureSize;
    bool _failed = false;
    bool _tooLarge = false;
    double _scale = 1.0;
    // The picture's centre relative to the page's centre.
    QPointF _offset;
    std::optional<QPointF> _dragFrom;

    QTimer _sendTimer;
    std::optional<double> _lastLeft;
    std::optional<double> _lastSlack;
    int _lastSentFlags = 0;
};
