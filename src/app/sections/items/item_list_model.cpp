/*
 * Turns a section's attachments into the flat rows of a Qt list model, either for an item page or
 * for a read-only preview. reload() rebuilds children_ and then the id-to-row index rowOf_ inside
 * one model reset. Questions about modes and selection go to the page model and are answered with
 * false in a preview. A tile's controller calls back into refreshItem(), which announces a change
 * of that single row.
 */
#include "app/sections/items/item_list_model.h"

#include "app/sections/items/item_model.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"

ItemListModel::ItemListModel(ItemModel *model, QObject *parent) : QAbstractListModel(parent), model_(model) {}

ItemListModel::ItemListModel(SectionsPtr preview, QObject *parent)
    : QAbstractListModel(parent), preview_(std::move(preview))
{
}

double ItemListModel::itemWidth() const
{
    if (preview_)
        return previewWidth_;
    // The page model is held by a QPointer, so once it is destroyed this falls back to 180.
    return model_ ? model_->itemWidth : 180;
}

bool ItemListModel::isEdit() const
{
    return !preview_ && model_ && model_->isEdit();
}

bool ItemListModel::canEdit() const
{
    return !preview_ && model_ && model_->canEdit();
}

bool ItemListModel::isSelected(const AttachmentsPtr &item) const
{
    return !preview_ && model_ && model_->isSelected(item);
}

int ItemListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(children_.size());
}

const ItemListModel::Child *ItemListModel::child(int row) const
{
    return row >= 0 && row < int(children_.size()) ? &children_[size_t(row)] : nullptr;
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const
{
    const Child *c = child(index.row());
    if (!c || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    if (c->kind == Kind::File)
        return c->item->file->title.value_or(QString());
    if (c->kind == Kind::Headline)
        return c->item->headline->headlineTitle.value_or(QString());
    return {};
}

// Counts from the first row, skipping bars and dividers. With the rows Insert, Headline, Insert,
// File, row 3 answers 1; a bar, a divider or a row out of range answers -1.
int ItemListModel::shownPosition(int row) const
{
    int position = 0;
    for (int r = 0; r < int(children_.size()); ++r) {
        const Kind kind = children_[size_t(r)].kind;
        if (kind != Kind::File && kind != Kind::Headline)
            continue;
        if (r == row)
            return position;
        ++position;
    }
    return -1;
}

// Only appends: reload() has already emptied children_ and opened the model reset around this
// call.
void ItemListModel::reloadPreview()
{
    const auto &list = preview_->attachments;
    for (size_t i = 0; i < list.size(); ++i) {
        const AttachmentsPtr &entry = list[i];
        if (!entry || entry->status == -1 || (!entry->file && !entry->headline))
            continue;
        // Counted in the section's list, deleted entries included: a
        // headline after a deleted first entry still gets its divider.
        if (entry->headline && i > 0)
            children_.push_back({Kind::Divider, nullptr, 0});
        children_.push_back({entry->headline ? Kind::Headline : Kind::File, entry, 0});
    }
}

void ItemListModel::reload()
{
    beginResetModel();
    children_.clear();
    if (preview_) {
        reloadPreview();
    } else if (model_ && model_->isValid()) {
        // The controllers are registered again below for the entries shown now, so entries that
        // are no longer shown leave none behind.
        model_->controllers.clear();
        const bool edit = model_->isEdit();
        const bool normal = model_->isNormal();
        const bool bars = edit && model_->canEdit();
        const auto &list = model_->section()->attachments;
        if (bars)
            children_.push_back({Kind::Insert, nullptr, 0});
        AttachmentsPtr previous;
        for (size_t i = 0; i < list.size(); ++i) {
            const AttachmentsPtr &entry = list[i];
            if (entry->status == -1 || (!entry->file && !entry->headline))
                continue;
            // `previous` is the last shown entry, so a headline that follows only deleted entries
            // gets no bar or divider here.
            if (previous && entry->headline) {
                // The bar carries the index in the full list, deleted entries included. For a
                // file, a deleted entry and a headline, the bar before the headline adds at 2.
                if (bars)
                    children_.push_back({Kind::Insert, nullptr, int(i)});
                else if (normal)
                    children_.push_back({Kind::Divider, nullptr, 0});
            }
            if (bars && entry->file && previous && previous->headline)
                children_.push_back({Kind::Insert, nullptr, int(i)});
            children_.push_back({entry->headline ? Kind::Headline : Kind::File, entry, 0});
            // The controller redraws this tile alone (a finished transfer).
            model_->controllerFor(entry)->state = [self = QPointer<ItemListModel>(this),
                                                   id = entry->id.value_or(QString())] {
                if (self)
                    self->refreshItem(id);
            };
            previous = entry;
        }
        // More than one child means that something follows the top bar. An empty section keeps
        // that single bar instead of showing two in a row.
        if (bars && children_.size() > 1)
            children_.push_back({Kind::Insert, nullptr, int(list.size())});
    }
    // Built after all the rows are in place, because bars and dividers shift the row numbers away
    // from the list positions.
    rowOf_.clear();
    rowOf_.reserve(qsizetype(children_.size()));
    for (size_t row = 0; row < children_.size(); ++row)
        if (children_[row].item)
            rowOf_.insert(children_[row].item->id.value_or(QString()), int(row));
    endResetModel();
}

void ItemListModel::refreshItem(const QString &itemId)
{
    const auto row = rowOf_.constFind(itemId);
    if (row == rowOf_.constEnd())
        return;
    const QModelIndex at = index(*row);
    emit dataChanged(at, at);
}
