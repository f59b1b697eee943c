#pragma once

#include <QStyledItemDelegate>

#include <functional>

class BookCoverCache;

// Paints one question book's tile in the grid from its row of
// QuestionBookGridModel: cover (from the cover cache, decoded at the tile's
// size), type label, title strip, published mark and, in the edit view, the
// selection mark and the veil over unselected books.
class QuestionBookTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Room around each tile: tiles are 2 x margin apart.
    static constexpr int margin = 12;

    explicit QuestionBookTileDelegate(BookCoverCache &covers, QObject *parent = nullptr);

    // The tile width and title font size of the studio's size state.
    void setTile(double width, double titleFontSize);
    void setEditMode(bool edit) { _edit = edit; }
    bool editMode() const { return _edit; }
    double tileWidth() const { return _width; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The card inside a cell.
    QRectF tileRect(const QRect &cell) const;

private:
    BookCoverCache &_covers;
    double _width = 366;
    double _titleFontSize = 22;
    bool _edit = false;
};
