#include "app/sections/section_host.h"

#include "library/book_service.h"
#include "books/book.h"
#include "books/sections.h"
#include "base/async.h"
#include "platform/file_picking.h"

#include <QSet>

#include <memory>

SectionHost::SectionHost()
{
    chooseFolder = []() -> QCoro::Task<std::optional<QString>> { return FilePicking::getDirectoryPath(); };
}

bool SectionHost::waitsForHold(const QString &id)
{
    if (!_holds.contains(id))
        return false;
    _waiting.insert(id);
    return true;
}

BookPtr SectionHost::book()
{
    const auto &id = currentBookId();
    if (!id)
        return nullptr;
    for (const BookPtr &book : books())
        if (book && book->id == *id)
            return book;
    return nullptr;
}

SectionsPtr SectionHost::section()
{
    const BookPtr owner = book();
    const auto &id = currentSectionId();
    if (!owner || !owner->sections || !id)
        return nullptr;
    for (const SectionsPtr &section : *owner->sections)
        if (section && section->id == *id)
            return section;
    return nullptr;
}

SectionHost::ReloadHold::ReloadHold(SectionHost &host, QStringList ids)
    : _host(host.shared_from_this()), _ids(std::move(ids))
{
    _ids.removeDuplicates();
    for (const QString &id : std::as_const(_ids))
        ++_host->_holds[id];
}

SectionHost::ReloadHold::~ReloadHold()
{
    for (const QString &id : std::as_const(_ids)) {
        auto it = _host->_holds.find(id);
        if (it == _host->_holds.end() || --*it > 0)
            continue;
        _host->_holds.erase(it);
        if (_host->_waiting.remove(id))
            fireAndForget(_host->reloadBook(id));
    }
}

QCoro::Task<> SectionHost::reloadBook(QString id)
{
    // A book of thousands of items is read on a worker. Reads of one book
    // can then end out of order: only the latest one asked for is kept, so
    // an older read never puts back what a later change replaced. (The
    // counts stay: one number per book reloaded in this run.)
    // The host stays while the read runs, whatever page let go of it.
    const std::shared_ptr<SectionHost> host = shared_from_this();
    const quint64 reload = ++_reloads[id];
    if (waitsForHold(id))
        co_return;
    size_t items = 0;
    for (const BookPtr &book : books()) {
        if (!book || book->id != id || !book->sections)
            continue;
        for (const SectionsPtr &section : *book->sections)
            items += section ? section->attachments.size() : 0;
    }
    BookPtr fresh = co_await BookService::storedBook(id, items >= offLoopItems);
    if (_reloads.value(id) != reload)
        co_return;
    if (waitsForHold(id))
        co_return;
    auto &loaded = books();
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if ((*it)->id != id)
            continue;
        if (fresh)
            *it = fresh;
        else
            loaded.erase(it);
        break;
    }
    if (fresh && bookReloaded)
        bookReloaded(fresh);
}
