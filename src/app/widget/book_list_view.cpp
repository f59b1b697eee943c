/*
 * Connects a Qt list view to the book page's model: rows come from BookListModel, painting from
 * the tile delegate and covers from a cache shared with that delegate. A resize passes the new
 * measures to the model's logic, and applyLayout() then turns the model's figures into view mode,
 * flow and grid size. Clicks and keys are resolved to a row, then to an entry id, and end in that
 * entry's controller. The model is held by reference and must outlive the view.
 */
#include "app/widget/book_list_view.h"

#include "app/logic/book_logic.h"
#include "app/model/book_list_model.h"
#include "app/model/book_model.h"
#include "app/model/book_wrapper_item_data_controller.h"
#include "app/widget/book_cover_cache.h"
#include "app/widget/book_tile_delegate.h"
#include "dialog/alert_util.h"
#include "l10n/app_localizations.h"
#include "util/async.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

// The delegate is handed *_covers during initialisation, so _covers must stay declared before
// _delegate in the class.
BookListView::BookListView(BookModel &model, QWidget *parent)
    : QListView(parent), _model(model), _rows(new BookListModel(model, this)), _covers(new BookCoverCache(64ll * 1024 * 1024, this)),
      _delegate(new BookTileDelegate(model, *_covers, this))
{
    setModel(_rows);
    setItemDelegate(_delegate);
    setUniformItemSizes(true);
    // Set explicitly so that it survives the switch to IconMode, whose own default would let the
    // tiles be dragged about.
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

    // Keeps the entry's id, not its row, because the list may change while the dialog is open.
    // Rows without an entry and question books are ignored.
    confirmDownload = [this](int row) {
        const BookWrapperPtr entry = _rows->entryAt(row);
        if (!entry || entry->isQuestionBook())
            return;
        const bool downloaded = std::static_pointer_cast<NormalBookWrapper>(entry)->book->download;
        const QString id = entryIdOf(*entry);
        QPointer<BookModel> model(&_model);
        // The lambda captures nothing and takes its values as parameters: those are copied into
        // the coroutine's frame, whereas captures would die with the temporary lambda at the first
        // suspension.
        fireAndForget([](bool downloaded, QString id, QPointer<BookModel> model) -> QCoro::Task<> {
            const auto answer = co_await AlertUtil::showChoiceDialog(
                downloaded ? tr2("Remove Download", "クラウドのコンテンツを参照")
                           : tr2("Download Now", "コンテンツをローカルに保存"),
                downloaded ? tr2("This book currently exists locally. Do you need to remove it?",
                                 "このブックのコンテンツは現在ローカル端末に存在します。クラウド参照にしますか?")
                           : tr2("The book currently exists in the cloud, do you need to download it locally?",
                                 "このブックのコンテンツは現在クラウド上にあります。ローカル端末にダウンロードしますか?"),
                downloaded ? tr2("To Cloud", "クラウド参照") : tr2("Download", "ダウンロード"));
            // A dismissed dialog counts as no. The model and the controller are looked up again,
            // since either may have gone during the wait.
            if (answer.value_or(false) && model && model->controllers.count(id))
                model->controllers[id]->download();
        }(downloaded, id, model));
    };
    applyLayout();
}

BookListView::~BookListView() = default;

void BookListView::applyLayout()
{
    const bool grid = _model.gridView;
    setViewMode(grid ? QListView::IconMode : QListView::ListMode);
    setFlow(grid ? QListView::LeftToRight : QListView::TopToBottom);
    // A list with several columns wraps as the grid does; its flow is switched to left-to-right
    // further down.
    setWrapping(grid || _model.columns > 1);
    setSpacing(0);
    const QSize cell = _delegate->sizeHint({}, {});
    if (grid) {
        setGridSize(cell);
    } else if (_model.columns > 1) {
        // The sum is truncated to whole pixels: a width of 300.5 with a spacing of 10 gives cells
        // 310 wide.
        setGridSize(QSize(int(_model.bookWidth + _model.spacing), 68));
        setFlow(QListView::LeftToRight);
    } else {
        // An invalid size turns the fixed grid off, so rows take their size from the delegate.
        setGridSize(QSize());
    }
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void BookListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    const QWidget *top = window();
    // The shorter side of the whole window, not of this view: 600 for a window of 800 by 600.
    const double shortest = std::min(top->width(), top->height());
    const double oldWidth = _model.bookWidth;
    const int oldColumns = _model.columns;
    _model.logic().resize(viewport()->width(), shortest);
    // Comparing the figures before and after spares a new layout when the resize changed neither
    // the book width nor the columns.
    if (oldWidth != _model.bookWidth || oldColumns != _model.columns)
        applyLayout();
}

void BookListView::activateRow(int row)
{
    const BookWrapperPtr entry = _rows->entryAt(row);
    if (!entry)
        return;
    BookWrapperItemDataController &controller = _model.controllerFor(entryIdOf(*entry));
    fireAndForget(controller._click());
    // In edit mode the tile redraws at once with its new mark.
    if (_model.isEdit())
        controller.update();
}

// A cell can be larger than the tile painted in it, so a click in the gap between tiles does
// nothing. The download button is tested before the tile, and its branch returns so that the same
// click does not open the book too.
void BookListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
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
    // An empty rectangle means that this tile has no download button.
    if (!button.isEmpty() && button.contains(event->position().toPoint())) {
        // The list row runs it at once; the grid card asks first.
        if (_model.gridView) {
            if (confirmDownload)
                confirmDownload(index.row());
        } else {
            _model.controllerFor(entryIdOf(*entry)).download();
        }
        return;
    }
    activateRow(index.row());
}

void BookListView::keyPressEvent(QKeyEvent *event)
{
    // Handled keys are accepted and kept from the base class; the rest go on to it for moving
    // about the list.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select)
        && currentIndex().isValid()) {
        activateRow(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
