#pragma once

#include "base/records/record_ptr.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

class ItemListModel;
class File;

// Paints the item page's children: file tiles (a title bar over a preview,
// a check mark in edit mode), headline rows (title and description in the
// headline's colour, a raised card with edit and delete icons in edit mode),
// insert bars and dividers.
class ItemTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ItemTileDelegate(ItemListModel *model, std::function<int()> rowWidth, QObject *parent = nullptr);

    using ThumbnailSource = std::function<QPixmap(const FilePtr &, const QSize &)>;
    void setThumbnailSource(ThumbnailSource source) { thumbnails_ = std::move(source); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where a headline row's edit and delete icons sit within its rectangle.
    static QRect editIconRect(const QRect &row);
    static QRect deleteIconRect(const QRect &row);
    static constexpr int tileHeight = 222;

private:
    ItemListModel *model_;
    std::function<int()> rowWidth_;
    ThumbnailSource thumbnails_;
};
