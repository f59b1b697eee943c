#include "app/sections/section_host.h"

#include "db/sqlite_service.h"
#include "model/book.h"
#include "model/sections.h"
#include "util/file_util.h"

#include <memory>

namespace {
std::unique_ptr<SectionHost> &instance()
{
    static std::unique_ptr<SectionHost> host;
    return host;
}
} // namespace

SectionHost::SectionHost()
{
    chooseFolder = []() -> QCoro::Task<std::optional<QString>> { return FileUtil::getDirectoryPath(); };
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

QCoro::Task<> SectionHost::reloadBook(QString id)
{
    BookPtr fresh = co_await SQLIteService::getInstance().getBookBean(id);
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
}
