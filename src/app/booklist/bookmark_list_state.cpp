/*
 * Changes the list in memory ahead of the store: a removal leaves bookmarkSections and signals
 * changed first, then write() clears the bookmarks through BookService and hands the books that
 * come back to updateBooks. The two reads run independently, each filling its own field and
 * signalling changed when it ends. Both removals pass through canEdit, so they do nothing until
 * the permissions have arrived.
 */
#include "app/booklist/bookmark_list_state.h"

#include "app/session/global_config.h"
#include "app/session/global_logic.h"
#include "app/session/global_model.h"
#include "library/book_service.h"
#include "library/section_service.h"
#include "books/book.h"
#include "books/sections.h"
#include "base/async.h"
#include "base/error_capture.h"

#include <QPointer>

namespace {
QCoro::Task<> uploadChangedBooks(std::vector<BookPtr> books)
{
    if (GlobalConfig::exists()) {
        co_await GlobalConfig::getInitilazedInstance().getGlobal().logic().updateBooks(std::move(books));
        co_return;
    }
    // Static, so it outlives the suspended upload that runs on it.
    static GlobalLogic withoutModel(nullptr);
    co_await withoutModel.updateBooks(std::move(books));
}
} // namespace

BookmarkListState::BookmarkListState(QObject *parent) : QObject(parent), updateBooks(uploadChangedBooks) {}

void BookmarkListState::load()
{
    fireAndForget(loadSections());
    fireAndForget(loadPermissions());
}

QCoro::Task<> BookmarkListState::loadSections()
{
    // The list may be destroyed during the read; members may be touched after the await only while
    // self is set.
    QPointer<BookmarkListState> self(this);
    std::vector<SectionsPtr> sections = co_await SectionService::bookmarked();
    if (!self)
        co_return;
    bookmarkSections.insert(bookmarkSections.end(), sections.begin(), sections.end());
    emit changed();
}

QCoro::Task<> BookmarkListState::loadPermissions()
{
    QPointer<BookmarkListState> self(this);
    QMap<QString, int> permissions = co_await BookService::permissions();
    if (!self)
        co_return;
    bookPermissions = std::move(permissions);
    emit changed();
}

bool BookmarkListState::canEdit(const Sections &section) const
{
    if (!bookPermissions || !section.bookId)
        return false;
    const auto found = bookPermissions->constFind(*section.bookId);
    // Tests the bit of value 2: a permission of 3 gives 3 & 2 = 2, editable, while 1 gives 0, not
    // editable.
    return found != bookPermissions->constEnd() && (*found & 2);
}

QCoro::Task<> BookmarkListState::remove(SectionsPtr section)
{
    if (!section || !canEdit(*section))
        co_return;
    const auto at = std::find(bookmarkSections.begin(), bookmarkSections.end(), section);
    if (at == bookmarkSections.end())
        co_return;
    bookmarkSections.erase(at);
    emit changed();
    std::vector<SectionsPtr> one;
    one.push_back(std::move(section));
    co_await write(std::move(one));
}

QCoro::Task<int> BookmarkListState::removeAll()
{
    std::vector<SectionsPtr> removed;
    std::vector<SectionsPtr> kept;
    for (const SectionsPtr &section : bookmarkSections)
        (canEdit(*section) ? removed : kept).push_back(section);
    if (removed.empty())
        co_return 0;
    bookmarkSections = std::move(kept);
    emit changed();
    // Counted before the vector is moved into write().
    const int count = int(removed.size());
    co_await write(std::move(removed));
    co_return count;
}

// Copies updateBooks before the first await, because this may be gone when the store answers; no
// member is touched after that.
QCoro::Task<> BookmarkListState::write(std::vector<SectionsPtr> sections)
{
    // The list may close meanwhile; the write and the upload go on.
    const auto upload = updateBooks;
    std::vector<BookPtr> books = co_await BookService::clearBookmarks(std::move(sections));
    if (!books.empty() && upload)
        co_await upload(std::move(books));
}
