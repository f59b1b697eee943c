/*
 * Puts the given files on the clipboard as one entry and then tries to show their folder. Every
 * path is checked before the clipboard is touched, so a missing file throws and leaves the old
 * clipboard contents in place. Whether the folder opened decides only the wording of the answer.
 */
#include "platform/share_sheet.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <stdexcept>

DesktopShareSheet::DesktopShareSheet(OpenFolder openFolder) : _openFolder(std::move(openFolder))
{
    // Calling an empty std::function throws, so the default is set here and shareFiles needs no
    // check.
    if (!_openFolder)
        _openFolder = [](const QUrl &folder) { return QDesktopServices::openUrl(folder); };
}

QCoro::Task<QString> DesktopShareSheet::shareFiles(QStringList paths)
{
    QList<QUrl> urls;
    QImage picture;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            throw std::runtime_error(
                QCoreApplication::translate("ShareSheet", "The file to share is missing.").toStdString());
        urls.append(QUrl::fromLocalFile(info.absoluteFilePath()));
        // Tries file after file until one decodes: for a.txt, b.png, c.png the picture is b.png.
        if (picture.isNull())
            picture.load(info.absoluteFilePath());
    }
    if (urls.isEmpty())
        co_return QString();
    auto *data = new QMimeData;
    data->setUrls(urls);
    if (!picture.isNull())
        data->setImageData(picture);
    // The clipboard takes ownership of data.
    QGuiApplication::clipboard()->setMimeData(data);
    // The folder of the first file: the shared files sit side by side.
    const QString folder = QFileInfo(paths.first()).absolutePath();
    if (_openFolder(QUrl::fromLocalFile(folder)))
        co_return QCoreApplication::translate("ShareSheet", "Copied to the clipboard; its folder is open.");
    // Shared all the same: the files are on the clipboard and on disk.
    const QString where =
        QDir::toNativeSeparators(paths.size() == 1 ? QFileInfo(paths.first()).absoluteFilePath() : folder);
    co_return QCoreApplication::translate("ShareSheet", "Copied to the clipboard; saved at %1.").arg(where);
}
