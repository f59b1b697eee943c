/*
 * Connects the book list's question-book, folder and archive operations to the services that carry
 * them out, by filling function members in the constructor.
 */
#include "app/booklist/book_list_core_ports.h"

#include "app/kit/dialogs/busy_progress.h"
#include "app/session/global_config.h"
#include "archives/import_util.h"
#include "l10n/app_localizations.h"
#include "library/published_book_service.h"
#include "platform/file_picking.h"

#include <QCoreApplication>

namespace {
std::optional<QString> signedInId()
{
    // Asked first, so the instance is not requested before the global configuration exists.
    if (!GlobalConfig::exists())
        return std::nullopt;
    const auto &user = GlobalConfig::getInitilazedInstance().user();
    return user ? user->userId : std::nullopt;
}
} // namespace

BookListCorePorts::BookListCorePorts()
{
    loadQuestionBooks = PublishedBookService::load;
    // Looks up the signed-in id at each deletion, so a later change of user is respected.
    deleteQuestionBook = [](PublishedQuestionBookPtr book) {
        return PublishedBookService::remove(std::move(book), signedInId());
    };
    saveQuestionBook = PublishedBookService::saveSyncSwitch;
    storeQuestionBookOrder = PublishedBookService::storeOrder;
    chooseFolder = []() { return FilePicking::getDirectoryPath(); };
    writeArchive = [](BookPtr book, QString path) -> QCoro::Task<bool> {
        // Packed on a worker; the busy overlay shows how far it is.
        BusyProgress busy(QCoreApplication::translate("BookListCorePorts", "Exporting…"));
        ImportUtil::Progress progress = busy.reporter();
        // busy lives in the coroutine's frame, so the overlay object lasts until the archive is
        // written.
        co_await ImportUtil::writeFVXBook(std::move(book), std::move(path), std::move(progress));
        co_return true;
    };
}
