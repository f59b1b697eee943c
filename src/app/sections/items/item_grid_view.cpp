/*
 * Sets up a list view as a wrapping grid that lays its tiles out again on every resize and selects
 * nothing itself.
 */
#include "app/sections/items/item_grid_view.h"

ItemGridView::ItemGridView(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSpacing(8);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}
