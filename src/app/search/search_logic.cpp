#include "app/search/search_logic.h"

#include "books/store/sqlite_service.h"
#include "l10n/app_localizations.h"
#include "search/file_content_matching.h"
#include "search/pdf_util.h"
#include "search/search_util.h"
#include "books/text_cache.h"
#include "base/async.h"

#include <algorithm>

#include <QCoreApplication>

QString SearchLogic::backgroundWarning()
{
    return QCoreApplication::translate("SearchLogic",
                                       "This may consume more memory and slow down the application before completion.");
}

struct SearchLogic::FileRun {
    quint64 generation;
    QString text;
    std::vector<FilePtr> files;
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
    co_await SQLIteService::getInstance().setSearchHistory(history);
    std::vector<BookPtr> books = co_await SQLIteService::getInstance().getBooksBySearch(text);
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
    SQLIteService &db = SQLIteService::getInstance();
    std::vector<SectionsPtr> sections = co_await db.getSectionsBySearch(text);
    // getSectionList: each section with its items and their files, for the
    // tile's preview.
    for (const SectionsPtr &section : sections) {
        const QString sectionId = section->id.value_or(QString());
        section->attachments = co_await db.getAttachmentsFromSectionId(sectionId);
        for (const AttachmentsPtr &item : section->attachments) {
            const QString itemId = item->id.value_or(QString());
            FilePtr file = co_await db.getFileFromId(itemId);
            if (file)
                item->file = file;
        }
        if (!current(model, generation))
            co_return;
    }
    if (!current(model, generation))
        co_return;
    model->sections = std::move(sections);
    model->searchingSections = false;
    model->notify();
}

QCoro::Task<> SearchLogic::startFileSearch(QPointer<SearchPageModel> model, QString text, quint64 generation)
{
    std::vector<FilePtr> all = co_await SQLIteService::getInstance().getLiveFilesForUser();
    if (!current(model, generation))
        co_return;
    auto run = std::make_shared<FileRun>();
    run->generation = generation;
    run->text = text;
    for (FilePtr &file : all)
        if (file && file->attachmentType && FileContentMatching::searchableFileAttachementTypes.contains(*file->attachmentType))
            run->files.push_back(std::move(file));
    model->filesLeft = int(run->files.size());
    model->pendingScans = 1;
    model->files.clear();
    model->notify();
    // A few checks at a time: each takes the next file when it is done, so
    // thousands of files never run as thousands of tasks at once.
    const int lanes = std::min<int>(maxParallelChecks, int(run->files.size()));
    for (int i = 0; i < lanes; ++i) {
        ++model->pendingScans;
        fireAndForget(checkFiles(model, run));
    }
    if (--model->pendingScans == 0) {
        model->fileSearchDone = true;
        model->notify();
    }
}

namespace {
std::optional<SearchFileObject> checkOf(const FilePtr &file, const QString &text)
{
    const std::optional<QString> path = TextCache::filePath(*file);
    if (!path)
        return std::nullopt;
    SearchFileObject check;
    check.path = *path;
    check.file = file;
    check.text = text;
    return check;
}
} // namespace

QCoro::Task<> SearchLogic::checkFiles(QPointer<SearchPageModel> model, std::shared_ptr<FileRun> run)
{
    while (current(model, run->generation) && run->next < run->files.size()) {
        const FilePtr file = run->files[run->next++];
        bool match = false;
        const std::optional<SearchFileObject> check = checkOf(file, run->text);
        if (check) {
            try {
                match = co_await FileContentMatching::isFileMatching(*check);
            } catch (...) {
                match = false; // a failed check is no match
            }
        }
        if (!current(model, run->generation))
            co_return;
        if (match)
            model->files.push_back(file);
        --model->filesLeft;
        model->notify();
    }
    if (!current(model, run->generation))
        co_return;
    if (--model->pendingScans == 0)
        model->fileSearchDone = true;
    model->notify();
}

QCoro::Task<> SearchLogic::clearHistory()
{
    if (!_model)
        co_return;
    _model->history.clear();
    _model->notify();
    // (nothing of this object is used after the await)
    // Cleared means gone, also the next time the page opens.
    co_await SQLIteService::getInstance().setSearchHistory(QStringList());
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
    const std::vector<BookPtr> books = co_await SQLIteService::getInstance().getBookBeanByIds(ids);
    if (books.empty() || !books.front()->sections)
        co_return;
    const BookPtr book = books.front();
    const auto &list = *book->sections;
    const auto it = std::find_if(list.begin(), list.end(), [&](const SectionsPtr &s) { return s && s->id == section->id; });
    if (it == list.end())
        co_return;
    const SectionsPtr found = *it;
    if (found->attachments.size() == 1 && found->attachments.front()->file) {
        std::vector<FileOrWebSection> items;
        items.push_back(FileOrWebSection::fromFile(found->attachments.front()->file));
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
    std::vector<FileOrWebSection> items;
    items.push_back(FileOrWebSection::fromFile(file));
    co_await hooks().openViewer(std::move(items), 0);
}
