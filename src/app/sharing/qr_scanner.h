#pragma once

#include <QCoroTask>
#include <QWidget>

class Navigator;
class QCamera;
class QLabel;
class QMediaCaptureSession;
class QToolButton;
class QVariantAnimation;
class QVideoWidget;

// The full-screen camera page of the book list's scan action: the camera
// view, a back arrow, the hint, the "Album" button and a scan line that
// sweeps down through the middle square every 2 seconds. Without a camera it
// says so in place of the view. It reads no codes: it closes without a text.
class QRScanner : public QWidget {
    Q_OBJECT
public:
    explicit QRScanner(QWidget *parent = nullptr);
    ~QRScanner() override;

    // Pushes the page and completes when it is left.
    static QCoro::Task<> open(Navigator *navigator = nullptr);

    // The scan line's distance from the top of the 400-high square.
    int scanOffset() const { return _offset; }
    QRect scanLineRect() const;
    bool hasCamera() const { return _camera != nullptr; }
    QLabel *noCameraLabel() const { return _noCamera; }
    QToolButton *backButton() const { return _back; }
    QToolButton *albumButton() const { return _album; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    int _offset = 0;
    QVariantAnimation *_animation = nullptr;
    QCamera *_camera = nullptr;
    QMediaCaptureSession *_session = nullptr;
    QVideoWidget *_view = nullptr;
    QLabel *_noCamera = nullptr;
    QLabel *_hint = nullptr;
    QToolButton *_back = nullptr;
    QToolButton *_album = nullptr;
};
