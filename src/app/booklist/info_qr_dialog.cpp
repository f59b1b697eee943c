/*
 * Turns a text into a QR image, shows it in a dialog and exports it as a PNG. The constructor
 * encodes the text twice: code_ at a fixed six pixels per module is what gets saved, while the
 * picture on screen uses a scale chosen to fit. Download asks for a folder, then saveInto() writes
 * code_ there and the result is reported to the user.
 */
#include "app/booklist/info_qr_dialog.h"

#include "l10n/app_localizations.h"
#include "base/async.h"
#include "base/file_util.h"
#include "platform/file_picking.h"
#include "base/loading_manager.h"

#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qrencode.h>

QImage InfoQrDialog::encode(const QString &data, int scale)
{
    const QByteArray bytes = data.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits, at error correction level
    // M. The text goes in as 8-bit UTF-8 data, with case kept.
    QRcode *qr = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!qr)
        return {};
    const int quiet = 4;
    const int modules = qr->width;
    // The quiet zone lies on both sides: a 21-module symbol at scale 6 gives (21 + 8) * 6 = 174
    // pixels.
    const int side = (modules + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (qr->data[y * modules + x] & 1)
                for (int dy = 0; dy < scale; ++dy) {
                    // Rows are fetched one by one because QImage pads its scan lines to four
                    // bytes, so a row's offset is not simply y times the width.
                    uchar *line = image.scanLine((y + quiet) * scale + dy);
                    std::fill(line + (x + quiet) * scale, line + (x + quiet + 1) * scale, uchar(0));
                }
    // The symbol belongs to the caller and has to be freed with the library's own function.
    QRcode_free(qr);
    return image;
}

InfoQrDialog::InfoQrDialog(QString data, QString title, QString fileName, QString frontText, QWidget *parent)
    : BaseDialog(540, 620, QColor(greyBackground), true, parent), fileName_(std::move(fileName))
{
    code_ = encode(data, 6);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 6, 12, 6);
    close_ = new QPushButton(tr("Close"));
    download_ = new QPushButton(tr("Download"));
    for (QPushButton *b : {close_, download_}) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("color: #007AFF; font-size: 17px; padding: 6px 8px;"));
    }
    auto *heading = new QLabel(title);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    bar->addWidget(close_);
    bar->addWidget(heading, 1);
    bar->addWidget(download_);
    column->addLayout(bar);

    auto *front = new QLabel(frontText);
    front->setWordWrap(true);
    front->setAlignment(Qt::AlignCenter);
    front->setStyleSheet(QStringLiteral("font-size: 20px;"));
    front->setMaximumHeight(QFontMetrics(front->font()).lineSpacing() * 2 + 40);
    front->setContentsMargins(16, 16, 16, 16);
    column->addWidget(front);

    auto *picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    if (!code_.isNull()) {
        // Whole pixels per module, so every module is drawn the same size.
        const int modules = code_.width() / 6;
        picture->setPixmap(QPixmap::fromImage(encode(data, std::max(1, 300 / modules))));
    }
    picture->setAccessibleName(data);
    column->addWidget(picture, 1);
    setContent(content);

    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(download_, &QPushButton::clicked, this, [this] { fireAndForget(download()); });
}

QString InfoQrDialog::saveInto(const QString &folder) const
{
    if (code_.isNull() || folder.isEmpty())
        return {};
    // Like every export: written under a hidden name, then given a free
    // name, so an existing file is kept and a link of that name is never
    // written through.
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is built in memory first, so a failed encoding leaves nothing in the folder.
    if (!buffer.open(QIODevice::WriteOnly) || !code_.save(&buffer, "PNG"))
        return {};
    const QString path = QDir(folder).filePath(FileUtil::makeFileNamePathSafe(fileName_) + QStringLiteral(".png"));
    try {
        return FileUtil::writeToFreeName(png, path);
    } catch (const FileSystemException &) {
        return {};
    }
}

QCoro::Task<> InfoQrDialog::download()
{
    QPointer<InfoQrDialog> self(this);
    const auto folder = co_await FilePicking::getDirectoryPath();
    // The dialog may have been closed while the folder picker was up. A picker that yields no
    // folder ends the download silently, with no error shown.
    if (!self || !folder)
        co_return;
    if (saveInto(*folder).isEmpty())
        LoadingManager::showErrorSync(tr("The QR code could not be saved"));
    else
        LoadingManager::showToast(QStringLiteral("Saved In : ") + *folder);
}

QCoro::Task<> InfoQrDialog::open(QString data, QString title, QString fileName, QString frontText,
                                 Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new InfoQrDialog(std::move(data), std::move(title), std::move(fileName), std::move(frontText));
    co_await nav->showDialog(dialog, dialog->routeOptions());
}
