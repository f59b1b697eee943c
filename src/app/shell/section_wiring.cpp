/*
 * Connects the section and item pages, and the bookmark list, to the information dialog, the
 * configuration and the navigation. It does so by filling hooks those classes expose; the
 * coroutines in the anonymous namespace are what the navigation hooks start. The configuration
 * hooks look GlobalConfig up at each call and keep no pointer to it.
 */
#include "app/shell/section_wiring.h"

#include "app/booklist/bookmark_list_dialog.h"
#include "app/booklist/info_dialog.h"
#include "app/sections/item_model.h"
#include "app/sections/item_page.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"
#include "app/shell/global_config.h"
#include "app/shell/navigation_logic.h"

#include <QPointer>

namespace {
// Arguments by value: the coroutine keeps its own copies.
QCoro::Task<> openSection(QPointer<QObject> guard, NavigationLogic *navigation, BookPtr book, SectionsPtr section)
{
    // The guard stands for the owner, because navigation is a bare pointer that cannot be tested
    // itself. Once the owner is gone the pointer is not used and the task ends without opening
    // anything, so navigation must live at least as long as the owner.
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

// Call it once the GlobalConfig exists: without one, only the two information dialogs are set and
// the remaining hooks stay as they were.
void installSectionHost(QObject *owner, NavigationLogic *navigation)
{
    // The information dialog belongs to the book list; the section and item
    // pages open it through their hooks.
    SectionPage::dialogs().infoDialog = [](SectionsPtr section) -> QCoro::Task<> {
        co_await InfoDialog::openSection(std::move(section));
    };
    ItemPage::dialogs().infoDialog = [](AttachmentsPtr item) -> QCoro::Task<> {
        co_await InfoDialog::openItem(std::move(item));
    };
    if (!GlobalConfig::exists())
        return;
    auto &host = SectionHost::get();
    // This hook and the two id hooks below return references, so writing through them changes the
    // configuration itself.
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
    if (navigation) {
        QPointer<QObject> guard(owner);
        // The lambda is not a coroutine itself; it passes its captures by value to one, so
        // replacing the hook while a page is open cannot pull them away.
        host.navigatorToSection = [guard, navigation](BookPtr book, SectionsPtr section) {
            return openSection(guard, navigation, std::move(book), std::move(section));
        };
        host.navigatorToFile = [guard, navigation](BookPtr book, AttachmentsPtr item) {
            return openFile(guard, navigation, std::move(book), std::move(item));
        };
        host.openViewer = [guard, navigation](BookPtr book, std::vector<FileOrWebSection> items, int initial) {
            return openPages(guard, navigation, std::move(book), std::move(items), initial);
        };
        // The bookmark list opens a section by its ids.
        BookmarkListDialog::navigatorTo() = [guard, navigation](QString bookId, QString sectionId) {
            // No attachment id is given, so navigatorTo goes no further than the section. Its
            // kiosk check and the closing of open pages apply here too.
            return openById(guard, navigation, std::move(bookId), std::move(sectionId));
        };
    }
}
