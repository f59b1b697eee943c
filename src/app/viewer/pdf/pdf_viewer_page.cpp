/*
 * Joins the paged view, the thumbnail strip, the error view and the model into one page. Page
 * turns go from the view to the model, whose changed() signal makes applyModel() update the strip;
 * a tap on the strip goes straight to the view and comes back the same way. Opening starts at the
 * end of the constructor and finishes in onOpened() or onFailed(). Page numbers are 1-based in the
 * view and the controls, 0-based in the strip and the model's selected index.
 */
#include "app/viewer/pdf/pdf_viewer_page.h"

#include "app/viewer/navigation_controls.h"
#include "app/viewer/pdf/pdf_page_view.h"
#include "app/viewer/pdf/pdf_thumbnail_strip.h"
#include "app/viewer/pdf/pdf_viewer_model.h"
#include "app/viewer/viewer_error_view.h"
#include "app/viewer/viewer_events.h"

#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

// Members are initialised in the order the class declares them, and this list depends on it: the
// pictures need the view's worker and the strip needs the pictures. Moving a declaration in the
// header can break this.
PdfViewerPage::PdfViewerPage(const PdfPageArgs &args, QWidget *parent)
    : QWidget(parent),
      _path(args.path),
      _initialPage(args.initialPage),
      _model(new PdfViewerModel(args.userDirection, args.userMode, this)),
      _view(new PdfPageView(this)),
      _thumbnails(new PdfThumbnails(_view->worker(), this)),
      _strip(new PdfThumbnailStrip(_thumbnails, this)),
      _error(new ViewerErrorView(this))
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_view, 1);
    column->addWidget(_strip);
    _stack = new QStackedLayout(this);
    _stack->addWidget(content);
    _stack->addWidget(_error);
    _strip->hide();

    // The user's layout goes in before opening; onOpened() sets it again because loaded() changes
    // it for a one-page document.
    _view->setLayoutMode(_model->direction() == PdfViewerModel::Direction::vertical, _model->singlePage());
    connect(_view, &PdfPageView::opened, this, &PdfViewerPage::onOpened);
    connect(_view, &PdfPageView::failed, this, &PdfViewerPage::onFailed);
    connect(_view, &PdfPageView::doubleTapped, this, &PdfViewerPage::toggleZoom);
    connect(_view, &PdfPageView::pageChanged, _model, &PdfViewerModel::pageChanged);
    connect(_strip, &PdfThumbnailStrip::pageTapped, this, [this](int index) { _view->jumpToPage(index + 1); });
    connect(_model, &PdfViewerModel::changed, this, &PdfViewerPage::applyModel);

    if (args.navigationControls) {
        // The controls keep these callbacks, so the ones that drive the view hold a guarded
        // pointer and do nothing once the view is deleted.
        QPointer<PdfPageView> view(_view);
        args.navigationControls->bind(this, PdfNavigationControls::Binding{
                                                [view] { if (view) view->previousPage(); },
                                                [view] { if (view) view->nextPage(); },
                                                [this](std::optional<bool> show) { toggleThumbnailsDisplay(show); },
                                                args.onFullScreen,
                                                [view](int number) { if (view) view->jumpToPage(number); },
                                            });
        _controls = args.navigationControls;
        connect(_view, &PdfPageView::pageChanged, this, [this](int number) {
            if (_controls)
                _controls->showPage(number, _view->pageCount());
        });
    }
    // Comes last, so that every signal is connected before the view can report success or failure.
    _view->open(_path);
}

PdfViewerPage::~PdfViewerPage() = default;

bool PdfViewerPage::showsError() const { return _stack->currentWidget() == _error; }

void PdfViewerPage::onOpened(int pageCount)
{
    // loaded() emits changed(), so applyModel() has already run once when this call returns,
    // before the thumbnails are started.
    const int flags = _model->loaded(pageCount);
    _view->setLayoutMode(_model->direction() == PdfViewerModel::Direction::vertical, _model->singlePage());
    report(flags);
    // The other documents have both edges reported once, just above, and moving about in them
    // changes nothing.
    if (_model->followsPages())
        connect(_view, &PdfPageView::viewMoved, this, [this] {
            if (const std::optional<int> flags = _model->viewMoved(_view->pageNumber(), _view->horizontalOffset()))
                report(*flags);
        });
    // Opened for a page (a search hit on it): that page is the first shown,
    // and the edges it reports are that page's.
    if (_initialPage > 0 && _initialPage < pageCount)
        _view->jumpToPage(_initialPage + 1);
    // The model reset in start() makes the strip ask for its pictures from a zero timer, so that
    // request runs after applyModel() below has settled whether the strip is visible.
    _thumbnails->start(_path, pageCount);
    if (_controls)
        _controls->showPage(_view->pageNumber(), pageCount);
    applyModel();
    emit loaded();
}

void PdfViewerPage::onFailed()
{
    // View and strip share the other widget of the stack, so both disappear behind the error.
    _stack->setCurrentWidget(_error);
    emit loadFailed();
}

void PdfViewerPage::report(int flags)
{
    EventBus::instance().fire<ViewerScrollPhysicsChangeEvent>(_path, flags);
}

void PdfViewerPage::applyModel()
{
    // The selection is set before the strip is shown: a hidden strip only notes that it needs a
    // new layout, and its show event then lays it out and scrolls to the page.
    const int selected = _model->selectedPageIndex();
    _strip->setSelectedPage(selected);
    // The strip asks for the pictures it shows; while it is hidden none is
    // made.
    _strip->setVisible(_model->showThumbnails());
}

void PdfViewerPage::toggleThumbnailsDisplay(std::optional<bool> show) { _model->toggleThumbnails(show); }

double PdfViewerPage::getCurrentZoom() const { return _view->zoomLevel(); }

void PdfViewerPage::setZoomLevel(double zoom)
{
    const double wanted = std::clamp(zoom, PdfViewerModel::minZoom, PdfViewerModel::maxZoom);
    // Differences up to 0.01 are dropped. Zooming in at 5.0 steps to 5.25, is clamped back to 5.0,
    // and leaves the view untouched.
    if (PdfViewerModel::zoomDiffers(_view->zoomLevel(), wanted))
        _view->setZoomLevel(wanted);
}

void PdfViewerPage::zoomIn() { setZoomLevel(PdfViewerModel::steppedZoom(getCurrentZoom(), PdfViewerModel::zoomStep)); }

void PdfViewerPage::zoomOut() { setZoomLevel(PdfViewerModel::steppedZoom(getCurrentZoom(), -PdfViewerModel::zoomStep)); }

void PdfViewerPage::resetZoom() { setZoomLevel(1.0); }

void PdfViewerPage::toggleZoom() { setZoomLevel(PdfViewerModel::toggledZoom(getCurrentZoom())); }
