#include "app/shell/dialog_pickers.h"

#include "app/kit/page_close_watch.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <qcorosignal.h>

namespace {
// Shows the dialog and waits for it to close; the chosen paths, or none when
// cancelled.
QCoro::Task<std::optional<QStringList>> run(QFileDialog *dialog)
{
    QPointer<QFileDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await dialogResult(dialog, QDialog::Rejected);
    if (!guard)
        co_return std::nullopt;
    std::optional<QStringList> chosen;
    if (result == QDialog::Accepted && !guard->selectedFiles().isEmpty())
        chosen = guard->selectedFiles();
    guard->deleteLater();
    co_return chosen;
}
} // namespace

QString DialogFilePicker::nameFilter(const std::optional<QStringList> &extensions)
{
    if (!extensions || extensions->isEmpty())
        return QString();
    QStringList patterns;
    for (const QString &extension : *extensions)
        patterns << QStringLiteral("*.") + extension;
    return QCoreApplication::translate("DialogPickers",
                                       "Files") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QCoro::Task<std::optional<QList<PickedFile>>> DialogFilePicker::pickFiles(std::optional<QStringList> extensions,
                                                                          bool allowMultiple)
{
    auto *dialog = new QFileDialog(_parent ? _parent() : nullptr);
    dialog->setFileMode(allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QString filter = nameFilter(extensions);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    const auto paths = co_await run(dialog);
    if (!paths)
        co_return std::nullopt;
    QList<PickedFile> files;
    for (const QString &path : *paths)
        files.append(PickedFile{QFileInfo(path).fileName(), path});
    co_return files;
}

QCoro::Task<std::optional<QString>> DialogFilePicker::getDirectoryPath()
{
    auto *dialog = new QFileDialog(_parent ? _parent() : nullptr);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    const auto paths = co_await run(dialog);
    if (!paths)
        co_return std::nullopt;
    co_return paths->first();
}

QCoro::Task<std::optional<QString>> DialogPicturePicker::takePhoto(int imageQuality)
{
    Q_UNUSED(imageQuality);
    auto *dialog = new QFileDialog(_parent ? _parent() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QCoreApplication::translate("DialogPickers",
                                                      "Pictures") + QStringLiteral(" (*.jpg *.jpeg *.png)"));
    const auto paths = co_await run(dialog);
    if (!paths)
        co_return std::nullopt;
    co_return paths->first();
}
