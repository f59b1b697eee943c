#pragma once

#include "base/records/record_ptr.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

class SectionListModel;
class File;
class TileThumbnails;

// Paints one section tile, in the grid form (a square tile: bookmark band,
// title row, preview, progress ring or check mark) or the list form (a row:
// check mark, thumbnail, title, bookmark). Nothing is loaded while painting:
// previews come from the tile pictures, which answer at once (a picture they
// have, or the type's icon while they make one) and ask for a redraw when
// they have one.
class SectionTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SectionTileDelegate(SectionListModel *model, QObject *parent = nullptr);

    // Where the previews of the files come from; none: no previews.
    void setThumbnails(TileThumbnails *thumbnails) { thumbnails_ = thumbnails; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QColor bookmarkColor(const std::optional<QString> &name);
    // Where the tile at `rect` shows its bookmark icon; empty while it shows
    // none (edit mode, or a grid tile with a transfer under way).
    QRect bookmarkRect(const QRect &rect, int row) const;

private:
    void paintGrid(QPainter *p, const QRect &r, int row, bool focused) const;
    void paintList(QPainter *p, const QRect &r, int row, bool focused) const;
    void paintPreview(QPainter *p, const QRect &r, int row, bool small) const;
    void paintHeadlines(QPainter *p, const QRect &r, int row) const;
    void paintRing(QPainter *p, const QPoint &centre, double ratio, bool down, const QColor &color) const;
    void paintCheck(QPainter *p, const QPoint &centre, bool selected) const;

    SectionListModel *model_;
    TileThumbnails *thumbnails_ = nullptr;
};
