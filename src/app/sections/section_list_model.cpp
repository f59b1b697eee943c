/*
 * Feeds a view with the page model's shown sections, one row each. reload takes over the list and
 * rebuilds the tile states with it, so a listed section has a state under its id; refreshRow and
 * refreshFile then update one state and announce one row instead of resetting the view. The page
 * model is held weakly and can go first, so the methods that read it check the pointer.
 */
#include "app/sections/section_list_model.h"

#include "app/sections/section_model.h"
#include "books/book.h"
#include "books/sections.h"

SectionListModel::SectionListModel(SectionModel *model, QObject *parent) : QAbstractListModel(parent), model_(model)
{
    if (model)
        connect(model, &SectionModel::fileTransferred, this, &SectionListModel::refreshFile);
}

int SectionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

SectionsPtr SectionListModel::sectionAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr;
}

const SectionTileState *SectionListModel::tileState(int row) const
{
    const SectionsPtr section = sectionAt(row);
    if (!section)
        return nullptr;
    auto it = states_.find(section->id.value_or(QString()));
    return it == states_.end() ? nullptr : &it->second;
}

SectionTileState *SectionListModel::tileState(const QString &sectionId)
{
    auto it = states_.find(sectionId);
    return it == states_.end() ? nullptr : &it->second;
}

QVariant SectionListModel::data(const QModelIndex &index, int role) const
{
    const SectionsPtr section = sectionAt(index.row());
    if (!section)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return section->title.value_or(QString());
    case SelectedRole:
        return model_ && model_->isSelected(section);
    default:
        return {};
    }
}

Qt::ItemFlags SectionListModel::flags(const QModelIndex &index) const
{
    // Dragging is offered only while reordering, but the drop flag is given to an invalid index
    // too, so a view can also take drops on its empty area.
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (index.isValid() && model_ && model_->isReorder())
        f |= Qt::ItemIsDragEnabled;
    return f | Qt::ItemIsDropEnabled;
}

int SectionListModel::reload()
{
    beginResetModel();
    // Read before the rows are cleared, or a first fill would count its sections as new. With A
    // and B listed before and N, A, B now, added becomes 0; from an empty list it stays -1.
    const bool listed = !rows_.empty();
    int added = -1;
    rows_.clear();
    if (model_) {
        rows_ = model_->shownSections;
        const BookPtr book = model_->book();
        const bool canEdit = (book->permission & 2) != 0;
        // Collects the states of the ids still listed, while states_ keeps the old set until the
        // loop ends, as the test for new rows reads it.
        std::map<QString, SectionTileState> kept;
        for (const auto &section : rows_) {
            const QString id = section->id.value_or(QString());
            // The states are those of the rows listed before: a row without
            // one is new.
            if (listed && added < 0 && !states_.count(id))
                added = int(&section - rows_.data());
            SectionTileState state = states_.count(id) ? states_[id] : SectionTileState{};
            state.update(*section, book->download, canEdit);
            kept[id] = std::move(state);
            auto controller = model_->controllerFor(section);
            // The page model keeps the controllers and may outlive this list, so the callback
            // holds the list weakly; it finds its row by id, since row numbers shift.
            QPointer<SectionListModel> self(this);
            controller->state = [self, id] {
                if (self)
                    self->refreshRow(id);
            };
        }
        // Has to come before the pruning, which takes the keys of states_ as the ids still listed.
        states_ = std::move(kept);
        // Controllers of sections no longer listed are dropped.
        for (auto it = model_->controllers.begin(); it != model_->controllers.end();)
            it = states_.count(it->first) ? std::next(it) : model_->controllers.erase(it);
    }
    endResetModel();
    return added;
}

void SectionListModel::refreshRow(const QString &sectionId)
{
    if (!model_)
        return;
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row]->id != sectionId)
            continue;
        const BookPtr book = model_->book();
        states_[sectionId].update(*rows_[row], book->download, (book->permission & 2) != 0);
        const QModelIndex at = index(int(row));
        emit dataChanged(at, at);
        return;
    }
}

void SectionListModel::refreshFile(const QString &sectionId, const QString &fileId)
{
    if (!model_)
        return;
    auto state = states_.find(sectionId);
    if (state == states_.end())
        return;
    // A false answer from updateFile ends here without a repaint.
    if (!state->second.updateFile(fileId, model_->book()->download))
        return;
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row]->id == sectionId) {
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at);
            return;
        }
    }
}
