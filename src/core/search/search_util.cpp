#include "search/search_util.h"

#include "books/store/sqlite_service.h"
#include "search/pdf_text.h"
#include "books/text_cache.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/workers/worker_task.h"

SearchUtil &SearchUtil::instance()
{
    static SearchUtil *util = new SearchUtil;
    return *util;
}

SearchUtil::SearchUtil() = default;

void SearchUtil::setEnable(bool value)
{
    _enable = value;
    if (value)
        fireAndForget(startSearchIndexForPdfs());
}

void SearchUtil::setAllowBackgroundRunning(bool value)
{
    if (value != _allowBackgroundRunning)
        fireAndForget(SQLIteService::getInstance().insertConfig(
            DBConfigEntry(QStringLiteral("pdfIndex"), value ? QStringLiteral("true") : QStringLiteral("false"))));
    _allowBackgroundRunning = value;
    if (value)
        fireAndForget(startSearchIndexForPdfs());
}

void SearchUtil::resetForTesting()
{
    _enable = false;
    _allowBackgroundRunning = false;
    beforeEach = nullptr;
}

QCoro::Task<> SearchUtil::startSearchIndexForPdfs()
{
    if (!mayGoOn() || _running)
        co_return;
    _running = true;
    // Whatever ends the run, the flag is cleared and listeners hear of it.
    struct EndOfRun {
        SearchUtil *util;
        ~EndOfRun()
        {
            util->_running = false;
            emit util->runEnded();
        }
    } end{this};
    std::vector<FilePtr> files;
    try {
        files = co_await SQLIteService::getInstance().getFilesForUser();
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("PDF index: the files could not be listed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    for (const FilePtr &file : files) {
        if (!file || file->attachmentType != QStringLiteral("PDF"))
            continue;
        co_await _runSearchIndexForPdfs(file);
        publish(*file);
        if (!mayGoOn())
            break;
    }
}

void SearchUtil::publish(const File &file)
{
    const std::optional<QString> path = TextCache::filePath(file);
    if (path)
        emit pathDone(*path);
}

std::optional<PdfIndexObject> SearchUtil::extractionFor(const File &file) const
{
    const std::optional<QString> path = TextCache::filePath(file);
    const std::optional<QString> cache = TextCache::cachePath(file);
    if (!path || !cache || !path->endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return std::nullopt;
    if (beforeEach)
        beforeEach(*path);
    const std::optional<TextCache::Stamp> stamp = TextCache::stampOf(*path, file.md5);
    if (!stamp || stamp->size >= maxPdfSize || TextCache::isCurrent(*cache, *stamp))
        return std::nullopt;
    PdfIndexObject object;
    object.pdfFile = *path;
    object.txtFile = *cache;
    object.stamp = *stamp;
    return object;
}

QCoro::Task<> SearchUtil::_runSearchIndexForPdfs(FilePtr file)
{
    // Not there, too large, or its cache is current: nothing to extract.
    const std::optional<PdfIndexObject> object = extractionFor(*file);
    if (!object)
        co_return;
    const PdfIndexObject job = *object;
    // One PDF at a time, off the event loop.
    auto extract = [job] { return exportPDFFileToText(job); };
    const bool extracted = co_await onWorker<bool>(std::move(extract), WorkerPool::PdfText);
    if (!extracted)
        Log::writeLogLine(QStringLiteral("PDF index: skipped a PDF that could not be read: ") + job.pdfFile);
}
