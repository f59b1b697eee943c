/*
 * Fills the text cache for the user's PDFs in the background, so that later searches can use
 * stored text. Switching either setting on starts a run, which lists the files and handles the
 * PDFs strictly one after another. `_running` keeps runs from overlapping, and mayGoOn() is asked
 * at the start and after each PDF, so switching off lets the current one finish.
 */
#include "tools/search_util.h"

#include "db/sqlite_service.h"
#include "tools/pdf_util.h"
#include "tools/text_cache.h"
#include "util/async.h"
#include "util/file_util.h"

#include <QtConcurrent/QtConcurrent>

#include <QCoroFuture>

SearchUtil &SearchUtil::instance()
{
    static SearchUtil *util = new SearchUtil;
    return *util;
}

SearchUtil::SearchUtil()
{
    // One PDF at a time, off the event loop.
    _pool.setMaxThreadCount(1);
}

void SearchUtil::setEnable(bool value)
{
    // Set before the start below, because the run begins inside that call and asks mayGoOn() at
    // once.
    _enable = value;
    if (value)
        fireAndForget(startSearchIndexForPdfs());
}

void SearchUtil::setAllowBackgroundRunning(bool value)
{
    // The setting is stored only when it changes, so this comparison must come before the
    // assignment.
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
    // Nothing suspends between the test and this line, so a second call cannot slip in.
    _running = true;
    // Whatever ends the run, the flag is cleared and listeners hear of it.
    struct EndOfRun {
        SearchUtil *util;
        ~EndOfRun()
        {
            // Cleared before the signal, so a listener can start the next run directly.
            util->_running = false;
            emit util->runEnded();
        }
    } end{this};
    std::vector<FilePtr> files;
    try {
        files = co_await SQLIteService::getInstance().getFilesForUser();
    } catch (const std::exception &e) {
        FileUtil::writeLogLine(QStringLiteral("PDF index: the files could not be listed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    for (const FilePtr &file : files) {
        if (!file || file->attachmentType != QStringLiteral("PDF"))
            continue;
        co_await _runSearchIndexForPdfs(file);
        // Sent for skipped and unreadable PDFs too: it means dealt with, not indexed.
        if (const auto path = TextCache::filePath(*file))
            emit pathDone(*path);
        if (!mayGoOn())
            break;
    }
}

QCoro::Task<> SearchUtil::_runSearchIndexForPdfs(FilePtr file)
{
    const std::optional<QString> path = TextCache::filePath(*file);
    const std::optional<QString> cache = TextCache::cachePath(*file);
    if (!path || !cache || !path->endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        co_return;
    if (beforeEach)
        beforeEach(*path);
    const std::optional<TextCache::Stamp> stamp = TextCache::stampOf(*path, file->md5);
    if (!stamp || stamp->size >= maxPdfSize)
        co_return;
    // Unchanged PDFs end here, which keeps repeated runs cheap.
    if (TextCache::isCurrent(*cache, *stamp))
        co_return;
    const PdfIndexObject object{*path, *cache, *stamp};
    const bool extracted = co_await QtConcurrent::run(&_pool, [object] { return exportPDFFileToText(object); });
    if (!extracted)
        FileUtil::writeLogLine(QStringLiteral("PDF index: skipped a PDF that could not be read: ") + *path);
}
