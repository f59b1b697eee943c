#include "search/search_util.h"

#include "books/store/sqlite_service.h"
#include "search/pdf_text.h"
#include "books/text_cache.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/workers/worker_task.h"

#include <QPointer>

SearchUtil &SearchUtil::instance()
{
    SearchUtil *util = requireLive("SearchUtil");
    return *util;
}

SearchUtil::SearchUtil() = default;

SearchUtil::~SearchUtil()
{
    _enable = false;
    _allowBackgroundRunning = false;
    if (_control)
        _control->cancel = true;
    WorkerPools::pool(WorkerPool::PdfText).waitForDone();
}

void SearchUtil::stopIfIdle()
{
    if (!mayGoOn() && _control)
        _control->stop = true;
}

void SearchUtil::setEnable(bool value)
{
    _enable = value;
    stopIfIdle();
    if (value)
        fireAndForget(startSearchIndexForPdfs());
}

void SearchUtil::setAllowBackgroundRunning(bool value)
{
    if (value != _allowBackgroundRunning)
        fireAndForget(SQLIteService::getInstance().insertConfig(
            DBConfigEntry(QStringLiteral("pdfIndex"), value ? QStringLiteral("true") : QStringLiteral("false"))));
    _allowBackgroundRunning = value;
    stopIfIdle();
    if (value)
        fireAndForget(startSearchIndexForPdfs());
}

namespace {
// What each PDF of a slice needs, worked out on a worker: with thousands of
// current caches, checking them one after another on the event loop would
// hold it up for the whole walk.
QCoro::Task<std::vector<std::optional<PdfIndexObject>>> checkCaches(std::vector<FilePtr> slice,
                                                                    std::optional<PdfIndexObject> (*check)(const File &))
{
    auto work = [slice = std::move(slice), check] {
        std::vector<std::optional<PdfIndexObject>> plans;
        plans.reserve(slice.size());
        for (const FilePtr &file : slice)
            plans.push_back(check(*file));
        return plans;
    };
    return onWorker<std::vector<std::optional<PdfIndexObject>>>(std::move(work), WorkerPool::ContentRead);
}
} // namespace

QCoro::Task<> SearchUtil::startSearchIndexForPdfs()
{
    if (!mayGoOn() || _running)
        co_return;
    _running = true;
    _control = std::make_shared<PdfTextExtraction::Control>();
    // Whatever ends the run, the flag is cleared and listeners hear of it;
    // an index that went meanwhile has nobody left to tell.
    const QPointer<SearchUtil> self(this);
    struct EndOfRun {
        const QPointer<SearchUtil> &util;
        ~EndOfRun()
        {
            if (!util)
                return;
            util->_running = false;
            emit util->runEnded();
        }
    } end{self};
    std::vector<FilePtr> files;
    try {
        files = co_await SQLIteService::getInstance().getFilesForUser();
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("PDF index: the files could not be listed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    std::erase_if(files, [](const FilePtr &file) { return !file || file->attachmentType != QStringLiteral("PDF"); });
    bool stopped = false;
    for (std::size_t start = 0; start < files.size() && !stopped && self; start += checkSlice) {
        const auto first = files.begin() + std::ptrdiff_t(start);
        const auto last = files.begin() + std::ptrdiff_t(std::min(files.size(), start + checkSlice));
        std::vector<FilePtr> slice(first, last);
        const std::vector<std::optional<PdfIndexObject>> plans = co_await checkCaches(slice, &SearchUtil::extractionFor);
        if (!self)
            break;
        // PDFs with nothing to extract are dealt with already; the others
        // are published as their caches are written.
        std::vector<PdfIndexObject> jobs;
        for (std::size_t i = 0; i < slice.size(); ++i) {
            if (plans[i])
                jobs.push_back(*plans[i]);
            else
                publish(*slice[i]);
        }
        if (!jobs.empty())
            co_await _runSearchIndexForPdfs(std::move(jobs));
        if (!self || !mayGoOn())
            stopped = true;
    }
    // Thousands of records: freed off the loop.
    releaseOffLoop(std::move(files));
}

void SearchUtil::publish(const File &file)
{
    const std::optional<QString> path = TextCache::filePath(file);
    if (path)
        emit pathDone(*path);
}

std::optional<PdfIndexObject> SearchUtil::extractionFor(const File &file)
{
    const std::optional<QString> path = TextCache::filePath(file);
    const std::optional<QString> cache = TextCache::cachePath(file);
    if (!path || !cache || !path->endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return std::nullopt;
    const std::optional<TextCache::Stamp> stamp = TextCache::stampOf(*path, file.md5);
    if (!stamp || TextCache::isCurrent(*cache, *stamp))
        return std::nullopt;
    if (stamp->size >= maxPdfSize) {
        // Recorded as skipped, so a search of it reads the record instead of
        // waiting for (and starting) a run that never extracts it.
        TextCache::write(*cache, *stamp, TextCache::Entry{true, QString()});
        return std::nullopt;
    }
    PdfIndexObject object;
    object.pdfFile = *path;
    object.txtFile = *cache;
    object.stamp = *stamp;
    return object;
}

QCoro::Task<> SearchUtil::_runSearchIndexForPdfs(std::vector<PdfIndexObject> jobs)
{
    // Off the event loop; what the workers report comes back to this
    // object's thread in the order it happened, and not at all once the
    // index is gone.
    // (The destructor waits for the workers, so this object outlives every
    // call below that names it.)
    SearchUtil *const target = this;
    PdfTextExtraction::Listener listener;
    listener.pages = [target, jobs](std::size_t job, int firstPage, const QString &text) {
        WorkerPools::postTo(target, [target, path = jobs[job].pdfFile, firstPage, text] {
            emit target->pagesExtracted(path, firstPage, text);
        });
    };
    listener.done = [target, jobs](std::size_t job, bool extracted) {
        WorkerPools::postTo(target, [target, path = jobs[job].pdfFile, extracted] {
            if (!extracted)
                Log::writeLogLine(QStringLiteral("PDF index: skipped a PDF that could not be read: ") + path);
            emit target->pathDone(path);
        });
    };
    auto extract = [jobs = std::move(jobs), options = extraction, control = _control, listener = std::move(listener)] {
        return PdfTextExtraction::run(jobs, options, *control, listener);
    };
    co_await onWorker<std::size_t>(std::move(extract), WorkerPool::PdfText);
}
