#pragma once

#include <QListView>

// The list view of an item page's tiles: a static grid flowing left to right
// and wrapping, 8 pixels between tiles, scrolled by the pixel. The page sets
// the side margins that centre its columns.
class ItemGridView : public QListView {
public:
    explicit ItemGridView(QWidget *parent = nullptr);
    using QAbstractScrollArea::setViewportMargins;
};
