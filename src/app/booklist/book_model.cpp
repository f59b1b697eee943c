/*
 * Holds the state behind the book list page and tells the views when to redraw. changed() redraws
 * the whole page and tileChanged() a single tile, and both stay silent once dispose() has cleared
 * alive or, for tiles, dropped the controllers. Entries are matched by id when they are removed
 * but by object when asked whether they are selected. Sort key, direction and size step are not
 * copied here: the setters write them to the global configuration and start storing them in the
 * background.
 */
#include "app/booklist/book_model.h"

#include "app/session/global_config.h"
#include "library/library_settings.h"
#include "app/session/global_model.h"
#include "app/session/shell_ui.h"
#include "sync/synchronization_service.h"
#include "base/async.h"

#include <algorithm>

QString entryIdOf(const BookWrapper &entry) { return entry.id().value_or(QString()); }

namespace {
BookPtr placeholderBook(const QString &id)
{
    auto book = std::make_shared<Book>();
    book->id = id;
    book->sections = std::vector<SectionsPtr>{};
    book->permission = 0;
    book->download = false;
    book->isCanSync = false;
    book->isCanExport = false;
    return book;
}
} // namespace

BookPlaceholderWrapper::BookPlaceholderWrapper(const QString &id) : NormalBookWrapper(placeholderBook(id)) {}

// Goes by the wrapper's type, not by the book's fields, so a real book without permission is no
// placeholder. A null entry gives false.
bool isPlaceholder(const BookWrapperPtr &entry)
{
    return dynamic_cast<const BookPlaceholderWrapper *>(entry.get()) != nullptr;
}

BookModel::BookModel(QObject *parent) : BasePageModel(parent)
{
    // A transfer of a book's files or cover redraws that book's tile only.
    connect(&SynchronizationService::getInstance(), &SynchronizationService::bookTileChanged, this,
            [this](const QString &id) {
                // A disposed model can still be connected until it is deleted, so the signal may
                // arrive after dispose().
                if (alive)
                    emit tileChanged(id);
            });
}

BookModel::~BookModel() = default;

int BookModel::sizeStep()
{
    // Without a configuration the largest step is used. A stored 7 becomes 3 and a stored -1
    // becomes 0.
    const int step = GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().bookSize : 3;
    return std::clamp(step, 0, 3);
}

// Compares the shared objects, not their ids: another wrapper made for the same book does not
// count as selected.
bool BookModel::isSelected(const BookWrapperPtr &entry) const
{
    return std::find(selectedBooks.begin(), selectedBooks.end(), entry) != selectedBooks.end();
}

std::optional<UserBean> BookModel::userInfo() const
{
    if (!GlobalConfig::exists())
        return std::nullopt;
    return GlobalConfig::getInitilazedInstance().user();
}

CommonAppBarModel &BookModel::getAppBarModel()
{
    appBarModel.allSelected = isAllSelect();
    appBarModel.selectedCount = int(selectedBooks.size());
    return appBarModel;
}

void BookModel::refresh()
{
    if (alive)
        emit changed();
}

void BookModel::removeBook(const QString &id)
{
    // allBooks is not touched here; only what is shown, selected or drawn goes.
    controllers.erase(id);
    auto byId = [&](const BookWrapperPtr &entry) { return entry && entryIdOf(*entry) == id; };
    books.erase(std::remove_if(books.begin(), books.end(), byId), books.end());
    selectedBooks.erase(std::remove_if(selectedBooks.begin(), selectedBooks.end(), byId), selectedBooks.end());
    refresh();
}

void BookModel::clearEntries()
{
    books.clear();
    allBooks.clear();
    selectedBooks.clear();
    controllers.clear();
    loaded = false;
    refresh();
}

void BookModel::clearUnusedControllers()
{
    for (auto it = controllers.begin(); it != controllers.end();) {
        const bool shown = std::any_of(books.begin(), books.end(), [&](const BookWrapperPtr &entry) {
            return entry && entryIdOf(*entry) == it->first;
        });
        // erase() hands back the next element, so the loop never steps on from an erased one.
        it = shown ? std::next(it) : controllers.erase(it);
    }
}

BookWrapperPtr BookModel::placeholderFor(const QString &id)
{
    // The lookup creates an empty slot for a new id, which is then filled; later calls return the
    // same object.
    auto &slot = placeholders[id];
    if (!slot)
        slot = std::make_shared<BookPlaceholderWrapper>(id);
    return slot;
}

bool BookModel::isPlaceholderBook(const BookPtr &book) const
{
    if (!book)
        return false;
    // Matches the book object rather than its id, so a real book with the id of a placeholder is
    // not taken for one.
    return std::any_of(placeholders.begin(), placeholders.end(),
                       [&](const auto &entry) { return entry.second->book == book; });
}

void BookModel::redrawTile(const QString &id)
{
    if (controllers.count(id))
        emit tileChanged(id);
}

void BookModel::showDrawer()
{
    if (!GlobalConfig::exists())
        return;
    GlobalModel *global = GlobalConfig::getInitilazedInstance().globalModel();
    if (global && global->ui())
        global->ui()->openDrawer();
}

void BookModel::setCurrentState(int step)
{
    // The value in memory changes at once and storing it is not awaited, so the next read sees the
    // new step. Nothing is notified here; the caller has to refresh the views.
    GlobalConfig::getInitilazedInstance().bookSize = step;
    fireAndForget(LibrarySettings::storeBookSize(step));
}

void BookModel::setSort(const QString &key)
{
    GlobalConfig::getInitilazedInstance().sort = key;
    fireAndForget(LibrarySettings::storeSort(key));
}

void BookModel::setAsc(bool asc)
{
    GlobalConfig::getInitilazedInstance().asc = asc;
    fireAndForget(LibrarySettings::storeAscending(asc));
}

void BookModel::dispose()
{
    // From here on refresh() and the tile signal do nothing, although the object itself may live a
    // little longer.
    alive = false;
    controllers.clear();
}
