#include "app/viewer/pdf/pdf_render_worker.h"

#include "base/async.h"
#include "base/workers/worker_task.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPointer>

PdfRenderWorker::PdfRenderWorker(QObject *parent) : QObject(parent), _document(std::make_shared<QPdfDocument>())
{
    static const int registered = [] {
        qRegisterMetaType<PdfRenderRequest>();
        qRegisterMetaType<QList<QSizeF>>();
        return 0;
    }();
    Q_UNUSED(registered);
    // Used on whichever worker runs the job at hand: it belongs to no thread.
    _document->moveToThread(nullptr);
}

PdfRenderWorker::~PdfRenderWorker()
{
    // A render under way is finished and its picture dropped; the document
    // goes after it.
    _jobs.stop();
}

void PdfRenderWorker::open(const QString &path, bool withSizes)
{
    _pathToOpen = path;
    _openWithSizes = withSizes;
    _openPending = true;
    _wanted.clear();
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
    // The renderer leaves what the page does not paint transparent; a page
    // is paper.
    const bool small = size.width() * size.height() <= 200 * 200;
    QImage paper(size, small ? QImage::Format_RGB888 : QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, page);
    painter.end();
    return paper;
}

std::optional<QList<QSizeF>> PdfRenderWorker::openAndMeasure(QPdfDocument &document, const QString &path,
                                                             bool withSizes)
{
    QList<QSizeF> sizes;
    document.close();
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() <= 0)
        return std::nullopt;
    if (!withSizes)
        return sizes;
    const int count = document.pageCount();
    sizes.reserve(count);
    for (int page = 0; page < count; ++page) {
        if (page > 0 && page % sizesPerOpening == 0) {
            document.close();
            if (document.load(path) != QPdfDocument::Error::None || document.pageCount() != count)
                return std::nullopt;
        }
        sizes << document.pagePointSize(page);
    }
    if (count > sizesPerOpening) {
        // The pages looked at last are let go too.
        document.close();
        if (document.load(path) != QPdfDocument::Error::None)
            return std::nullopt;
    }
    return sizes;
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
    while (self && (_openPending || !_wanted.empty())) {
        if (_openPending) {
            _openPending = false;
            auto opening = [held = std::weak_ptr(_document), path = _pathToOpen,
                            withSizes = _openWithSizes]() -> std::optional<QList<QSizeF>> {
                const std::shared_ptr<QPdfDocument> document = held.lock();
                return openAndMeasure(*document, path, withSizes);
            };
            auto work = _jobs.wrap(std::move(opening), std::optional<QList<QSizeF>>());
            const std::optional<QList<QSizeF>> sizes =
                co_await onWorker<std::optional<QList<QSizeF>>>(std::move(work), WorkerPool::PdfRender);
            if (!self)
                co_return;
            if (sizes)
                emit opened(*sizes);
            else
                emit failed();
            continue;
        }
        const PdfRenderRequest request = _wanted.front();
        _wanted.pop_front();
        _rendering = request;
        auto rendering = [held = std::weak_ptr(_document), request] {
            const std::shared_ptr<QPdfDocument> document = held.lock();
            if (document->status() == QPdfDocument::Status::Ready && request.page >= 0
                && request.page < document->pageCount())
                return renderOn(*document, request);
            return QImage();
        };
        auto work = _jobs.wrap(std::move(rendering), QImage());
        const QImage image = co_await onWorker<QImage>(std::move(work), WorkerPool::PdfRender);
        if (!self)
            co_return;
        _rendering.reset();
        if (!image.isNull())
            emit rendered(request, image);
    }
}
