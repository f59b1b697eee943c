#include "app/sections/tile_page_model.h"

#include "app/sections/section_host.h"
#include "books/book.h"
#include "books/sections.h"

BookPtr OpenBookPageModel::unsafeBook() const
{
    return host_->book();
}

BookPtr OpenBookPageModel::book()
{
    if (BookPtr found = unsafeBook())
        return found;
    _handleInvalidData();
    // Made once and kept, with an empty section list rather than none.
    if (!placeholderBook_) {
        Book::Args args;
        args.id = QString();
        args.title = QStringLiteral("Invalid Book");
        placeholderBook_ = Book::create(args);
        placeholderBook_->sections = std::vector<SectionsPtr>{};
    }
    return placeholderBook_;
}

void OpenBookPageModel::_handleInvalidData()
{
    if (closeAsked_ || !alive)
        return;
    // Set before emitting, so a slot that calls book() cannot emit again.
    closeAsked_ = true;
    emit closeRequested();
}

void OpenBookPageModel::disposeBase()
{
    alive = false;
    disconnect(this, &BasePageModel::changed, nullptr, nullptr);
}
