/*
 * Carries out the user's actions on a section's item page: changing modes, selecting, moving,
 * adding, editing, deleting and exporting. Mode changes go to the app bar's logic and are followed
 * by a refresh of the page. Writes run as coroutines through writer_, with a ReloadHold on the
 * host and a QPointer to the page state. If the write succeeded and the page still exists,
 * finish() returns to normal mode and starts the upload of the book, after which the host reloads
 * it. The page can go during any wait, so code after a co_await uses local copies or checks the
 * guard first.
 */
#include "app/sections/items/item_logic.h"

#include "library/book_service.h"
#include "library/section_service.h"
#include "app/kit/dialogs/export_result.h"
#include "app/sections/items/item_page_state.h"
#include "app/sections/section_host.h"
#include "books/book_folder_tree.h"
#include "library/item_service.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/loading_manager.h"
#include "base/workers/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {
// Copies a file into a folder under a safe form of its name, the first free
// one with "(1)", "(2)" ... before the extension when taken. The content goes
// to a temporary file that only takes the name once it is complete, so a
// failed copy leaves nothing under the name, and a link of that name is
// never written through.
std::optional<QString> exportCopy(const QString &source, const QString &folder, const QString &name)
{
    // A failed copy becomes an empty result, which export_() then lists among the failed files.
    try {
        return FileUtil::copyToFreeName(source, QDir(folder).filePath(FileUtil::makeFileNamePathSafe(name)));
    } catch (const FileSystemException &) {
        return std::nullopt;
    }
}
} // namespace

// ---------------------------------------------------------------- modes

QCoro::Task<> ItemLogic::select(AttachmentsPtr item)
{
    // In edit mode a tap adds the file to the selection or takes it out again; in normal mode it
    // is passed to the host's navigation. While reordering, a tap does nothing.
    if (model.isEdit()) {
        if (!item->file)
            co_return; // headlines take no taps
        auto it = std::find(model.selection.begin(), model.selection.end(), item);
        if (it != model.selection.end())
            model.selection.erase(it);
        else
            model.selection.push_back(item);
        setSelect();
    } else if (model.isNormal()) {
        // The shared pointer keeps the host, and with it the callback being run, alive until the
        // wait is over.
        const std::shared_ptr<SectionHost> host = model.sharedHost();
        if (host->navigatorToFile)
            co_await host->navigatorToFile(model.book(), item);
    }
}

// Brings the app bar's counts and the bottom bar's actions in line with the selection, so it has
// to run after each change of it. With permission 3 and two files selected, the first two actions
// are on; the third needs a single file, the fourth needs the bit 4 that 3 lacks, and the last
// also needs a single file.
void ItemLogic::setSelect()
{
    const int n = int(model.selection.size());
    const int t = int(model.shownFiles().size());
    const BookPtr book = model.book();
    const int p = book->permission;
    model.appBarModel.logic.setSelect(n, t);
    if (EditBottomModel *bottom = model.bottomModel()) {
        const bool canEdit = (p & 2) != 0;
        bottom->logic().setEdit(n >= 1 && canEdit, n >= 1 && canEdit, n == 1 && canEdit,
                                n >= 1 && book->isCanExport && (p & 4) != 0, n == 1);
    }
}

void ItemLogic::selectAll()
{
    // A complete selection is emptied; a partial one is completed. Only the missing files are
    // appended, so none appears twice.
    if (model.isAllSelect()) {
        model.selection.clear();
    } else {
        for (const auto &item : model.shownFiles())
            if (!model.isSelected(item))
                model.selection.push_back(item);
    }
    setSelect();
    model.refresh();
}

// Stores nothing itself: it returns the page to normal mode with an empty selection. finish()
// calls it once a write has succeeded.
void ItemLogic::save()
{
    model.appBarModel.logic.setNormal();
    model.selection.clear();
    model.refresh();
}

void ItemLogic::edit()
{
    model.appBarModel.logic.setEdit();
    // The bar outlives one round of edit mode: its actions start from the
    // empty selection, not from the last round's.
    setSelect();
    model.refresh();
}

void ItemLogic::reorder()
{
    model.appBarModel.logic.setReorder();
    model.refresh();
}

// Rearranges the list in memory only. reorderDone() has the new order stored, and reorderCancel()
// sorts the list back.
void ItemLogic::moveItem(int from, int to)
{
    if (!model.isReorder())
        return;
    // Positions count the shown entries (to: after the moved one is taken
    // out). The entry goes just before the shown entry then at that
    // position, or just after the last shown one; entries deleted locally
    // are not shown and keep their places.
    auto &list = model.section()->attachments;
    auto shownOf = [&list] {
        std::vector<size_t> out;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->status != -1)
                out.push_back(i);
        return out;
    };
    // For A, X (deleted), B, C with from 0 and to 1, the shown indices are 0, 2, 3. Taking A out
    // leaves X, B, C with shown indices 1 and 2, so A goes in at 2 and the result is X, B, A, C.
    std::vector<size_t> shown = shownOf();
    if (from < 0 || from >= int(shown.size()) || to < 0 || from == to)
        return;
    AttachmentsPtr moved = list[shown[size_t(from)]];
    list.erase(list.begin() + qsizetype(shown[size_t(from)]));
    // The erase shifted the entries behind the moved one, so the old indices no longer fit and are
    // worked out again.
    shown = shownOf();
    // The end of the list remains the target only when no other entry is shown.
    size_t at = list.size();
    if (size_t(to) < shown.size())
        at = shown[size_t(to)];
    else if (!shown.empty())
        at = shown.back() + 1;
    list.insert(list.begin() + qsizetype(at), moved);
    model.dragging = false;
    model.refresh();
}

void ItemLogic::reorderDone()
{
    model.appBarModel.logic.setNormal();
    // Storing goes on in the background while the page is already redrawn in normal mode; finish()
    // follows when the order is stored.
    fireAndForget(refreshOrder());
    model.refresh();
}

void ItemLogic::reorderCancel()
{
    model.appBarModel.logic.setNormal();
    // The list goes back to the stored orders, which the moves left alone.
    auto &list = model.section()->attachments;
    // The sort is stable, so entries with equal orders, or with none and therefore counted as 0,
    // keep their places relative to each other.
    std::stable_sort(list.begin(), list.end(), [](const AttachmentsPtr &a, const AttachmentsPtr &b) {
        return a->manualOrder.value_or(0) < b->manualOrder.value_or(0);
    });
    model.refresh();
}

void ItemLogic::resize(double width, double height)
{
    model.pageWidth = width;
    model.pageHeight = height;
    // Below 400 the width is shared by two tiles with 40 left over: 360 gives (360 - 40) / 2 =
    // 160. From 400 on, the tiles stay at 180.
    model.itemWidth = width >= 400 ? 180 : (width - 40) / 2;
}

// ---------------------------------------------------------------- writes

QStringList ItemLogic::heldBook()
{
    // No book, or one without an id, gives an empty list.
    const BookPtr book = model.unsafeBook();
    return book && book->id ? QStringList{*book->id} : QStringList{};
}

void ItemLogic::finish()
{
    save();
    updateBook();
}

QCoro::Task<bool> ItemLogic::addFile(FilePtr file, int index)
{
    const auto place = BookFolderTree::filePath(file->attachmentPath.value_or(QString()),
                                                file->originalFileName.value_or(QString()));
    if (!place || !QFileInfo(*place).isFile())
        co_return false; // an item without its content would never upload
    // The item is added to this account's copy of the book, and its
    // content goes up in its session only.
    const QString account = SynchronizationService::accountOf(*model.book());
    const SectionsPtr section = model.section();
    Attachments::Args args;
    // The item takes over the file's id, book and section, and both of its times come from the
    // file's update time.
    args.id = file->id;
    args.bookId = file->bookId;
    args.sectionId = file->sectionId;
    args.sectionTitle = section->title.value_or(QString());
    args.file = file;
    args.manualOrder = index;
    args.createTime = file->fileUpdateTime;
    args.updateTime = file->fileUpdateTime;
    AttachmentsPtr item = Attachments::create(args);
    item->status = 1;
    std::vector<AttachmentsPtr> added{item};
    // From here on only local values are used, so the upload still starts if the page closes after
    // the item was stored.
    const bool stored = co_await storeNewItems(std::move(added), index);
    if (!stored)
        co_return false;
    SynchronizationService::getInstance().uploadFile(item, account);
    co_return true;
}

QCoro::Task<QStringList> ItemLogic::importFiles(QStringList paths, int index)
{
    std::vector<DroppedFile> files;
    // The sizes are not known here, so each file goes on without one.
    for (const QString &path : paths)
        files.push_back({path, std::nullopt});
    co_return co_await addCopies(std::move(files), index, true);
}

QCoro::Task<QStringList> ItemLogic::addCopies(std::vector<DroppedFile> files, std::optional<int> index, bool upload)
{
    // The copying can take long, so the book's id, the account and the section are read before the
    // first wait and the page is checked again before storing.
    QPointer<ItemPageState> guard(&model);
    const QString bookId = model.book()->id.value_or(QString());
    const QString account = SynchronizationService::accountOf(*model.book());
    const SectionsPtr section = model.section();
    QStringList skipped;
    std::vector<AttachmentsPtr> items;
    for (const DroppedFile &file : files) {
        // Files are imported one after the other in the given order, and the successful ones are
        // then stored together in one write. A file that fails is noted and does not stop the
        // rest.
        AttachmentsPtr item = co_await SectionService::importFile(bookId, section, file.path, file.size);
        if (item)
            items.push_back(item);
        else
            skipped << file.path;
    }
    SectionLogic::reportSkipped(skipped);
    bool stored = false;
    if (guard && !items.empty()) {
        // Read only after the copying, as the list may have changed meanwhile. Without an index
        // the items go to the end: with three attachments in the list, at 3.
        const int at = index.value_or(int(model.section()->attachments.size()));
        stored = co_await storeNewItems(items, at);
    }
    // This is also reached when no file could be imported or when the insert was refused. The
    // returned paths are still only those whose import failed.
    if (!stored) {
        // The page went while the files were copied: nothing saves them.
        SectionService::discardImported(items);
        co_return skipped;
    }
    if (upload)
        for (const auto &item : items)
            SynchronizationService::getInstance().uploadFile(item, account);
    co_return skipped;
}

QCoro::Task<> ItemLogic::addHeadline(HeadlinePtr headline, int index)
{
    const SectionsPtr section = model.section();
    // A headline brings no time of its own, so both times are the present one. It has no content
    // to upload either; it travels with the book that finish() sends.
    const QString now = FormatUtil::getTimeFormat();
    Attachments::Args args;
    args.id = headline->id;
    args.bookId = headline->bookId;
    args.sectionId = headline->sectionId;
    args.sectionTitle = section->title.value_or(QString());
    args.headline = headline;
    args.manualOrder = index;
    args.createTime = now;
    args.updateTime = now;
    AttachmentsPtr item = Attachments::create(args);
    item->status = 1;
    std::vector<AttachmentsPtr> added{item};
    co_await storeNewItems(std::move(added), index);
}

QCoro::Task<bool> ItemLogic::storeNewItems(std::vector<AttachmentsPtr> items, int index)
{
    // The other writes below follow the same pattern. The hold is a local object, so it lasts
    // through the write and finish() and ends when the coroutine returns. `wanted` lets the writer
    // ask whether the page still exists.
    QPointer<ItemPageState> guard(&model);
    const SectionHost::ReloadHold hold(model.host(), heldBook());
    // Local copies of the two pointers stay usable during the write even if the page goes.
    const BookPtr book = model.book();
    const SectionsPtr section = model.section();
    const ItemService::Wanted wanted = [guard] { return !guard.isNull(); };
    const bool stored = co_await writer_.insert(book, section, std::move(items), index, wanted);
    if (stored && guard)
        finish();
    co_return stored;
}

QCoro::Task<QStringList> ItemLogic::onDragDone(std::vector<DroppedFile> files)
{
    // At the end; their content goes up with the next merge of the book.
    co_return co_await addCopies(std::move(files), std::nullopt, false);
}

QCoro::Task<> ItemLogic::saveAttach(AttachmentsPtr item)
{
    QPointer<ItemPageState> guard(&model);
    const SectionHost::ReloadHold hold(model.host(), heldBook());
    // The tile is redrawn before the write, so the change to the item shows without waiting for
    // the store.
    model.refreshTile(item->id.value_or(QString()));
    const BookPtr book = model.book();
    const SectionsPtr section = model.section();
    const ItemService::Wanted wanted = [guard] { return !guard.isNull(); };
    const bool stored = co_await writer_.update(book, section, item, wanted);
    if (stored && guard)
        finish();
}

QCoro::Task<> ItemLogic::editHeadline(HeadlinePtr headline)
{
    QPointer<ItemPageState> guard(&model);
    const SectionHost::ReloadHold hold(model.host(), heldBook());
    const BookPtr book = model.book();
    const SectionsPtr section = model.section();
    const ItemService::Wanted wanted = [guard] { return !guard.isNull(); };
    const bool stored = co_await writer_.updateHeadline(book, section, headline, wanted);
    if (stored && guard)
        finish();
}

QCoro::Task<> ItemLogic::delete_(std::vector<AttachmentsPtr> items)
{
    QPointer<ItemPageState> guard(&model);
    const SectionHost::ReloadHold hold(model.host(), heldBook());
    // The items leave the selection before the wait, so no action can pick them up while they are
    // being removed. They stay unselected even if the removal fails.
    auto &selection = model.selection;
    for (const auto &item : items)
        selection.erase(std::remove(selection.begin(), selection.end(), item), selection.end());
    const BookPtr book = model.book();
    const SectionsPtr section = model.section();
    const ItemService::Wanted wanted = [guard] { return !guard.isNull(); };
    const bool removed = co_await writer_.remove(book, section, std::move(items), wanted);
    if (removed && guard)
        finish();
}

QCoro::Task<QString> ItemLogic::export_()
{
    const std::shared_ptr<SectionHost> host = model.sharedHost();
    ExportResult result;
    if (host->chooseFolder)
        result.folder = co_await host->chooseFolder();
    // An empty path counts as no folder, the same as a host without a folder picker. In each case
    // the function returns before anything is copied.
    if (result.folder && result.folder->isEmpty())
        result.folder.reset();
    if (!result.folder)
        co_return result.message();
    // One after the other, so each takes the next free name.
    for (const auto &item : std::vector<AttachmentsPtr>(model.selection)) {
        // The loop runs over a copy of the selection, because taps during a wait can change the
        // original. Headlines have no file to copy and are passed over.
        if (!item->file)
            continue;
        const QString name = item->file->originalFileName.value_or(QString());
        const auto source = BookFolderTree::filePath(item->file->attachmentPath.value_or(QString()), name);
        std::optional<QString> written;
        // Without a usable source path nothing is copied, and the name is listed as failed.
        if (source) {
            // The lambda runs on a worker, so it owns copies of the paths and the name and touches
            // nothing of the page.
            auto copy = [src = *source, dir = *result.folder, name] { return exportCopy(src, dir, name); };
            written = co_await onWorker<std::optional<QString>>(std::move(copy));
        }
        if (written)
            result.written << *written;
        else
            result.failed << name;
    }
    co_return result.message();
}

QCoro::Task<> ItemLogic::refreshOrder()
{
    QPointer<ItemPageState> guard(&model);
    const SectionHost::ReloadHold hold(model.host(), heldBook());
    const BookPtr book = model.book();
    const SectionsPtr section = model.section();
    const ItemService::Wanted wanted = [guard] { return !guard.isNull(); };
    // The section's list already stands in the order moveItem() gave it, so the writer needs no
    // positions passed in.
    const bool stored = co_await writer_.storeOrder(book, section, wanted);
    if (stored && guard)
        finish();
}

void ItemLogic::updateBook()
{
    // Nobody waits for the upload, so finish() returns at once; without a book there is nothing to
    // send.
    if (BookPtr book = model.unsafeBook())
        fireAndForget(uploadBook(book));
}

QCoro::Task<> ItemLogic::uploadBook(BookPtr book)
{
    QPointer<ItemPageState> guard(&model);
    // The book as this change left it: copied before anything else can run,
    // its text built on a worker.
    const UploadResult result = co_await BookService::sendAsItIs(book);
    // The notice does not depend on the page and appears even if it has closed. Other results pass
    // without one, and the reload below follows whatever the result was.
    if (result == ErrorState::uneditable)
        LoadingManager::toast();
    if (guard)
        co_await syncSections();
}

QCoro::Task<> ItemLogic::syncSections()
{
    QPointer<ItemPageState> guard(&model);
    const QString id = model.book()->id.value_or(QString());
    const std::shared_ptr<SectionHost> host = model.sharedHost();
    // The local shared pointer keeps the host alive until the reload ends. The page may have gone
    // by then, so it is refreshed only if the guard still holds.
    co_await host->reloadBook(id);
    if (guard)
        model.refresh();
}
