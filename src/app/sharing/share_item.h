#pragma once

#include "net/records/sharing_book.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>

#include <vector>

class BookCoverCache;
class ShareModel;
class SharedAvatar;

// The rows of the sharing page: the model's shared books, in order.
class ShareItemRows : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ShareItemRows(ShareModel &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const SharingBook *book(int row) const;
    // The model's lists were refilled (or emptied).
    void reset();
    ShareModel &model() const { return _model; }

private:
    ShareModel &_model;
};

// Where the parts of one row lie, in the row's own coordinates (its left
// edge at 0, at most 890 wide).
struct ShareItemGeometry {
    struct Chip {
        QRect rect;
        QString text; // elided to fit
        QString name; // the user name, for the avatar; empty for a group
        bool group = false;
    };
    int width = 0;
    int height = 0;
    QRect cover;
    QStringList titleLines;
    QRect title;
    QStringList descriptionLines;
    QRect description;
    std::vector<Chip> chips;
    // Shared by access code only: the text and its QR button.
    bool byAccessCode = false;
    QRect accessCodeText;
    QRect qrButton;
    QRect rule;
    QRect editButton;
    // What the row shows of its book.
    QString coverPath;
    QString coverFallback;
};

class ShareItemList;

// One row of the sharing page (painted, so that thousands of rows cost
// nothing until they are on screen): the cover, the title (and, wide, the
// description), with whom the book is shared as group and user chips or
// "Shared by Access Code" with a QR button, and the edit button. A row
// dragged towards its start shows the red "Del" action behind its end.
class ShareItem : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int maxWidth = 890;
    static constexpr int minHeight = 88;

    ShareItem(ShareItemRows *rows, ShareItemList *view);
    ~ShareItem() override;

    // Narrow rows (a window under 600 wide) stack the title and the
    // shared-with block.
    void setNarrow(bool narrow);
    bool narrow() const { return _narrow; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row's layout at the view's current width (kept until the rows or
    // the width change).
    const ShareItemGeometry &geometry(int row) const;
    // The row's box inside the item rectangle the view gives it.
    QRect rowRect(const QRect &itemRect) const;
    // Forgets every laid-out row.
    void invalidate();
    BookCoverCache &covers() const { return *_covers; }

private:
    ShareItemGeometry layOut(const SharingBook &book, int width) const;
    void watch(SharedAvatar *avatar) const;

    ShareItemRows *_rows;
    ShareItemList *_view;
    BookCoverCache *_covers;
    bool _narrow = false;
    // Drawn once: every row shows them.
    QPixmap _editIcon;
    QPixmap _qrIcon;
    QPixmap _delIcon;
    QFont _titleFont;
    QFont _textFont;
    mutable int _laidOutWidth = -1;
    mutable QHash<int, ShareItemGeometry> _geometry;
    mutable QSet<SharedAvatar *> _watched;
};

// The list of the sharing page's rows, with what a row answers to: a tap on
// the edit or QR button; a drag towards the row's start, which opens the
// "Del" action behind it (a tap on the action stops the sharing, a tap
// elsewhere or Escape closes it); Enter to edit and Delete to stop the
// sharing of the current row; and a context menu with the same actions.
class ShareItemList : public QListView {
    Q_OBJECT
public:
    explicit ShareItemList(ShareItemRows *rows, QWidget *parent = nullptr);

    ShareItem *items() const { return _items; }
    ShareItemRows *rows() const { return _rows; }

    // The row whose action pane is open or being dragged (-1: none), and
    // how far, in pixels.
    int swipedRow() const { return _swipeRow; }
    int swipeOffset(int row) const { return row == _swipeRow ? _swipeOffset : 0; }
    // The width of a row's action pane when it is open: a fifth of the row.
    int paneWidth() const;
    // Opens (or closes, -1) a row's action pane.
    void openPane(int row);
    // The action pane of the open row, in viewport coordinates.
    QRect paneRect(int row) const;
    // A row's edit and QR buttons, in viewport coordinates.
    QRect editRect(int row) const;
    QRect qrRect(int row) const;

    // The context menu of a row, as a right click opens it.
    QMenu *contextMenuFor(int row, QWidget *parent);

signals:
    void editRequested(int row);
    void stopRequested(int row);
    void qrRequested(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect partRect(int row, const QRect &part) const;

    ShareItemRows *_rows;
    ShareItem *_items;
    int _swipeRow = -1;
    int _swipeOffset = 0;
    // The press that may become a drag.
    int _pressRow = -1;
    QPoint _pressAt;
    int _offsetAtPress = 0;
    bool _pressed = false;
    bool _dragging = false;
};
