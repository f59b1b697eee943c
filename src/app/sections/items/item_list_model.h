#pragma once

#include "base/records/record_ptr.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

class ItemModel;

// The children of the item page as rows of a list model: file tiles,
// headline rows, and in edit mode the insert bars between them (at the top,
// around headlines and at the end, never between two files), in normal mode
// a divider before a headline that follows another entry.
//
// The same rows also serve the read-only preview of a section (no page
// model): file tiles and headline rows in the section's own order, a divider
// before every headline that is not the section's first entry, never insert
// bars, check marks or selection.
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
    // The read-only preview of one section.
    explicit ItemListModel(SectionsPtr preview, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const Child *child(int row) const;
    const std::vector<Child> &children() const { return children_; }
    ItemModel *pageModel() const { return model_; }

    // What the delegate draws by; the preview answers "not editing".
    bool isPreview() const { return preview_ != nullptr; }
    double itemWidth() const;
    void setItemWidth(double width) { previewWidth_ = width; }
    bool isEdit() const;
    bool canEdit() const;
    bool isSelected(const AttachmentsPtr &item) const;

    // Takes the section's list as it is now; registers a controller per tile.
    void reload();
    void refreshItem(const QString &itemId);
    // The row's place among the shown entries (files and headlines).
    int shownPosition(int row) const;

private:
    void reloadPreview();

    QPointer<ItemModel> model_;
    SectionsPtr preview_;
    double previewWidth_ = 180;
    std::vector<Child> children_;
    // The row of each file and headline, so a finished transfer redraws its
    // tile without a walk through thousands of rows.
    QHash<QString, int> rowOf_;
};
