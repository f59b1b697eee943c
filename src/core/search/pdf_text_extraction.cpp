#include "search/pdf_text_extraction.h"

#include "books/text_cache.h"
#include "base/search_text.h"
#include "base/workers/worker_pools.h"
#include "search/pdf_text_pages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPdfDocument>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {
constexpr const char *helperName = "folvanex-pdftext";

using Clock = std::chrono::steady_clock;

// What one request came back as.
struct Reply {
    enum class Outcome {
        // The pages' text (none for a request of no page) and the count.
        Text,
        // The PDF cannot be read (or its text is too large): recorded.
        Unreadable,
        // The helper died, did not answer in time or broke the exchange:
        // the PDF is left for the next run.
        Lost,
    };
    Outcome outcome = Outcome::Lost;
    int pageCount = 0;
    QString text;
};

// Where pages (and page counts) come from.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual Reply pages(const PdfTextPages::Request &request, const PdfTextExtraction::Control &control) = 0;
    // Nothing to do for a while: give back what is held for the next request.
    virtual void release() = 0;
};

// In this process: the PDF library's lock lets one page be read at a time.
class LocalSource final : public PageSource {
public:
    Reply pages(const PdfTextPages::Request &request, const PdfTextExtraction::Control &) override
    {
        if (request.pdfFile != _open || !_loaded) {
            _document.close();
            _open = request.pdfFile;
            _loaded = true;
            _readable = _document.load(_open) == QPdfDocument::Error::None && _document.pageCount() > 0;
        }
        if (!_readable)
            return Reply{Reply::Outcome::Unreadable, 0, QString()};
        return Reply{Reply::Outcome::Text, _document.pageCount(),
                     PdfTextPages::extract(_document, request.first, request.end)};
    }
    void release() override
    {
        _document.close();
        _loaded = false;
    }
    ~LocalSource() override { _document.close(); }

private:
    QPdfDocument _document;
    QString _open;
    bool _loaded = false;
    bool _readable = false;
};

// A helper process of its own, started on first use and again after it
// died or was ended; it keeps the last PDF open between requests. Nothing
// the helper does can stop the program: an answer that does not come in
// time, that is larger than allowed or that breaks the exchange ends it.
class HelperSource final : public PageSource {
public:
    explicit HelperSource(const PdfTextExtraction::Options &options) : _options(options) {}
    ~HelperSource() override { stopProcess(false); }

    Reply pages(const PdfTextPages::Request &request, const PdfTextExtraction::Control &control) override
    {
        if (!_process && !startProcess())
            return _local.pages(request, control);
        const Clock::time_point deadline = Clock::now() + _options.answerTimeout;
        _process->write(PdfTextPages::requestLine(request));
        // The header line is short; a helper writing on without ending it
        // is not listened to further.
        constexpr qint64 headerLimit = 64;
        if (!waitFor(control, deadline, headerLimit, [this] { return _process->canReadLine(); }))
            return lost();
        const QList<QByteArray> fields = _process->readLine(headerLimit + 1).trimmed().split(' ');
        if (fields.size() == 1 && fields[0] == "F")
            return Reply{Reply::Outcome::Unreadable, 0, QString()};
        bool countOk = false;
        bool sizeOk = false;
        const int pageCount = fields.size() == 3 && fields[0] == "T" ? fields[1].toInt(&countOk) : -1;
        const qint64 size = fields.size() == 3 && fields[0] == "T" ? fields[2].toLongLong(&sizeOk) : -1;
        if (!countOk || !sizeOk || pageCount < 0 || size < 0)
            return lost();
        if (size > _options.maxReplyBytes) {
            // Its text is never read: the PDF is recorded as unreadable.
            stopProcess(true);
            return Reply{Reply::Outcome::Unreadable, 0, QString()};
        }
        if (!waitFor(control, deadline, size, [this, size] { return _process->bytesAvailable() >= size; }))
            return lost();
        QString text = QString::fromUtf8(_process->read(size));
        // The pages' text holds a break between each two pages and no other:
        // anything else (more bytes than announced, other breaks) is a
        // helper not to be trusted with the pages' places.
        const int pages = std::max(0, std::min(request.end, pageCount) - request.first);
        if (_process->bytesAvailable() > 0 || text.count(QChar(SearchText::pageBreak)) != std::max(0, pages - 1)
            || (pages == 0 && !text.isEmpty()))
            return lost();
        return Reply{Reply::Outcome::Text, pageCount, std::move(text)};
    }

    void release() override
    {
        stopProcess(false);
        _local.release();
    }

private:
    bool startProcess()
    {
        if (_failedToStart)
            return false;
        _process = std::make_unique<QProcess>();
        _process->setProgram(_options.helper);
        _process->setStandardErrorFile(QProcess::nullDevice());
        _process->start(QIODevice::ReadWrite);
        if (!_process->waitForStarted(30000)) {
            _process.reset();
            _failedToStart = true;
            return false;
        }
        return true;
    }

    // `now`: ended at once (it may hang); otherwise asked to end by the end
    // of its input, which a helper at rest answers by ending.
    void stopProcess(bool now)
    {
        if (!_process)
            return;
        if (!now) {
            _process->closeWriteChannel();
            if (_process->waitForFinished(2000)) {
                _process.reset();
                return;
            }
        }
        _process->kill();
        _process->waitForFinished(2000);
        _process.reset();
    }

    Reply lost()
    {
        // The next request starts a new helper; the program itself never
        // runs what the helper was doing.
        stopProcess(true);
        return Reply{};
    }

    // Waits for the helper's answer, looking at the cancel flag and the
    // time between waits; false when the helper ended, sent more than
    // `limit` bytes before it was ready, ran out of time or the run was
    // cancelled.
    template <typename Ready>
    bool waitFor(const PdfTextExtraction::Control &control, Clock::time_point deadline, qint64 limit, Ready ready)
    {
        while (!ready()) {
            if (control.cancel.load() || _process->bytesAvailable() > limit || Clock::now() >= deadline)
                return false;
            if (!_process->waitForReadyRead(100) && _process->state() != QProcess::Running)
                return ready();
        }
        return true;
    }

    PdfTextExtraction::Options _options;
    std::unique_ptr<QProcess> _process;
    bool _failedToStart = false;
    LocalSource _local;
};

std::unique_ptr<PageSource> sourceFor(const PdfTextExtraction::Options &options)
{
    if (options.helper.isEmpty())
        return std::make_unique<LocalSource>();
    return std::make_unique<HelperSource>(options);
}

// A run of pages handed to a worker.
struct Task {
    std::size_t job = 0;
    int index = 0;
    PdfTextPages::Request request;
};

// One PDF's way through the extraction.
struct JobState {
    int runs = 0;
    // Given up: `lost` too when it is left for the next run rather than
    // recorded as unreadable.
    bool failed = false;
    bool lost = false;
    // Replies come in any order; written in reading order.
    std::map<int, Reply> ready;
    int written = 0;
};

struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    std::vector<JobState> jobs;
    // Jobs below this one are written (or given up); replies for them are
    // dropped.
    std::size_t writeHead = 0;
    // No more tasks will come.
    bool closed = false;
    int workersLeft = 0;
    // Replies waiting to be written, and how many may wait: a worker takes
    // no further run while that many do, so a slow first run of a long PDF
    // never lets the rest of its text pile up in memory.
    std::size_t held = 0;
    std::size_t maxHeld = 2;
};

void work(const std::shared_ptr<Shared> &shared, const PdfTextExtraction::Options &options,
          const PdfTextExtraction::Control &control)
{
    std::unique_ptr<PageSource> source = sourceFor(options);
    std::unique_lock lock(shared->mutex);
    const auto hasWork = [&] {
        return (!shared->tasks.empty() && shared->held < shared->maxHeld) || shared->closed || control.cancel.load();
    };
    Clock::time_point idleSince = Clock::now();
    for (;;) {
        // Nothing to do for a while: the helper goes, and its memory with it.
        if (!shared->changed.wait_until(lock, idleSince + options.idleRelease, hasWork)) {
            lock.unlock();
            source->release();
            lock.lock();
            shared->changed.wait(lock, hasWork);
        }
        if (shared->tasks.empty() || control.cancel.load())
            break;
        const Task task = shared->tasks.front();
        shared->tasks.pop_front();
        lock.unlock();
        Reply reply = source->pages(task.request, control);
        idleSince = Clock::now();
        lock.lock();
        if (task.job >= shared->writeHead && !shared->jobs[task.job].failed) {
            shared->jobs[task.job].ready.emplace(task.index, std::move(reply));
            ++shared->held;
        }
        shared->changed.notify_all();
    }
    // The helper is ended before the run counts this worker as gone.
    lock.unlock();
    source.reset();
    lock.lock();
    --shared->workersLeft;
    shared->changed.notify_all();
}
} // namespace

QString PdfTextExtraction::helperPath()
{
    // Installed beside the program; in a build tree, where the build put it.
    if (QCoreApplication::instance()) {
        const QFileInfo beside(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(helperName));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
#ifdef FOLVANEX_PDFTEXT_HELPER
    const QFileInfo built(QStringLiteral(FOLVANEX_PDFTEXT_HELPER));
    if (built.isFile() && built.isExecutable())
        return built.absoluteFilePath();
#endif
    return QString();
}

PdfTextExtraction::Options PdfTextExtraction::defaults()
{
    Options options;
    options.helper = helperPath();
    options.workers = options.helper.isEmpty() ? 1 : std::max(1, QThread::idealThreadCount());
    return options;
}

std::size_t PdfTextExtraction::run(const std::vector<PdfIndexObject> &jobs, const Options &options,
                                   const Control &control, const Listener &listener)
{
    if (jobs.empty())
        return 0;
    const int workers = std::max(1, options.workers);
    const int perRun = std::max(1, options.pagesPerRun);
    auto shared = std::make_shared<Shared>();
    shared->jobs.resize(jobs.size());
    shared->workersLeft = workers;
    shared->maxHeld = 2 * std::size_t(workers);
    for (int i = 0; i < workers; ++i)
        WorkerPools::start(WorkerPool::PdfText, [shared, options, &control] { work(shared, options, control); });

    std::size_t planned = 0;
    // The cache of the job at the write head, open while its runs come.
    std::unique_ptr<TextCache::Writer> out;
    // Counts the pages of each PDF before its runs are handed out.
    std::unique_ptr<PageSource> counter = sourceFor(options);
    Clock::time_point counted = Clock::now();
    bool counterHeld = false;
    std::unique_lock lock(shared->mutex);
    for (;;) {
        if (control.cancel.load())
            break;
        // Enough runs waiting for every worker to take one: the next PDFs'
        // runs are handed out while the last ones of this PDF are under way.
        while (shared->tasks.size() < std::size_t(workers) && planned < jobs.size() && !control.stop.load()
               && !control.cancel.load()) {
            const std::size_t job = planned++;
            lock.unlock();
            const Reply count = counter->pages(PdfTextPages::Request{jobs[job].pdfFile, 0, 0}, control);
            counted = Clock::now();
            counterHeld = true;
            lock.lock();
            JobState &state = shared->jobs[job];
            const int pages = count.outcome == Reply::Outcome::Text ? count.pageCount : 0;
            if (pages < 1) {
                state.failed = true;
                state.lost = count.outcome == Reply::Outcome::Lost;
                continue;
            }
            state.runs = (pages + perRun - 1) / perRun;
            for (int i = 0; i < state.runs; ++i)
                shared->tasks.push_back(Task{job, i, {jobs[job].pdfFile, i * perRun, std::min(pages, (i + 1) * perRun)}});
            shared->changed.notify_all();
        }
        // Every PDF counted, or none for a while: the counting helper goes.
        if (counterHeld && (planned == jobs.size() || Clock::now() - counted >= options.idleRelease)) {
            lock.unlock();
            counter->release();
            counterHeld = false;
            lock.lock();
        }
        // Write what is ready at the head, in reading order.
        bool progressed = false;
        while (shared->writeHead < planned && !control.cancel.load()) {
            const std::size_t job = shared->writeHead;
            JobState &state = shared->jobs[job];
            const PdfIndexObject &object = jobs[job];
            if (!state.failed && state.written == state.runs) {
                lock.unlock();
                const bool committed = out && out->commit();
                out.reset();
                if (listener.done)
                    listener.done(job, committed);
                lock.lock();
                ++shared->writeHead;
                progressed = true;
                continue;
            }
            if (state.failed) {
                // Its runs still waiting are nobody's now.
                std::erase_if(shared->tasks, [job](const Task &task) { return task.job == job; });
                shared->held -= state.ready.size();
                state.ready.clear();
                shared->changed.notify_all();
                const bool lost = state.lost;
                lock.unlock();
                out.reset();
                if (!lost)
                    TextCache::write(object.txtFile, object.stamp, TextCache::Entry{true, QString()});
                if (listener.done)
                    listener.done(job, false);
                lock.lock();
                ++shared->writeHead;
                progressed = true;
                continue;
            }
            const auto next = state.ready.find(state.written);
            if (next == state.ready.end())
                break;
            Reply reply = std::move(next->second);
            state.ready.erase(next);
            --shared->held;
            shared->changed.notify_all();
            if (reply.outcome != Reply::Outcome::Text) {
                state.failed = true;
                state.lost = reply.outcome == Reply::Outcome::Lost;
                continue;
            }
            const int index = state.written++;
            lock.unlock();
            QString text = std::move(reply.text);
            if (index > 0)
                text.prepend(QChar(SearchText::pageBreak));
            if (!out)
                out = std::make_unique<TextCache::Writer>(object.txtFile, object.stamp);
            out->append(text);
            if (listener.pages)
                listener.pages(job, index * perRun, text);
            lock.lock();
            progressed = true;
        }
        if (shared->writeHead == planned && (planned == jobs.size() || control.stop.load()))
            break;
        // Woken by every reply; the flags are looked at now and then too.
        if (!progressed)
            shared->changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    shared->closed = true;
    shared->changed.notify_all();
    lock.unlock();
    counter.reset();
    lock.lock();
    shared->changed.wait(lock, [&] { return shared->workersLeft == 0; });
    const std::size_t dealt = shared->writeHead;
    lock.unlock();
    // Cancelled: a cache half written is dropped, the old one stays.
    out.reset();
    return dealt;
}
