#include "app/viewer/pdf/pdf_render_worker.h"

#include "base/async.h"
#include "base/workers/worker_task.h"
#include "media/mapped_image.h"

#include <QCoreApplication>
#include <QPdfDocument>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

struct PdfRenderWorker::Shared {
    QPdfDocument document;
    std::mutex lock;
};

PdfRenderWorker::PdfRenderWorker(QObject *parent) : QObject(parent), _document(std::make_shared<Shared>())
{
    static const int registered = [] {
        qRegisterMetaType<PdfRenderRequest>();
        qRegisterMetaType<QList<QSizeF>>();
        // The PDF library keeps its lock in a static of its own, which goes
        // when the process ends: a document still closing then (a long one
        // takes seconds) or a page still rendering would take that lock
        // after it is gone and bring the process down. The application
        // object goes before the statics, and waits for them first.
        qAddPostRoutine(&PdfRenderWorker::waitForWorkers);
        return 0;
    }();
    Q_UNUSED(registered);
    // Used on whichever worker runs the job at hand: it belongs to no thread.
    _document->document.moveToThread(nullptr);
}

PdfRenderWorker::PdfRenderWorker(PdfRenderWorker *owner, QObject *parent)
    : PdfRenderWorker(parent)
{
    _document = owner->_document;
    _sharing = true;
}

namespace {

// Hands the memory the heap holds free back to the system. The allocator
// keeps what a closed document freed (its parsed pages and fonts, made on
// worker threads whose arenas keep it, and its pictures) for allocations to
// come; trimming walks every arena, so it runs on a worker.
void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// A job that answers `failed` when its work throws (the library failing,
// memory running out): a page not rendered, a document not opened, and
// nothing thrown on the worker.
template <typename Work, typename T>
auto failSafe(Work work, T failed)
{
    return [work = std::move(work), failed = std::move(failed)]() mutable -> T {
        try {
            return work();
        } catch (...) {
            return std::move(failed);
        }
    };
}

} // namespace

void PdfRenderWorker::waitForWorkers() { WorkerPools::pool(WorkerPool::PdfRender).waitForDone(); }

PdfRenderWorker::~PdfRenderWorker()
{
    // A render under way is finished and its picture dropped; the document
    // goes after it.
    _jobs.stop();
    // The last worker of the document closes it and hands what it held back
    // to the system, off the event loop: closing a long document takes a
    // while, and what the PDF library and the pictures freed would otherwise
    // stay with the process (the heap keeps it for later), hundreds of
    // megabytes after a long document.
    if (_document.use_count() == 1)
        runOnWorker(
            [document = std::move(_document)]() mutable {
                // What the library throws while closing stays here.
                try {
                    document.reset();
                } catch (...) {
                }
                giveBackFreedMemory();
            },
            WorkerPool::PdfRender);
}

void PdfRenderWorker::open(const QString &path, int sizesAtOpen)
{
    // The owner of a shared document opens it.
    if (_sharing)
        return;
    _pathToOpen = path;
    _sizesAtOpen = std::max(0, sizesAtOpen);
    _openPending = true;
    _wanted.clear();
    _sizesWanted.reset();
    start();
}

void PdfRenderWorker::askSizes(int first, int last)
{
    if (last < first)
        return;
    _sizesWanted = std::pair{first, last};
    start();
}

void PdfRenderWorker::setWanted(const QList<PdfRenderRequest> &requests)
{
    _wanted.clear();
    for (const PdfRenderRequest &request : requests)
        if (request != _rendering)
            _wanted.push_back(request);
    start();
}

namespace {

// The page laid on white paper, in one pass: the renderer leaves what the
// page does not paint transparent, and a page is paper. Compositing with a
// painter instead cost a third of a page turn.
QImage onPaper(const QImage &rendered)
{
    const QImage page = rendered.format() == QImage::Format_ARGB32
            || rendered.format() == QImage::Format_ARGB32_Premultiplied
        ? rendered
        : rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool premultiplied = page.format() == QImage::Format_ARGB32_Premultiplied;
    // Mapped: a page picture is made at every turn, and the heap would keep
    // what the pictures of the pages turned past freed.
    QImage paper = MappedImage::create(page.size(), QImage::Format_RGB32);
    if (paper.isNull())
        return {};
    const int width = page.width();
    for (int y = 0; y < page.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(paper.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = from[x];
            const uint alpha = qAlpha(pixel);
            if (alpha == 255) {
                to[x] = pixel;
            } else if (alpha == 0) {
                to[x] = 0xFFFFFFFFu;
            } else {
                const uint white = 255 - alpha;
                const auto over = [&](uint colour) {
                    return premultiplied ? colour + white : (colour * alpha + 255 * white + 127) / 255;
                };
                to[x] = qRgb(int(over(qRed(pixel))), int(over(qGreen(pixel))), int(over(qBlue(pixel))));
            }
        }
    }
    return paper;
}

} // namespace

QImage PdfRenderWorker::renderOn(QPdfDocument &document, const PdfRenderRequest &request)
{
    if (request.scaledSize.isEmpty())
        return {};
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QSize size = request.scaledSize;
    if (!request.clip.isEmpty()) {
        options.setScaledSize(request.scaledSize);
        options.setScaledClipRect(request.clip);
        size = request.clip.size();
    }
    const QImage page = document.render(request.page, size, options);
    if (page.isNull())
        return {};
    QImage paper = onPaper(page);
    // Small pictures (thumbnails) in three bytes a pixel: a thousand of them
    // are held.
    if (size.width() * size.height() <= 200 * 200)
        paper.convertTo(QImage::Format_RGB888);
    return paper;
}

std::optional<std::pair<int, QList<QSizeF>>> PdfRenderWorker::openAndMeasure(QPdfDocument &document,
                                                                              const QString &path, int count)
{
    document.close();
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() <= 0)
        return std::nullopt;
    const int pages = document.pageCount();
    QList<QSizeF> sizes;
    sizes.reserve(std::min(pages, count));
    for (int page = 0; page < std::min(pages, count); ++page)
        sizes << document.pagePointSize(page);
    return std::pair{pages, sizes};
}

void PdfRenderWorker::start()
{
    if (!_running)
        fireAndForget(run());
}

QCoro::Task<> PdfRenderWorker::run()
{
    QPointer<PdfRenderWorker> self(this);
    _running = true;
    // However the run ends, a later request starts a new one.
    struct Running {
        QPointer<PdfRenderWorker> self;
        ~Running()
        {
            if (self) {
                self->_running = false;
                self->_rendering.reset();
            }
        }
    } running{self};
    // A receiver of a signal may delete this worker: `self` is looked at
    // after every await and every signal.
    while (self && (_openPending || _sizesWanted || !_wanted.empty())) {
        if (_openPending) {
            _openPending = false;
            using Opened = std::optional<std::pair<int, QList<QSizeF>>>;
            auto opening = [held = std::weak_ptr(_document), path = _pathToOpen, count = _sizesAtOpen]() -> Opened {
                const std::shared_ptr<Shared> shared = held.lock();
                const std::scoped_lock guard(shared->lock);
                return openAndMeasure(shared->document, path, count);
            };
            auto work = _jobs.wrap(failSafe(std::move(opening), Opened()), Opened());
            const Opened result = co_await onWorker<Opened>(std::move(work), WorkerPool::PdfRender);
            if (!self)
                co_return;
            if (result)
                emit opened(result->first, result->second);
            else
                emit failed();
            continue;
        }
        if (_sizesWanted) {
            const auto [first, last] = *_sizesWanted;
            _sizesWanted.reset();
            auto measuring = [held = std::weak_ptr(_document), first, last] {
                const std::shared_ptr<Shared> shared = held.lock();
                const std::scoped_lock guard(shared->lock);
                QPdfDocument *document = &shared->document;
                QList<QSizeF> sizes;
                if (document->status() != QPdfDocument::Status::Ready)
                    return sizes;
                for (int page = std::max(0, first); page <= std::min(last, document->pageCount() - 1); ++page)
                    sizes << document->pagePointSize(page);
                return sizes;
            };
            auto work = _jobs.wrap(failSafe(std::move(measuring), QList<QSizeF>()), QList<QSizeF>());
            const QList<QSizeF> sizes = co_await onWorker<QList<QSizeF>>(std::move(work), WorkerPool::PdfRender);
            if (!self)
                co_return;
            if (!sizes.isEmpty())
                emit sized(std::max(0, first), sizes);
            continue;
        }
        const PdfRenderRequest request = _wanted.front();
        _wanted.pop_front();
        _rendering = request;
        auto rendering = [held = std::weak_ptr(_document), request] {
            const std::shared_ptr<Shared> shared = held.lock();
            const std::scoped_lock guard(shared->lock);
            QPdfDocument *document = &shared->document;
            if (document->status() == QPdfDocument::Status::Ready && request.page >= 0
                && request.page < document->pageCount())
                return renderOn(*document, request);
            return QImage();
        };
        auto work = _jobs.wrap(failSafe(std::move(rendering), QImage()), QImage());
        const QImage image = co_await onWorker<QImage>(std::move(work), WorkerPool::PdfRender);
        if (!self)
            co_return;
        _rendering.reset();
        if (!image.isNull())
            emit rendered(request, image);
    }
}
