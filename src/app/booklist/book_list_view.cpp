#include "app/booklist/book_list_view.h"

#include "app/booklist/book_logic.h"
#include "app/booklist/book_list_model.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_wrapper_item_data_controller.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/booklist/book_tile_delegate.h"
#include "app/kit/dialogs/alert_util.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

BookListView::BookListView(BookModel &model, QWidget *parent, BookPagePorts::OpenEntry openEntry)
    : QListView(parent), _model(model), _rows(new BookListModel(model, this)), _covers(new BookCoverCache(64ll * 1024 * 1024, this)),
      _delegate(new BookTileDelegate(model, *_covers, this)), _openEntry(std::move(openEntry))
{
    setModel(_rows);
    setItemDelegate(_delegate);
    setUniformItemSizes(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
    // A decoded cover repaints what is on screen; off-screen tiles paint it
    // when they come into view.
    connect(_covers, &BookCoverCache::coverReady, viewport(), qOverload<>(&QWidget::update));
    connect(&model, &BookModel::changed, this, &BookListView::applyLayout);

    confirmDownload = [this](int row) {
        const BookWrapperPtr entry = _rows->entryAt(row);
        if (!entry || entry->isQuestionBook())
            return;
        const bool downloaded = std::static_pointer_cast<NormalBookWrapper>(entry)->book->download;
        const QString id = entryIdOf(*entry);
        QPointer<BookModel> model(&_model);
        fireAndForget([](bool downloaded, QString id, QPointer<BookModel> model) -> QCoro::Task<> {
            // The texts are chosen before the await: g++ 12 destroys the
            // temporaries of a ?: inside an awaited call whether or not they
            // were made, which frees strings still in use.
            const QString title = downloaded ? tr("Remove Download")
                                             : tr("Download Now");
            const QString content =
                downloaded ? tr("This book currently exists locally. Do you need to remove it?")
                           : tr("The book currently exists in the cloud, do you need to download it locally?");
            const QString sure = downloaded ? tr("To Cloud") : tr("Download");
            const auto answer = co_await AlertUtil::showChoiceDialog(title, content, sure);
            if (answer.value_or(false) && model && model->controllers.count(id))
                model->controllers[id]->download();
        }(downloaded, id, model));
    };
    _edgeTimer.setInterval(16);
    connect(&_edgeTimer, &QTimer::timeout, this, &BookListView::edgeScroll);
    applyLayout();
}

BookListView::~BookListView() = default;

void BookListView::setPageHosted(bool hosted)
{
    _pageHosted = hosted;
    // The page sorts before the rows are read again and lays them out once
    // per build: resetting here as well would do both twice.
    if (hosted) {
        disconnect(&_model, &BookModel::changed, _rows, &BookListModel::reload);
        disconnect(&_model, &BookModel::changed, this, &BookListView::applyLayout);
    } else {
        connect(&_model, &BookModel::changed, _rows, &BookListModel::reload, Qt::UniqueConnection);
        connect(&_model, &BookModel::changed, this, &BookListView::applyLayout, Qt::UniqueConnection);
    }
    applyLayout();
}

int BookListView::edgeScrollSpeed(qint64 elapsedMs)
{
    return elapsedMs < fastScrollAfterMs ? slowScrollSpeed : fastScrollSpeed;
}

int BookListView::cellWidth() const
{
    const int wanted = int(_model.bookWidth + _model.spacing);
    if (!_pageHosted || !(_model.gridView || _model.columns > 1))
        return wanted;
    // The columns are counted for the page's width, less 8; the view lays
    // its rows out in what the frame and the scroll bar leave. Where the
    // full spacing does not fit there, the cells give up some of the room
    // between the tiles rather than a whole column wrapping to the next row.
    const int columns = std::max(1, _model.columns);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // Centred, the columns leave the same room at both sides, and each side
    // must hold what the layout keeps off it (the frames and the bar).
    const int room = width() - 2 * (2 * frameWidth() + scrollBar + 1);
    if (wanted * columns <= room)
        return wanted;
    return std::max(int(_model.bookWidth), room / columns);
}

void BookListView::centreColumns()
{
    if (!_pageHosted)
        return;
    const int used = _model.gridView || _model.columns > 1 ? cellWidth() * std::max(1, _model.columns)
                                                           : int(_model.bookWidth);
    // The tiles are centred; the viewport keeps the room the view reserves
    // for its scroll bar, and a few pixels more, since a row exactly as wide
    // as the columns would wrap the last one.
    const int reserve = verticalScrollBar()->sizeHint().width() + 4;
    const int left = std::max(0, (width() - used) / 2);
    const int right = std::max(0, width() - left - used - reserve);
    const QMargins margins(left, 0, right, 0);
    if (viewportMargins() != margins)
        setViewportMargins(margins);
}

void BookListView::applyLayout()
{
    const bool grid = _model.gridView;
    // Each setter lays all rows out again, even with the value it had: only
    // what changed is set.
    const QListView::ViewMode mode = grid ? QListView::IconMode : QListView::ListMode;
    if (viewMode() != mode)
        setViewMode(mode);
    const QListView::Flow flowWanted = grid || _model.columns > 1 ? QListView::LeftToRight : QListView::TopToBottom;
    if (flow() != flowWanted)
        setFlow(flowWanted);
    const bool wrap = grid || _model.columns > 1;
    if (isWrapping() != wrap)
        setWrapping(wrap);
    if (spacing() != 0)
        setSpacing(0);
    applyCell();
    centreColumns();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void BookListView::applyCell()
{
    QSize cell;
    if (_model.gridView)
        cell = QSize(cellWidth(), _delegate->sizeHint({}, {}).height());
    else if (_model.columns > 1)
        cell = QSize(cellWidth(), 68);
    if (gridSize() != cell)
        setGridSize(cell);
}

void BookListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (_pageHosted) {
        applyCell();
        centreColumns();
        return;
    }
    const QWidget *top = window();
    const double shortest = std::min(top->width(), top->height());
    const double oldWidth = _model.bookWidth;
    const int oldColumns = _model.columns;
    _model.logic().resize(viewport()->width(), shortest);
    if (oldWidth != _model.bookWidth || oldColumns != _model.columns)
        applyLayout();
}

void BookListView::activateRow(int row)
{
    const BookWrapperPtr entry = _rows->entryAt(row);
    if (!entry)
        return;
    BookWrapperItemDataController &controller = BookWrapperItemDataController::controllerFor(_model, entryIdOf(*entry));
    fireAndForget(controller._click(_openEntry));
    // In edit mode the tile redraws at once with its new mark.
    if (_model.isEdit())
        controller.update();
}

void BookListView::mousePressEvent(QMouseEvent *event)
{
    QListView::mousePressEvent(event);
    _pressRow = -1;
    _dragged = false;
    if (event->button() == Qt::LeftButton && _model.isReorder()) {
        _pressRow = indexAt(event->position().toPoint()).row();
        _pressPos = event->position().toPoint();
    }
}

void BookListView::mouseMoveEvent(QMouseEvent *event)
{
    if (_pressRow < 0 || !_model.isReorder()) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    _lastPos = pos;
    if (!_dragged) {
        if ((pos - _pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        _dragged = true;
        _dragRow = _pressRow;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    dragTo(pos);
    // Held near the top or bottom edge: the list scrolls under the tile.
    const int edge = 40;
    const int direction = pos.y() < edge ? -1 : pos.y() > viewport()->height() - edge ? 1 : 0;
    if (direction != _edgeDirection) {
        _edgeDirection = direction;
        if (direction == 0) {
            _edgeTimer.stop();
        } else {
            _edgeHeld.start();
            _edgeTimer.start();
        }
    }
}

void BookListView::dragTo(const QPoint &pos)
{
    const int row = indexAt(pos).row();
    if (row < 0 || row == _dragRow || _dragRow < 0)
        return;
    // The entry moves at once; nothing is stored before "Done".
    _model.logic().moveBook(_dragRow, row);
    _dragRow = row;
    setCurrentIndex(_rows->index(row));
}

void BookListView::edgeScroll()
{
    if (!_dragged || _edgeDirection == 0 || !_model.isReorder()) {
        _edgeTimer.stop();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + _edgeDirection * edgeScrollSpeed(_edgeHeld.elapsed()));
    dragTo(_lastPos);
}

void BookListView::endDrag()
{
    _edgeTimer.stop();
    _edgeDirection = 0;
    _pressRow = -1;
    _dragRow = -1;
    _dragged = false;
    viewport()->unsetCursor();
}

void BookListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (_dragged) {
        endDrag();
        return;
    }
    _pressRow = -1;
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const QRect cell = visualRect(index);
    const BookWrapperPtr entry = _rows->entryAt(index.row());
    if (!_delegate->tileRect(cell).contains(event->position().toPoint()))
        return;
    const QRect button = _delegate->downloadButtonRect(cell, entry);
    if (!button.isEmpty() && button.contains(event->position().toPoint())) {
        // The list row runs it at once; the grid card asks first.
        if (_model.gridView) {
            if (confirmDownload)
                confirmDownload(index.row());
        } else {
            BookWrapperItemDataController::controllerFor(_model, entryIdOf(*entry)).download();
        }
        return;
    }
    activateRow(index.row());
}

void BookListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select)
        && currentIndex().isValid()) {
        activateRow(currentIndex().row());
        event->accept();
        return;
    }
    // Reordering from the keyboard: Ctrl with an arrow moves the focused
    // tile one place (a row up or down in the grid).
    if (_model.isReorder() && currentIndex().isValid() && (event->modifiers() & Qt::ControlModifier)) {
        const int from = currentIndex().row();
        const int step = _model.gridView ? std::max(1, _model.columns) : 1;
        int to = from;
        switch (event->key()) {
        case Qt::Key_Left:
            to = from - 1;
            break;
        case Qt::Key_Right:
            to = from + 1;
            break;
        case Qt::Key_Up:
            to = from - step;
            break;
        case Qt::Key_Down:
            to = from + step;
            break;
        default:
            break;
        }
        if (to != from && to >= 0 && to < _rows->rowCount()) {
            _model.logic().moveBook(from, to);
            setCurrentIndex(_rows->index(to));
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}
