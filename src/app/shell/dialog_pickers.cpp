/*
 * Shows the system's file dialogs for picking files, a folder or a picture, and hands back the
 * chosen paths. Each pick sets up its own QFileDialog and passes it to run, which opens it in the
 * folder given by PickerFolder, waits for the close and stores the new folder. Cancelling gives
 * nullopt throughout.
 */
#include "app/shell/dialog_pickers.h"

#include "app/kit/page_close_watch.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <qcorosignal.h>

namespace {
// Shows the dialog and waits for it to close; the chosen paths, or none when
// cancelled.
QCoro::Task<std::optional<QStringList>> run(QFileDialog *dialog, std::shared_ptr<PickerFolder> folder)
{
    // The dialog can be destroyed together with its parent during the wait; the guard then turns
    // null and the pick counts as cancelled.
    QPointer<QFileDialog> guard(dialog);
    // The dialog must survive its closing, because the selected files are read from it afterwards;
    // deleteLater below disposes of it instead.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setDirectory(folder->start());
    dialog->open();
    const int result = co_await dialogResult(dialog, QDialog::Rejected);
    if (!guard)
        co_return std::nullopt;
    std::optional<QStringList> chosen;
    // An accepted dialog without files counts as cancelled, so a returned list has at least one
    // path and callers may use first().
    if (result == QDialog::Accepted && !guard->selectedFiles().isEmpty())
        chosen = guard->selectedFiles();
    if (chosen)
        folder->remember(*chosen, guard->fileMode() == QFileDialog::Directory);
    guard->deleteLater();
    co_return chosen;
}
} // namespace

QString PickerFolder::start() const
{
    // The folder may have been deleted or its drive removed since the last pick, so it is checked
    // at each start.
    if (!_last.isEmpty() && QFileInfo(_last).isDir())
        return _last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void PickerFolder::remember(const QStringList &chosen, bool folders)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo first(chosen.first());
    // A picked file "/a/b/c.pdf" leaves "/a/b"; a picked folder "/a/b" leaves itself.
    _last = folders ? first.absoluteFilePath() : first.absolutePath();
}

QString DialogFilePicker::nameFilter(const std::optional<QStringList> &extensions)
{
    if (!extensions || extensions->isEmpty())
        return QString();
    QStringList patterns;
    // Extensions come without a dot: "pdf" becomes "*.pdf". An empty result means no filter.
    for (const QString &extension : *extensions)
        patterns << QStringLiteral("*.") + extension;
    return QCoreApplication::translate("DialogPickers",
                                       "Files") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QCoro::Task<std::optional<QList<PickedFile>>> DialogFilePicker::pickFiles(std::optional<QStringList> extensions,
                                                                          bool allowMultiple)
{
    // The parent is asked for at each pick, so the dialog belongs to the window that exists now.
    auto *dialog = new QFileDialog(_parent ? _parent() : nullptr);
    dialog->setFileMode(allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QString filter = nameFilter(extensions);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    const auto paths = co_await run(dialog, _folder);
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
    const auto paths = co_await run(dialog, _folder);
    if (!paths)
        co_return std::nullopt;
    co_return paths->first();
}

QCoro::Task<std::optional<QString>> DialogPicturePicker::takePhoto(int imageQuality)
{
    // The picture file is returned by its path as it is, so there is nothing to compress.
    Q_UNUSED(imageQuality);
    auto *dialog = new QFileDialog(_parent ? _parent() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QCoreApplication::translate("DialogPickers",
                                                      "Pictures") + QStringLiteral(" (*.jpg *.jpeg *.png)"));
    const auto paths = co_await run(dialog, _folder);
    if (!paths)
        co_return std::nullopt;
    co_return paths->first();
}
