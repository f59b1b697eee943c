#pragma once

#include "questions/book_wrapper.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QStyledItemDelegate>

class BookModel;
class BookCoverCache;
struct BookTileProgress;

// Paints the tile of one book list entry, as a grid card or a list row,
// from the entry and the page model at the time of the paint: cover,
// title band, marks, progress rings, the download button and, in edit
// mode, the selection mark. Covers come from the cache at the size drawn.
class BookTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    BookTileDelegate(BookModel &model, BookCoverCache &covers, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The tile's card (grid) or row (list) inside its cell.
    QRect tileRect(const QRect &cell) const;
    // Where the download button of a normal book is drawn; empty when the
    // tile shows none (edit mode, question books).
    QRect downloadButtonRect(const QRect &cell, const BookWrapperPtr &entry) const;

    // The picture a tile shows for an entry and its version key.
    static QString coverPath(const BookWrapper &entry);
    static QString coverVersion(const BookWrapper &entry);
    // The title the grid shows ("<br>" removed; "Title" when empty).
    static QString gridTitle(const BookWrapper &entry);
    static QString listTitle(const BookWrapper &entry);

private:
    struct StatusRow {
        bool downloading = false;
        bool uploading = false;
        bool readOnly = false;
        QString pill;
        double scale = 1;
    };
    StatusRow statusRow(const QRectF &tile, const BookWrapper &entry, const BookTileProgress &progress) const;
    void paintGrid(QPainter &p, const QRect &cell, const BookWrapperPtr &entry, bool focused) const;
    void paintList(QPainter &p, const QRect &cell, const BookWrapperPtr &entry, bool focused) const;
    void paintRing(QPainter &p, QPointF centre, double fraction, bool down) const;
    void paintPill(QPainter &p, QPointF topLeft, const QString &text) const;
    void paintSelectionMark(QPainter &p, QRectF box, bool selected) const;
    void paintDownloadButton(QPainter &p, QRectF box, bool downloaded) const;
    QPixmap icon(const QString &path, int size, const QColor &colour, qreal dpr) const;

    BookModel &_model;
    BookCoverCache &_covers;
    mutable QHash<QString, QPixmap> _icons;
    // The shapes every grid tile shares, drawn once for the tile size and
    // pixel ratio last painted and copied onto each tile: an antialiased
    // fill of a tile's size is handed to the painter's helper threads, which
    // costs far more than the fill (and, on a busy machine, a frame).
    struct TileShapes {
        QSizeF size;
        qreal dpr = 0;
        QImage shadow; // the rim of the shadow that shows below the card
        QImage plainCard; // the card without a cover picture
        QImage band; // the title band along the bottom
        QImage veil; // the edit mode's light veil over an unselected card
    };
    const TileShapes &tileShapes(QSizeF size, qreal dpr) const;
    // The picture a tile draws: its cover, or while a book's newer cover is
    // being downloaded, the one drawn before (by account and book).
    struct ShownCover {
        QString path;
        QString version;
    };
    ShownCover shownCover(const BookWrapper &entry) const;
    mutable QHash<QString, QString> _lastOwnCover;
    // The card with its cover picture, corners rounded, for a decoded cover.
    QImage coverCard(const QImage &cover, const QString &key, QSizeF size, qreal dpr) const;
    mutable TileShapes _shapes;
    // The download button's disc (to download, downloaded) at _buttonsDpr.
    mutable QImage _buttons[2];
    mutable qreal _buttonsDpr = 0;
    mutable QCache<QString, QImage> _cards;
};
