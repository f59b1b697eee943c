/*
 * Fills two hooks: the section page's autoplay and the book list's search. Opening the search
 * pushes a SearchPage on the navigator and returns a task that ends once that page is destroyed,
 * so a caller can await the whole visit. Results lead on through hooks that call the PageOpener,
 * and these do nothing after the owner has gone.
 */
#include "app/shell/wiring/search_wiring.h"

#include "app/booklist/book_model.h"
#include "app/booklist/book_page.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/search/search_logic.h"
#include "app/search/search_page.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"
#include "app/shell/navigation_logic.h"
#include "app/shell/wiring/autoplay_wiring.h"
#include "app/viewer/autoplay/autoplay_dialog.h"
#include "base/async.h"

#include <QPointer>

namespace {
QCoro::Task<> openSearchPage(QStringList history, SearchPorts hooks)
{
    Navigator *nav = Navigator::instance();
    // The builder moves from this coroutine's own history and hooks by reference. That works
    // because pushBuilt hands back the finished page, so the builder has run before it returns.
    QWidget *page = nav->pushBuilt([&]() -> QWidget * {
        auto *search = new SearchPage(std::move(history), std::move(hooks));
        QObject::connect(search, &SearchPage::closeRequested, nav, [nav = QPointer<Navigator>(nav)] {
            if (nav)
                nav->maybePop();
        });
        return search;
    });
    QPointer<QObject> guard(page);
    page->setFocus();
    co_await untilDestroyed(guard);
}
// Arguments by value: the coroutines keep their own copies, never the
// hook's captures.
QCoro::Task<> openBook(QPointer<QObject> guard, PageOpener *opener, BookPtr book)
{
    if (guard)
        co_await opener->openBook(std::move(book));
}

QCoro::Task<> openItemPage(QPointer<QObject> guard, PageOpener *opener, BookPtr book, SectionsPtr section)
{
    if (guard)
        co_await opener->openItemPage(std::move(book), std::move(section));
}

QCoro::Task<> openViewer(QPointer<QObject> guard, PageOpener *opener, std::vector<FileOrWebSection> items, int initial)
{
    if (guard)
        co_await opener->openViewer(nullptr, std::move(items), initial);
}
} // namespace

void installSearchWiring(QObject *owner, PageOpener *opener, SectionHost &sections, BookPagePorts &books)
{
    sections.sectionDialogs.autoplay = [](BookPtr book) {
        return AutoplayDialog::open(std::move(book), AutoPlayWiring::navigatorHost());
    };

    SearchPorts hooks;
    hooks.confirm = [](QString message) { return AlertUtil::show(std::move(message)); };
    if (opener) {
        // The QPointer watches the owner, while opener is captured as a plain pointer: opener must
        // stay alive for as long as owner does. With no opener the three hooks stay unset.
        QPointer<QObject> guard(owner);
        hooks.openBook = [guard, opener](BookPtr book) { return openBook(guard, opener, std::move(book)); };
        hooks.openItemPage = [guard, opener](BookPtr book, SectionsPtr section) {
            return openItemPage(guard, opener, std::move(book), std::move(section));
        };
        hooks.openViewer = [guard, opener](std::vector<FileOrWebSection> items, int initial) {
            return openViewer(guard, opener, std::move(items), initial);
        };
    }
    // The hooks are copied for every search opened, so moving them into one page leaves the stored
    // set intact.
    books.searchPage = [hooks](QStringList history) { return openSearchPage(std::move(history), hooks); };
}
