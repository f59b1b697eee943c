#include "search/pdf_util.h"

#include "books/text_cache.h"
#include "base/search_text.h"
#include "search/search_util.h"
#include "base/async.h"


#include <QCoroFuture>

#include <algorithm>

PdfUtil &PdfUtil::instance()
{
    static PdfUtil *util = new PdfUtil;
    return *util;
}

PdfUtil::PdfUtil() = default;

QCoro::Task<bool> PdfUtil::pdfFileContainsText(PdfSearchObject object)
{
    const SearchText::Found found = co_await pdfFindText(std::move(object));
    co_return found.found;
}

QCoro::Task<SearchText::Found> PdfUtil::pdfFindText(PdfSearchObject object)
{
    auto answer = std::make_shared<QPromise<SearchText::Found>>();
    answer->start();
    QFuture<SearchText::Found> future = answer->future();
    try {
        instance().joinQueue(std::move(object), answer);
    } catch (...) {
        co_return SearchText::Found{};
    }
    co_await future;
    if (future.resultCount() > 0)
        co_return future.result();
    co_return SearchText::Found{};
}

int PdfUtil::waiting() const
{
    int count = 0;
    for (const auto &list : _queue)
        count += int(list.size());
    return count;
}

void PdfUtil::joinQueue(PdfSearchObject object, std::shared_ptr<QPromise<SearchText::Found>> answer)
{
    Waiter waiter;
    waiter.search = std::move(object);
    waiter.answer = std::move(answer);
    waiter.wanted = SearchText::fold(waiter.search.text);
    if (_queue.isEmpty())
        fireAndForget(SearchUtil::instance().startSearchIndexForPdfs());
    // No run can reach the PDF (neither switch is on): answer at once rather
    // than leave the search waiting.
    if (!SearchUtil::instance().running()) {
        answerFromCache(std::move(waiter));
        return;
    }
    _addListener();
    _queue[waiter.search.pdfFile].push_back(std::move(waiter));
}

void PdfUtil::_addListener()
{
    if (_fileDone)
        return;
    _fileDone = connect(&SearchUtil::instance(), &SearchUtil::pathDone, this, &PdfUtil::_onFileDone);
    _runEnded = connect(&SearchUtil::instance(), &SearchUtil::runEnded, this, &PdfUtil::_onListenerDone);
    _pages = connect(&SearchUtil::instance(), &SearchUtil::pagesExtracted, this, &PdfUtil::_onPages);
}

void PdfUtil::_onPages(const QString &path, int firstPage, const QString &text)
{
    const auto it = _queue.find(path);
    if (it == _queue.end())
        return;
    std::vector<Waiter> &waiters = it.value();
    for (auto w = waiters.begin(); w != waiters.end();) {
        if (!w->following) {
            // A search that joined while the PDF was under way starts with
            // the pages it sees: a match there is a true hit on its page,
            // though an earlier page it missed may hold the text too.
            w->following = true;
            w->tail.clear();
            // The text of a later run begins with the break before its
            // first page.
            w->breaksBeforeTail = std::max(firstPage - 1, 0);
        }
        if (w->wanted.isEmpty()) {
            ++w;
            continue;
        }
        const QString searched = w->tail + text;
        const qsizetype at = searched.indexOf(w->wanted);
        if (at >= 0) {
            w->answer->addResult(SearchText::Found{
                true, w->breaksBeforeTail + int(QStringView(searched).left(at).count(QChar(SearchText::pageBreak)))});
            w->answer->finish();
            w = waiters.erase(w);
            continue;
        }
        qsizetype keep = std::min(searched.size(), w->wanted.size() - 1);
        qsizetype from = searched.size() - keep;
        if (from > 0 && from < searched.size() && searched.at(from).isLowSurrogate())
            --from;
        w->breaksBeforeTail += int(QStringView(searched).left(from).count(QChar(SearchText::pageBreak)));
        w->tail = searched.mid(from);
        ++w;
    }
    if (waiters.empty()) {
        _queue.erase(it);
        if (_queue.isEmpty())
            dispose();
    }
}

void PdfUtil::_onFileDone(const QString &path)
{
    const auto it = _queue.find(path);
    if (it == _queue.end())
        return;
    std::vector<Waiter> waiters = std::move(it.value());
    _queue.erase(it);
    for (Waiter &waiter : waiters)
        answerFromCache(std::move(waiter));
    if (_queue.isEmpty())
        dispose();
}

void PdfUtil::_onListenerDone()
{
    // The run is over: a PDF it passed before the search joined has its
    // cache now; every other waiting search is answered no.
    auto queue = std::move(_queue);
    _queue.clear();
    dispose();
    for (auto &list : queue)
        for (Waiter &waiter : list)
            answerFromCache(std::move(waiter));
}

void PdfUtil::dispose()
{
    disconnect(_fileDone);
    disconnect(_runEnded);
    disconnect(_pages);
    _fileDone = {};
    _runEnded = {};
    _pages = {};
    auto queue = std::move(_queue);
    _queue.clear();
    for (auto &list : queue)
        for (Waiter &waiter : list) {
            waiter.answer->addResult(SearchText::Found{});
            waiter.answer->finish();
        }
}

void PdfUtil::answerFromCache(Waiter waiter)
{
    // The cache is read off the event loop; it may be megabytes.
    runOnWorker([waiter = std::move(waiter)] {
        SearchText::Found found;
        if (const auto stamp = TextCache::stampOf(waiter.search.pdfFile, waiter.search.md5))
            if (const auto lookup = TextCache::find(waiter.search.txtPath, *stamp, waiter.search.text); lookup && !lookup->failed)
                found = lookup->found;
        waiter.answer->addResult(found);
        waiter.answer->finish();
    }, WorkerPool::ContentRead);
}
