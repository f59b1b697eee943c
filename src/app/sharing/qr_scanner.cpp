/*
 * Puts the default camera's picture on a full page with a moving line over it, and gets the text
 * of a QR code out of a picture the user picks. The constructor builds the camera view or a notice
 * in its place, and place() sets the geometry and stacking of the children by hand, again after
 * each resize. An animation moves one shared offset, from which scanLineRect() works out where the
 * overlay paints. pickFromAlbum() hands its picture to readCode() and emits the text, and open()
 * turns that signal, or the page's end, into the result its caller waits for.
 */
#include "app/sharing/qr_scanner.h"

#include "app/kit/controls/control_icon.h"
#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "base/async.h"
#include "base/loading_manager.h"
#include "platform/file_picking.h"

#include <QCamera>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVideoWidget>

#include <ZXing/ReadBarcode.h>

#include <memory>

namespace {
// The scan line, on a layer of its own over the camera view: the view is a
// child of the page and covers whatever the page paints itself.
class ScanLineLayer : public QWidget {
public:
    explicit ScanLineLayer(QRScanner *page) : QWidget(page), _page(page)
    {
        setObjectName(QStringLiteral("scanLine"));
        // The layer covers the whole page, so without this it would take the clicks meant for what
        // lies below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The rectangle is in the page's coordinates. It fits here unchanged because place() gives
        // the layer the page's own rect().
        const QRect line = _page->scanLineRect();
        QLinearGradient fill(line.topLeft(), line.bottomLeft());
        fill.setColorAt(0, QColor(0x46, 0x82, 0xFF, 0));
        fill.setColorAt(1, QColor(0x46, 0x82, 0xFF));
        painter.fillRect(line, fill);
    }

private:
    QRScanner *_page;
};
} // namespace

QRScanner::QRScanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrScanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#qrScanner{background: black;}"));

    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    // Without a camera _camera, _session and _view stay null, which is why place() and the
    // destructor test them.
    if (!device.isNull()) {
        _camera = new QCamera(device, this);
        _session = new QMediaCaptureSession(this);
        _view = new QVideoWidget(this);
        _view->setObjectName(QStringLiteral("QR"));
        _session->setCamera(_camera);
        _session->setVideoOutput(_view);
        _camera->start();
    } else {
        _noCamera = new QLabel(tr("No camera is available on this computer."), this);
        _noCamera->setObjectName(QStringLiteral("noCamera"));
        _noCamera->setAlignment(Qt::AlignCenter);
        _noCamera->setWordWrap(true);
        _noCamera->setStyleSheet(QStringLiteral("color: white; font-size: 17px; background: transparent;"));
    }

    _back = new QToolButton(this);
    _back->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/back.svg"), 24, QColor(Qt::white))));
    _back->setIconSize(QSize(24, 24));
    _back->setAutoRaise(true);
    _back->setToolTip(tr("Back"));
    _back->setAccessibleName(tr("Back"));
    _hint = new QLabel(tr("Align the QR code with the middle area"), this);
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: transparent;"));
    _album = new QToolButton(this);
    _album->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    _album->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/folder.svg"), 40, QColor(Qt::white))));
    _album->setIconSize(QSize(40, 40));
    _album->setText(tr("Album"));
    _album->setAutoRaise(true);
    _album->setStyleSheet(QStringLiteral("QToolButton{color: white; font-size: 16px; border: none;}"));
    _line = new ScanLineLayer(this);
    connect(_back, &QToolButton::clicked, this, &QRScanner::closeRequested);
    connect(_album, &QToolButton::clicked, this, [this] { fireAndForget(pickFromAlbum()); });

    // The line sweeps 0 to 400 in 2 seconds and starts again at the top.
    _animation = new QVariantAnimation(this);
    _animation->setStartValue(0);
    _animation->setEndValue(400);
    _animation->setDuration(2000);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _offset = value.toInt();
        _line->update();
    });
    _animation->start();
    // Comes last: place() uses the buttons, the hint and the line layer without testing them for
    // null.
    place();
}

QRScanner::~QRScanner()
{
    // The animation's handler uses _line, so it is stopped before the child widgets are destroyed.
    _animation->stop();
    if (_camera)
        _camera->stop();
}

// The middle square starts at height / 2 - 200, and the line is 20 high. In a page 1000 by 800 the
// line starts at (300, 180), just above the square's top at 200. At offset 400 it covers 580 to
// 600, ending on the square's bottom edge.
QRect QRScanner::scanLineRect() const { return {width() / 2 - 200, height() / 2 - 220 + _offset, 400, 20}; }

void QRScanner::place()
{
    if (_view)
        _view->setGeometry(rect());
    if (_noCamera)
        _noCamera->setGeometry(0, height() / 2 - 200, width(), 400);
    _back->setGeometry(16, 20, 40, 40);
    _hint->setGeometry(0, height() - 120 - 24, width(), 24);
    // At least 60 by 64 even if the style asks for less. The button hangs on the bottom right
    // corner: with that size in a page 1000 by 800 it stands at (883, 689).
    const QSize album = _album->sizeHint().expandedTo(QSize(60, 64));
    _album->setGeometry(width() - 57 - album.width(), height() - 47 - album.height(), album.width(), album.height());
    _line->setGeometry(rect());
    // The order matters: the line goes over the camera view, then the controls go over the line.
    _line->raise();
    _back->raise();
    _hint->raise();
    _album->raise();
}

void QRScanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

std::optional<QString> QRScanner::readCode(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    // One byte per pixel, as ImageFormat::Lum expects. QImage pads its rows to four bytes (a width
    // of 101 takes 104), so the row length is passed too. The view only points at the pixels, so
    // `grey` has to live until ReadBarcode() returns.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true));
    if (!result.isValid())
        return std::nullopt;
    // text() is wide here: ZX_USE_UTF8 would change its type, and every
    // reader linked into one program must see the same definition.
    return QString::fromStdWString(result.text());
}

QCoro::Task<> QRScanner::pickFromAlbum()
{
    // The page can be closed while the picker is open, so no member is used after the wait until
    // this pointer has been tested.
    QPointer<QRScanner> self(this);
    const QList<PickedFile> picked = co_await FilePicking::pickFile(QStringLiteral("image"));
    if (!self || picked.isEmpty())
        co_return;
    const QImage picture(picked.first().path);
    if (picture.isNull()) {
        LoadingManager::showErrorSync(tr("This picture could not be read."));
        co_return;
    }
    const std::optional<QString> text = readCode(picture);
    // A code with an empty text is treated like no code at all.
    if (!text || text->isEmpty()) {
        LoadingManager::showErrorSync(tr("No QR code was found in this picture."));
        co_return;
    }
    emit scanned(*text);
}

QCoro::Task<std::optional<QString>> QRScanner::open(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    if (!nav)
        co_return std::nullopt;
    // Shared by the signal handler and this coroutine, since the page is already gone when the
    // result is read.
    const auto result = std::make_shared<std::optional<QString>>();
    QWidget *page = nav->pushBuilt([nav, result]() -> QWidget * {
        auto *scanner = new QRScanner;
        QPointer<QRScanner> guard(scanner);
        // Both ways out end here. Once the page is destroyed the guard is null, and a late call
        // pops no other page.
        const auto leave = [nav, guard] {
            if (guard)
                nav->pop();
        };
        connect(scanner, &QRScanner::closeRequested, nav, leave);
        // The text is stored before the page is popped, because the page's destruction is what
        // lets open() go on and read it.
        connect(scanner, &QRScanner::scanned, nav, [result, leave](const QString &text) {
            *result = text;
            leave();
        });
        return scanner;
    });
    // Waits for the page itself to go, so leaving it in a way that emits neither signal also
    // completes, with no text.
    co_await untilDestroyed(QPointer<QObject>(page));
    co_return *result;
}
