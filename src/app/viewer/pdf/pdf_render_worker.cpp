#include "app/viewer/pdf/pdf_render_worker.h"

#include <QPainter>
#include <QPdfDocument>
#include <QThread>

PdfRenderWorker::PdfRenderWorker(QObject *parent) : QObject(parent)
{
    static const int registered = [] {
        qRegisterMetaType<PdfRenderRequest>();
        qRegisterMetaType<QList<QSizeF>>();
        return 0;
    }();
    Q_UNUSED(registered);
    _thread = QThread::create([this] { run(); });
    _thread->setObjectName(QStringLiteral("pdf-render"));
    _thread->start();
}

PdfRenderWorker::~PdfRenderWorker()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _wanted.clear();
    }
    _wake.notify_all();
    _thread->wait();
    delete _thread;
}

void PdfRenderWorker::open(const QString &path)
{
    {
        std::lock_guard lock(_mutex);
        _pathToOpen = path;
        _openPending = true;
        _wanted.clear();
    }
    _wake.notify_all();
}

void PdfRenderWorker::setWanted(const QList<PdfRenderRequest> &requests)
{
    {
        std::lock_guard lock(_mutex);
        _wanted.clear();
        for (const PdfRenderRequest &request : requests)
            if (request != _rendering)
                _wanted.push_back(request);
    }
    _wake.notify_all();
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

void PdfRenderWorker::run()
{
    // The document lives and dies on this thread.
    QPdfDocument document;
    for (;;) {
        QString toOpen;
        bool opening = false;
        PdfRenderRequest request;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || _openPending || !_wanted.empty(); });
            if (_stopping)
                return;
            if (_openPending) {
                opening = true;
                toOpen = _pathToOpen;
                _openPending = false;
            } else {
                request = _wanted.front();
                _wanted.pop_front();
                _rendering = request;
            }
        }
        if (opening) {
            document.close();
            if (document.load(toOpen) != QPdfDocument::Error::None || document.pageCount() <= 0) {
                emit failed();
                continue;
            }
            QList<QSizeF> sizes;
            sizes.reserve(document.pageCount());
            for (int page = 0; page < document.pageCount(); ++page)
                sizes << document.pagePointSize(page);
            emit opened(sizes);
            continue;
        }
        QImage image;
        if (document.status() == QPdfDocument::Status::Ready && request.page >= 0
            && request.page < document.pageCount())
            image = renderOn(document, request);
        {
            std::lock_guard lock(_mutex);
            _rendering.reset();
        }
        if (!image.isNull())
            emit rendered(request, image);
    }
}
