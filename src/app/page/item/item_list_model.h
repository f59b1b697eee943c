#pragma once

#include "model/record_ptr.h"

#include <QAbstractListModel>
#include <QPointer>

class ItemModel;

// The children of the item page as rows of a list model: file tiles,
// headline rows, and in edit mode the insert bars between them (at the top,
// around headlines and at the end, never between two files), in normal mode
// a divider before a headline that follows another entry.
class ItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { File, Headline, Insert, Divider };
    struct Child {
        Kind kind;
        AttachmentsPtr item; // File and Headline
        int position = 0;    // Insert: the list position it adds at
    };

    explicit ItemListModel(ItemModel *model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const Child *child(int row) const;
    const std::vector<Child> &children() const { return children_; }
    ItemModel *pageModel() const { return model_; }

    // Takes the section's list as it is now; registers a controller per tile.
    void reload();
    void refreshItem(const QString &itemId);
    // The row's place among the shown entries (files and headlines).
    int shownPosition(int row) const;

private:
    QPointer<ItemModel> model_;
    std::vector<Child> children_;
};
