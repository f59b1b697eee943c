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

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {
constexpr const char *helperName = "folvanex-pdftext";

// What one run of pages came back as.
struct Reply {
    // False: the PDF could not be read (or its helper died on it).
    bool ok = false;
    QString text;
};

// Where a worker gets its pages from.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual Reply pages(const PdfTextPages::Request &request, const PdfTextExtraction::Control &control) = 0;
};

// In this process: the PDF library's lock lets one page be read at a time.
class LocalSource final : public PageSource {
public:
    Reply pages(const PdfTextPages::Request &request, const PdfTextExtraction::Control &) override
    {
        if (request.pdfFile != _open) {
            _document.close();
            _open = request.pdfFile;
            _readable = _document.load(_open) == QPdfDocument::Error::None && _document.pageCount() > 0;
        }
        if (!_readable)
            return {};
        return Reply{true, PdfTextPages::extract(_document, request.first, request.end)};
    }
    ~LocalSource() override { _document.close(); }

private:
    QPdfDocument _document;
    QString _open;
    bool _readable = false;
};

// A helper process of its own, started on first use and again after it
// died; it keeps the last PDF open between runs of its pages.
class HelperSource final : public PageSource {
public:
    explicit HelperSource(QString program) : _program(std::move(program)) {}
    ~HelperSource() override { stopProcess(); }

    Reply pages(const PdfTextPages::Request &request, const PdfTextExtraction::Control &control) override
    {
        if (!_process && !startProcess())
            return _local.pages(request, control);
        _process->write(PdfTextPages::requestLine(request));
        std::optional<QByteArray> header = readUntil(control, [this] { return _process->canReadLine(); });
        if (!header) {
            // Died on this PDF (or was cancelled): the PDF counts as
            // unreadable, and the next request starts a new helper. The
            // program itself never runs the page that killed it.
            stopProcess();
            return {};
        }
        *header = _process->readLine();
        const QList<QByteArray> fields = header->trimmed().split(' ');
        if (fields.size() == 1 && fields[0] == "F")
            return {};
        bool sizeOk = false;
        const qint64 size = fields.size() == 3 && fields[0] == "T" ? fields[2].toLongLong(&sizeOk) : -1;
        if (!sizeOk || size < 0) {
            stopProcess();
            return {};
        }
        if (!readUntil(control, [this, size] { return _process->bytesAvailable() >= size; })) {
            stopProcess();
            return {};
        }
        return Reply{true, QString::fromUtf8(_process->read(size))};
    }

private:
    bool startProcess()
    {
        if (_failedToStart)
            return false;
        _process = std::make_unique<QProcess>();
        _process->setProgram(_program);
        _process->setStandardErrorFile(QProcess::nullDevice());
        _process->start(QIODevice::ReadWrite);
        if (!_process->waitForStarted(30000)) {
            _process.reset();
            _failedToStart = true;
            return false;
        }
        return true;
    }

    void stopProcess()
    {
        if (!_process)
            return;
        _process->closeWriteChannel();
        if (!_process->waitForFinished(2000)) {
            _process->kill();
            _process->waitForFinished(2000);
        }
        _process.reset();
    }

    // Waits for the helper's answer, looking at the cancel flag between
    // waits; none when the helper ended or the run was cancelled.
    template <typename Ready>
    std::optional<QByteArray> readUntil(const PdfTextExtraction::Control &control, Ready ready)
    {
        while (!ready()) {
            if (control.cancel.load())
                return std::nullopt;
            if (!_process->waitForReadyRead(100) && _process->state() != QProcess::Running)
                return std::nullopt;
        }
        return QByteArray();
    }

    QString _program;
    std::unique_ptr<QProcess> _process;
    bool _failedToStart = false;
    LocalSource _local;
};

// A run of pages handed to a worker.
struct Task {
    std::size_t job = 0;
    int index = 0;
    PdfTextPages::Request request;
};

// One PDF's way through the extraction.
struct JobState {
    int runs = 0;
    bool failed = false;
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

int pageCountOf(const QString &pdf)
{
    QPdfDocument document;
    if (document.load(pdf) != QPdfDocument::Error::None)
        return 0;
    const int count = document.pageCount();
    document.close();
    return count;
}

void work(const std::shared_ptr<Shared> &shared, const PdfTextExtraction::Options &options,
          const PdfTextExtraction::Control &control)
{
    std::unique_ptr<PageSource> source;
    if (options.helper.isEmpty())
        source = std::make_unique<LocalSource>();
    else
        source = std::make_unique<HelperSource>(options.helper);
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] {
            return (!shared->tasks.empty() && shared->held < shared->maxHeld) || shared->closed || control.cancel.load();
        });
        if (shared->tasks.empty() || control.cancel.load())
            break;
        const Task task = shared->tasks.front();
        shared->tasks.pop_front();
        lock.unlock();
        Reply reply = source->pages(task.request, control);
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
            const int pages = pageCountOf(jobs[job].pdfFile);
            lock.lock();
            JobState &state = shared->jobs[job];
            if (pages < 1) {
                state.failed = true;
                continue;
            }
            state.runs = (pages + perRun - 1) / perRun;
            for (int i = 0; i < state.runs; ++i)
                shared->tasks.push_back(Task{job, i, {jobs[job].pdfFile, i * perRun, std::min(pages, (i + 1) * perRun)}});
            shared->changed.notify_all();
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
                lock.unlock();
                out.reset();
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
            if (!reply.ok) {
                state.failed = true;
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
    shared->changed.wait(lock, [&] { return shared->workersLeft == 0; });
    const std::size_t dealt = shared->writeHead;
    lock.unlock();
    // Cancelled: a cache half written is dropped, the old one stays.
    out.reset();
    return dealt;
}
