/*
 * Lays the book tiles out in centred columns, turns clicks and keys into book ids, and takes a
 * pull at the top as a request to refresh. Tile size goes from setTile() through the delegate's
 * sizeHint() into the grid size, from which centreColumns() works out the viewport margins; a
 * resize repeats that last step. Dragging, the wheel and the refresh key all end in pulled(),
 * which starts the indicator and emits refreshRequested(). The receiver has to answer with
 * setRefreshing(false), since further pulls are ignored until then.
 */
#include "app/studio/books/question_book_grid_view.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/controls/spinner_ring.h"
#include "app/studio/books/question_book_grid_model.h"
#include "app/studio/books/question_book_tile_delegate.h"
#include "app/studio/books/question_books_tab_logic.h"
#include "app/studio/home/studio_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

QuestionBookGridView::QuestionBookGridView(QWidget *parent)
    : QListView(parent), _covers(new BookCoverCache(48ll * 1024 * 1024, this)),
      _delegate(new QuestionBookTileDelegate(*_covers, this))
{
    setObjectName(QStringLiteral("questionBookGrid"));
    setItemDelegate(_delegate);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // The gaps come from the delegate, whose cells include a margin around the tile.
    setSpacing(0);
    // The marks on books come from the model's SelectedRole and are painted by the delegate, so
    // the view keeps no selection of its own.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, StudioStyle::pageBackground);
    palette.setColor(QPalette::Window, StudioStyle::pageBackground);
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);
    // A decoded cover repaints what is on screen.
    connect(_covers, &BookCoverCache::coverReady, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        emit bookTapped(index.data(QuestionBookGridModel::IdRole).toString());
    });
    _spinner = new SpinnerRing(28, this);
    _spinner->setColor(StudioStyle::active);
    _spinner->hide();
    // Comes last: it changes the viewport margins, which can lead to resizeEvent(), and that moves
    // the spinner.
    setTile(366, 22, false);
}

QuestionBookGridView::~QuestionBookGridView()
{
    // The delegate paints from the cache: no paint may follow it.
    setItemDelegate(nullptr);
}

void QuestionBookGridView::setTile(double width, double titleFontSize, bool edit)
{
    const bool sizeChanged = _delegate->tileWidth() != width;
    _delegate->setTile(width, titleFontSize);
    _delegate->setEditMode(edit);
    // The delegate needs the new width first, because its sizeHint() is computed from it.
    const QSize cell = _delegate->sizeHint({}, {});
    if (gridSize() != cell)
        setGridSize(cell);
    centreColumns();
    // Two widths can round up to the same cell and leave the grid size as it was, so a new width
    // asks for a layout itself.
    if (sizeChanged)
        scheduleDelayedItemsLayout();
    viewport()->update();
}

void QuestionBookGridView::centreColumns()
{
    const int cell = gridSize().width();
    if (cell <= 0)
        return;
    // The most whole tiles that fit into the width less 24, centred; the
    // viewport keeps the room of the scroll bar on the right.
    const double tile = _delegate->tileWidth();
    // A view 1200 wide with tiles of 366 in cells of 390 gives a grid of 1146, so (1146 + 24) /
    // 390 = 3 columns, 1170 used and 15 left on either side. In a view too narrow for one tile
    // gridWidth() falls back to 160, and max() still keeps one column.
    const double grid = QuestionBooksTabLogic::gridWidth(width(), tile);
    const int columns = std::max(1, int(std::lround((grid + 24) / (tile + 24))));
    const int reserve = verticalScrollBar()->sizeHint().width() + 4;
    const int used = columns * cell;
    const int left = std::max(0, (width() - used) / 2);
    // The scroll bar's room is taken out of the right margin, so the columns stay centred in the
    // whole view; when space is tight the margin stops at 0.
    const int right = std::max(0, width() - left - used - reserve);
    // 4 above the tiles' own room of 12: 16 between the bar and the grid.
    const QMargins margins(left, 4, right, 0);
    // New margins resize the viewport, which comes back here through resizeEvent(). Comparing
    // first, and measuring the view's own width rather than the viewport's, ends that loop.
    if (viewportMargins() != margins)
        setViewportMargins(margins);
}

void QuestionBookGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    centreColumns();
    placeSpinner(restingTop);
}

QRect QuestionBookGridView::cellRect(int row) const { return visualRect(model()->index(row, 0)); }

void QuestionBookGridView::setRefreshing(bool refreshing)
{
    if (refreshing) {
        _refreshing = true;
        _shownSince.start();
        placeSpinner(restingTop);
        _spinner->show();
        _spinner->raise();
        return;
    }
    _refreshing = false;
    // A reload of local books ends at once: the indicator stays long enough
    // to be seen, so that a pull visibly refreshes.
    const qint64 shown = _shownSince.isValid() ? _shownSince.elapsed() : minimumShownMs;
    if (shown >= minimumShownMs) {
        _spinner->hide();
        return;
    }
    // After 200 ms on screen the timer waits another 400. By then a new refresh or a press at the
    // top may be using the indicator, so both are checked again. With the spinner as context, the
    // call is dropped if the spinner is gone.
    QTimer::singleShot(int(minimumShownMs - shown), _spinner, [this] {
        if (!_refreshing && _pressY < 0)
            _spinner->hide();
    });
}

bool QuestionBookGridView::refreshing() const { return _refreshing; }

QWidget *QuestionBookGridView::refreshIndicator() const { return _spinner; }

void QuestionBookGridView::placeSpinner(int top) { _spinner->move((width() - _spinner->width()) / 2, top); }

void QuestionBookGridView::pulled()
{
    if (_refreshing)
        return;
    // Set before the signal, so that a receiver that finishes at once can already end the refresh.
    setRefreshing(true);
    emit refreshRequested();
}

void QuestionBookGridView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit bookTapped(current.data(QuestionBookGridModel::IdRole).toString());
        return;
    }
    if (event->matches(QKeySequence::Refresh)) {
        pulled();
        return;
    }
    QListView::keyPressEvent(event);
}

void QuestionBookGridView::mousePressEvent(QMouseEvent *event)
{
    // -1 means that this press can't become a pull, because the grid was not at its top.
    _pressY = verticalScrollBar()->value() == verticalScrollBar()->minimum() ? int(event->position().y()) : -1;
    _pulledFar = false;
    QListView::mousePressEvent(event);
}

void QuestionBookGridView::mouseMoveEvent(QMouseEvent *event)
{
    if (_pressY >= 0 && !_refreshing) {
        // The indicator follows the pull down from the top, and rests at
        // its place once the pull is far enough to refresh.
        const int pulled = int(event->position().y()) - _pressY;
        _pulledFar = pulled > pullDistance;
        if (pulled > 8) {
            // For an indicator 28 high, a pull of 36 puts it at 8 - 28 + 36 * 36 / 72 = -2, still
            // partly above the edge; from a pull of 56 on, min() holds it at 8.
            placeSpinner(std::min(restingTop, restingTop - _spinner->height() + pulled * (restingTop + _spinner->height()) / pullDistance));
            _spinner->show();
            _spinner->raise();
        } else {
            _spinner->hide();
        }
    }
    QListView::mouseMoveEvent(event);
}

void QuestionBookGridView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool pull = _pulledFar;
    const bool pulling = _pressY >= 0;
    _pressY = -1;
    _pulledFar = false;
    if (pulling && !pull && !_refreshing)
        _spinner->hide();
    // The base handler is skipped so that clicked() is not emitted, and the view state is
    // therefore reset by hand.
    if (pull) {
        // A pull is no tap on the tile it started on.
        setState(QAbstractItemView::NoState);
        pulled();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void QuestionBookGridView::wheelEvent(QWheelEvent *event)
{
    // Wheeling up while the grid is at its top pulls it.
    if (event->angleDelta().y() > 0 && verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
        // A usual wheel notch is 120, so three notches refresh, and finer steps add up to the same
        // 360. Any other wheel event sets the sum back to 0.
        _wheelPull += event->angleDelta().y();
        if (_wheelPull >= 3 * 120) {
            _wheelPull = 0;
            pulled();
        }
        event->accept();
        return;
    }
    _wheelPull = 0;
    QListView::wheelEvent(event);
}
