/*
 * Gives the book pages a scanner hook that opens the QR scanner, or finishes at once without a
 * navigator.
 */
#include "app/shell/share_page_wiring.h"

#include "app/booklist/book_page_dialogs.h"
#include "app/kit/navigator.h"
#include "app/sharing/qr_scanner.h"

#include <QPointer>

void installSharePageHooks(Navigator *navigator, BookPageDialogs &books)
{
    QPointer<Navigator> nav(navigator);
    books.scanner = [nav]() -> QCoro::Task<> {
        if (nav)
            co_await QRScanner::open(nav);
    };
}
