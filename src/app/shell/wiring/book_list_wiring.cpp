#include "app/shell/wiring/book_list_wiring.h"

#include "app/kit/dialogs/busy_progress.h"
#include "account/current_user.h"
#include "archives/import_util.h"
#include "library/published_book_service.h"
#include "net/api_service.h"
#include "platform/file_picking.h"

#include <QCoreApplication>

BookListCorePorts BookListWiring::corePorts()
{
    BookListCorePorts ports;
    ports.loadQuestionBooks = PublishedBookService::load;
    ports.deleteQuestionBook = [](PublishedQuestionBookPtr book) {
        return PublishedBookService::remove(std::move(book), CurrentUser::signedInId());
    };
    ports.saveQuestionBook = PublishedBookService::saveSyncSwitch;
    ports.storeQuestionBookOrder = PublishedBookService::storeOrder;
    ports.chooseFolder = []() { return FilePicking::getDirectoryPath(); };
    ports.writeArchive = [](BookPtr book, QString path) -> QCoro::Task<bool> {
        // Packed on a worker; the busy overlay shows how far it is.
        BusyProgress busy(QCoreApplication::translate("BookListCorePorts", "Exporting…"));
        ImportUtil::Progress progress = busy.reporter();
        co_await ImportUtil::writeFVXBook(std::move(book), std::move(path), std::move(progress));
        co_return true;
    };
    // The quick share's record goes to the server as it is; the server
    // client tells the user of a refusal.
    ports.updateSharing = [](Json sharing) -> QCoro::Task<bool> {
        const ResponseBean reply = co_await ApiService::_getInstance().setFolvaneSharingForm(std::move(sharing));
        co_return reply.ok();
    };
    return ports;
}
