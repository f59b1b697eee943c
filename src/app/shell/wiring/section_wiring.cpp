#include "app/shell/wiring/section_wiring.h"

#include "app/booklist/book_logic.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_wrapper_item_data_controller.h"
#include "app/booklist/bookmark_list_dialog.h"
#include "app/booklist/info_dialog.h"
#include "app/sections/items/item_model.h"
#include "app/sections/items/item_page.h"
#include "app/sections/items/item_preview_page.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"
#include "app/session/global_config.h"
#include "app/shell/navigation_logic.h"
#include "base/async.h"

#include <algorithm>

#include <QPointer>

namespace {
// Arguments by value: the coroutine keeps its own copies.
QCoro::Task<> openSection(QPointer<QObject> guard, NavigationLogic *navigation, BookPtr book, SectionsPtr section)
{
    if (guard)
        co_await navigation->navigatorToSection(std::move(book), std::move(section));
}

QCoro::Task<> openFile(QPointer<QObject> guard, NavigationLogic *navigation, BookPtr book, AttachmentsPtr item)
{
    if (guard)
        co_await navigation->navigatorToFile(std::move(book), std::move(item));
}

QCoro::Task<> openPages(QPointer<QObject> guard, NavigationLogic *navigation, BookPtr book,
                        std::vector<FileOrWebSection> items, int initial)
{
    if (guard)
        co_await navigation->openViewer(std::move(book), std::move(items), initial);
}

QCoro::Task<> openById(QPointer<QObject> guard, NavigationLogic *navigation, QString bookId, QString sectionId)
{
    if (guard)
        co_await navigation->navigatorTo(std::move(bookId), std::move(sectionId));
}
} // namespace

std::shared_ptr<SectionHost> makeSectionHost(QObject *owner, NavigationLogic *navigation)
{
    const auto made = std::make_shared<SectionHost>();
    SectionHost &host = *made;
    // The information dialog belongs to the book list; the section and item
    // pages open it through their ports.
    host.sectionDialogs.infoDialog = [](SectionsPtr section) -> QCoro::Task<> {
        co_await InfoDialog::openSection(std::move(section));
    };
    host.itemDialogs.infoDialog = [](AttachmentsPtr item) -> QCoro::Task<> {
        co_await InfoDialog::openItem(std::move(item));
    };
    // The map view opens a section of several items in the read-only
    // preview, over the window's navigator.
    host.openSectionPreview = ItemPreviewPage::opener(made);
    if (!GlobalConfig::exists())
        return made;
    host.books = []() -> std::vector<BookPtr> & { return GlobalConfig::getInitilazedInstance().books; };
    host.currentBookId = []() -> std::optional<QString> & { return GlobalConfig::getInitilazedInstance().currentBookId; };
    host.currentSectionId = []() -> std::optional<QString> & {
        return GlobalConfig::getInitilazedInstance().currentSectionId;
    };
    host.settings = [] {
        GlobalConfig &config = GlobalConfig::getInitilazedInstance();
        return SectionHost::SectionSettings{config.sectionSort, config.sectionAsc, config.sectionGridView,
                                            config.sectionSize};
    };
    host.defaultTitle = [] { return GlobalConfig::getInitilazedInstance().defaultTitle; };
    // The book list, while it is shown, follows what the section and item
    // pages change: a rebuild from the database after books were uploaded
    // or copied into, a tile redraw after a file of a book was sent.
    host.refreshBookList = [] {
        if (!GlobalConfig::exists())
            return;
        GlobalConfig &config = GlobalConfig::getInitilazedInstance();
        if (config.hasBook())
            fireAndForget(config.getBook().logic().getBookListWithoutSync());
    };
    host.redrawBookTile = [](QString id) {
        if (!GlobalConfig::exists())
            return;
        GlobalConfig &config = GlobalConfig::getInitilazedInstance();
        if (!config.hasBook())
            return;
        BookModel &list = config.getBook();
        if (auto it = list.controllers.find(id); it != list.controllers.end())
            it->second->update();
    };
    host.bookReloaded = [](BookPtr fresh) {
        if (!GlobalConfig::exists() || !fresh || !fresh->id)
            return;
        GlobalConfig &config = GlobalConfig::getInitilazedInstance();
        if (!config.hasBook())
            return;
        BookModel &list = config.getBook();
        bool swapped = false;
        for (const BookWrapperPtr &entry : list.allBooks) {
            if (!entry || entry->isQuestionBook() || isPlaceholder(entry))
                continue;
            auto &normal = static_cast<NormalBookWrapper &>(*entry);
            if (normal.book && normal.book->id == fresh->id && normal.book != fresh) {
                normal.book = fresh;
                swapped = true;
            }
        }
        if (swapped)
            list.redrawTile(*fresh->id);
    };
    if (navigation) {
        QPointer<QObject> guard(owner);
        host.navigatorToSection = [guard, navigation](BookPtr book, SectionsPtr section) {
            return openSection(guard, navigation, std::move(book), std::move(section));
        };
        host.navigatorToFile = [guard, navigation](BookPtr book, AttachmentsPtr item) {
            return openFile(guard, navigation, std::move(book), std::move(item));
        };
        host.openViewer = [guard, navigation](BookPtr book, std::vector<FileOrWebSection> items, int initial) {
            return openPages(guard, navigation, std::move(book), std::move(items), initial);
        };
    }
    return made;
}

void installBookmarkList(QObject *owner, NavigationLogic *navigation, BookPagePorts &books)
{
    if (!navigation)
        return;
    QPointer<QObject> guard(owner);
    // The bookmark list opens a section by its ids.
    BookmarkListDialog::SectionOpener opener = [guard, navigation](QString bookId, QString sectionId) {
        return openById(guard, navigation, std::move(bookId), std::move(sectionId));
    };
    books.bookmarkList = [opener]() { return BookmarkListDialog::open(opener); };
}

// The book list's upload ring and the section tiles show a finished upload
// at once. The list may still hold the objects of an earlier load than the
// loaded books: both are marked.
std::vector<BookPtr> loadedBooksOfScreens()
{
    if (!GlobalConfig::exists())
        return std::vector<BookPtr>{};
    GlobalConfig &config = GlobalConfig::getInitilazedInstance();
    std::vector<BookPtr> books = config.books;
    if (config.hasBook())
        for (const BookWrapperPtr &entry : config.getBook().allBooks)
            if (auto *normal = dynamic_cast<NormalBookWrapper *>(entry.get()); normal && normal->book
                && std::find(books.begin(), books.end(), normal->book) == books.end())
                books.push_back(normal->book);
    return books;
}
