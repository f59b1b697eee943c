/*
 * Connects the book list to the QR scanner and the quick share dialog, and builds the sharing page
 * over the server-backed ports. The book list's hooks hold the navigator weakly and answer nullopt
 * once it has gone, the same answer as for a quick share dialog that returned no book.
 */
#include "app/shell/wiring/share_page_wiring.h"

#include "app/booklist/book_page_ports.h"
#include "app/kit/navigator.h"
#include "app/sharing/qr_scanner.h"
#include "app/sharing/quick_share_dialog.h"
#include "app/sharing/share_page.h"
#include "app/session/global_config.h"
#include "app/shell/wiring/sharing_wiring.h"

#include <QPointer>

void installSharePageHooks(Navigator *navigator, BookPagePorts &books)
{
    QPointer<Navigator> nav(navigator);
    books.scanner = [nav]() -> QCoro::Task<std::optional<QString>> {
        if (!nav)
            co_return std::nullopt;
        co_return co_await QRScanner::open(nav);
    };
    books.quickShare = [nav](QString uuid) -> QCoro::Task<std::optional<Json>> {
        if (!nav)
            co_return std::nullopt;
        const std::optional<SharingBook> book = co_await QuickShareDialog::open(uuid, SharingWiring::server(), {}, nav);
        if (!book)
            co_return std::nullopt;
        co_return book->toJson();
    };
}

QWidget *makeSharePage(std::function<void()> openMenu, QWidget *parent)
{
    SharePageScreenPorts hooks;
    hooks.openMenu = std::move(openMenu);
    // Asked on each call, so the address follows the current configuration; without a
    // configuration it is a null QString.
    hooks.serverUrl = [] {
        return GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().server.url() : QString();
    };
    return new SharePage(std::make_unique<ShareModel>(SharingWiring::server()), SharingWiring::sharePage(),
                         std::move(hooks), parent);
}
