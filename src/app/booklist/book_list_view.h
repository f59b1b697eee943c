#pragma once

#include "app/booklist/book_page_ports.h"

#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include <functional>

class BookModel;
class BookListModel;
class BookCoverCache;
class BookTileDelegate;

// The grid or list of book tiles: one view over the page model's shown
// entries, painted by the tile delegate (no widget per tile). It lays the
// tiles out from the page model's figures, hands taps, Enter and the
// download button to the tile's controller, and repaints a tile when its
// cover arrives.
class BookListView : public QListView {
    Q_OBJECT
public:
    // `openEntry` opens a tapped entry (the page's); a view on its own
    // (gallery, benchmark) opens nothing.
    explicit BookListView(BookModel &model, QWidget *parent = nullptr, BookPagePorts::OpenEntry openEntry = {});
    ~BookListView() override;

    BookListModel &rows() const { return *_rows; }
    BookCoverCache &covers() const { return *_covers; }
    BookTileDelegate &tiles() const { return *_delegate; }

    // Lays the tiles out again from the page model (after a resize or a
    // change of size step or view).
    void applyLayout();

    // The download button asks before it changes anything; a test or the
    // page replaces this (default: the choice dialog).
    std::function<void(int row)> confirmDownload;

    // Inside the book page the page measures the window, sets the layout
    // figures and tells the view when to read the rows and lay them out; the
    // view then only centres its columns. On its own (gallery, benchmark) it
    // measures itself and follows the model's changes.
    void setPageHosted(bool hosted);

    // Reorder mode: the row being dragged, -1 when none.
    int draggedRow() const { return _dragRow; }
    // Edge scrolling of a held tile: pixels per tick for the first 1500 ms
    // and after that.
    static constexpr int slowScrollSpeed = 5;
    static constexpr int fastScrollSpeed = 15;
    static constexpr int fastScrollAfterMs = 1500;
    // The scroll step at `elapsedMs` of holding at an edge.
    static int edgeScrollSpeed(qint64 elapsedMs);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void activateRow(int row);
    // The width of a column's cell: the tile and its spacing, narrowed
    // when the counted columns would not fit the view's own room.
    int cellWidth() const;
    void applyCell();
    void centreColumns();
    void dragTo(const QPoint &pos);
    void edgeScroll();
    void endDrag();

    BookModel &_model;
    BookListModel *_rows;
    BookCoverCache *_covers;
    BookTileDelegate *_delegate;
    const BookPagePorts::OpenEntry _openEntry;
    bool _pageHosted = false;
    // Live reordering: the row under the held tile follows the pointer.
    int _pressRow = -1;
    int _dragRow = -1;
    bool _dragged = false;
    QPoint _pressPos;
    QPoint _lastPos;
    QTimer _edgeTimer;
    QElapsedTimer _edgeHeld;
    int _edgeDirection = 0;
};
