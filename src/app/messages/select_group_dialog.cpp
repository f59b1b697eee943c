/*
 * Lets the user tick receivers in a searchable list and hands back the ticked entries.
 * GroupPickerState holds the entries, their ticks and the search text; the dialog changes that
 * state and then rebuilds its list from it, so the list widget never holds a tick of its own. Each
 * row carries its entry's index in the state, which keeps a tap on a filtered list pointing at the
 * right entry. A delegate paints the rows from their data roles. OK stores the ticked entries
 * before the dialog closes, while Cancel leaves no answer.
 */
#include "app/messages/select_group_dialog.h"
#include "app/kit/dialogs/enter_key.h"

#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// Ticks are matched by id alone, so a chosen receiver without an id ticks nothing, and one whose
// id is not among the entries is left out of the picker. The labels are made once here, in the
// language given.
GroupPickerState::GroupPickerState(const std::vector<MessageRules::ReceiverModel> &entries,
                                   const std::vector<Receiver> &chosen, bool japanese)
{
    QSet<QString> ids;
    for (const Receiver &receiver : chosen)
        if (receiver.id)
            ids.insert(*receiver.id);
    _items.reserve(entries.size());
    for (const MessageRules::ReceiverModel &entry : entries)
        _items.push_back({entry, MessageRules::entryLabel(entry, japanese), ids.contains(entry.id)});
}

// Splits the items into two lists of equal length and order, so the indexes that come back fit
// _items. The ticks go along because a ticked row stays shown whatever the search is.
std::vector<int> GroupPickerState::shown() const
{
    std::vector<QString> labels;
    std::vector<bool> ticked;
    labels.reserve(_items.size());
    ticked.reserve(_items.size());
    for (const Item &item : _items) {
        labels.push_back(item.label);
        ticked.push_back(item.checked);
    }
    return MessageRules::pickerShown(labels, ticked, _search);
}

// The index counts all items, not the rows on show; one out of range is ignored.
void GroupPickerState::toggle(int index)
{
    if (index >= 0 && index < int(_items.size()))
        _items[size_t(index)].checked = !_items[size_t(index)].checked;
}

std::vector<MessageRules::ReceiverModel> GroupPickerState::answer() const
{
    std::vector<MessageRules::ReceiverModel> out;
    for (const Item &item : _items)
        if (item.checked)
            out.push_back(item.entry);
    return out;
}

namespace {
// A row of the picker: its tick, a group's sign, the label on one line; a
// ticked row framed in blue on light blue, an unticked one in grey on white.
class GroupRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // All rows are 46 high whatever the font, which fits the list's uniform item sizes. The frame
    // is inset by 3.5 on each side, so it is 39 high and neighbouring frames lie 7 apart.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 46);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const bool group = index.data(SelectGroupDialog::groupRole).toBool();
        // The view uses one painter for all its rows, so the pen, brush, font and render hint set
        // here are put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(option.rect).adjusted(3.5, 3.5, -3.5, -3.5);
        painter->setPen(QPen(ticked ? QColor(0x2F7DE1) : QColor(0xD0D0D0), 1));
        painter->setBrush(ticked ? QColor(0xE8F1FD) : QColor(Qt::white));
        painter->drawRoundedRect(frame, 4, 4);
        // From a left edge of 0 the tick is drawn at 12; the text then starts at 44, or at 76
        // after a group's picture at 44. The icons are 24 high, so starting 12 above the centre
        // puts them in the middle.
        int x = option.rect.left() + 12;
        const int y = option.rect.center().y() - 12;
        QIcon(ticked ? QStringLiteral(":/images/questions/icon_check_on.svg")
                     : QStringLiteral(":/images/questions/icon_check_off.svg"))
            .paint(painter, QRect(x, y, 24, 24));
        x += 32;
        if (group) {
            QIcon(ticked ? QStringLiteral(":/images/messages/group_chosen.svg") : QStringLiteral(":/images/messages/group.svg"))
                .paint(painter, QRect(x, y, 24, 24));
            x += 32;
        }
        // The text's width shrinks as x moves on and stops 12 before the right edge; the label is
        // cut to that same width.
        const QRect text(x, option.rect.top(), option.rect.right() - 12 - x, option.rect.height());
        painter->setPen(QColor(Qt::black));
        painter->setFont(option.font);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};
} // namespace

SelectGroupDialog::SelectGroupDialog(const std::vector<MessageRules::ReceiverModel> &entries,
                                     const std::vector<Receiver> &chosen, QWidget *parent)
    : QDialog(parent), _state(entries, chosen, L10n::isJapanese())
{
    setObjectName(QStringLiteral("selectGroupDialog"));
    setWindowTitle(tr("Group"));
    resize(500, 620);
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setFlat(true);
    auto *title = new QLabel(tr("Group"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *okButton = new QPushButton(tr("OK"), this);
    okButton->setFlat(true);
    header->addWidget(cancelButton);
    header->addWidget(title, 1);
    header->addWidget(okButton);
    layout->addLayout(header);
    _search = new QLineEdit(this);
    _search->setPlaceholderText(tr("Search group"));
    _search->setClearButtonEnabled(true);
    layout->addWidget(_search);
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("groupList"));
    _list->setUniformItemSizes(true);
    // The view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    _list->setItemDelegate(new GroupRowDelegate(_list));
    _list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(_list, 1);
    connect(cancelButton, &QPushButton::clicked, this, &SelectGroupDialog::cancel);
    connect(okButton, &QPushButton::clicked, this, &SelectGroupDialog::ok);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _state.setSearch(text);
        fill();
    });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The index has to be read before fill(), which clears the list and deletes the clicked
        // item.
        _state.toggle(item->data(Qt::UserRole).toInt());
        fill();
    });
    fill();
}

void SelectGroupDialog::fill()
{
    _list->clear();
    for (const int index : _state.shown()) {
        const GroupPickerState::Item &item = _state.items()[size_t(index)];
        auto *row = new QListWidgetItem(item.label, _list);
        // The entry's index in the state, not the row number: when entries 0 and 3 are shown, the
        // second row carries 3.
        row->setData(Qt::UserRole, index);
        row->setData(groupRole, item.entry.isGroup());
        // The whole row is the tap target: the view toggles nothing itself.
        row->setFlags(Qt::ItemIsEnabled);
        row->setData(Qt::CheckStateRole, item.checked ? Qt::Checked : Qt::Unchecked);
    }
}

void SelectGroupDialog::ok()
{
    // Stored before accept(), so code that runs on the dialog's closing already finds the answer.
    // OK with nothing ticked answers an empty list, which is not the same as no answer.
    _answer = _state.answer();
    accept();
}

void SelectGroupDialog::cancel()
{
    // Drops an answer left by an earlier OK, should the dialog be shown again.
    _answer.reset();
    reject();
}

void SelectGroupDialog::keyPressEvent(QKeyEvent *event)
{
    // A key the helper does not take goes on to QDialog, which among other things closes the
    // dialog on Escape.
    if (!enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}
