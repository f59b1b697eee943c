#include "app/sections/section_host.h"

#include "books/store/sqlite_service.h"
#include "books/book.h"
#include "books/sections.h"
#include "base/async.h"
#include "platform/file_picking.h"

#include <QSet>

#include <memory>

namespace {
std::unique_ptr<SectionHost> &instance()
{
    static std::unique_ptr<SectionHost> host;
    return host;
}

// The holds outlive a host made anew by a test, hence kept apart from it.
struct Holds {
    QHash<QString, int> count;
    QSet<QString> waiting;
};
Holds &holds()
{
    static Holds state;
    return state;
}

// A reload of a held book waits for the last hold to end: true when it does.
bool waitsForHold(const QString &id)
{
    Holds &state = holds();
    if (!state.count.contains(id))
        return false;
    state.waiting.insert(id);
    return true;
}
} // namespace

SectionHost::SectionHost()
{
    chooseFolder = []() -> QCoro::Task<std::optional<QString>> { return FilePicking::getDirectoryPath(); };
}

SectionHost &SectionHost::get()
{
    auto &host = instance();
    if (!host)
        host.reset(new SectionHost());
    return *host;
}

void SectionHost::resetForTests()
{
    instance().reset();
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

SectionHost::ReloadHold::ReloadHold(QStringList ids)
    : _ids(std::move(ids))
{
    _ids.removeDuplicates();
    for (const QString &id : std::as_const(_ids))
        ++holds().count[id];
}

SectionHost::ReloadHold::~ReloadHold()
{
    Holds &state = holds();
    for (const QString &id : std::as_const(_ids)) {
        auto it = state.count.find(id);
        if (it == state.count.end() || --*it > 0)
            continue;
        state.count.erase(it);
        if (state.waiting.remove(id))
            fireAndForget(get().reloadBook(id));
    }
}

QCoro::Task<> SectionHost::reloadBook(QString id)
{
    // A book of thousands of items is read on a worker. Reads of one book
    // can then end out of order: only the latest one asked for is kept, so
    // an older read never puts back what a later change replaced. (The
    // counts stay: one number per book reloaded in this run.)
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
    BookPtr fresh;
    if (items >= offLoopItems) {
        BookPtr read = co_await SQLIteService::getInstance().getBookBeanOffLoop(id);
        fresh = std::move(read);
    } else {
        BookPtr read = co_await SQLIteService::getInstance().getBookBean(id);
        fresh = std::move(read);
    }
    // The host is asked for again: tests make it anew meanwhile.
    SectionHost &host = get();
    if (host._reloads.value(id) != reload)
        co_return;
    if (waitsForHold(id))
        co_return;
    auto &loaded = host.books();
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if ((*it)->id != id)
            continue;
        if (fresh)
            *it = fresh;
        else
            loaded.erase(it);
        break;
    }
}
