#include "app/sections/section_logic.h"

#include "app/sections/book_json_snapshot.h"
#include "app/sections/section_host.h"
#include "app/sections/section_page_state.h"
#include "app/sections/section_tile_state.h"
#include "net/records/book_request_bean.h"
#include "books/book_duplicator.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "sqlite/db_batch.h"
#include "books/store/db_config_entry.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/map_view_files.h"
#include "net/transfer_queue.h"
#include "app/kit/dialogs/export_result.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "books/map_view.h"
#include "sync/synchronization_service.h"
#include "base/async.h"
#include "media/common_util.h"
#include "base/file_copy_job.h"
#include "base/file_presence.h"
#include "base/workers/worker_task.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/error_capture.h"
#include "base/loading_manager.h"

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
QVariant text(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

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

// The rows of one Book column pair written by every change of its sections.
void stampBook(DbBatch &batch, const QVariant &bookId, const QString &now, bool reorder)
{
    DbRow row;
    if (reorder)
        row.insert(QStringLiteral("reorderUpdateTime"), now);
    row.insert(QStringLiteral("updateTime"), now);
    batch.update(QStringLiteral("Book"), row, QStringLiteral("id = ?"), {bookId});
}

void stampBook(DbBatch &batch, const Book &book, const QString &now, bool reorder)
{
    stampBook(batch, text(book.id), now, reorder);
}
} // namespace

// ---------------------------------------------------------------- list

void SectionLogic::setList()
{
    auto settings = SectionHost::get().settings();
    auto &list = model.sections();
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
            compare = [sizes](const SectionsPtr &a, const SectionsPtr &b) {
                return compareValues(sizes.at(a.get()), sizes.at(b.get()));
            };
        }
        if (compare)
            std::stable_sort(list.begin(), list.end(), [&](const SectionsPtr &a, const SectionsPtr &b) {
                const int c = compare(a, b);
                return asc ? c < 0 : c > 0;
            });
    }
    model.shownSections.clear();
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
    auto settings = SectionHost::get().settings();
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
        auto &host = SectionHost::get();
        if (host.navigatorToSection)
            co_await host.navigatorToSection(model.book(), section);
    }
}

QCoro::Task<> SectionLogic::mapView(SectionsPtr section)
{
    if (!section)
        co_return;
    auto &host = SectionHost::get();
    const BookPtr book = model.book();
    if (section->webUrl) {
        std::vector<FileOrWebSection> pages{FileOrWebSection::fromWeb(section->webUrl, section->title)};
        if (host.openViewer)
            co_await host.openViewer(book, std::move(pages), 0);
        co_return;
    }
    if (section->attachments.size() == 1 && section->attachments.front() && section->attachments.front()->file) {
        std::vector<FileOrWebSection> pages{FileOrWebSection::fromFile(section->attachments.front()->file)};
        if (host.openViewer)
            co_await host.openViewer(book, std::move(pages), 0);
        co_return;
    }
    if (host.openSectionPreview)
        co_await host.openSectionPreview(book->title(), section);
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
    const auto target = std::find(list.begin(), list.end(), shown[size_t(to)]);
    const auto source = std::find(list.begin(), list.end(), shown[size_t(from)]);
    if (target == list.end() || source == list.end())
        return;
    const auto at = target - list.begin();
    SectionsPtr moved = *source;
    list.erase(source);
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
    fireAndForget(refreshOrder());
    SectionHost::get().settings().sectionAsc = true;
    refresh();
}

QCoro::Task<> SectionLogic::refreshOrder()
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    if (!book->sections)
        co_return;
    const SectionHost::ReloadHold hold(QStringList{book->id.value_or(QString())});
    const QString now = FormatUtil::getTimeFormat();
    // The in-memory orders first, so the next build sorts by them.
    int i = 0;
    for (const auto &section : *book->sections)
        section->manualOrder = i++;
    book->updateTime = now;
    book->reorderUpdateTime = now;
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    // One statement text for every row, so the batch prepares it once.
    static const QString sql = QStringLiteral("UPDATE Section SET manualOrder = ? WHERE id = ?");
    i = 0;
    for (const auto &section : *book->sections)
        batch.execute(sql, {i++, text(section->id)});
    stampBook(batch, *book, now, true);
    co_await batch.commit();
    if (guard)
        fireAndForget(updateBook());
}

void SectionLogic::changeView()
{
    auto settings = SectionHost::get().settings();
    settings.sectionGridView = !settings.sectionGridView;
    refresh();
}

void SectionLogic::resize(double w)
{
    model.pageWidth = w;
    if (!SectionHost::get().settings().sectionGridView) {
        model.itemWidth = w;
        return;
    }
    model.divisions = w / 320 > 1 ? 3 : 1;
    int s = model.sectionSize;
    while (s >= 0 && w < model.itemWidths[s] + 32)
        --s;
    model.itemWidth = s >= 0 ? model.itemWidths[s] : w - 32;
    model.columns = std::max(1, int((w - 16) / (model.itemWidth + 16)));
}

void SectionLogic::setSectionSize(int index)
{
    index = std::clamp(index, 0, 3);
    model.sectionSize = index;
    model.itemWidth = model.itemWidths[index];
    refresh();
}

void SectionLogic::save()
{
    auto settings = SectionHost::get().settings();
    if (model.sectionSize != settings.sectionSize) {
        settings.sectionSize = model.sectionSize;
        fireAndForget(SQLIteService::getInstance().insertConfig(
            DBConfigEntry(QStringLiteral("sectionSize"), QString::number(model.sectionSize))));
    }
    model.appBarModel.logic.setNormal();
    model.selection.clear();
    refresh();
}

// ---------------------------------------------------------------- writes

void SectionLogic::addSectionRows(DbBatch &batch, const SectionsPtr &section, bool headlines)
{
    batch.insertRecord(QStringLiteral("Section"), *section, ConflictAlgorithm::Replace);
    for (const auto &item : section->attachments) {
        batch.insertRecord(QStringLiteral("Attachment"), *item, ConflictAlgorithm::Replace);
        if (item->file)
            batch.insertRecord(QStringLiteral("File"), *item->file, ConflictAlgorithm::Replace);
        else if (item->headline && headlines)
            batch.insert(QStringLiteral("Headline"), item->headline->toDBJson(), ConflictAlgorithm::Replace);
    }
}

QCoro::Task<> SectionLogic::saveSection(SectionsPtr section)
{
    if (!section)
        co_return;
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    const SectionHost::ReloadHold hold(QStringList{book->id.value_or(QString())});
    const QString now = FormatUtil::getTimeFormat();
    if (!section->id || section->id->isEmpty())
        section->id = FormatUtil::getUUID();
    if (!section->bookId)
        section->bookId = book->id;
    auto &list = model.sections();
    const bool existing = std::find(list.begin(), list.end(), section) != list.end();

    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!guard)
        co_return;
    book->updateTime = now;
    if (existing) {
        section->updateTime = now;
        stampBook(batch, *book, now, false);
        batch.update(QStringLiteral("Section"), section->toDBJson(), QStringLiteral("id = ?"), {text(section->id)});
    } else {
        book->reorderUpdateTime = now;
        stampBook(batch, *book, now, true);
        section->status = 1;
        if (!section->manualOrder)
            section->manualOrder = 0;
        batch.execute(QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ? AND "
                                     "manualOrder >= ?"),
                      {text(section->bookId), *section->manualOrder});
        batch.insertRecord(QStringLiteral("Section"), *section, ConflictAlgorithm::Replace);
    }
    int j = 0;
    for (const auto &item : section->attachments) {
        item->manualOrder = j++;
        batch.insertRecord(QStringLiteral("Attachment"), *item, ConflictAlgorithm::Replace);
        if (item->file)
            batch.insertRecord(QStringLiteral("File"), *item->file, ConflictAlgorithm::Replace);
    }
    co_await batch.commit();
    if (!guard)
        co_return;
    if (existing) {
        model.refreshTile(section->id.value_or(QString()));
    } else {
        // Shown at once, before the database reload arrives.
        auto &again = model.sections();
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
    const SectionHost::ReloadHold hold(QStringList{book->id.value_or(QString())});
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!guard)
        co_return;
    auto &list = model.sections();
    for (const auto &section : sections) {
        if (!section->id || section->id->isEmpty())
            section->id = FormatUtil::getUUID();
        if (!section->bookId)
            section->bookId = book->id;
        section->status = 1;
        section->manualOrder = 0;
        batch.execute(QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ?"),
                      {text(section->bookId)});
        // Items keep their positions as orders, so the item order holds.
        int j = 0;
        for (const auto &item : section->attachments)
            item->manualOrder = j++;
        addSectionRows(batch, section, false);
        // The in-memory orders follow the rows: each new one pushes the
        // others down.
        for (const auto &other : list)
            other->manualOrder = other->manualOrder.value_or(0) + 1;
        list.insert(list.begin(), section);
    }
    model.refresh();
    const QString now = FormatUtil::getTimeFormat();
    stampBook(batch, *book, now, true);
    book->reorderUpdateTime = now;
    book->updateTime = now;
    co_await batch.commit();
    if (guard)
        fireAndForget(updateBook());
}

QCoro::Task<> SectionLogic::delete_(std::vector<SectionsPtr> sections)
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    const QString bookId = book->id.value_or(QString());
    const SectionHost::ReloadHold hold(QStringList{bookId});
    const QString now = FormatUtil::getTimeFormat();
    bool mapChanged = false;
    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!guard)
        co_return;
    for (const auto &section : sections) {
        section->status = -1;
        batch.update(QStringLiteral("Section"), section->toDBJson(), QStringLiteral("id = ?"), {text(section->id)});
        if (book->mapView) {
            auto &items = book->mapView->items;
            const auto before = items.size();
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const auto &item) { return item.sectionId == section->id; }),
                        items.end());
            if (items.size() != before) {
                book->mapView->updateTime = now;
                mapChanged = true;
            }
        }
        auto &selection = model.selection;
        selection.erase(std::remove(selection.begin(), selection.end(), section), selection.end());
    }
    book->reorderUpdateTime = now;
    book->updateTime = now;
    stampBook(batch, *book, now, true);
    co_await batch.commit();
    // The local folders go once the rows say the sections are deleted: a
    // failed commit leaves every file with its row. The server's copies are
    // removed by the merge once the book's upload has been accepted, so a
    // refused upload leaves the server's book whole.
    for (const auto &section : sections)
        BookFolderTree::removeSectionFolder(bookId, section->id.value_or(QString()));
    if (mapChanged)
        co_await MapViewService::save(*book, *book->mapView);
    if (!guard)
        co_return;
    model.refresh();
    fireAndForget(updateBook());
}

QCoro::Task<std::vector<SectionsPtr>> SectionLogic::withoutLocalFiles(std::vector<SectionsPtr> sections)
{
    // Every live file's path first; the disk is asked on a worker when
    // there are many of them.
    std::vector<std::vector<QString>> paths(sections.size());
    std::vector<bool> unnamed(sections.size(), false);
    QStringList all;
    for (size_t i = 0; i < sections.size(); ++i) {
        for (const AttachmentsPtr &item : sections[i]->attachments) {
            if (!item || item->status < 0 || !item->file)
                continue;
            const auto path = BookFolderTree::filePath(item->file->attachmentPath.value_or(QString()),
                                                       item->file->originalFileName.value_or(QString()));
            if (!path) {
                unnamed[i] = true;
                continue;
            }
            paths[i].push_back(*path);
            all << *path;
        }
    }
    const QSet<QString> missing = co_await FilePresence::missing(all, FilePresence::RegularFile);
    std::vector<SectionsPtr> out;
    for (size_t i = 0; i < sections.size(); ++i) {
        const bool lacking = unnamed[i] || std::any_of(paths[i].begin(), paths[i].end(), [&](const QString &path) {
                                 return missing.contains(path);
                             });
        if (lacking)
            out.push_back(sections[i]);
    }
    co_return out;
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
    // The copies are the books of the account signed in when the copy
    // began. Another one may sign in while the disk is asked, the records
    // are made or the files are copied (then nothing is stored), or while
    // the rows are built and committed off the loop (then they are stored
    // but not sent under the new login).
    const QString user = CurrentUser::id();
    // A copy of a file that is not on this machine would be an item whose
    // content exists nowhere: such sections are not copied, and the user is
    // told which. The disk is asked first, before anything else is decided.
    std::vector<SectionsPtr> selected = model.selection;
    const std::vector<SectionsPtr> notLocal = co_await withoutLocalFiles(selected);
    if (!guard || CurrentUser::id() != user)
        co_return;
    const BookPtr current = model.book();
    // The copies are written into these very books in memory once stored.
    QStringList held{current->id.value_or(QString())};
    for (const BookPtr &target : targets)
        held << target->id.value_or(QString());
    const SectionHost::ReloadHold hold(std::move(held));
    const QString now = FormatUtil::getTimeFormat();
    const bool intoCurrent = std::any_of(targets.begin(), targets.end(),
                                         [&](const BookPtr &target) { return target->id == current->id; });

    // Each section's order becomes its place in the manual order (deleted
    // ones keep their places among the others), in memory and, when copies
    // go into this book, in its row in the same batch: the shift below then
    // acts on the same orders, and each copy lands right after its source
    // whatever gaps the stored orders had.
    std::vector<SectionsPtr> ordered = model.sections();
    std::stable_sort(ordered.begin(), ordered.end(), [](const SectionsPtr &a, const SectionsPtr &b) {
        return a->manualOrder.value_or(0) < b->manualOrder.value_or(0);
    });
    int order = 0;
    for (const auto &section : ordered)
        section->manualOrder = order++;

    if (!notLocal.empty()) {
        LoadingManager::showErrorSync(tr2("Not copied, the files are not downloaded: ",
                                          "ファイルがダウンロードされていないためコピーできません: ")
                                      + titlesOf(notLocal));
        std::erase_if(selected, [&](const SectionsPtr &s) {
            return std::find(notLocal.begin(), notLocal.end(), s) != notLocal.end();
        });
    }
    if (selected.empty())
        co_return;
    std::stable_sort(selected.begin(), selected.end(), [](const SectionsPtr &a, const SectionsPtr &b) {
        return a->manualOrder.value_or(0) > b->manualOrder.value_or(0);
    });

    // Every copy's records are made first and its files copied on a worker
    // (the overlay shows the progress) before anything is stored. A failure,
    // or a page closed meanwhile, removes what was copied and leaves the
    // books, their rows and the lists in memory as they were.
    std::vector<std::pair<BookPtr, std::vector<SectionsPtr>>> made;
    const auto removeCopies = [&made] {
        for (const auto &[target, copies] : made)
            for (const auto &copy : copies)
                BookFolderTree::removeSectionFolder(target->id.value_or(QString()), copy->id.value_or(QString()));
    };
    const auto copyFailed = [&](const QString &why) {
        removeCopies();
        if (!why.isEmpty())
            Log::writeString(QStringLiteral("Section copy failed: ") + why);
        LoadingManager::showErrorSync(tr2("Could not copy: ", "コピーできませんでした: ") + titlesOf(selected));
    };
    // The records of thousands of items take tens of ms to make: a slice of
    // them per turn of the loop. Each source's item list is taken as it is
    // now, so the copy is of one state of the section. A page closed or
    // another account signed in meanwhile copies nothing.
    FileCopies files;
    try {
        size_t sinceTurn = 0;
        for (const BookPtr &target : targets) {
            made.emplace_back(target, std::vector<SectionsPtr>{});
            const bool same = target->id == current->id;
            const QString targetId = target->id.value_or(QString());
            for (const auto &source : selected) {
                const SectionsPtr copy = same ? BookDuplicator::duplicateWithoutItems(*source, targetId)
                                              : BookDuplicator::duplicateWithoutItems(*source, targetId, target->title());
                made.back().second.push_back(copy);
                const QString copyId = copy->id.value_or(QString());
                const std::vector<AttachmentsPtr> items = source->attachments;
                for (const AttachmentsPtr &item : items) {
                    if (!item || item->status < 0)
                        continue;
                    copy->attachments.push_back(BookDuplicator::duplicate(*item, targetId, copyId, &files));
                    if (++sinceTurn < recordsPerTurn)
                        continue;
                    sinceTurn = 0;
                    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                    if (!guard || CurrentUser::id() != user) {
                        removeCopies();
                        co_return;
                    }
                }
            }
        }
    } catch (...) {
        ErrorCapture::report(std::current_exception());
        copyFailed(QString());
        co_return;
    }
    const FileCopyJob::Result copied = co_await FileCopyJob::run(std::move(files), [](qint64 done, qint64 total) {
        LoadingManager::setStatus(L10n::get().copy_progress(done, total));
    });
    if (!copied.ok) {
        copyFailed(copied.error);
        co_return;
    }
    if (!guard || CurrentUser::id() != user) {
        removeCopies();
        co_return;
    }

    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    if (!guard) {
        removeCopies();
        co_return;
    }

    // Each copy's order and title are decided here, on the loop; the rows
    // then go into the batch on a worker (10,000 rows for a section of 5,000
    // files held the loop for tens of ms), in the order in which they are
    // written. The copies are this coroutine's own until they are stored:
    // nothing else reads or changes them meanwhile.
    if (intoCurrent) {
        static const QString sql = QStringLiteral("UPDATE Section SET manualOrder = ? WHERE id = ?");
        for (const auto &section : ordered)
            batch.execute(sql, {*section->manualOrder, text(section->id)});
    }
    struct CopyRows {
        QVariantList shift;
        SectionsPtr copy;
    };
    struct TargetRows {
        QVariant id;
        bool same = false;
        std::vector<CopyRows> copies;
    };
    std::vector<TargetRows> plan;
    for (const auto &[target, copies] : made) {
        TargetRows &rows = plan.emplace_back();
        rows.id = text(target->id);
        rows.same = target->id == current->id;
        for (size_t i = 0; i < copies.size(); ++i) {
            const SectionsPtr &copy = copies[i];
            if (rows.same) {
                copy->manualOrder = selected[i]->manualOrder.value_or(0) + 1;
                const QString title = selected[i]->title.value_or(QString());
                copy->title = L10n::isJapanese() ? title + QStringLiteral("のコピー") : QStringLiteral("Copy Of") + title;
                rows.copies.push_back({{text(current->id), *copy->manualOrder}, copy});
            } else {
                copy->manualOrder = 0;
                rows.copies.push_back({{rows.id}, copy});
            }
        }
    }
    // Held by the worker too: it outlives this coroutine if need be.
    struct Building {
        DbBatch batch;
        // The files of the copies into this book found in place, for the
        // page's redraw below.
        std::vector<FilePtr> present;
    };
    const auto building = std::make_shared<Building>(Building{std::move(batch), {}});
    auto buildRows = [building, plan = std::move(plan), now] {
        static const QString shiftFrom =
            QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ? AND manualOrder >= ?");
        static const QString shiftAll = QStringLiteral("UPDATE Section SET manualOrder = manualOrder + 1 WHERE bookId = ?");
        for (const TargetRows &target : plan) {
            stampBook(building->batch, target.id, now, true);
            for (const CopyRows &rows : target.copies) {
                building->batch.execute(target.same ? shiftFrom : shiftAll, rows.shift);
                addSectionRows(building->batch, rows.copy, true);
                if (!target.same)
                    continue;
                for (const auto &item : rows.copy->attachments)
                    if (item->file && SectionTileState::inBookTree(*item->file))
                        building->present.push_back(item->file);
            }
        }
        return true;
    };
    try {
        co_await onWorker<bool>(std::move(buildRows));
    } catch (...) {
        removeCopies();
        throw;
    }
    if (!guard) {
        removeCopies();
        co_return;
    }
    try {
        co_await building->batch.commit();
    } catch (...) {
        removeCopies();
        throw;
    }

    // The lists in memory follow the rows just written.
    std::vector<AttachmentsPtr> uploads;
    QStringList others;
    for (const auto &[target, copies] : made) {
        target->updateTime = now;
        target->reorderUpdateTime = now;
        if (!target->sections)
            target->sections = std::vector<SectionsPtr>{};
        const bool same = target->id == current->id;
        if (!same)
            others << target->id.value_or(QString());
        for (const auto &copy : copies) {
            const int at = *copy->manualOrder;
            for (const auto &other : *target->sections)
                if (other->manualOrder.value_or(0) >= at)
                    other->manualOrder = other->manualOrder.value_or(0) + 1;
            const auto index = std::min<size_t>(size_t(at), target->sections->size());
            target->sections->insert(target->sections->begin() + qsizetype(index), copy);
            for (const auto &item : copy->attachments)
                if (item->file)
                    uploads.push_back(item);
        }
    }
    // The page's redraw looks at every file of the new sections on disk:
    // after a large copy, a turn of its own, apart from the last slice of
    // uploads.
    const bool large = uploads.size() > uploadsPerTurn;
    co_await queueUploads(std::move(uploads), user);
    if (large)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!guard)
        co_return;
    {
        // The files just copied and found in place need no look on disk
        // from the redraw.
        const SectionTileState::KnownPresent present(std::move(building->present));
        model.refresh();
    }
    // The books are the previous account's once another one signed in: not
    // sent under the new one's login; that account's next synchronisation
    // sends them.
    if (CurrentUser::id() != user)
        co_return;
    if (intoCurrent)
        fireAndForget(updateBook());
    if (!others.isEmpty())
        fireAndForget(updateBooks(others));
}

QCoro::Task<> SectionLogic::queueUploads(std::vector<AttachmentsPtr> items, QString user)
{
    // Each upload looks its file up on disk and logs a line: thousands of
    // them in one go held the window for a tenth of a second, so they go a
    // slice per turn of the loop. Another account signing in meanwhile
    // (also while the rows were being written) cleared the queues for
    // itself; these files are the previous account's and its next
    // synchronisation uploads them.
    const std::chrono::milliseconds nextTurn(0);
    auto &sync = SynchronizationService::getInstance();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % uploadsPerTurn == 0) {
            if (i > 0)
                co_await QCoro::sleepFor(nextTurn);
            if (CurrentUser::id() != user)
                co_return;
        }
        sync.uploadFile(items[i]);
    }
}

QCoro::Task<QString> SectionLogic::export_(std::vector<SectionsPtr> sections)
{
    auto &host = SectionHost::get();
    // Without an archive writer nothing could be written: say so rather than
    // name a folder that received nothing.
    if (!host.exportSection) {
        LoadingManager::notAvailable();
        co_return QString();
    }
    const auto exportSection = host.exportSection;
    ExportResult result;
    if (host.chooseFolder)
        result.folder = co_await host.chooseFolder();
    if (result.folder && result.folder->isEmpty())
        result.folder.reset();
    if (!result.folder)
        co_return result.message();
    for (const auto &section : sections) {
        const QString title = section->title.value_or(QString());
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

QCoro::Task<AttachmentsPtr> SectionLogic::importFile(QString bookId, SectionsPtr section, QString sourcePath,
                                                     std::optional<qint64> size)
{
    // The last component of the path, whatever the platform's separator.
    const QString name = QFileInfo(sourcePath).fileName();
    const auto type = FileUtil::getAttachmentType(name);
    if (name.isEmpty() || !type || type->isEmpty())
        co_return AttachmentsPtr();
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        co_return AttachmentsPtr();
    const QString sectionId = section->id.value_or(QString());
    const QString id = FormatUtil::getUUID();
    const auto folder = BookFolderTree::attachmentPath(bookId, sectionId, id);
    const auto target = folder ? BookFolderTree::filePath(*folder, name) : std::nullopt;
    if (!target)
        co_return AttachmentsPtr(); // a name that cannot be a single path component
    QString written;
    try {
        written = co_await FileUtil::saveFile(*target, sourcePath);
    } catch (...) {
        written.clear();
    }
    if (written.isEmpty() || !QFileInfo(*target).isFile()) {
        BookFolderTree::removeFileFolder(*folder);
        co_return AttachmentsPtr();
    }
    const QString now = FormatUtil::getTimeFormat();
    File::Args fileArgs;
    fileArgs.id = id;
    fileArgs.bookId = bookId;
    fileArgs.sectionId = sectionId;
    fileArgs.fileSize = FormatUtil::getSizeFormat(size.value_or(source.size()));
    fileArgs.fileUpdateTime = now;
    fileArgs.originalFileName = name;
    fileArgs.title = CommonUtil::getTitle(name);
    fileArgs.previewTitle = name;
    fileArgs.attachmentPath = *folder;
    fileArgs.attachmentType = *type;
    fileArgs.isUploaded = false;
    Attachments::Args args;
    args.id = id;
    args.bookId = bookId;
    args.sectionId = sectionId;
    args.sectionTitle = section->title.value_or(QString());
    args.file = File::create(fileArgs);
    args.createTime = now;
    args.updateTime = now;
    AttachmentsPtr item = Attachments::create(args);
    item->status = 1;
    co_return item;
}

void SectionLogic::reportSkipped(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    LoadingManager::showErrorSync(tr2("Not added: ", "追加できませんでした: ") + names.join(QStringLiteral(", ")));
}

QCoro::Task<QStringList> SectionLogic::dragFiles(SectionsPtr section, std::vector<DroppedFile> files)
{
    QPointer<SectionPageState> guard(&model);
    const QString bookId = model.book()->id.value_or(QString());
    QStringList skipped;
    std::vector<AttachmentsPtr> items;
    for (const DroppedFile &dropped : files) {
        AttachmentsPtr item = co_await importFile(bookId, section, dropped.path, dropped.size);
        if (!item) {
            skipped << dropped.path;
            continue;
        }
        items.push_back(item);
    }
    reportSkipped(skipped);
    if (!guard) {
        // The page went while the files were copied: nothing saves them.
        discardImported(items);
        co_return skipped;
    }
    if (!items.empty()) {
        section->attachments.insert(section->attachments.end(), items.begin(), items.end());
        fireAndForget(saveSection(section));
    }
    co_return skipped;
}

void SectionLogic::discardImported(const std::vector<AttachmentsPtr> &items)
{
    for (const auto &item : items)
        if (item && item->file)
            BookFolderTree::removeFileFolder(item->file->attachmentPath.value_or(QString()));
}

QCoro::Task<> SectionLogic::updateBook(BookPtr server)
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    if (!book->id || book->id->isEmpty())
        co_return;
    // The merge walks every item of the book: after a large change (a copy
    // of thousands of items) it starts on a turn of its own, once the page
    // has been redrawn, rather than holding the loop for both.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    auto &sync = SynchronizationService::getInstance();
    BookPtr merged = co_await sync.mergeBook(book, server);
    // The merged book as it is now, its text built on a worker: the text of
    // a book of thousands of items holds up the event loop for a tenth of a
    // second and more.
    const auto updateTime = merged->updateTime;
    const QString metadata = co_await BookJsonSnapshot::toJsonText(*merged);
    const qint64 revision = co_await SQLIteService::getInstance().getBaseRevisionById(*merged->id);
    std::vector<BookUploadRequest> requests{SynchronizationService::requestFor(metadata, *merged->id, revision, updateTime)};
    const UploadResult result = co_await sync.uploadBooks(std::move(requests));
    if (result == ErrorState::uneditable)
        LoadingManager::toast();
    if (guard)
        fireAndForget(syncSections());
    if (server) {
        if (const auto cover = BookFolderTree::coverPath(*merged->id))
            QFile::remove(*cover);
        TransferQueue::_getInstance()->downloadCover(merged, SynchronizationService::getCoverDownloadFilePath(*merged));
    }
}

QCoro::Task<> SectionLogic::updateMapView(QStringList replacedPictures)
{
    const BookPtr book = model.book();
    const QString id = book->id.value_or(QString());
    if (id.isEmpty())
        co_return;
    auto &store = SQLIteService::getInstance();
    const qint64 before = co_await store.getBaseRevisionById(id);
    co_await updateBook();
    if (replacedPictures.isEmpty())
        co_return;
    const qint64 after = co_await SQLIteService::getInstance().getBaseRevisionById(id);
    if (after <= before) {
        Log::writeString(QStringLiteral("map view of %1 not uploaded; its replaced pictures stay on the server").arg(id));
        co_return;
    }
    for (const QString &name : replacedPictures)
        fireAndForget(MapViewFiles::deleteMapViewContent(id, name));
}

QCoro::Task<> SectionLogic::updateBooks(QStringList bookIds)
{
    const auto books = co_await SQLIteService::getInstance().getBookBeanByIds(bookIds);
    std::vector<BookUploadRequest> requests;
    for (const BookPtr &book : books) {
        const qint64 revision = co_await SQLIteService::getInstance().getBaseRevisionById(book->id.value_or(QString()));
        requests.push_back(SynchronizationService::requestFor(*book, revision, book->updateTime));
    }
    co_await SynchronizationService::getInstance().uploadBooks(requests);
    if (auto &refresh = SectionHost::get().refreshBookList)
        refresh();
}

QCoro::Task<> SectionLogic::syncSections()
{
    QPointer<SectionPageState> guard(&model);
    const QString id = model.book()->id.value_or(QString());
    // Reading a book of thousands of items back and redrawing the page for
    // it each take tens of ms: each gets a turn of the loop of its own,
    // apart from the upload's end that asked for them.
    const std::chrono::milliseconds nextTurn(0);
    co_await QCoro::sleepFor(nextTurn);
    co_await SectionHost::get().reloadBook(id);
    co_await QCoro::sleepFor(nextTurn);
    if (guard)
        model.refresh();
}

QCoro::Task<> SectionLogic::sync()
{
    QPointer<SectionPageState> guard(&model);
    const BookPtr book = model.book();
    const QString id = book->id.value_or(QString());
    LoadingManager::show();
    struct Dismiss {
        ~Dismiss() { LoadingManager::dismiss(); }
    } dismiss;
    BookRequestBean request(std::nullopt, QStringList{id});
    const auto reply = co_await ApiService::_getInstance().getAllBooksOptimized(std::move(request));
    if (!reply) {
        // No answer is not an answer without the book: everything stays.
        LoadingManager::showErrorSync(tr2("Could not reach the server", "サーバーに接続できませんでした"));
        co_return;
    }
    // A listing that names the book only as deleted lacks it too.
    const auto found = std::find_if(reply->begin(), reply->end(), [&](const ResponseBookBean &r) {
        return r.uuid == id && !r.deleted.value_or(false);
    });
    if (found == reply->end()) {
        auto &books = SectionHost::get().books();
        books.erase(std::remove_if(books.begin(), books.end(), [&](const BookPtr &b) { return b->id == id; }),
                    books.end());
        if (guard)
            model.refresh();
        co_return;
    }
    const ResponseBookBean r = *found;
    auto &db = SQLIteService::getInstance();
    const auto items = co_await db.getItems();
    const auto stored = items.constFind(id);
    const bool known = stored != items.constEnd();
    if (known && stored->baseRevision == r.baseRevision) {
        book->permission = r.permission.value_or(0);
        co_await db.updateBook(book);
        if (guard)
            model.refresh();
        co_return;
    }
    ResponseBookDBBean row;
    row.uuid = r.uuid;
    row.createTime = r.createTime;
    row.updateTime = r.updateTime;
    row.ownerId = r.ownerId;
    row.baseRevision = r.baseRevision;
    row.userId = db._getUserId();
    {
        // Written whether or not a row was stored for the book before.
        DbBatch batch = co_await db.getBatch();
        batch.insert(QStringLiteral("Item"), row.toDBJson(), ConflictAlgorithm::Replace);
        co_await batch.commit();
    }
    if (r.metadata && guard) {
        BookPtr server = r.metadata;
        server->permission = r.permission.value_or(0);
        server->ownerId = r.ownerId;
        server->userId = known ? stored->userId : std::optional<QString>(db._getUserId());
        co_await updateBook(server);
    }
}
