#pragma once

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>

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
// says so in place of the view. "Album" reads the code of a picture the user
// picks; the page then closes with the code's text.
class QRScanner : public QWidget {
    Q_OBJECT
public:
    explicit QRScanner(QWidget *parent = nullptr);
    ~QRScanner() override;

    // Pushes the page and completes when it is left: with the text of the
    // code read, none when the page was left without one.
    static QCoro::Task<std::optional<QString>> open(Navigator *navigator = nullptr);

    // The text of the QR code in a picture; none when it holds none.
    static std::optional<QString> readCode(const QImage &picture);

    // The album action: a picture from the file picker, its code read. A
    // picture without a code, or one that cannot be read, is said and the
    // page stays.
    QCoro::Task<> pickFromAlbum();

    // The scan line's distance from the top of the 400-high square.
    int scanOffset() const { return _offset; }
    QRect scanLineRect() const;
    bool hasCamera() const { return _camera != nullptr; }
    QLabel *noCameraLabel() const { return _noCamera; }
    QToolButton *backButton() const { return _back; }
    QToolButton *albumButton() const { return _album; }
    // The layer the scan line is drawn on, over the camera view.
    QWidget *scanLineLayer() const { return _line; }

signals:
    void closeRequested();
    // A code was read; the page closes with its text.
    void scanned(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    int _offset = 0;
    QVariantAnimation *_animation = nullptr;
    QCamera *_camera = nullptr;
    QMediaCaptureSession *_session = nullptr;
    QVideoWidget *_view = nullptr;
    QLabel *_noCamera = nullptr;
    QWidget *_line = nullptr;
    QLabel *_hint = nullptr;
    QToolButton *_back = nullptr;
    QToolButton *_album = nullptr;
};
