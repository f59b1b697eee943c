#include "app/search/search_logic.h"

#include "library/book_service.h"
#include "library/library_settings.h"
#include "library/section_service.h"
#include "l10n/app_localizations.h"
#include "search/file_content_matching.h"
#include "search/pdf_util.h"
#include "search/search_util.h"
#include "books/text_cache.h"
#include "base/async.h"
#include "base/workers/worker_task.h"

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

#include <QCoreApplication>

QString SearchLogic::backgroundWarning()
{
    return QCoreApplication::translate("SearchLogic",
                                       "This may consume more memory and slow down the application before completion.");
}

struct SearchLogic::FileRun {
    quint64 generation;
    // Files whose content the lanes read, and the next one to take.
    std::vector<SearchFileObject> reads;
    std::size_t next = 0;
};

void SearchLogic::opened() { SearchUtil::instance().setEnable(true); }

void SearchLogic::closed()
{
    if (_model)
        ++_model->generation;
    SearchUtil::instance().setEnable(false);
    PdfUtil::instance().dispose();
}

void SearchLogic::fieldChanged(const QString &text)
{
    if (!_model)
        return;
    _model->fieldText = text;
    if (text.isEmpty() && !_model->searchText.isEmpty()) {
        // Back to the Recent view; running checks have nothing to show.
        _model->searchText.clear();
        ++_model->generation;
        _model->pendingScans = 0;
        _model->filesLeft = 0;
    }
    _model->notify();
}

QCoro::Task<> SearchLogic::startSearch(QPointer<SearchPageModel> model, QString text)
{
    if (!model || text.isEmpty())
        co_return;
    const quint64 generation = ++model->generation;
    model->searchText = text;
    model->history.removeAll(text);
    model->history.prepend(text);
    model->pendingScans = 0;
    model->filesLeft = 0;
    model->fileSearchDone = false;
    model->files.clear();
    model->pdfPages.clear();
    co_await runBookSearch(model, generation);
    if (!current(model, generation))
        co_return;
    co_await runSectionSearch(model, generation);
    if (!current(model, generation))
        co_return;
    fireAndForget(startFileSearch(model, text, generation));
}

QCoro::Task<> SearchLogic::runBookSearch(QPointer<SearchPageModel> model, quint64 generation)
{
    model->searchingBooks = true;
    model->notify();
    const QStringList history = model->history;
    const QString text = model->searchText;
    co_await LibrarySettings::storeSearchHistory(history);
    std::vector<BookPtr> books = co_await BookService::search(text);
    if (!current(model, generation))
        co_return;
    model->books = std::move(books);
    model->searchingBooks = false;
    model->notify();
}

QCoro::Task<> SearchLogic::runSectionSearch(QPointer<SearchPageModel> model, quint64 generation)
{
    model->searchingSections = true;
    model->notify();
    const QString text = model->searchText;
    // Each section with its items and their files, for the tile's preview.
    SectionService::Wanted wanted = [model, generation] { return current(model, generation); };
    std::vector<SectionsPtr> sections = co_await SectionService::search(text, std::move(wanted));
    if (!current(model, generation))
        co_return;
    model->sections = std::move(sections);
    model->searchingSections = false;
    model->notify();
}

namespace {
// A searchable file and the first look at it.
struct Looked {
    SearchFileObject check;
    FileContentMatching::FirstLook look = FileContentMatching::FirstLook::Missing;
};

// The searchable files and the first look at each, on a worker: thousands
// of files are thousands of look-ups on the disk.
QCoro::Task<std::vector<Looked>> firstLooks(std::vector<FilePtr> files, const QString &text)
{
    auto work = [files = std::move(files), text] {
        std::vector<Looked> looks;
        for (const FilePtr &file : files) {
            if (!file || !file->attachmentType
                || !FileContentMatching::searchableFileAttachementTypes.contains(*file->attachmentType))
                continue;
            Looked looked;
            looked.check.file = file;
            looked.check.text = text;
            // No place in the book folders: never on the machine.
            if (const std::optional<QString> path = TextCache::filePath(*file)) {
                looked.check.path = *path;
                looked.look = FileContentMatching::firstLook(file, *path, text);
            }
            looks.push_back(std::move(looked));
        }
        return looks;
    };
    return onWorker<std::vector<Looked>>(std::move(work), WorkerPool::ContentRead);
}

// Waiting checks started in one turn of the loop.
constexpr std::size_t waitingPerTurn = 64;
} // namespace

QCoro::Task<> SearchLogic::startFileSearch(QPointer<SearchPageModel> model, QString text, quint64 generation)
{
    std::vector<FilePtr> all = co_await BookService::searchableFiles();
    if (!current(model, generation))
        co_return;
    model->pendingScans = 1;
    model->files.clear();
    model->pdfPages.clear();
    model->notify();
    // Names and titles of every file first: their matches show before any
    // content is read, however long the reads take.
    std::vector<Looked> looks = co_await firstLooks(std::move(all), text);
    if (!current(model, generation))
        co_return;
    auto run = std::make_shared<FileRun>();
    run->generation = generation;
    std::vector<SearchFileObject> waiting;
    int left = 0;
    for (Looked &looked : looks) {
        switch (looked.look) {
        case FileContentMatching::FirstLook::Missing:
            break;
        case FileContentMatching::FirstLook::ByName:
            model->files.push_back(looked.check.file);
            break;
        case FileContentMatching::FirstLook::Content:
            run->reads.push_back(std::move(looked.check));
            ++left;
            break;
        case FileContentMatching::FirstLook::WaitsForIndex:
            waiting.push_back(std::move(looked.check));
            ++left;
            break;
        }
    }
    releaseOffLoop(std::move(looks));
    model->filesLeft = left;
    model->notify();
    // PDFs the index has not reached wait for it on their own, so they hold
    // up none of the reads of the other files.
    if (!waiting.empty()) {
        ++model->pendingScans;
        fireAndForget(checkWaiting(model, run, std::move(waiting)));
    }
    // A few reads at a time: each lane takes the next file when it is done,
    // so thousands of files never run as thousands of tasks at once.
    const int lanes = std::min<int>(maxParallelChecks, int(run->reads.size()));
    for (int i = 0; i < lanes; ++i) {
        ++model->pendingScans;
        fireAndForget(checkFiles(model, run));
    }
    scanEnded(*model);
}

void SearchLogic::report(SearchPageModel &model, const FilePtr &file, const FileContentMatching::Match &match)
{
    if (match.matches) {
        model.files.push_back(file);
        if (match.pdfPage && file->id)
            model.pdfPages.insert(*file->id, *match.pdfPage);
    }
    --model.filesLeft;
    model.notify();
}

void SearchLogic::scanEnded(SearchPageModel &model)
{
    if (--model.pendingScans == 0) {
        model.fileSearchDone = true;
        model.notify();
    }
}

QCoro::Task<> SearchLogic::checkFiles(QPointer<SearchPageModel> model, std::shared_ptr<FileRun> run)
{
    while (current(model, run->generation) && run->next < run->reads.size()) {
        const SearchFileObject check = run->reads[run->next++];
        FileContentMatching::Match match;
        try {
            match = co_await FileContentMatching::findTextInFile(check.text, check.file, check.path);
        } catch (...) {
            match = {}; // a failed check is no match
        }
        if (!current(model, run->generation))
            co_return;
        report(*model, check.file, match);
    }
    if (current(model, run->generation))
        scanEnded(*model);
}

QCoro::Task<> SearchLogic::checkWaiting(QPointer<SearchPageModel> model, std::shared_ptr<FileRun> run,
                                        std::vector<SearchFileObject> waiting)
{
    const std::chrono::milliseconds nextTurn(0);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (!current(model, run->generation))
            co_return;
        ++model->pendingScans;
        fireAndForget(checkOne(model, run, waiting[i]));
        if ((i + 1) % waitingPerTurn == 0)
            co_await QCoro::sleepFor(nextTurn);
    }
    if (current(model, run->generation))
        scanEnded(*model);
}

QCoro::Task<> SearchLogic::checkOne(QPointer<SearchPageModel> model, std::shared_ptr<FileRun> run, SearchFileObject check)
{
    FileContentMatching::Match match;
    try {
        match = co_await FileContentMatching::findTextInFile(check.text, check.file, check.path);
    } catch (...) {
        match = {}; // a failed check is no match
    }
    if (!current(model, run->generation))
        co_return;
    report(*model, check.file, match);
    scanEnded(*model);
}

QCoro::Task<> SearchLogic::clearHistory()
{
    if (!_model)
        co_return;
    _model->history.clear();
    _model->notify();
    // (nothing of this object is used after the await)
    // Cleared means gone, also the next time the page opens.
    co_await LibrarySettings::storeSearchHistory(QStringList());
}

QCoro::Task<> SearchLogic::setBackgroundIndex(bool on)
{
    QPointer<SearchPageModel> model = _model;
    if (!on) {
        SearchUtil::instance().setAllowBackgroundRunning(false);
    } else {
        std::optional<bool> answer;
        if (hooks().confirm)
            answer = co_await hooks().confirm(backgroundWarning());
        SearchUtil::instance().setAllowBackgroundRunning(answer == true);
    }
    if (model)
        model->notify();
}

QCoro::Task<> SearchLogic::openBook(BookPtr book)
{
    if (book && hooks().openBook)
        co_await hooks().openBook(std::move(book));
}

QCoro::Task<> SearchLogic::openSection(SectionsPtr section)
{
    if (!section || !section->bookId)
        co_return;
    QStringList ids;
    ids << *section->bookId;
    const std::vector<BookPtr> books = co_await BookService::storedBooks(ids);
    if (books.empty() || !books.front()->sections)
        co_return;
    const BookPtr book = books.front();
    const auto &list = *book->sections;
    const auto it = std::find_if(list.begin(), list.end(), [&](const SectionsPtr &s) { return s && s->id == section->id; });
    // A section deleted here since the search ran opens nothing: its items
    // would be shown, or their files fetched again.
    if (it == list.end() || (*it)->status == -1)
        co_return;
    const SectionsPtr found = *it;
    std::vector<AttachmentsPtr> live;
    for (const AttachmentsPtr &item : found->attachments)
        if (item && item->status != -1)
            live.push_back(item);
    if (live.size() == 1 && live.front()->file) {
        std::vector<FileOrWebSection> items;
        items.push_back(FileOrWebSection::fromFile(live.front()->file));
        if (hooks().openViewer)
            co_await hooks().openViewer(std::move(items), 0);
    } else if (hooks().openItemPage) {
        co_await hooks().openItemPage(book, found);
    }
}

QCoro::Task<> SearchLogic::openFile(FilePtr file)
{
    if (!file || !hooks().openViewer)
        co_return;
    FileOrWebSection item = FileOrWebSection::fromFile(file);
    // A hit inside a PDF opens the page it is on.
    if (_model && file->id) {
        const auto page = _model->pdfPages.constFind(*file->id);
        if (page != _model->pdfPages.constEnd())
            item.pdfPage = page.value();
    }
    std::vector<FileOrWebSection> items;
    items.push_back(std::move(item));
    co_await hooks().openViewer(std::move(items), 0);
}
