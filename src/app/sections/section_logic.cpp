/*
 * Carries out what the user does on a section page: sorting, selecting, reordering, layout, export
 * and the writes to the book. A change to the sections is stored through SectionService under a
 * ReloadHold and followed by updateBook, which uploads the book and then starts syncSections to
 * read it back and redraw. The hold is still in force when the upload starts, so a reload cannot
 * swap the book under a running change. The writes keep a weak pointer to the page model and test
 * it after awaiting, since the page can close meanwhile.
 */
#include "app/sections/section_logic.h"

#include "app/sections/section_host.h"
#include "app/sections/section_page_state.h"
#include "app/sections/section_tile_state.h"
#include "library/book_service.h"
#include "library/section_service.h"
#include "books/book_folder_tree.h"
#include "library/library_settings.h"
#include "app/kit/dialogs/export_result.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/sections.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/loading_manager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <QCoroTimer>

#include <chrono>

#include <algorithm>
#include <functional>

namespace {
// A missing date goes through the parser as an empty string. Dates of which neither is less give
// 0, which leaves their order to the stable sort.
int compareDates(const std::optional<QString> &a, const std::optional<QString> &b)
{
    const QDateTime x = FormatUtil::parseServerTime(a.value_or(QString()));
    const QDateTime y = FormatUtil::parseServerTime(b.value_or(QString()));
    return x < y ? -1 : (y < x ? 1 : 0);
}

template <typename T>
int compareValues(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------- list

void SectionLogic::setList()
{
    auto settings = model.host().settings();
    auto &list = model.sections();
    // Sorted only in the normal state: moveSection calls this during a reorder, and sorting then
    // would undo the move.
    if (model.isNormal()) {
        const QString key = settings.sectionSort;
        const bool asc = settings.sectionAsc;
        const QString bookId = model.book()->id.value_or(QString());
        std::function<int(const SectionsPtr &, const SectionsPtr &)> compare;
        if (key == QLatin1String("Manually"))
            compare = [](const SectionsPtr &a, const SectionsPtr &b) {
                return compareValues(a->manualOrder.value_or(0), b->manualOrder.value_or(0));
            };
        else if (key == QLatin1String("SectionName"))
            compare = [](const SectionsPtr &a, const SectionsPtr &b) {
                // QString's own order goes by character code, so capitals come before small
                // letters: Zoo is listed before apple.
                return compareValues(a->title.value_or(QString()), b->title.value_or(QString()));
            };
        else if (key == QLatin1String("SectionCreation"))
            compare = [](const SectionsPtr &a, const SectionsPtr &b) { return compareDates(a->createTime, b->createTime); };
        else if (key == QLatin1String("Updated"))
            compare = [](const SectionsPtr &a, const SectionsPtr &b) { return compareDates(a->updateTime, b->updateTime); };
        else if (key == QLatin1String("SectionSize")) {
            // Each folder is walked once per sort, not once per comparison.
            std::map<const Sections *, qint64> sizes;
            for (const auto &s : list)
                sizes[s.get()] = sectionSize(bookId, s->id.value_or(QString()));
            // Captured by value because sizes ends with this block while compare is used after it;
            // at() finds each section since the whole list was measured above.
            compare = [sizes](const SectionsPtr &a, const SectionsPtr &b) {
                return compareValues(sizes.at(a.get()), sizes.at(b.get()));
            };
        }
        if (compare)
            std::stable_sort(list.begin(), list.end(), [&](const SectionsPtr &a, const SectionsPtr &b) {
                const int c = compare(a, b);
                // Turning the test round for descending, instead of reversing the list, keeps
                // equal sections in their earlier order both ways: sizes 5, 5, 9 become 9, 5, 5
                // with the two fives not swapped.
                return asc ? c < 0 : c > 0;
            });
    }
    model.shownSections.clear();
    // Sections with status -1 stay in the list but get no tile, so a row of shownSections and a
    // position in the list can differ; moveSection allows for that.
    for (const auto &section : list)
        if (section->status != -1)
            model.shownSections.push_back(section);
}

qint64 SectionLogic::sectionSize(const QString &bookId, const QString &sectionId)
{
    const auto folder = BookFolderTree::sectionFolder(bookId, sectionId);
    return folder ? FileUtil::getFileSize(*folder) : 0;
}

void SectionLogic::sort(const QString &key)
{
    // SectionSettings holds references, so writing through this local copy changes the settings
    // shared by the section pages.
    auto settings = model.host().settings();
    if (key == settings.sectionSort) {
        settings.sectionAsc = !settings.sectionAsc;
    } else {
        settings.sectionSort = key;
        settings.sectionAsc = true;
    }
    refresh();
}

void SectionLogic::refresh()
{
    model.refresh();
}

QCoro::Task<> SectionLogic::select(SectionsPtr section)
{
    if (model.isEdit()) {
        auto it = std::find(model.selection.begin(), model.selection.end(), section);
        if (it != model.selection.end())
            model.selection.erase(it);
        else
            model.selection.push_back(section);
        setSelect();
    } else if (model.isNormal()) {
        // The shared pointer keeps the host, and the function being awaited in it, alive should
        // the page close during navigation.
        const std::shared_ptr<SectionHost> host = model.sharedHost();
        if (host->navigatorToSection)
            co_await host->navigatorToSection(model.book(), section);
    }
}

QCoro::Task<> SectionLogic::mapView(SectionsPtr section)
{
    if (!section)
        co_return;
    const std::shared_ptr<SectionHost> host = model.sharedHost();
    const BookPtr book = model.book();
    if (section->webUrl) {
        std::vector<FileOrWebSection> pages{FileOrWebSection::fromWeb(section->webUrl, section->title)};
        if (host->openViewer)
            co_await host->openViewer(book, std::move(pages), 0);
        co_return;
    }
    // Only a lone attachment that has a file opens directly; two attachments, none, or one without
    // a file go to the preview.
    if (section->attachments.size() == 1 && section->attachments.front() && section->attachments.front()->file) {
        std::vector<FileOrWebSection> pages{FileOrWebSection::fromFile(section->attachments.front()->file)};
        if (host->openViewer)
            co_await host->openViewer(book, std::move(pages), 0);
        co_return;
    }
    if (host->openSectionPreview)
        co_await host->openSectionPreview(book->title(), section);
}

void SectionLogic::setSelect()
{
    const int n = int(model.selection.size());
    const BookPtr book = model.book();
    const int total = int(model.sections().size());
    const int p = book->permission;
    model.appBarModel.logic.setSelect(n, total);
    if (EditBottomModel *bottom = model.bottomModel()) {
        const bool canEdit = (p & 2) != 0;
        // Bit 2 of the permission allows editing, bit 4 export. With permission 2 and two sections
        // selected the first two flags are true, the third is false because it needs exactly one
        // section, export is false as 2 & 4 is 0, and the last is false.
        bottom->logic().setEdit(n >= 1 && canEdit, n >= 1 && canEdit, n == 1 && canEdit,
                                book->isCanExport && (p & 4) != 0 && n >= 1, n == 1);
    }
}

void SectionLogic::selectAll()
{
    if (model.isAllSelect()) {
        model.selection.clear();
    } else {
        for (const auto &section : model.sections())
            if (section->status != -1 && !model.isSelected(section))
                model.selection.push_back(section);
    }
    setSelect();
    refresh();
}

void SectionLogic::edit()
{
    model.appBarModel.logic.setEdit();
    // The bar outlives one round of edit mode: its actions start from the
    // empty selection, not from the last round's.
    setSelect();
    refresh();
}

void SectionLogic::reorder()
{
    model.appBarModel.logic.setReorder();
    refresh();
}

void SectionLogic::moveSection(int from, int to)
{
    auto &shown = model.shownSections;
    const int size = int(shown.size());
    if (!model.isReorder() || from < 0 || from >= size || to < 0 || to >= size || from == to)
        return;
    // The dragged section takes the list position of the target (taken
    // before the removal), so sections deleted locally stay where they are
    // among the others.
    auto &list = model.sections();
    // from and to count shown rows, whereas the list also has the hidden sections, so both are
    // looked up in the list by section.
    const auto target = std::find(list.begin(), list.end(), shown[size_t(to)]);
    const auto source = std::find(list.begin(), list.end(), shown[size_t(from)]);
    if (target == list.end() || source == list.end())
        return;
    // Kept as a number, and the section as a copy, because erase invalidates the iterators.
    const auto at = target - list.begin();
    SectionsPtr moved = *source;
    list.erase(source);
    // With A, X, B, C and X hidden, moving row 0 to row 2 gives at = 3; without A the list is X,
    // B, C and A goes in at 3, the end, so the rows read B, C, A. Moving row 2 to row 0 instead
    // gives C, A, X, B.
    list.insert(list.begin() + std::min<qsizetype>(at, qsizetype(list.size())), moved);
    setList();
    refresh();
}

void SectionLogic::reorderCancel()
{
    model.appBarModel.logic.setNormal();
    refresh();
}

void SectionLogic::reorderDone()
{
    model.appBarModel.logic.setNormal();
    // A QCoro task runs at once up to its first suspension, so storeOrder is called with the order
    // as dragged before the refresh below runs.
    fireAndForget(refreshOrder());
    model.host().settings().sectionAsc = true;
    refresh();
}

QCoro::Task<> SectionLogic::refreshOrder()
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    if (!book->sections)
        co_return;
    // Held from before the order is stored until updateBook has been started, so no reload puts
    // the old order back in between.
    const SectionHost::ReloadHold hold(model.host(), QStringList{book->id.value_or(QString())});
    co_await SectionService::storeOrder(book);
    if (guard)
        fireAndForget(updateBook());
}

void SectionLogic::changeView()
{
    auto settings = model.host().settings();
    settings.sectionGridView = !settings.sectionGridView;
    refresh();
}

void SectionLogic::resize(double w)
{
    model.pageWidth = w;
    if (!model.host().settings().sectionGridView) {
        model.itemWidth = w;
        return;
    }
    model.divisions = w / 320 > 1 ? 3 : 1;
    int s = model.sectionSize;
    // Steps down from the chosen size to the first whose width plus 32 of margin fits; an item
    // width of 300 needs w of at least 332. model.sectionSize is left alone, so the chosen size
    // returns when the page widens.
    while (s >= 0 && w < model.itemWidths[s] + 32)
        --s;
    // s is -1 when not even size 0 fits, and the tile then takes what the margins leave.
    model.itemWidth = s >= 0 ? model.itemWidths[s] : w - 32;
    // Each column takes its width plus a gap of 16, and one more gap closes the row: w 1000 with
    // items of 300 gives 984 / 316, cut to 3. The fallback width w - 32 gives exactly 1.
    model.columns = std::max(1, int((w - 16) / (model.itemWidth + 16)));
}

// Tries a size out on this page only; the shared and the stored setting follow in save.
void SectionLogic::setSectionSize(int index)
{
    index = std::clamp(index, 0, 3);
    model.sectionSize = index;
    model.itemWidth = model.itemWidths[index];
    refresh();
}

void SectionLogic::save()
{
    auto settings = model.host().settings();
    if (model.sectionSize != settings.sectionSize) {
        settings.sectionSize = model.sectionSize;
        fireAndForget(LibrarySettings::storeSectionSize(model.sectionSize));
    }
    model.appBarModel.logic.setNormal();
    model.selection.clear();
    refresh();
}

// ---------------------------------------------------------------- writes

QCoro::Task<> SectionLogic::saveSection(SectionsPtr section)
{
    if (!section)
        co_return;
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    const SectionHost::ReloadHold hold(model.host(), QStringList{book->id.value_or(QString())});
    auto &list = model.sections();
    // Settled before the await, as the list may have changed by the time the save ends; it picks
    // both the kind of save and the redraw afterwards.
    const bool existing = std::find(list.begin(), list.end(), section) != list.end();
    const SectionService::Wanted wanted = [guard] { return !guard.isNull(); };
    const bool stored = co_await SectionService::save(book, section, existing, wanted);
    if (!stored || !guard)
        co_return;
    if (existing) {
        model.refreshTile(section->id.value_or(QString()));
    } else {
        // Shown at once, before the database reload arrives.
        auto &again = model.sections();
        // Looked up afresh after the await and inserted only if absent, so a section that entered
        // the list during the save is not shown twice.
        if (std::find(again.begin(), again.end(), section) == again.end())
            again.insert(again.begin(), section);
        model.refresh();
    }
    fireAndForget(updateBook());
}

QCoro::Task<> SectionLogic::saveSections(std::vector<SectionsPtr> sections)
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    const SectionHost::ReloadHold hold(model.host(), QStringList{book->id.value_or(QString())});
    const SectionService::Wanted wanted = [guard] { return !guard.isNull(); };
    const bool stored = co_await SectionService::saveNew(book, std::move(sections), wanted);
    if (!stored || !guard)
        co_return;
    model.refresh();
    fireAndForget(updateBook());
}

QCoro::Task<> SectionLogic::delete_(std::vector<SectionsPtr> sections)
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    const SectionHost::ReloadHold hold(model.host(), QStringList{book->id.value_or(QString())});
    auto &selection = model.selection;
    // Done before the await, so an action taken meanwhile does not work on sections being removed;
    // they stay deselected even if the removal fails. The parameter is a copy, so the caller may
    // hand in the selection itself.
    for (const auto &section : sections)
        selection.erase(std::remove(selection.begin(), selection.end(), section), selection.end());
    const SectionService::Wanted wanted = [guard] { return !guard.isNull(); };
    const bool removed = co_await SectionService::remove(book, sections, wanted);
    if (!removed || !guard)
        co_return;
    model.refresh();
    fireAndForget(updateBook());
}

namespace {
QString titlesOf(const std::vector<SectionsPtr> &sections)
{
    QStringList titles;
    for (const auto &section : sections)
        titles << section->title.value_or(QString());
    return titles.join(QStringLiteral(", "));
}
} // namespace

QCoro::Task<> SectionLogic::copy(std::vector<BookPtr> targets)
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr current = model.book();
    // The copies are written into these very books in memory once stored.
    QStringList held{current->id.value_or(QString())};
    for (const BookPtr &target : targets)
        held << target->id.value_or(QString());
    const SectionHost::ReloadHold hold(model.host(), std::move(held));
    SectionService::CopyRequest request;
    request.current = current;
    request.sections = model.selection;
    request.targets = std::move(targets);
    // The overlay shows how far the files are.
    request.progress = [](qint64 done, qint64 total) {
        LoadingManager::setStatus(L10n::get().copy_progress(done, total));
    };
    request.wanted = [guard] { return !guard.isNull(); };
    const SectionService::CopyResult result = co_await SectionService::copy(std::move(request));
    // Both reports come before the page check, so the user learns of sections left out even when
    // the page has closed.
    if (!result.notLocal.empty())
        LoadingManager::showErrorSync(QCoreApplication::translate("SectionLogic",
                                                                  "Not copied, the files are not downloaded: ")
                                      + titlesOf(result.notLocal));
    if (!result.failed.empty())
        LoadingManager::showErrorSync(QCoreApplication::translate("SectionLogic",
                                                                  "Could not copy: ") + titlesOf(result.failed));
    if (!guard)
        co_return;
    {
        // The files just copied and found in place need no look on disk
        // from the redraw.
        const SectionTileState::KnownPresent present(result.present);
        model.refresh();
    }
    // The current book goes through updateBook, which also reads it back for this page; the others
    // go by id to updateBooks, which refreshes the book list instead.
    if (result.intoCurrent)
        fireAndForget(updateBook());
    if (!result.otherBooks.isEmpty())
        fireAndForget(updateBooks(result.otherBooks));
}

QCoro::Task<QString> SectionLogic::export_(std::vector<SectionsPtr> sections)
{
    const std::shared_ptr<SectionHost> host = model.sharedHost();
    // Without an archive writer (the wiring's; its test catches one left
    // empty) nothing could be written: no folder is asked for or named.
    if (!host->exportSection)
        co_return QString();
    // A copy, so each archive of this run goes to the same writer even if the host's is replaced
    // during an await.
    const auto exportSection = host->exportSection;
    ExportResult result;
    if (host->chooseFolder)
        result.folder = co_await host->chooseFolder();
    if (result.folder && result.folder->isEmpty())
        result.folder.reset();
    if (!result.folder)
        co_return result.message();
    for (const auto &section : sections) {
        const QString title = section->title.value_or(QString());
        // Stays false when the writer throws, so that title lands among the failed and the loop
        // goes on with the next section.
        bool written = false;
        try {
            // The archive's name is made safe for a file name by the writer.
            written = co_await exportSection(section, *result.folder, title);
        } catch (...) {
            ErrorCapture::report(std::current_exception());
        }
        (written ? result.written : result.failed) << title;
    }
    co_return result.message();
}

void SectionLogic::reportSkipped(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    LoadingManager::showErrorSync(QCoreApplication::translate("SectionLogic",
                                                              "Not added: ") + names.join(QStringLiteral(", ")));
}

QCoro::Task<QStringList> SectionLogic::dragFiles(SectionsPtr section, std::vector<DroppedFile> files)
{
    QPointer<SectionPageState> guard(&model);
    const QString bookId = model.book()->id.value_or(QString());
    QStringList skipped;
    std::vector<AttachmentsPtr> items;
    for (const DroppedFile &dropped : files) {
        AttachmentsPtr item = co_await SectionService::importFile(bookId, section, dropped.path, dropped.size);
        if (!item) {
            skipped << dropped.path;
            continue;
        }
        items.push_back(item);
    }
    reportSkipped(skipped);
    if (!guard) {
        // The page went while the files were copied: nothing saves them.
        SectionService::discardImported(items);
        co_return skipped;
    }
    // The section is changed only once the whole drop is in, and saved a single time; with nothing
    // imported it is not saved.
    if (!items.empty()) {
        section->attachments.insert(section->attachments.end(), items.begin(), items.end());
        fireAndForget(saveSection(section));
    }
    co_return skipped;
}

QCoro::Task<> SectionLogic::updateBook(BookPtr server)
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    if (!book->id || book->id->isEmpty())
        co_return;
    const UploadResult result = co_await BookService::sendWhole(book, server);
    if (result == ErrorState::uneditable)
        LoadingManager::toast();
    // Runs whatever the upload's result was, so the page is read back and redrawn after a failed
    // one too.
    if (guard)
        fireAndForget(syncSections());
}

QCoro::Task<> SectionLogic::updateMapView(QStringList replacedPictures)
{
    const QString id = model.book()->id.value_or(QString());
    if (id.isEmpty())
        co_return;
    // Read before the upload, so that dropReplacedPictures gets the revision from before it. The
    // upload is awaited here, unlike after the other writes, because the pictures are dropped only
    // once it has ended.
    const qint64 before = co_await BookService::baseRevision(id);
    co_await updateBook();
    co_await BookService::dropReplacedPictures(id, before, std::move(replacedPictures));
}

QCoro::Task<> SectionLogic::updateBooks(QStringList bookIds)
{
    // Taken before the await: nothing of the page is used afterwards, so the book list refreshes
    // even when the page has closed.
    const std::shared_ptr<SectionHost> host = model.sharedHost();
    co_await BookService::sendStored(std::move(bookIds));
    if (auto &refresh = host->refreshBookList)
        refresh();
}

QCoro::Task<> SectionLogic::syncSections()
{
    QPointer<SectionPageState> guard(&model);
    const QString id = model.book()->id.value_or(QString());
    const std::shared_ptr<SectionHost> host = model.sharedHost();
    // Reading a book of thousands of items back and redrawing the page for
    // it each take tens of ms: each gets a turn of the loop of its own,
    // apart from the upload's end that asked for them.
    const std::chrono::milliseconds nextTurn(0);
    co_await QCoro::sleepFor(nextTurn);
    co_await host->reloadBook(id);
    co_await QCoro::sleepFor(nextTurn);
    if (guard)
        model.refresh();
}

QCoro::Task<> SectionLogic::sync()
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    const std::shared_ptr<SectionHost> host = model.sharedHost();
    const QString id = book->id.value_or(QString());
    LoadingManager::show();
    // Takes the loading overlay down on every way out, including an exception from an await.
    struct Dismiss {
        ~Dismiss() { LoadingManager::dismiss(); }
    } dismiss;
    const BookService::Refresh refreshed = co_await BookService::refresh(book);
    using Outcome = BookService::Refresh::Outcome;
    switch (refreshed.outcome) {
    case Outcome::unreachable:
        LoadingManager::showErrorSync(QCoreApplication::translate("SectionLogic", "Could not reach the server"));
        co_return;
    case Outcome::gone: {
        // Fetched after the await, and the book dropped by id, since a reload may have put a new
        // object in its place.
        auto &books = host->books();
        std::erase_if(books, [&](const BookPtr &b) { return b->id == id; });
        if (guard)
            model.refresh();
        co_return;
    }
    case Outcome::unchanged:
        if (guard)
            model.refresh();
        co_return;
    case Outcome::otherAccount:
        // Another account signed in meanwhile: nothing of the answer is
        // this page's any more.
        co_return;
    case Outcome::changed:
        // The overlay stays until the upload ends; the reading back that updateBook starts runs on
        // after it.
        if (refreshed.server && guard)
            co_await updateBook(refreshed.server);
        co_return;
    }
}
