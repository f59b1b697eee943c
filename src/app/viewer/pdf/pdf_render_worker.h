#pragma once

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "base/workers/worker_task.h"

#include <QCoroTask>

#include <deque>
#include <memory>
#include <optional>

class QPdfDocument;

// One picture wanted of a page: the whole page scaled to `scaledSize`
// pixels, or only `clip` of it (in those scaled pixels) when the clip is not
// empty, so a page zoomed far in is never rendered whole.
struct PdfRenderRequest {
    int page = 0;
    QSize scaledSize;
    QRect clip;

    bool operator==(const PdfRenderRequest &) const = default;
};
Q_DECLARE_METATYPE(PdfRenderRequest)

// Opens a PDF and renders the pages asked of it, one at a time on the PDF
// render pool (WorkerPool::PdfRender), so that neither a large document nor a
// long run of pages ever holds up the event loop. Each worker has its own
// queue; the thumbnail strip's worker shares the page view's document (a long
// document's pages cost memory in every copy open), their jobs taking turns,
// so a waiting strip never stands in the way of a page turn for longer than
// one small picture.
//
// The results come back as signals on the thread this object lives on, in a
// later turn of its event loop. What is still waiting is replaced with every
// setWanted(), so the pages in view go first and pages scrolled past are
// never rendered.
class PdfRenderWorker : public QObject {
    Q_OBJECT
public:
    explicit PdfRenderWorker(QObject *parent = nullptr);
    // A worker of its own queue over the document of `owner` (opened by
    // the owner, never by this one): one copy of a long document in memory
    // for the page and its thumbnails, their jobs taking turns on it.
    PdfRenderWorker(PdfRenderWorker *owner, QObject *parent);
    bool sharesDocument() const { return _sharing; }
    // A render under way is finished and dropped; one not started is not
    // made. The last worker of a document closes it on the pool.
    ~PdfRenderWorker() override;
    // Returns once every job on the render pool (renders, and documents
    // still closing) has ended. Runs when the application object goes.
    static void waitForWorkers();

    // Opens the file on the worker; answers with opened() or failed().
    // opened() carries the sizes of the first `sizesAtOpen` pages; those of
    // the others are read on demand (askSizes), as the PDF library keeps
    // every page it has looked at: reading the size of each page of a long
    // document up front costs a few kilobytes a page for as long as it is
    // open.
    void open(const QString &path, int sizesAtOpen);
    // The sizes of pages first to last (0-based, inclusive) to read next;
    // replaces a request still waiting. Answered with sized().
    void askSizes(int first, int last);

    // Opens the file in the document and reads the sizes of its first
    // `count` pages; none when the file cannot be opened.
    static std::optional<std::pair<int, QList<QSizeF>>> openAndMeasure(QPdfDocument &document, const QString &path,
                                                                       int count);
    // The pictures to make next, most wanted first; replaces what was
    // waiting. Pictures asked again after they were delivered are made again.
    void setWanted(const QList<PdfRenderRequest> &requests);

    // The pictures a worker makes: the page on white, RGB32, or RGB888 for
    // small ones (thumbnails) to halve what a thousand of them hold.
    static QImage renderOn(QPdfDocument &document, const PdfRenderRequest &request);

signals:
    // The number of pages and the size in points of the first ones.
    void opened(int pageCount, const QList<QSizeF> &firstPageSizes);
    // The sizes in points of the pages from `first` on, as askSizes asked.
    void sized(int first, const QList<QSizeF> &pageSizes);
    void failed();
    void rendered(const PdfRenderRequest &request, const QImage &image);

private:
    // Starts the run of jobs unless one is under way.
    void start();
    // Hands the jobs to the pool one at a time, an open before any render,
    // until none is left.
    QCoro::Task<> run();

    // The document and the lock its jobs hold while they use it (the jobs
    // of a worker sharing it take turns with ours). The jobs hold it weakly:
    // it is only ever freed by its last worker, after the job under way.
    struct Shared;
    std::shared_ptr<Shared> _document;
    bool _sharing = false;
    // The job under way, waited for when the worker goes (a job not started
    // by then is skipped).
    WorkerJobs _jobs;
    QString _pathToOpen;
    bool _openPending = false;
    int _sizesAtOpen = 0;
    std::optional<std::pair<int, int>> _sizesWanted;
    std::deque<PdfRenderRequest> _wanted;
    // What the worker is rendering now, so it is not asked for twice.
    std::optional<PdfRenderRequest> _rendering;
    bool _running = false;
};
