/*
 * Runs the imports in order and keeps the record that the dialog draws. generateFile() passes each
 * file to importFile(), which turns a missing result or an exception into an error result, so the
 * loop can read the answer without a null check. press() sets a flag that the loop looks at before
 * the next file, and phase() derives the button's meaning from that flag and the end mark.
 */
#include "app/transfer/import_file_dialog_state.h"

#include "archives/import_util.h"
#include "base/log.h"

#include <QPointer>

// The parameter is already moved from when success is sized, hence this->files; that works because
// files is declared before success.
ImportFileDialogState::ImportFileDialogState(QList<PickedFile> files, QObject *parent)
    : QObject(parent), files(std::move(files)), success(size_t(this->files.size())), importer(defaultImporter())
{
}

ImportFileDialogState::Importer ImportFileDialogState::defaultImporter()
{
    return [](PickedFile file, std::function<void(int)> progress) -> QCoro::Task<ImportResultPtr> {
        // The text after the last dot, compared with its case: a.b.fvz is read as fvz, while a.FVZ
        // ends in the error result.
        const QString extension = file.name.section(QLatin1Char('.'), -1);
        if (extension == QLatin1String("fvz"))
            co_return co_await ImportUtil::importFVZ(file.path, file.name, progress);
        if (extension == QLatin1String("fvx"))
            co_return co_await ImportUtil::importFVXBook(file.path, file.name, progress);
        co_return std::make_shared<ImportErrorResult>(QStringLiteral("Not correct file"));
    };
}

QCoro::Task<ImportResultPtr> ImportFileDialogState::importFile(PickedFile file)
{
    QPointer<ImportFileDialogState> self(this);
    // Named, not converted in the awaited call: g++ 12 destroys such a
    // temporary twice.
    std::function<void(int)> progress = [self](int value) {
        // A report may come after this object is gone; one that repeats the present value causes
        // no redraw.
        if (!self || value == self->percent)
            return;
        self->percent = value;
        emit self->changed();
    };
    // An importer that fails instead of answering still ends with a result,
    // so the dialog always reaches its end and can be closed.
    QString message;
    try {
        ImportResultPtr result = co_await importer(file, progress);
        if (result)
            co_return result;
        message = QStringLiteral("No result");
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    Log::writeLogLine(QStringLiteral("Import of ") + file.path + QStringLiteral(" failed: ") + message);
    co_return std::make_shared<ImportErrorResult>(message);
}

QCoro::Task<> ImportFileDialogState::generateFile()
{
    QPointer<ImportFileDialogState> self(this);
    for (int i = 0; i < int(files.size()); ++i) {
        // If the stop comes during the second of five files, that file still ends and keeps its
        // result, and slots 2 to 4 stay null.
        if (cancel)
            break;
        percent = 0;
        const ImportResultPtr result = co_await importFile(files.at(i));
        if (!self)
            co_return;
        success[size_t(i)] = result;
        if (result->isSuccess())
            ++succeed;
        // With ten files handled the offset is (10 - 9) * 45 = 45, which brings the eleventh row
        // into view below plain rows.
        current = i + 1;
        if (current > visibleRows - 1)
            emit scrollTo((current - (visibleRows - 1)) * rowHeight);
        emit changed();
    }
    // Marks the end of the run however it came about, not just after a stop.
    canceled = true;
    emit changed();
}

ImportFileDialogState::Phase ImportFileDialogState::phase() const
{
    // Tested first, because cancel stays true after a stopped run.
    if (canceled)
        return Phase::Finished;
    return cancel ? Phase::Stopping : Phase::Running;
}

bool ImportFileDialogState::press()
{
    switch (phase()) {
    case Phase::Running:
        cancel = true;
        emit changed();
        return false;
    case Phase::Stopping:
        return false;
    case Phase::Finished:
        return true;
    }
    return false;
}
