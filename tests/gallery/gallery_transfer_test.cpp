/*
 * Shoots the import dialog in three states by writing them straight into its state object. Each
 * test step opens the dialog on made-up file names, fills in results and progress, then emits
 * changed() so that the dialog can follow. The fields have to be set before the signal.
 */
#include "gallery/gallery_fixture.h"

#include "app/transfer/import_file_dialog.h"
#include "app/transfer/import_file_dialog_state.h"

#include <QListView>
#include <QScrollBar>

namespace {

// The import dialog in its states: running (a row busy, a success, a
// failure with its message), stopping, and done after a long list.
class TransferGallery : public GalleryTest {};

// The first five names come from the list, later ones are numbered from one: twelve files end with
// "Archive 6.fvx" to "Archive 12.fvx".
QList<PickedFile> names(int n)
{
    static const QStringList titles{QStringLiteral("Safety manual 2026.fvx"), QStringLiteral("Product catalogue.fvx"),
                                    QStringLiteral("研修：最初の一週間.fvz"), QStringLiteral("Quarterly figures.fvx"),
                                    QStringLiteral("Floor plans and emergency exits of every building.fvx")};
    QList<PickedFile> files;
    for (int i = 0; i < n; ++i) {
        const QString name = i < titles.size() ? titles[i] : QStringLiteral("Archive %1.fvx").arg(i + 1);
        files.append(PickedFile{name, QStringLiteral("/home/ann/") + name});
    }
    return files;
}

// The task of showDialog() is not awaited, so the caller gets the dialog while it is open and can
// still change its state.
ImportFileDialog *openDialog(Navigator *nav, int n)
{
    auto *dialog = new ImportFileDialog(names(n));
    fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
    return dialog;
}

// `i` must be a row the dialog was opened with, since the entry is assigned in place. The success
// counter stays as it is.
void fail(ImportFileDialogState *state, int i, const QString &message)
{
    state->success[size_t(i)] = std::make_shared<ImportErrorResult>(message);
}
// Sets the result and raises the counter together, so call it once per row.
void succeed(ImportFileDialogState *state, int i)
{
    state->success[size_t(i)] = std::make_shared<ImportSuccessResult>(QStringLiteral("B"));
    ++state->succeed;
}

TEST_F(TransferGallery, ImportDialogRunningStoppingAndDone)
{
    shootHost(QStringLiteral("import-dialog-running"), [](Navigator *nav) {
        ImportFileDialogState *state = openDialog(nav, 5)->state();
        succeed(state, 0);
        fail(state, 1, QStringLiteral("Archive entry would leave the destination folder: ../../evil.txt"));
        // Row 2 is the busy one, at 40 percent; rows 3 and 4 have no result yet.
        state->current = 2;
        state->percent = 40;
        emit state->changed();
    });
    shootHost(QStringLiteral("import-dialog-stopping"), [](Navigator *nav) {
        ImportFileDialogState *state = openDialog(nav, 5)->state();
        succeed(state, 0);
        state->current = 1;
        // `cancel` is set while row 1 is still current; the finished dialog below sets `canceled`
        // instead.
        state->cancel = true;
        emit state->changed();
    });
    shootHost(QStringLiteral("import-dialog-done"), [](Navigator *nav) {
        ImportFileDialog *dialog = openDialog(nav, 12);
        ImportFileDialogState *state = dialog->state();
        for (int i = 0; i < 12; ++i) {
            if (i == 10)
                fail(state, i, QStringLiteral("The archive does not begin with a folder"));
            else
                succeed(state, i);
        }
        // One past the last index, 11, so no row is current any more.
        state->current = 12;
        state->canceled = true;
        emit state->changed();
        // The list has to be laid out before its scroll bar knows its maximum. The scroll then
        // brings the failure in row 10 towards the view.
        QApplication::processEvents();
        dialog->list()->verticalScrollBar()->setValue(dialog->list()->verticalScrollBar()->maximum());
    });
}

} // namespace
