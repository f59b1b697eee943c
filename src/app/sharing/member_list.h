#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

class ShareDialogState;
class SharedAvatar;

// The member rows of the share dialog's settings pane: the book's groups,
// then its users, each with a delete icon, a picture, the name and the
// permission control bound to the entry itself. Rows are painted, so a book
// shared with thousands of users opens at once and only the rows on screen
// ask for their avatars.
class MemberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, GroupRole, PermissionRole };

    explicit MemberListModel(ShareDialogState &state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Re-reads the state's lists.
    void reload();
    ShareDialogState &state() const { return _state; }
    // The row's entry: its permission is pressed, or it is removed.
    void pressPermission(int row, qint64 bit);
    void remove(int row);

private:
    ShareDialogState &_state;
    int _rows = 0;
};

class MemberRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MemberRowDelegate(ShareDialogState &state, QListView *view);

    void setNarrow(bool narrow) { _narrow = narrow; }
    int rowHeight() const { return _narrow ? 78 : 44; }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the parts of a row lie.
    QRect deleteRect(const QRect &row) const;
    QRect permissionRect(const QRect &row) const;

private:
    ShareDialogState &_state;
    QListView *_view;
    bool _narrow = false;
    mutable QSet<SharedAvatar *> _watched;
};

// The view of the member rows.
class MemberListView : public QListView {
    Q_OBJECT
public:
    explicit MemberListView(ShareDialogState &state, QWidget *parent = nullptr);

    MemberListModel *members() const { return _model; }
    MemberRowDelegate *rows() const { return _delegate; }
    void setNarrow(bool narrow);
    // Shows the state's lists again and fits its height (at most `maxHeight`).
    void reload(int maxHeight);

private:
    MemberListModel *_model;
    MemberRowDelegate *_delegate;
};
