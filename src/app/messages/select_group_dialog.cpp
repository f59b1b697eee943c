#include "app/messages/select_group_dialog.h"

#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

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
    _list->setStyleSheet(QStringLiteral("QListWidget::item { border: 1px solid #d0d0d0; border-radius: 4px; margin: 3px; padding: 6px; }"
                                        "QListWidget::item:checked { border-color: #2f7de1; background: #e8f1fd; }"));
    layout->addWidget(_list, 1);
    connect(cancelButton, &QPushButton::clicked, this, &SelectGroupDialog::cancel);
    connect(okButton, &QPushButton::clicked, this, &SelectGroupDialog::ok);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _state.setSearch(text);
        fill();
    });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        _state.toggle(item->data(Qt::UserRole).toInt());
        fill();
    });
    fill();
}

void SelectGroupDialog::fill()
{
    _list->clear();
    static const QIcon group(QStringLiteral(":/icons/user.svg"));
    for (const int index : _state.shown()) {
        const GroupPickerState::Item &item = _state.items()[size_t(index)];
        auto *row = new QListWidgetItem(item.label, _list);
        row->setData(Qt::UserRole, index);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(item.checked ? Qt::Checked : Qt::Unchecked);
        if (item.entry.isGroup())
            row->setIcon(group);
    }
}

void SelectGroupDialog::ok()
{
    _answer = _state.answer();
    accept();
}

void SelectGroupDialog::cancel()
{
    _answer.reset();
    reject();
}
