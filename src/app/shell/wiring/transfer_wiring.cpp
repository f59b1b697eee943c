/*
 * Gives the book list its file import and the section page its section import and export. Each
 * hook turns a page's request into a call of the transfer dialog or an archive routine, and its
 * task ends when that work does. The section import works on the model the host holds at the time
 * of the call, so it needs an open section page.
 */
#include "app/shell/wiring/transfer_wiring.h"

#include "app/booklist/book_model.h"
#include "app/booklist/book_page.h"
#include "app/kit/dialogs/busy_progress.h"
#include "app/sections/section_host.h"
#include "app/sections/section_logic.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"
#include "app/transfer/import_file_dialog.h"
#include "app/transfer/section_import.h"
#include "l10n/app_localizations.h"
#include "archives/import_util.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

void installTransfer(SectionHost &sections, BookPagePorts &books)
{
    books.importFiles = [](QStringList paths) -> QCoro::Task<> {
        QList<PickedFile> files;
        // The display name is the last part of the path: /tmp/a.pdf gives a.pdf, with the full
        // path kept beside it.
        for (const QString &path : paths)
            files.append(PickedFile{QFileInfo(path).fileName(), path});
        co_await ImportFileDialog::open(files);
    };
    // Kept in the host itself: the pointer back to it lives no longer.
    SectionHost *host = &sections;
    sections.sectionDialogs.importSection = [host](BookPtr book) -> QCoro::Task<> {
        QPointer<SectionModel> model(host->sectionModel);
        if (!model)
            co_return;
        // The page's own save stores and uploads the section; a page closed
        // meanwhile stores nothing and the import undoes its copies.
        ImportUtil::SaveSection save = [model](SectionsPtr section) -> QCoro::Task<> {
            // Thrown rather than returned, since a plain return would look to the import like a
            // finished save.
            if (!model)
                throw std::runtime_error("The section page was closed");
            co_await model->logic().saveSection(std::move(section));
        };
        co_await SectionImport::importSection(std::move(book), std::move(save));
    };
    sections.exportSection = [](SectionsPtr section, QString folder, QString title) -> QCoro::Task<bool> {
        // Lives in the coroutine until the awaited export has ended, so it is still there while
        // its reporter is in use.
        BusyProgress busy(QCoreApplication::translate("TransferWiring", "Exporting…"));
        ImportUtil::Progress progress = busy.reporter();
        co_return co_await ImportUtil::exportFVXSection(std::move(section), std::move(folder), std::move(title),
                                                        std::move(progress));
    };
}
