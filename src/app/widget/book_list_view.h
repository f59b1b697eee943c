#pragma once

#include <QListView>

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
    explicit BookListView(BookModel &model, QWidget *parent = nullptr);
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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void activateRow(int row);

    BookModel &_model;
    BookListModel *_rows;
    BookCoverCache *_covers;
    BookTileDelegate *_delegate;
};
