#include "app/kit/dialogs/qr_dialog.h"

#include "app/kit/controls/control_icon.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "app/kit/dialogs/toast.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/loading_manager.h"
#include "platform/file_picking.h"
#include "platform/share_sheet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {
constexpr int quietZone = 4;
// Long enough to read the path a share names.
constexpr int kShareToastMs = 5000;

// A QR code as libqrencode gives it; none for what it cannot encode.
struct Modules {
    int width = 0;
    QByteArray dark; // width * width, 1 for a dark module
};

std::optional<Modules> modulesOf(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Version 0: the smallest that holds the text; NULL (with errno set)
    // when none does.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!qr)
        return std::nullopt;
    Modules m;
    m.width = qr->width;
    m.dark.resize(qsizetype(m.width) * m.width);
    for (int i = 0; i < m.width * m.width; ++i)
        m.dark[i] = char(qr->data[i] & 1);
    return m;
}

QImage draw(const Modules &m, int scale)
{
    const int side = (m.width + 2 * quietZone) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < m.width; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.dark[y * m.width + x])
                for (int dy = 0; dy < scale; ++dy) {
                    uchar *line = image.scanLine((y + quietZone) * scale + dy);
                    std::fill(line + (x + quietZone) * scale, line + (x + quietZone + 1) * scale, uchar(0));
                }
    return image;
}

// The code drawn exactly `side` pixels square, quiet zone included: module
// edges fall on the nearest pixel, so modules differ by one pixel at most
// and the code keeps its size whatever the text's version.
QImage drawToSide(const Modules &m, int side)
{
    const int n = m.width + 2 * quietZone;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    auto edge = [n, side](int module) { return int(std::lround(double(module) * side / n)); };
    for (int y = 0; y < m.width; ++y)
        for (int x = 0; x < m.width; ++x) {
            if (!m.dark[y * m.width + x])
                continue;
            const int left = edge(x + quietZone), right = edge(x + quietZone + 1);
            for (int row = edge(y + quietZone); row < edge(y + quietZone + 1); ++row) {
                uchar *line = image.scanLine(row);
                std::fill(line + left, line + right, uchar(0));
            }
        }
    return image;
}

QLabel *textPart(const QString &text, int pointSize, const QString &colour, int maxLines = 0)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    if (maxLines > 0)
        label->setProperty("maxLines", maxLines);
    return label;
}

// A label that runs an action when tapped.
class TapLabel : public QLabel {
public:
    TapLabel(const QString &text, std::function<void()> onTap) : QLabel(text), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (_onTap && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

void addParts(QVBoxLayout *column, const QrContent::Parts &parts)
{
    if (!parts)
        return;
    for (QWidget *part : parts()) {
        if (!part)
            continue;
        // A wrapping text is centred by stretches, not by an alignment: an
        // item with an alignment ignores the height for its width, and the
        // last line was cut off.
        if (part->hasHeightForWidth()) {
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            row->addStretch(1);
            row->addWidget(part, 100);
            row->addStretch(1);
            column->addLayout(row);
        } else {
            column->addWidget(part, 0, Qt::AlignHCenter);
        }
    }
}

// Caps the texts that show at most a few lines at the height of those lines
// plus their margins, once the fonts are final.
void capLines(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const int lines = label->property("maxLines").toInt();
        if (lines <= 0)
            continue;
        const QMargins m = label->contentsMargins();
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 4 + m.top() + m.bottom());
    }
}

// Lowers the code's scale until the column's content fits `height`: texts
// longer than usual (two-line titles, a Japanese hint) take their room from
// the code, never from their own last line.
int shrinkCodeToFit(QLabel *code, const QString &text, int scale, QLayout *layout, QSize room)
{
    while (scale > 1) {
        layout->invalidate();
        const int need = layout->hasHeightForWidth() ? layout->totalHeightForWidth(room.width())
                                                     : layout->totalSizeHint().height();
        if (need <= room.height())
            break;
        --scale;
        code->setPixmap(QPixmap::fromImage(QrCode::encode(text, scale)));
    }
    return scale;
}

QPushButton *linkButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton{color: #0A7AFF; font-size: 17px; border: none;}"
                                         "QPushButton:disabled{color: #B0B6BA;}"));
    return button;
}

QFrame *insetLine(int inset)
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #DDDDDD; margin-left: %1px; margin-right: %1px;").arg(inset));
    return line;
}

QString savedToast(const QString &folder)
{
    return QCoreApplication::translate("QrDialog", "Saved In : ") + QLatin1Char('"') + folder + QLatin1Char('"');
}
} // namespace

// ---------------------------------------------------------------- the code

QImage QrCode::encode(const QString &text, int scale)
{
    if (scale < 1)
        return {};
    const std::optional<Modules> m = modulesOf(text);
    return m ? draw(*m, scale) : QImage();
}

QImage QrCode::encodeToSide(const QString &text, int side)
{
    const std::optional<Modules> m = modulesOf(text);
    // Below one pixel a module no code reader sees it.
    if (!m || side < m->width + 2 * quietZone)
        return {};
    return drawToSide(*m, side);
}

int QrCode::scaleToFit(const QString &text, int side)
{
    const std::optional<Modules> m = modulesOf(text);
    if (!m)
        return 0;
    return std::max(1, side / (m->width + 2 * quietZone));
}

QString QrCode::accessCodeLink(const QString &serverUrl, const QString &code)
{
    return serverUrl + QStringLiteral("/app-accesscode?code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

QString QrCode::periodText(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to)
{
    if (!from || !from->isValid())
        return QCoreApplication::translate("QrDialog", "Infinite");
    const QString pattern = QStringLiteral("yyyy-MM-dd");
    QString text = FormatUtil::getTime(pattern, from->toLocalTime());
    if (to && to->isValid())
        text += QStringLiteral(" - ") + FormatUtil::getTime(pattern, to->toLocalTime());
    return text;
}

// ---------------------------------------------------------------- the card

QrContent::Parts qrTitlePart(const QString &bookTitle)
{
    return [bookTitle] {
        QLabel *title = textPart(bookTitle, 24, QStringLiteral("black"), 2);
        title->setObjectName(QStringLiteral("cardTitle"));
        title->setContentsMargins(48, 16, 48, 0);
        title->setFixedWidth(492);
        return std::vector<QWidget *>{title};
    };
}

QrContent::Parts accessCodeBack(const QString &period, const QString &code, std::function<void()> onCodeTapped)
{
    return [period, code, onCodeTapped] {
        std::vector<QWidget *> parts;
        parts.push_back(textPart(QCoreApplication::translate("QrDialog", "Duration for sharing") + QStringLiteral(": "),
                                 13, QStringLiteral("#9E9E9E")));
        parts.push_back(textPart(period, 17, QStringLiteral("black")));
        const QString line = QCoreApplication::translate("QrDialog", "Access Code") + QStringLiteral(" : ") + code;
        QLabel *codeLine = onCodeTapped ? new TapLabel(line, onCodeTapped) : new QLabel(line);
        codeLine->setObjectName(QStringLiteral("accessCodeLine"));
        codeLine->setAlignment(Qt::AlignCenter);
        QFont font = codeLine->font();
        font.setPointSize(17);
        codeLine->setFont(font);
        codeLine->setContentsMargins(9, 9, 9, 9);
        codeLine->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        parts.push_back(codeLine);
        parts.push_back(textPart(QCoreApplication::translate("QrDialog", "Please Scan QR code to access this book"), 15,
                                 QStringLiteral("black")));
        return parts;
    };
}

std::unique_ptr<QWidget> qrCardWidget(const QrContent &content)
{
    // The card's code is drawn whole pixels per module, at most 300 wide, so
    // a printed card scans as well as the screen.
    const int scale = QrCode::scaleToFit(content.text, 300);
    if (scale <= 0)
        return nullptr;

    auto cardOwner = std::make_unique<QWidget>();
    QWidget &card = *cardOwner;
    card.setAttribute(Qt::WA_DontShowOnScreen);
    card.setFixedSize(540, 780);
    card.setAutoFillBackground(true);
    QPalette palette = card.palette();
    palette.setColor(QPalette::Window, Qt::white);
    card.setPalette(palette);
    auto *outer = new QVBoxLayout(&card);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("cardPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#cardPanel{background: #F7F9FA; border-radius: 8px;}"));
    panel->setFixedSize(492, 607);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 24, 0, 8);
    column->setSpacing(0);
    auto *icon = new QLabel;
    icon->setPixmap(QIcon(content.icon).pixmap(36, 36));
    icon->setContentsMargins(0, 0, 0, 13);
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    addParts(column, content.front);
    auto *code = new QLabel;
    code->setPixmap(QPixmap::fromImage(QrCode::encode(content.text, scale)));
    code->setContentsMargins(18, 18, 18, 18);
    code->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(code, 0, Qt::AlignHCenter);
    addParts(column, content.back);
    column->addStretch(1);
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    outer->addSpacing(56);
    auto *logo = new QLabel;
    logo->setPixmap(QIcon(QStringLiteral(":/logo/logo.svg")).pixmap(QSize(216, 36)));
    outer->addWidget(logo, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    card.ensurePolished();
    for (QWidget *child : card.findChildren<QWidget *>())
        child->ensurePolished();
    capLines(&card);
    shrinkCodeToFit(code, content.text, scale, column, panel->size());
    outer->activate();
    return cardOwner;
}

std::optional<QByteArray> renderQrCard(const QrContent &content, qreal devicePixelRatio)
{
    const std::unique_ptr<QWidget> cardOwner = qrCardWidget(content);
    if (!cardOwner)
        return std::nullopt;
    QWidget &card = *cardOwner;
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QImage image((QSizeF(card.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    card.render(&image);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

namespace {
// Writes the bytes in full under a hidden name in the target's folder and
// renames that file over the target: a card saved before under the name is
// replaced as a whole, and a link of that name is replaced itself, never
// written through.
bool replaceCardFile(const QByteArray &bytes, const QString &path)
{
    QTemporaryFile temp(QFileInfo(path).dir().filePath(QStringLiteral(".qr-card-XXXXXX")));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush())
        return false;
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}
} // namespace

QString saveQrCard(const QByteArray &png, const QString &folder, const QString &fileName)
{
    if (folder.isEmpty())
        return {};
    const QString safe = FileUtil::makeFileNamePathSafe(fileName);
    const QString path = QDir(folder).filePath(safe + QStringLiteral(".png"));
    if (replaceCardFile(png, path))
        return path;
    // The name cannot be written (a folder of that name, say): the card goes
    // under a name of its own, made with the time.
    const QString stamped =
        QDir(folder).filePath(safe + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".png"));
    return replaceCardFile(png, stamped) ? stamped : QString();
}

// ---------------------------------------------------------------- the dialog

QRDialog::QRDialog(QrContent content, ShareFile share, QWidget *parent)
    : BaseDialog(540, 620, QColor(Qt::white), true, parent), _content(std::move(content)), _shareFile(std::move(share))
{
    // Room for the parts under the code in the 620-high frame.
    const int scale = QrCode::scaleToFit(_content.text, 232);
    if (scale > 0)
        _code = QrCode::encode(_content.text, scale);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _close = new QPushButton(tr("Close"));
    _close->setFlat(true);
    _close->setFixedWidth(80);
    _close->setStyleSheet(QStringLiteral("QPushButton{color: #0A7AFF; font-size: 17px; border: none;}"));
    _shareButton = new QToolButton;
    _shareButton->setObjectName(QStringLiteral("qrShare"));
    _shareButton->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/share.svg"), 28, QColor(Qt::black))));
    _shareButton->setIconSize(QSize(28, 28));
    _shareButton->setAutoRaise(true);
    _shareButton->setFixedWidth(80);
    _shareButton->setToolTip(tr("Share"));
    auto *heading = new QLabel(_content.title);
    TitleBarLook look;
    look.margins = QMargins(0, 0, 0, 0);
    look.barStyle = QStringLiteral("background: rgba(248, 248, 248, 209);");
    column->addWidget(dialogTitleBar(_close, heading, _shareButton, look));
    column->addWidget(dialogTitleLine());

    addParts(column, _content.front);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("qrCode"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setContentsMargins(16, 16, 16, 16);
    picture->setAccessibleName(_content.text);
    if (!_code.isNull())
        picture->setPixmap(QPixmap::fromImage(_code));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    // A text beyond what a code holds is said, never drawn as an empty code.
    _error = new QLabel(tr("This text is too long to be shown as a QR code."));
    _error->setObjectName(QStringLiteral("qrError"));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 15px; padding: 16px;"));
    _error->setVisible(_code.isNull());
    column->addWidget(_error);
    addParts(column, _content.back);
    column->addStretch(1);
    column->addSpacing(16);
    column->addWidget(insetLine(35));
    _download = linkButton(tr("Download%1 Image").arg(_content.title));
    _download->setEnabled(!_code.isNull());
    column->addWidget(_download);
    column->addWidget(insetLine(35));
    setContent(body);
    if (!_code.isNull()) {
        for (QWidget *child : body->findChildren<QWidget *>())
            child->ensurePolished();
        capLines(body);
        const int fitted = shrinkCodeToFit(picture, _content.text, scale, column, QSize(540, 620));
        if (fitted != scale)
            _code = QrCode::encode(_content.text, fitted);
    }

    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(_download, &QPushButton::clicked, this, [this] { fireAndForget(download()); });
    connect(_shareButton, &QToolButton::clicked, this, [this] { fireAndForget(this->share()); });
}

std::optional<QByteArray> QRDialog::capturePng() const { return renderQrCard(_content, devicePixelRatioF()); }

QString QRDialog::saveInto(const QString &folder) const
{
    const std::optional<QByteArray> png = capturePng();
    return png ? saveQrCard(*png, folder, _content.fileName) : QString();
}

QCoro::Task<> QRDialog::download()
{
    QPointer<QRDialog> self(this);
    const auto folder = co_await FilePicking::getDirectoryPath();
    if (!self || !folder)
        co_return;
    if (!capturePng()) {
        LoadingManager::showErrorSync(tr("Error"));
        co_return;
    }
    if (saveInto(*folder).isEmpty())
        LoadingManager::showErrorSync(tr("The QR code could not be saved"));
    else
        LoadingManager::showToast(savedToast(*folder));
}

QCoro::Task<> QRDialog::share()
{
    if (!_shareReady)
        co_return;
    _shareReady = false;
    QPointer<QRDialog> self(this);
    // Whatever happens below, the next tap may try again.
    struct Rearm {
        QPointer<QRDialog> dialog;
        ~Rearm()
        {
            if (dialog)
                dialog->_shareReady = true;
        }
    } rearm{self};
    // What the share sheet says it did (the dialog's own share function
    // says nothing).
    auto said = std::make_shared<QString>();
    ShareFile shareFile = _shareFile;
    if (!shareFile && ShareSheet::live())
        shareFile = [said](QString path) -> QCoro::Task<> {
            // Looked up again: the sheet may have gone while the card was
            // being written.
            if (ShareSheet *sheet = ShareSheet::live())
                *said = co_await sheet->shareFiles({path});
            else
                throw std::runtime_error(tr("Sharing is not available.").toStdString());
        };
    // No share function and no share sheet: the same refusal as a sheet
    // that went while the card was written.
    if (!shareFile) {
        LoadingManager::showErrorSync(tr("Sharing is not available."));
        co_return;
    }
    const std::optional<QByteArray> png = capturePng();
    if (!png) {
        LoadingManager::showErrorSync(tr("Error"));
        co_return;
    }
    const QString base = FileUtil::appSupportPath.isEmpty() ? QDir::tempPath() : FileUtil::appSupportPath;
    const QString folder = QDir(base).filePath(QStringLiteral("cache"));
    QDir().mkpath(folder);
    // Always the same name, so a later share replaces the earlier picture.
    const QString path = QDir(folder).filePath(FileUtil::makeFileNamePathSafe(_content.fileName) + QStringLiteral(".png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*png) != png->size()) {
        LoadingManager::showErrorSync(tr("The QR code could not be saved"));
        co_return;
    }
    file.close();
    try {
        co_await shareFile(path);
    } catch (const std::exception &error) {
        LoadingManager::showErrorSync(QString::fromUtf8(error.what()));
        co_return;
    }
    // The desktop has no share sheet: say where the picture went, as the
    // success it is.
    if (!self || said->isEmpty())
        co_return;
    if (ToastOverlay *toasts = BusyOverlay::installedToasts())
        toasts->showSuccess(*said, kShareToastMs);
    else
        LoadingManager::showToast(*said);
}

QCoro::Task<> QRDialog::open(QrContent content, ShareFile share, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new QRDialog(std::move(content), std::move(share));
    co_await nav->showDialog(dialog, dialog->routeOptions());
}

// ---------------------------------------------------------------- the block

QRBlock::QRBlock(QrContent card, QWidget *parent) : QWidget(parent), _card(std::move(card))
{
    setObjectName(QStringLiteral("qrBlock"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#qrBlock{background: white;}"));
    // 108 square in a box of 140: large enough to scan off a screen.
    _code = QrCode::encodeToSide(_card.text, codeSide);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto *hint = new QLabel(tr("Others can scan this QR code in their Folvane X app to access this Book"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setMaximumWidth(360);
    // Centred by stretches, not by an alignment: a layout item with an
    // alignment ignores the wrapped label's height for its width, and the
    // second line was cut off.
    auto *hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    hintRow->addWidget(hint, 100);
    hintRow->addStretch(1);
    column->addLayout(hintRow);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("qrCode"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setContentsMargins(16, 16, 16, 16);
    picture->setFixedSize(codeSide + 32, codeSide + 32);
    picture->setAccessibleName(_card.text);
    if (_code.isNull())
        picture->setText(tr("This text is too long to be shown as a QR code."));
    else
        picture->setPixmap(QPixmap::fromImage(_code));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addWidget(insetLine(0));
    _download = linkButton(tr("DownloadQRCode Image"));
    _download->setEnabled(!_code.isNull());
    column->addWidget(_download);
    column->addWidget(insetLine(0));
    _copy = linkButton(tr("Copy Universal Link URL"));
    column->addWidget(_copy);

    connect(_download, &QPushButton::clicked, this, [this] { fireAndForget(download()); });
    connect(_copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(_card.text); });
}

QString QRBlock::saveInto(const QString &folder) const
{
    const std::optional<QByteArray> png = renderQrCard(_card, devicePixelRatioF());
    return png ? saveQrCard(*png, folder, _card.fileName) : QString();
}

QCoro::Task<> QRBlock::download()
{
    QPointer<QRBlock> self(this);
    const auto folder = co_await FilePicking::getDirectoryPath();
    if (!self || !folder)
        co_return;
    if (!renderQrCard(_card, devicePixelRatioF())) {
        LoadingManager::showErrorSync(tr("Error"));
        co_return;
    }
    if (saveInto(*folder).isEmpty())
        LoadingManager::showErrorSync(tr("The QR code could not be saved"));
    else
        LoadingManager::showToast(tr("Picture saved in Gallery"));
}
