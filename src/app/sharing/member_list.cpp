/*
 * Shows the groups and users a book is shared with as painted rows and turns clicks on them into
 * edits of the dialog's state. The model maps one row number onto two vectors, groups first and
 * users after them. The delegate paints a row and finds what was clicked from the same rectangles,
 * then calls the model, which edits the state's entries directly. The row count is a cached copy,
 * so reload() must run after entries are added or removed.
 */
#include "app/sharing/member_list.h"

#include "app/sharing/permission_item.h"
#include "app/sharing/share_visuals.h"
#include "app/kit/controls/control_icon.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"

#include <QMouseEvent>
#include <QPainter>

// ---------------------------------------------------------------- model

MemberListModel::MemberListModel(ShareDialogState &state, QObject *parent) : QAbstractListModel(parent), _state(state)
{
    reload();
}

// Returns the cached count, not the live sizes, so that views see it change only inside the reset
// in reload(). A valid parent has no children, as this is a flat list.
int MemberListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : _rows; }

QVariant MemberListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    const auto &groups = _state.book.sharedGroups;
    const auto &users = _state.book.sharedUsers;
    // Checked against the live lists, which may have become shorter than the cached count since
    // the last reload.
    if (row < 0 || row >= int(groups.size() + users.size()))
        return {};
    // With 2 groups and 3 users, rows 0 and 1 are groups and row 3 is users[3 - 2], the second
    // user.
    const bool group = row < int(groups.size());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return group ? groups[size_t(row)].groupName.value_or(QString())
                     : users[size_t(row) - groups.size()].userName.value_or(QString());
    case GroupRole:
        return group;
    case PermissionRole:
        return group ? groups[size_t(row)].permission : users[size_t(row) - groups.size()].permission;
    default:
        return {};
    }
}

// The count is taken between the begin and end of the reset, so attached views drop what they knew
// of the old rows and ask again.
void MemberListModel::reload()
{
    beginResetModel();
    _rows = int(_state.book.sharedGroups.size() + _state.book.sharedUsers.size());
    endResetModel();
}

// Presses the bit on the entry in the state itself, not on a copy. The number of rows stays the
// same, so dataChanged is enough to have the row repainted.
void MemberListModel::pressPermission(int row, qint64 bit)
{
    auto &groups = _state.book.sharedGroups;
    auto &users = _state.book.sharedUsers;
    if (row < int(groups.size()))
        groups[size_t(row)].press(bit);
    else if (row < int(groups.size() + users.size()))
        users[size_t(row) - groups.size()].press(bit);
    emit dataChanged(index(row), index(row));
}

// Hands the entry to the state and leaves _rows as it is; the row count follows when reload()
// runs.
void MemberListModel::remove(int row)
{
    const auto &groups = _state.book.sharedGroups;
    const auto &users = _state.book.sharedUsers;
    // Copies: the state edits the lists the references point into.
    if (row < int(groups.size())) {
        const SharedGroups entry = groups[size_t(row)];
        _state.removeGroup(entry);
    } else if (row < int(groups.size() + users.size())) {
        const SharingUsers entry = users[size_t(row) - groups.size()];
        _state.removeUser(entry);
    }
}

// ---------------------------------------------------------------- rows

MemberRowDelegate::MemberRowDelegate(ShareDialogState &state, QListView *view)
    : QStyledItemDelegate(view), _state(state), _view(view)
{
}

// The height has to be the same one MemberListView::reload() multiplies by the number of rows.
QSize MemberRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(100, rowHeight());
}

// Used for painting, for hit-testing and to line up the picture. A wide row of 44 centres the icon
// 10 from the top; a narrow one keeps it on the upper line, 12 from the top.
QRect MemberRowDelegate::deleteRect(const QRect &row) const
{
    return QRect(row.left() + 12, row.top() + (_narrow ? 12 : (row.height() - 24) / 2), 24, 24);
}

// A narrow row of 78 puts the control on a second line: right() and bottom() are the last pixel
// inside, so its top is 77 - 8 - 28 = 41, just under the picture, which ends at 39.5. A wide row
// centres it, 8 from the top.
QRect MemberRowDelegate::permissionRect(const QRect &row) const
{
    const int width = PermissionItem::preferredWidth(_narrow);
    if (_narrow)
        return QRect(row.right() - 16 - width, row.bottom() - 8 - 28, width, 28);
    return QRect(row.right() - 16 - width, row.top() + (row.height() - 28) / 2, width, 28);
}

void MemberRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    painter->save();
    painter->fillRect(row, Qt::white);
    const bool group = index.data(MemberListModel::GroupRole).toBool();
    const QString name = index.data(MemberListModel::NameRole).toString();

    painter->drawPixmap(deleteRect(row), controlIcon(QStringLiteral(":/icons/delete.svg"), 24, QColor(0xFF3B30)));
    // Placed from the centre of the delete icon, so the two stay level in both layouts.
    const QRectF picture(row.left() + 44, deleteRect(row).center().y() - 16 + 0.5, 32, 32);
    if (group) {
        paintGroupIcon(*painter, picture);
    } else {
        SharedAvatar *avatar = _state.model().avatars().avatar(name);
        // Painting happens again and again, but each avatar may be connected only once, or the
        // repaints would multiply with every pass. The set is mutable because paint() is const.
        if (!_watched.contains(avatar)) {
            _watched.insert(avatar);
            QListView *view = _view;
            connect(avatar, &SharedAvatar::changed, view, [view] { view->viewport()->update(); });
        }
        paintAvatar(*painter, picture, *avatar);
    }
    const QRect permission = permissionRect(row);
    const int nameLeft = int(picture.right()) + 10;
    // In a narrow row the name may run to the right margin, since the control is below it; in a
    // wide row it stops 8 before the control.
    const QRect nameRect = _narrow ? QRect(nameLeft, int(picture.top()), row.right() - 16 - nameLeft, 32)
                                   : QRect(nameLeft, row.top(), permission.left() - 8 - nameLeft, row.height());
    painter->setPen(Qt::black);
    QFont font = option.font;
    font.setPixelSize(17);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(name, Qt::ElideRight, nameRect.width()));
    PermissionItem::paint(*painter, permission, index.data(MemberListModel::PermissionRole).toLongLong());
    // The last row gets no divider.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QColor(0xDD, 0xDD, 0xDD));
        painter->drawLine(row.left() + 52, row.bottom(), row.right(), row.bottom());
    }
    painter->restore();
}

// Acts on the release and leaves other events to the base class. The option's rectangle is the
// row's place in the viewport, as in paint(), so clicks match what is drawn while the list is
// scrolled.
bool MemberRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The cast is unchecked, so this delegate may only be used with a MemberListModel.
    auto *members = static_cast<MemberListModel *>(model);
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    // The target is 6 larger on each side than the 24 pixel icon, 36 in all, to make it easier to
    // hit.
    if (deleteRect(option.rect).adjusted(-6, -6, 6, 6).contains(at)) {
        members->remove(index.row());
        return true;
    }
    const int segment = PermissionItem::segmentAt(permissionRect(option.rect), at);
    // Negative means the click was beside the control or in a gap between its segments. Otherwise
    // the segment number is also the index of its bit.
    if (segment >= 0) {
        members->pressPermission(index.row(), PermissionItem::bits[size_t(segment)]);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- view

MemberListView::MemberListView(ShareDialogState &state, QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("memberList"));
    _model = new MemberListModel(state, this);
    _delegate = new MemberRowDelegate(state, this);
    setModel(_model);
    setItemDelegate(_delegate);
    // Lets the view measure one row and use its size for all, which keeps long lists quick. It
    // holds because rowHeight() depends on the layout and not on the entry.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The delegate must know the new layout before the rows are measured again. The view's fixed
// height is not touched here; reload() fits it to the new row height.
void MemberListView::setNarrow(bool narrow)
{
    _delegate->setNarrow(narrow);
    doItemsLayout();
}

// The model goes first, since the height is computed from its count. At 44 a row and a limit of
// 300, three rows give 132, while ten would need 440 and so scroll within 300. An empty list is
// hidden.
void MemberListView::reload(int maxHeight)
{
    _model->reload();
    const int rows = _model->rowCount();
    setFixedHeight(std::min(maxHeight, rows * _delegate->rowHeight()));
    setVisible(rows > 0);
}
