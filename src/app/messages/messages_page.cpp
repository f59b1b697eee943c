/*
 * Shows received and sent messages as searchable lists beside a reading pane, and a compose view
 * with receiver chips. User actions change the MessageModel or call its logic; its changed signal
 * leads to refresh(), which picks the bar and body by dialogState and draws them. A
 * MessageListModel maps shown rows to message indexes, so rebuild() runs before rows are read.
 * Loading, deleting and sending are coroutines that can outlast the page, so they hold it by
 * QPointer and test that after waiting. While `_drawing` is set, handlers of the receiver search
 * and the content field ignore changes.
 */
#include "app/messages/messages_page.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/load_failure_bar.h"
#include "app/kit/controls/flow_layout.h"
#include "app/kit/navigator.h"
#include "app/messages/receiver_chip.h"
#include "app/messages/select_group_dialog.h"
#include "app/session/global_config.h"
#include "base/async.h"
#include "base/error_capture.h"
#include "base/error_text.h"
#include "base/loading_manager.h"
#include "l10n/app_localizations.h"
#include "messages/message_logic.h"

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QHash>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor blue(0x2F, 0x7D, 0xE1);

// "Exception: " and the reason, as the failure texts show it.
QString reasonOf(std::exception_ptr error)
{
    // The empty fallback lets an error without a text show as plain "Exception", with no colon
    // left hanging; a text "timeout" gives "Exception: timeout".
    const QString message = exceptionText(error, QString());
    return message.isEmpty() ? QStringLiteral("Exception") : QStringLiteral("Exception: ") + message;
}

// What the page says when a load threw.
QString loadFailureText(std::exception_ptr error)
{
    // A free function has no tr() of its own; the page's keeps the text in the page's translation
    // context.
    return MessagesPage::tr("The messages could not be loaded: %1").arg(reasonOf(error));
}

QString senderName(const ReceivedMessage &message)
{
    return MessageRules::personName(message.senderFirstName, message.senderLastName, message.senderUsername,
                                    L10n::isJapanese());
}

// A one-line text cut with an ellipsis at whatever width it is given;
// text() keeps the whole text.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's painting altogether, so the label's own alignment and text format have no
    // effect. The cut is worked out anew at each painting, so a resize needs no new text, and
    // showMessage() can compare text() with the full name.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect room = contentsRect();
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

// A menu whose entries may each have a text colour of their own.
class DraftChoiceMenu : public QMenu {
public:
    using QMenu::QMenu;
    // The colour is stored by the action's address, so the action must belong to this menu and
    // live as long as it does.
    void colour(const QAction *action, const QColor &colour) { _colours.insert(action, colour); }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override
    {
        // The base class fills the option first, palette included; colours set before it would be
        // overwritten.
        QMenu::initStyleOption(option, action);
        const auto found = _colours.constFind(action);
        if (found == _colours.constEnd())
            return;
        // Styles differ in the palette role they take an entry's text colour from, so all three
        // get it.
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            option->palette.setColor(role, *found);
    }

private:
    QHash<const QAction *, QColor> _colours;
};

// The thin line between the parts of the reading pane and the compose view.
QFrame *paneDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("paneDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #D1D1D6; border: none;"));
    return line;
}

// The chips of a message's receivers, replacing those `area` holds.
void fillReceiverChips(QWidget *area, const std::vector<Receiver> &receivers)
{
    // The cast is unchecked: `area` must have been given a FlowLayout, as buildViewBody() does for
    // the reading chips.
    auto *flow = static_cast<FlowLayout *>(area->layout());
    while (QLayoutItem *item = flow->takeAt(0)) {
        // takeAt() hands the layout item over but leaves the widget a child of `area`. Both have
        // to be deleted, or old chips would stay visible under the new ones.
        delete item->widget();
        delete item;
    }
    for (const Receiver &receiver : receivers) {
        // A receiver with a non-empty group name is drawn as a group; a missing name and an empty
        // one both mean a person.
        const bool group = !receiver.groupName.value_or(QString()).isEmpty();
        flow->addWidget(new ReceiverChip(ReceiverChip::Kind::chosen, MessageRules::receiverName(receiver, L10n::isJapanese()),
                                         group, area));
    }
}

// A 72-point row: the unread dot or the deletion mark, the title and the
// date below it; the selected row on blue.
class MessageRowDelegate : public QStyledItemDelegate {
public:
    MessageRowDelegate(bool sent, QObject *parent) : QStyledItemDelegate(parent), _sent(sent) {}
    // The same height for every row, which setUniformItemSizes() in buildViewBody() relies on. The
    // offsets in paint() are made for these 72 points.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 72}; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect r = option.rect;
        // The selection is read from the model, not from option.state, because the views run with
        // NoSelection.
        const bool selected = index.data(MessageListModel::SelectedRole).toBool();
        if (selected)
            painter->fillRect(r, blue);
        painter->setRenderHint(QPainter::Antialiasing);
        int left = r.left() + 24;
        if (_sent) {
            // The box takes 18 of the 72 points with 27 above and below, and spans 12 to 30 from
            // the left. The click handler in buildViewBody() treats the first 40 as the mark, so
            // moving the box means changing that number too.
            const QRect box(r.left() + 12, r.top() + 27, 18, 18);
            painter->setPen(QPen(selected ? Qt::white : QColor(0x99, 0x99, 0x99), 1.5));
            const bool checked = index.data(MessageListModel::CheckedRole).toBool();
            // On the blue selected row the colours swap: a white box with a blue tick, where other
            // rows have a blue box with a white tick.
            painter->setBrush(checked ? (selected ? QColor(Qt::white) : blue) : QColor(Qt::white));
            painter->drawRoundedRect(box, 3, 3);
            if (checked) {
                painter->setPen(QPen(selected ? blue : QColor(Qt::white), 2));
                painter->drawPolyline(QPolygon({QPoint(box.left() + 4, box.top() + 9), QPoint(box.left() + 8, box.top() + 13),
                                                QPoint(box.left() + 14, box.top() + 5)}));
            }
            // The text starts to the right of the box, past the 40 points that toggle the mark.
            left = r.left() + 42;
        } else if (index.data(MessageListModel::UnreadRole).toBool()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(selected ? QColor(Qt::white) : blue);
            painter->drawEllipse(QRect(r.left() + 9, r.top() + 22, 7, 7));
        }
        QFont font = option.font;
        font.setPointSizeF(11.5);
        painter->setFont(font);
        painter->setPen(selected ? Qt::white : Qt::black);
        // `left` is an absolute position, so the row's own left edge is added back. For a row at 0
        // that is 300 wide, the title gets 300 - 24 - 12 = 264 in the received list and 246 in the
        // sent list.
        const QRect titleRect(left, r.top() + 12, r.width() - left + r.left() - 12, 22);
        // fontMetrics() follows the painter's current font, so the title is measured and drawn
        // before the smaller date font is set.
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data(MessageListModel::TitleRole).toString(),
                                                            Qt::ElideRight, titleRect.width()));
        font.setPointSizeF(9.5);
        painter->setFont(font);
        painter->setPen(selected ? Qt::white : QColor(0x88, 0x88, 0x88));
        painter->drawText(QRect(left, r.top() + 38, titleRect.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(MessageListModel::DateRole).toString());
        painter->setPen(QColor(0xE3, 0xE3, 0xE3));
        painter->drawLine(r.left() + 24, r.bottom(), r.right(), r.bottom());
        painter->restore();
    }

private:
    bool _sent;
};

// The bold, centred title of a bar.
QLabel *barTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont font = title->font();
    font.setPointSizeF(14);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    return title;
}

QToolButton *barButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    // The button shows only an icon, so a screen reader needs the tip as its name.
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// ---------------------------------------------------------------- list model

MessageListModel::MessageListModel(MessageModel &model, MessageState tab, QObject *parent)
    : QAbstractListModel(parent), _model(model), _tab(tab)
{
}

// Filters the tab's messages by its search text into `_rows`, the message index of each shown row.
// Returns true when the view was reset. False means the same rows over the same list, and
// drawView() then only repaints, since marks or the selection may still have changed.
bool MessageListModel::rebuild()
{
    const bool received = _tab == MessageState::received;
    const QString &search = received ? _model.receivedSearchText : _model.sentSearchText;
    const int count = int(received ? _model.receivedMessages().size() : _model.sentMessages().size());
    const quint64 revision = _model.listRevision(_tab);
    const bool japanese = L10n::isJapanese();
    // A search that holds the last one finds only rows the last one found,
    // so while typing on only those are tried. Only over the same list in
    // the same name order: a list loaded or a language switched since asks
    // every row again.
    const bool narrowing = _filtered && revision == _revision && japanese == _japanese && search.contains(_search)
        && int(_rows.size()) < count;
    // Example for `narrowing`: if "me" left 3 of 200 rows, typing "mee" tries those 3 alone. Going
    // back to "me" does not contain "mee", so all 200 are tried again. When the last search kept
    // every row there is nothing to gain, and the full way is taken.
    std::vector<int> rows;
    const MessageSearchIndex &searchIndex = _model.searchIndex(_tab);
    // The index is used only when it covers as many messages as the list and was made for the
    // current name order. Otherwise its row numbers or names might not fit the list.
    if (searchIndex.rowCount() == count && searchIndex.japanese() == japanese) {
        rows = narrowing ? searchIndex.find(search, _rows) : searchIndex.find(search);
    } else {
        // No index made for this list: message by message.
        const auto matching = [&](int i) {
            // `i` is a message index, not a shown row. The same fields are compared for both tabs:
            // title, content and receivers.
            if (received) {
                const ReceivedMessage &m = _model.receivedMessages()[size_t(i)];
                return MessageRules::matches(search, m.title, m.content, m.receivers, japanese);
            }
            const SentMessage &m = _model.sentMessages()[size_t(i)];
            return MessageRules::matches(search, m.title, m.content, m.receivers, japanese);
        };
        // `_rows` is in list order, so testing only its entries keeps that order, and the
        // comparison with the old rows further down works.
        if (narrowing) {
            for (int i : _rows)
                if (matching(i))
                    rows.push_back(i);
        } else {
            for (int i = 0; i < count; ++i)
                if (matching(i))
                    rows.push_back(i);
        }
    }
    // Worked out before `_revision` is overwritten below; afterwards the two would always be
    // equal.
    const bool sameList = _filtered && revision == _revision;
    _filtered = true;
    _search = search;
    _revision = revision;
    _japanese = japanese;
    // Equal row numbers are not enough. After a new load, rows 0, 1, 2 may stand for other
    // messages, so a changed revision resets the view as well.
    if (sameList && rows == _rows)
        return false;
    beginResetModel();
    // The rows change only between the begin and end calls, as QAbstractItemModel asks; a view
    // must not see a new row count before it hears of the reset.
    _rows = std::move(rows);
    endResetModel();
    return true;
}

// A valid parent is a row, and rows of a flat list have no children.
int MessageListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    // From the shown row to the index in the model's list. The message lists can be replaced
    // before the next rebuild(), while a view may still ask for the old rows, so the index is
    // checked against the list's size below.
    const size_t at = size_t(_rows[size_t(index.row())]);
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> created;
    bool unread = false;
    bool checked = false;
    if (_tab == MessageState::received) {
        if (at >= _model.receivedMessages().size())
            return {};
        const ReceivedMessage &m = _model.receivedMessages()[at];
        id = m.messageId;
        title = m.title;
        created = m.createdAt;
        // Only received messages can be unread and only sent ones checked; for the other tab the
        // value stays false.
        unread = !m.isRead;
    } else {
        if (at >= _model.sentMessages().size())
            return {};
        const SentMessage &m = _model.sentMessages()[at];
        id = m.messageId;
        title = m.title;
        created = m.createdAt;
        checked = m.isSelected;
    }
    switch (role) {
    case TitleRole:
        return title.value_or(QString());
    case DateRole:
        // The date's text depends on the current time too, so it is made at each painting and not
        // stored.
        return created ? MessageRules::formatDate(*created, now()) : QString();
    case UnreadRole:
        return unread;
    case CheckedRole:
        return checked;
    case IdRole:
        return id.value_or(QString());
    // An empty selection means none, and a message without an id is never selected. Without these
    // tests, a message with an empty id would look selected whenever nothing is.
    case SelectedRole: {
        const QString &selected =
            _tab == MessageState::received ? _model.selectedReceivedMessageId : _model.selectedSentMessageId;
        return id && !selected.isEmpty() && *id == selected;
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------- page

MessagesPage::MessagesPage(MessagePorts ports, QWidget *parent)
    : QWidget(parent), _model(std::make_unique<MessageModel>(std::move(ports)))
{
    setObjectName(QStringLiteral("messagesPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Both list models keep a reference to `*_model` and have to exist before buildViewBody()
    // hands them to the views.
    _receivedList = new MessageListModel(*_model, MessageState::received, this);
    _sentList = new MessageListModel(*_model, MessageState::sent, this);

    // The dialog runs modally inside this call. An answer without a value means that no choice was
    // made, and pickReceivers() then leaves the receivers alone.
    pickGroups = [this](const std::vector<MessageRules::ReceiverModel> &entries, const std::vector<Receiver> &chosen)
        -> std::optional<std::vector<MessageRules::ReceiverModel>> {
        SelectGroupDialog dialog(entries, chosen, this);
        dialog.exec();
        return dialog.answer();
    };
    // The text is passed as a parameter because a coroutine keeps its parameters in its own frame,
    // while captures would go away with the lambda object as soon as the call returns.
    showFailure = [](QString text) { fireAndForget([](QString t) -> QCoro::Task<> { co_await AlertUtil::show(t); }(text)); };
    confirmDelete = &MessagesPage::askBeforeDeleting;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bars = new QStackedWidget(this);
    _bars->setFixedHeight(56);
    // The order sets the page numbers refresh() uses, here and in `_bodies`: 0 for viewing, 1 for
    // composing.
    _bars->addWidget(buildViewBar());
    _bars->addWidget(buildComposeBar());
    layout->addWidget(_bars);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #e3e3e3"));
    layout->addWidget(line);
    _failure = new LoadFailureBar(this);
    layout->addWidget(_failure);
    connect(_failure, &LoadFailureBar::retryRequested, this, &MessagesPage::reload);

    _tabs = new QWidget(this);
    auto *tabsLayout = new QHBoxLayout(_tabs);
    tabsLayout->setContentsMargins(0, 8, 0, 8);
    _receivedTab = new QPushButton(tr("Messages"), _tabs);
    _sentTab = new QPushButton(tr("Send"), _tabs);
    for (QPushButton *tab : {_receivedTab, _sentTab}) {
        tab->setCheckable(true);
        tab->setFixedWidth(130);
        tab->setStyleSheet(QStringLiteral("QPushButton { background: #eeeeee; border: 1px solid #dddddd; padding: 5px; }"
                                          "QPushButton:checked { background: white; }"));
    }
    tabsLayout->addStretch(1);
    tabsLayout->addWidget(_receivedTab);
    tabsLayout->addWidget(_sentTab);
    tabsLayout->addStretch(1);
    tabsLayout->setSpacing(0);
    layout->addWidget(_tabs);
    connect(_receivedTab, &QPushButton::clicked, this, [this] { _model->logic().setMessageState(MessageState::received); });
    connect(_sentTab, &QPushButton::clicked, this, [this] { _model->logic().setMessageState(MessageState::sent); });

    _bodies = new QStackedWidget(this);
    _bodies->addWidget(buildViewBody());
    _bodies->addWidget(buildComposeBody());
    layout->addWidget(_bodies, 1);

    // Connected only now that every widget exists, since refresh() reaches into all of them.
    connect(_model.get(), &MessageModel::changed, this, &MessagesPage::refresh);
    if (GlobalConfig::exists())
        connect(&GlobalConfig::getInitilazedInstance(), &GlobalConfig::userChanged, this, &MessagesPage::userChanged);
    // Besides the first drawing, this starts the first load when the signed-in user is not the one
    // the model holds.
    refresh();
}

MessagesPage::~MessagesPage()
{
    // Leaving the page: the badge gets the stored count, even after the
    // page is gone.
    _model->logic().countAfterLeaving();
}

QWidget *MessagesPage::buildViewBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    QToolButton *menu = barButton(QStringLiteral(":/icons/menu.svg"), tr("Menu"), bar);
    connect(menu, &QToolButton::clicked, this, &MessagesPage::menuRequested);
    QLabel *title = barTitle(tr("Messages"), bar);
    QToolButton *search = barButton(QStringLiteral(":/icons/search.svg"), tr("Search message"), bar);
    connect(search, &QToolButton::clicked, this, [this] {
        // A reference to the flag of the tab on show, so each tab remembers for itself whether its
        // search row is open.
        bool &shown = _model->messageState == MessageState::received ? _model->showReceivedSearch : _model->showSentSearch;
        if (shown)
            return;
        shown = true;
        refresh();
        // The focus can be set only after refresh() has made the search row visible.
        _searchField->setFocus();
    });
    QToolButton *reloadButton = barButton(QStringLiteral(":/icons/refresh.svg"), tr("Refresh"), bar);
    connect(reloadButton, &QToolButton::clicked, this, &MessagesPage::reload);
    _deleteButton = barButton(QStringLiteral(":/icons/delete.svg"), tr("Delete"), bar);
    connect(_deleteButton, &QToolButton::clicked, this, [this] { fireAndForget(deleteMarked()); });
    QToolButton *compose = barButton(QStringLiteral(":/icons/edit.svg"), tr("Create message"), bar);
    compose->setObjectName(QStringLiteral("composeButton"));
    connect(compose, &QToolButton::clicked, this, &MessagesPage::startCompose);
    row->addWidget(menu);
    row->addWidget(title, 1);
    row->addWidget(search);
    row->addWidget(reloadButton);
    row->addWidget(_deleteButton);
    row->addWidget(compose);
    return bar;
}

QWidget *MessagesPage::buildComposeBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    // Kept as a member because backPressed() opens its menu below this button.
    _backButton = barButton(QStringLiteral(":/icons/back.svg"), tr("Back"), bar);
    _backButton->setObjectName(QStringLiteral("backButton"));
    connect(_backButton, &QToolButton::clicked, this, &MessagesPage::backPressed);
    QLabel *title = barTitle(tr("Create message"), bar);
    _sendButton = new QPushButton(tr("Send"), bar);
    _sendButton->setFlat(true);
    _sendButton->setObjectName(QStringLiteral("sendButton"));
    connect(_sendButton, &QPushButton::clicked, this, [this] { fireAndForget(send()); });
    row->addWidget(_backButton);
    row->addWidget(title, 1);
    row->addWidget(_sendButton);
    return bar;
}

// Builds the search row above a stack that shows either the "No messages" label (page 0) or the
// lists with the reading pane (page 1). drawView() picks the page by the number of rows found.
QWidget *MessagesPage::buildViewBody()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _searchRow = new QWidget(body);
    auto *searchLayout = new QHBoxLayout(_searchRow);
    searchLayout->setContentsMargins(12, 4, 12, 4);
    _searchField = new QLineEdit(_searchRow);
    _searchField->setObjectName(QStringLiteral("messageSearch"));
    _searchField->setPlaceholderText(tr("Search message"));
    _searchField->addAction(QIcon(QStringLiteral(":/icons/search.svg")), QLineEdit::TrailingPosition);
    QToolButton *close = barButton(QStringLiteral(":/icons/close.svg"), tr("Close"), _searchRow);
    searchLayout->addWidget(_searchField, 1);
    searchLayout->addWidget(close);
    column->addWidget(_searchRow);
    // textEdited comes from the user's typing only. With textChanged, the setText() in drawView()
    // would call setSearchText() and so refresh() again from inside a drawing.
    connect(_searchField, &QLineEdit::textEdited, this, &MessagesPage::setSearchText);
    connect(close, &QToolButton::clicked, this, [this] {
        // The text is emptied as well as hidden; otherwise the list would stay filtered with no
        // field to show why.
        setSearchText(QString());
        if (_model->messageState == MessageState::received)
            _model->showReceivedSearch = false;
        else
            _model->showSentSearch = false;
        refresh();
    });

    _listArea = new QStackedWidget(body);
    _empty = new QLabel(tr("No messages"), _listArea);
    _empty->setAlignment(Qt::AlignCenter);
    _listArea->addWidget(_empty);
    auto *split = new QWidget(_listArea);
    _lists = new QStackedWidget(split);
    _receivedView = new QListView(_lists);
    _sentView = new QListView(_lists);
    const std::pair<QListView *, MessageListModel *> views[] = {{_receivedView, _receivedList}, {_sentView, _sentList}};
    for (const auto &[view, list] : views) {
        view->setModel(list);
        // Lets the view measure one row and apply it to all, which matters for long lists. It
        // holds only while MessageRowDelegate gives every row the same size.
        view->setUniformItemSizes(true);
        view->setFrameShape(QFrame::NoFrame);
        // What is selected is an id in the model, so it survives a reset of the rows; the view's
        // own selection would be lost at each rebuild().
        view->setSelectionMode(QAbstractItemView::NoSelection);
        // setItemDelegate() does not take ownership, so the view is made the delegate's parent.
        view->setItemDelegate(new MessageRowDelegate(view == _sentView, view));
        _lists->addWidget(view);
    }
    _receivedView->setObjectName(QStringLiteral("receivedList"));
    _sentView->setObjectName(QStringLiteral("sentList"));
    connect(_receivedView, &QListView::clicked, this,
            [this](const QModelIndex &index) { selectRow(MessageState::received, index.row()); });
    connect(_sentView, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QRect rect = _sentView->visualRect(index);
        // The clicked signal carries no position, so the cursor is asked and brought into the
        // viewport's coordinates, the same as visualRect() uses.
        const QPoint at = _sentView->viewport()->mapFromGlobal(QCursor::pos());
        // The mark is drawn at 12 to 30 and the text starts at 42, so a click at 35 toggles the
        // mark and one at 45 opens the message.
        if (at.x() - rect.left() < 40)
            toggleSentMark(index.row());
        else
            selectRow(MessageState::sent, index.row());
    });
    auto *pane = new QWidget(split);
    auto *paneOuter = new QVBoxLayout(pane);
    paneOuter->setContentsMargins(0, 0, 0, 0);
    _paneContent = new QWidget(pane);
    paneOuter->addWidget(_paneContent);
    auto *paneLayout = new QVBoxLayout(_paneContent);
    paneLayout->setContentsMargins(16, 8, 16, 8);
    paneLayout->setSpacing(8);
    // From: the sender on one line; a divider; To: the receivers as chips
    // in wrapping rows; a divider; the content.
    _fromRow = new QWidget(pane);
    auto *fromLayout = new QHBoxLayout(_fromRow);
    fromLayout->setContentsMargins(0, 0, 0, 0);
    fromLayout->addWidget(new QLabel(tr("From:"), _fromRow));
    _fromLabel = new ElidingLabel(_fromRow);
    _fromLabel->setObjectName(QStringLiteral("senderName"));
    _fromLabel->setTextFormat(Qt::PlainText);
    // With its usual policy the label would ask for the width of the whole name and could widen
    // the pane. Ignored makes it take what is left, and paintEvent() cuts the name to that.
    _fromLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fromLayout->addWidget(_fromLabel, 1);
    _fromDivider = paneDivider(pane);
    auto *toRow = new QHBoxLayout;
    toRow->setContentsMargins(0, 0, 0, 0);
    auto *toTitle = new QLabel(tr("To:"), pane);
    toTitle->setFixedHeight(32);
    toRow->addWidget(toTitle, 0, Qt::AlignTop);
    _readingChips = new QWidget(pane);
    _readingChips->setObjectName(QStringLiteral("readingReceivers"));
    // The layout installs itself on the widget given as its parent; fillReceiverChips() expects to
    // find it there.
    new FlowLayout(_readingChips, 10);
    toRow->addWidget(_readingChips, 1);
    _reading = new QPlainTextEdit(pane);
    _reading->setObjectName(QStringLiteral("readingPane"));
    _reading->setReadOnly(true);
    _reading->setFrameShape(QFrame::NoFrame);
    paneLayout->addWidget(_fromRow);
    paneLayout->addWidget(_fromDivider);
    paneLayout->addLayout(toRow);
    paneLayout->addWidget(paneDivider(pane));
    paneLayout->addSpacing(15);
    paneLayout->addWidget(_reading, 1);
    // The list and the pane 5 : 9, a thin line between them.
    auto *splitRow = new QHBoxLayout(split);
    splitRow->setContentsMargins(0, 0, 0, 0);
    splitRow->setSpacing(0);
    auto *parting = new QFrame(split);
    parting->setObjectName(QStringLiteral("listPaneDivider"));
    parting->setFixedWidth(1);
    parting->setStyleSheet(QStringLiteral("background: #D1D1D6; border: none;"));
    // With their size hints ignored, both sides follow the stretch factors alone. In a row 1401
    // wide, the line takes 1, the lists 500 and the pane 900, whatever the message holds.
    _lists->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    splitRow->addWidget(_lists, 5);
    splitRow->addWidget(parting);
    splitRow->addWidget(pane, 9);
    _listArea->addWidget(split);
    column->addWidget(_listArea, 1);
    return body;
}

QWidget *MessagesPage::buildComposeBody()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 8);
    // The To line: the chosen receivers as chips and the receiver search
    // after them, in rows that wrap; the picker at the right end.
    auto *toRow = new QHBoxLayout;
    auto *toTitle = new QLabel(tr("To:"), body);
    // As high as the search field, so that the label, aligned to the top, stays level with the
    // first row when the chips wrap.
    toTitle->setFixedHeight(32);
    toRow->addWidget(toTitle, 0, Qt::AlignTop);
    _chips = new QWidget(body);
    _chips->setObjectName(QStringLiteral("composeReceivers"));
    _chipsLayout = new FlowLayout(_chips, 10);
    toRow->addWidget(_chips, 1);
    _receiverSearch = new QLineEdit(_chips);
    _receiverSearch->setObjectName(QStringLiteral("receiverSearch"));
    _receiverSearch->setPlaceholderText(tr("Search group"));
    _receiverSearch->setClearButtonEnabled(true);
    _receiverSearch->setFixedSize(200, 32);
    _receiverSearch->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #555555; border-radius: 4px; padding: 0 6px; }"));
    // The only item of this layout that lives through a redraw: drawChips() removes the rest and
    // puts the chips in front of it.
    _chipsLayout->addWidget(_receiverSearch);
    QToolButton *picker = barButton(QStringLiteral(":/icons/add.svg"), tr("Group"), body);
    picker->setObjectName(QStringLiteral("pickerButton"));
    connect(picker, &QToolButton::clicked, this, &MessagesPage::pickReceivers);
    toRow->addWidget(picker, 0, Qt::AlignTop);
    column->addLayout(toRow);
    column->addWidget(paneDivider(body));
    // textChanged also reports changes made by code, so startCompose() and chooseCandidate() set
    // `_drawing` while they clear the field.
    connect(_receiverSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (_drawing)
            return;
        // Any text switches to the candidates and an empty field back to the title and content;
        // drawCompose() shows one or the other.
        _model->dialogState = text.isEmpty() ? DialogState::edit : DialogState::selectReceiver;
        refresh();
    });

    // The candidates of the receiver search: white chips on a light grey
    // panel.
    _candidates = new QScrollArea(body);
    _candidates->setObjectName(QStringLiteral("receiverCandidates"));
    // The panel takes the width of the scroll area, so the chips wrap and the scrolling is
    // vertical.
    _candidates->setWidgetResizable(true);
    _candidates->setFrameShape(QFrame::NoFrame);
    _candidates->setStyleSheet(QStringLiteral("#receiverCandidates, #candidateChips { background: #F3F3F3; }"));
    // Made without a parent because setWidget() below takes ownership.
    _candidateChips = new QWidget;
    _candidateChips->setObjectName(QStringLiteral("candidateChips"));
    auto *candidateFlow = new FlowLayout(_candidateChips, 10);
    candidateFlow->setContentsMargins(12, 12, 12, 12);
    _candidates->setWidget(_candidateChips);
    column->addWidget(_candidates, 1);

    _composeFields = new QWidget(body);
    auto *fields = new QVBoxLayout(_composeFields);
    fields->setContentsMargins(0, 0, 0, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(tr("Title:"), _composeFields));
    _titleField = new QLineEdit(_composeFields);
    _titleField->setObjectName(QStringLiteral("titleField"));
    _titleField->setPlaceholderText(tr("Title"));
    _titleField->setFrame(false);
    titleRow->addWidget(_titleField, 1);
    fields->addLayout(titleRow);
    fields->addWidget(paneDivider(_composeFields));
    _contentField = new QPlainTextEdit(_composeFields);
    _contentField->setObjectName(QStringLiteral("contentField"));
    _contentField->setPlaceholderText(tr("Content"));
    _contentField->setFrameShape(QFrame::NoFrame);
    fields->addWidget(_contentField, 1);
    column->addWidget(_composeFields, 1);
    // textEdited is not sent for setText(), so filling in a stored draft does not count as a
    // change to it.
    connect(_titleField, &QLineEdit::textEdited, this, [this] {
        _model->isChanged = true;
        updateSend();
    });
    // QPlainTextEdit has no signal for the user's edits alone, so `_drawing` keeps the text set by
    // startCompose() from counting as one.
    connect(_contentField, &QPlainTextEdit::textChanged, this, [this] {
        if (_drawing)
            return;
        _model->isChanged = true;
        updateSend();
    });
    return body;
}

void MessagesPage::startLoad()
{
    // refresh() asks for a load at every drawing as long as the model's user differs from the
    // signed-in one. Without this test each redraw during a load would start another.
    if (_model->logic().loading())
        return;
    // The page goes in as a QPointer parameter, which the coroutine keeps in its frame; a captured
    // `this` could dangle after the wait.
    fireAndForget([](QPointer<MessagesPage> self) -> QCoro::Task<> {
        LoadingManager::show();
        try {
            co_await self->_model->logic().initModel();
        } catch (...) {
            // The page shows what the model holds, with the reason, and
            // loads again at its next drawing.
            ErrorCapture::report(std::current_exception());
            if (self)
                self->_model->loadFailure = loadFailureText(std::current_exception());
        }
        // Done before looking at the page and on failure too: the loading display belongs to no
        // page and would otherwise stay up when this one is closed during the load.
        LoadingManager::dismiss();
        if (self)
            self->refresh();
    }(QPointer<MessagesPage>(this)));
}

// A load the user asked for, by the refresh button or the failure bar. Unlike startLoad(), it does
// not wait for a change of user, tells every listener of the model when it ends, and passes a
// failure on to fireAndForget() instead of reporting it here.
void MessagesPage::reload()
{
    fireAndForget([](QPointer<MessagesPage> self) -> QCoro::Task<> {
        LoadingManager::show();
        std::exception_ptr failure;
        try {
            co_await self->_model->logic().initModel();
        } catch (...) {
            // Kept for later, so that the loading display is taken down and the page redrawn with
            // its failure text before the error leaves the coroutine.
            failure = std::current_exception();
            if (self)
                self->_model->loadFailure = loadFailureText(failure);
        }
        LoadingManager::dismiss();
        if (self)
            self->_model->notifyListeners();
        if (failure)
            std::rethrow_exception(failure);
    }(QPointer<MessagesPage>(this)));
}

void MessagesPage::userChanged()
{
    // Another account: nothing of the one before stays on the screen while
    // the new one's messages load.
    const auto &user = GlobalConfig::getInitilazedInstance().user();
    // The signal also comes when other data of the same user changes; lists, selection and a
    // message being written then stay.
    if (user && user->userId == _model->userId)
        return;
    MessageModel &m = *_model;
    m.setReceivedMessages({});
    m.setSentMessages({});
    m.receivers.clear();
    m.searchReceivers.clear();
    m.joinedGroups.clear();
    m.ownedGroups.clear();
    m.draftMessage.reset();
    m.editDraftMessage.reset();
    m.selectedReceivedMessageId.clear();
    m.selectedSentMessageId.clear();
    // An empty id cannot equal the new user's, so refresh() below starts the load. With nobody
    // signed in the page is just emptied and no load begins.
    m.userId.clear();
    // A message being written for the earlier account is left too, as its receivers and draft have
    // just been dropped.
    m.dialogState = DialogState::view;
    _titleField->clear();
    _contentField->clear();
    refresh();
}

// Draws the whole page from the model and is called for every change, so the functions under it
// set only what differs where setting is costly. It may also start a load; until that ends, the
// page shows what the model holds.
void MessagesPage::refresh()
{
    // Without the global configuration there is no user to draw for.
    if (!GlobalConfig::exists())
        return;
    const auto &user = GlobalConfig::getInitilazedInstance().user();
    if (user && user->userId && _model->userId != *user->userId)
        startLoad();
    const bool view = _model->dialogState == DialogState::view;
    // An empty text stands for no failure, so composing never shows the bar; the failure stays in
    // the model and returns with the lists.
    _failure->setFailure(view ? _model->loadFailure : QString());
    _bars->setCurrentIndex(view ? 0 : 1);
    _tabs->setVisible(view);
    _bodies->setCurrentIndex(view ? 0 : 1);
    if (view)
        drawView();
    else
        drawCompose();
}

void MessagesPage::drawView()
{
    const bool received = _model->messageState == MessageState::received;
    _receivedTab->setChecked(received);
    _sentTab->setChecked(!received);
    for (QPushButton *tab : {_receivedTab, _sentTab}) {
        QFont font = tab->font();
        font.setPointSizeF(tab->isChecked() ? 11 : 10);
        font.setBold(tab->isChecked());
        // Setting a font lays the tabs out again, so it is done only when the tab on show has
        // changed.
        if (font != tab->font())
            tab->setFont(font);
    }
    _deleteButton->setVisible(!received);
    // Looks at all sent messages, not only the rows found, just as deleteMarked() does. The button
    // therefore stays enabled while a search hides the marked ones.
    const bool marked = std::any_of(_model->sentMessages().begin(), _model->sentMessages().end(),
                                    [](const SentMessage &m) { return m.isSelected; });
    _deleteButton->setEnabled(marked);
    const bool searching = received ? _model->showReceivedSearch : _model->showSentSearch;
    _searchRow->setVisible(searching);
    const QString &text = received ? _model->receivedSearchText : _model->sentSearchText;
    // setText() puts the cursor at the end. Set again while the user types in the middle of a
    // word, it would move the cursor away at each letter.
    if (_searchField->text() != text)
        _searchField->setText(text);
    // Only the list on show is filtered again. The other one catches up when its tab is opened,
    // since that leads here as well.
    MessageListModel *list = received ? _receivedList : _sentList;
    QListView *view = received ? _receivedView : _sentView;
    if (!list->rebuild()) {
        // The same rows: only what changes in place (a read flag, a mark,
        // the selection) may look different, and the shown rows read it as
        // they are painted. A change signal over every row would have the
        // view lay all of them out again, at every keystroke of a search
        // that still finds them all.
        view->viewport()->update();
    }
    _lists->setCurrentWidget(view);
    _listArea->setCurrentIndex(list->rowCount() == 0 ? 0 : 1);
    // Comes after rebuild(), because it looks for the selected message among the rows just found.
    showMessage(_model->messageState);
}

void MessagesPage::showMessage(MessageState tab)
{
    // The selected message when the shown list holds it; else nothing.
    MessageListModel *list = tab == MessageState::received ? _receivedList : _sentList;
    const QString &selected = tab == MessageState::received ? _model->selectedReceivedMessageId : _model->selectedSentMessageId;
    QString from;
    // Points into the model's list to spare a copy of the receivers; nothing in this function
    // changes that list.
    const std::vector<Receiver> *to = nullptr;
    QString content;
    bool found = false;
    // Walks the shown rows and not all messages, so a selected message that the search filters out
    // leaves the pane empty. Its id stays in the model, and it comes back when the search finds it
    // again.
    for (int row = 0; !selected.isEmpty() && row < list->rowCount(); ++row) {
        const size_t at = size_t(list->messageIndex(row));
        if (tab == MessageState::received) {
            const ReceivedMessage &m = _model->receivedMessages()[at];
            // A message without an id never equals the selected one.
            if (m.messageId != selected)
                continue;
            from = senderName(m);
            to = &m.receivers;
            content = m.content.value_or(QString());
        } else {
            const SentMessage &m = _model->sentMessages()[at];
            if (m.messageId != selected)
                continue;
            to = &m.receivers;
            content = m.content.value_or(QString());
        }
        found = true;
        break;
    }
    // Nothing selected, or the selected message not in the shown list: an
    // empty pane, without the labels and lines of a message.
    _paneContent->setVisible(found);
    // Only what changed is set again: the page is drawn at every keystroke
    // of a search, and a label set anew lays the whole page out again.
    _fromRow->setVisible(tab == MessageState::received);
    _fromDivider->setVisible(tab == MessageState::received);
    if (_fromLabel->text() != from) {
        // The label may cut the name, so the tooltip carries it whole.
        _fromLabel->setText(from);
        _fromLabel->setToolTip(from);
    }
    // Builds a key from all that the chips show. "Ann" without a group and "Team" in group "Math"
    // give "Ann", a line break, a tab, "Team", a line break, "Math". The group name is in it
    // because it decides the chip's picture even when the label stays the same.
    QStringList names;
    for (const Receiver &receiver : to ? *to : std::vector<Receiver>{})
        names << MessageRules::receiverName(receiver, L10n::isJapanese()) + QLatin1Char('\n')
                     + receiver.groupName.value_or(QString());
    const QString shownKey = names.join(QLatin1Char('\t'));
    // The number of chips is compared as well, so the row is filled again whenever it does not
    // match the receivers.
    if (_readingReceiversKey != shownKey || _readingChips->layout()->count() != int(names.size())) {
        _readingReceiversKey = shownKey;
        fillReceiverChips(_readingChips, to ? *to : std::vector<Receiver>{});
    }
    // setPlainText() drops the reader's scroll position and text selection, so an unchanged
    // message must not be set again at a redraw.
    if (_readingText != content) {
        _readingText = content;
        _reading->setPlainText(content);
    }
}

void MessagesPage::selectRow(MessageState tab, int row)
{
    MessageListModel *list = tab == MessageState::received ? _receivedList : _sentList;
    // A click can name a row that a later filter has removed, so the row is tested before it is
    // turned into a message index.
    if (row < 0 || row >= list->rowCount())
        return;
    const size_t at = size_t(list->messageIndex(row));
    if (tab == MessageState::received) {
        const ReceivedMessage &m = _model->receivedMessages()[at];
        // Only the first opening counts as reading. A message without an id cannot be named to
        // readMessage(), so it is not marked here either.
        if (!m.isRead && m.messageId) {
            _model->setRead(at);
            _model->logic().readMessage(*m.messageId);
        }
        _model->selectedReceivedMessageId = m.messageId.value_or(QString());
    } else {
        // Without an id the selection becomes empty, which shows an empty pane.
        _model->selectedSentMessageId = _model->sentMessages()[at].messageId.value_or(QString());
    }
    refresh();
}

void MessagesPage::toggleSentMark(int row)
{
    if (row < 0 || row >= _sentList->rowCount())
        return;
    // The mark belongs to the message, not to the row, so it stays when a search changes the rows.
    // The selected message is not touched.
    _model->toggleMarked(size_t(_sentList->messageIndex(row)));
    refresh();
}

void MessagesPage::setSearchText(const QString &text)
{
    // Each tab has a search text of its own, which returns when the user switches back.
    if (_model->messageState == MessageState::received)
        _model->receivedSearchText = text;
    else
        _model->sentSearchText = text;
    refresh();
}

QCoro::Task<> MessagesPage::deleteMarked()
{
    QPointer<MessagesPage> self(this);
    QStringList ids;
    // Collected from the whole sent list, so marked messages that a search hides are deleted too.
    // Messages without an id are left out, as the server could not be told which they are.
    for (const SentMessage &m : _model->sentMessages())
        if (m.isSelected && m.messageId)
            ids << *m.messageId;
    if (ids.isEmpty())
        co_return;
    // The ids are fixed here, before the question: the set the user confirms is the set that gets
    // deleted, even if the marks change meanwhile. The page is held weakly, because it may close
    // while the question is open.
    std::function<QCoro::Task<bool>()> confirmed = [self, ids] { return deleteConfirmed(self, ids); };
    co_await confirmDelete(std::move(confirmed));
}

// Runs when OK is pressed in the question. The result says whether the question may close: true
// after a deletion or when the page is gone, false after a failure.
QCoro::Task<bool> MessagesPage::deleteConfirmed(QPointer<MessagesPage> self, QStringList ids)
{
    if (!self)
        co_return true;
    LoadingManager::show();
    // The failure is carried out of the handler so that the loading display is taken down in one
    // place for both outcomes.
    std::exception_ptr failure;
    try {
        co_await self->_model->logic().deleteSentMessage(ids);
    } catch (...) {
        failure = std::current_exception();
    }
    LoadingManager::dismiss();
    // The page may have closed during the deletion; there is then nothing to redraw and no page to
    // show a failure from.
    if (!self)
        co_return true;
    if (failure) {
        // The lists and the marks stay, and so does the question, so that
        // the user can try again or cancel.
        self->showFailure(tr("Failed to delete message.\n%1").arg(reasonOf(failure)));
        co_return false;
    }
    self->_model->notifyListeners();
    co_return true;
}

QCoro::Task<> MessagesPage::askBeforeDeleting(std::function<QCoro::Task<bool>()> confirmed)
{
    // Without a navigator the question cannot be asked, and so nothing is deleted.
    Navigator *nav = Navigator::instance();
    if (!nav)
        co_return;
    auto *dialog = new CommonAlertDialog(QString(), tr("Are you sure you want to delete the selected message from server?"),
                                         tr("OK"), tr("Cancel"), true);
    // OK deletes first; the dialog closes only once that went through.
    QObject::disconnect(dialog->okButton(), &QPushButton::clicked, dialog, nullptr);
    QPointer<CommonAlertDialog> shown(dialog);
    QObject::connect(dialog->okButton(), &QPushButton::clicked, dialog, [shown, confirmed] {
        // The captures are passed on as parameters, so the coroutine has its own copies even when
        // the dialog, and the connection holding this lambda, goes away during the wait.
        fireAndForget([](QPointer<CommonAlertDialog> shown, std::function<QCoro::Task<bool>()> confirmed) -> QCoro::Task<> {
            // A click that comes while a deletion is running finds the button disabled and does
            // nothing, so the same ids are not sent twice.
            if (!shown || !shown->okButton()->isEnabled())
                co_return;
            shown->okButton()->setEnabled(false);
            const bool done = co_await confirmed();
            if (!shown)
                co_return;
            // Enabled again in both cases; after a failure the dialog stays open and OK tries the
            // same ids once more.
            shown->okButton()->setEnabled(true);
            if (done)
                shown->done(QDialog::Accepted);
        }(shown, confirmed));
    });
    Navigator::DialogOptions options;
    // A click beside the dialog does not close it; Escape does, and counts as Cancel.
    options.barrierDismissible = false;
    options.escapeResult = QDialog::Rejected;
    co_await nav->showDialog(dialog, options);
}

// ---------------------------------------------------------------- compose

void MessagesPage::startCompose()
{
    // Without `_drawing`, filling in the content would mark the draft as changed, and
    // backPressed() would ask about a draft nobody touched. Clearing the receiver search would
    // also trigger a redraw halfway through.
    _drawing = true;
    const DraftMessage draft = _model->draftMessage.value_or(DraftMessage());
    _titleField->setText(draft.title.value_or(QString()));
    _contentField->setPlainText(draft.content.value_or(QString()));
    _receiverSearch->clear();
    _drawing = false;
    // Comes last, so that a redraw it leads to finds the draft already in the fields when
    // updateSend() reads them.
    _model->logic().toEdit();
}

void MessagesPage::drawCompose()
{
    const bool searching = _model->dialogState == DialogState::selectReceiver;
    _composeFields->setVisible(!searching);
    _candidates->setVisible(searching);
    drawChips();
    if (searching) {
        // The receivers already chosen go into the search, which takes them into account for the
        // candidates.
        const std::vector<Receiver> chosen =
            _model->editDraftMessage ? _model->editDraftMessage->receivers.value_or(std::vector<Receiver>{}) : std::vector<Receiver>{};
        // Kept as a member because the chips made below remember only their position in it.
        _shownCandidates = MessageRules::searchCandidates(_model->searchReceivers, _receiverSearch->text(), chosen);
        QLayout *flow = _candidateChips->layout();
        while (QLayoutItem *item = flow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // A workgroup carries the group picture: a group without a name of
        // its own is titled by its owner's address, which is also the
        // owner's own entry.
        for (int i = 0; i < int(_shownCandidates.size()); ++i) {
            const MessageRules::ReceiverModel &entry = _shownCandidates[size_t(i)];
            auto *chip = new ReceiverChip(ReceiverChip::Kind::candidate,
                                          MessageRules::entryLabel(entry, L10n::isJapanese()), entry.isGroup(),
                                          _candidateChips);
            chip->markPart(_receiverSearch->text());
            // The index stays right because the chips and `_shownCandidates` are replaced
            // together, here and nowhere else.
            connect(chip, &ReceiverChip::clicked, this, [this, i] { chooseCandidate(i); });
            flow->addWidget(chip);
        }
    }
    updateSend();
}

void MessagesPage::drawChips()
{
    // Every item but the search field, which stays last.
    for (int i = _chipsLayout->count() - 1; i >= 0; --i) {
        if (_chipsLayout->itemAt(i)->widget() == _receiverSearch)
            continue;
        // The loop runs from the end, since takeAt() moves only the items behind the one taken;
        // counting upwards would skip every second chip.
        QLayoutItem *item = _chipsLayout->takeAt(i);
        delete item->widget();
        delete item;
    }
    // No draft, or one without receivers: only the search field remains in the row.
    if (!_model->editDraftMessage || !_model->editDraftMessage->receivers)
        return;
    const auto &receivers = *_model->editDraftMessage->receivers;
    for (int i = 0; i < int(receivers.size()); ++i) {
        const Receiver &receiver = receivers[size_t(i)];
        auto *chip = new ReceiverChip(ReceiverChip::Kind::chosen, MessageRules::receiverName(receiver, L10n::isJapanese()),
                                      !receiver.groupName.value_or(QString()).isEmpty(), _chips);
        chip->addRemoveMark();
        connect(chip, &ReceiverChip::removeRequested, this, [this, i] { removeReceiver(i); });
        // Each chip goes in front of the search field. With two receivers the field moves from
        // place 0 to 1 and then to 2, and the chips keep the draft's order, on which the index
        // given to removeReceiver() depends.
        _chipsLayout->insertWidget(i, chip);
    }
}

void MessagesPage::updateSend()
{
    // Takes the texts from the fields and not from the draft, which does not receive them while
    // the user types.
    _sendButton->setEnabled(_model->logic().canSend(_titleField->text(), _contentField->toPlainText()));
}

void MessagesPage::removeReceiver(int index)
{
    _model->logic().removeReceiver(index);
}

void MessagesPage::chooseCandidate(int index)
{
    // Stored positions are tested again, as the candidates or the draft may have changed since the
    // chip was made.
    if (index < 0 || index >= int(_shownCandidates.size()) || !_model->editDraftMessage)
        return;
    _model->logic().chooseReceiver(_shownCandidates[size_t(index)]);
    // Clearing is masked so that the page is drawn by notifyListeners() below, once the receiver
    // is chosen and the field is empty, and not from the text handler as well.
    _drawing = true;
    _receiverSearch->clear();
    _drawing = false;
    _model->notifyListeners();
}

void MessagesPage::pickReceivers()
{
    if (!_model->editDraftMessage)
        return;
    const auto answer =
        pickGroups(_model->receivers, _model->editDraftMessage->receivers.value_or(std::vector<Receiver>{}));
    // Only a missing answer is ignored. An empty selection is an answer and is handed on, which is
    // how all receivers can be taken off in the dialog.
    if (!answer)
        return;
    _model->logic().setReceivers(*answer);
}

void MessagesPage::backPressed()
{
    // Nothing was edited, so there is no draft to ask about.
    if (!_model->isChanged) {
        _model->logic().toView();
        return;
    }
    DraftChoiceMenu menu(this);
    QAction *discard = menu.addAction(tr("Delete draft"));
    QAction *save = menu.addAction(tr("Save draft"));
    // Deleting in red, keeping in blue, as the choice is read at a glance.
    menu.colour(discard, QColor(0xFF3B30));
    // These numbers hold red, green and blue only; QColor made from such a number ignores the
    // alpha byte and is opaque.
    menu.colour(save, QColor(0x007AFF));
    // exec() waits for the choice and returns null when the menu is closed without one; neither
    // branch below then runs and the message stays open for editing.
    QAction *chosen = menu.exec(_backButton->mapToGlobal(QPoint(0, _backButton->height())));
    if (chosen == discard)
        fireAndForget(_model->logic().discardDraft());
    else if (chosen == save)
        fireAndForget(_model->logic().keepDraft(_titleField->text(), _contentField->toPlainText()));
}

QCoro::Task<> MessagesPage::send()
{
    QPointer<MessagesPage> self(this);
    // The button's state is the result of canSend() at the last edit, so a call that does not come
    // from a click obeys the same rule.
    if (!_sendButton->isEnabled() || !_model->editDraftMessage)
        co_return;
    MessageModel &model = *_model;
    // Copied before the wait, so what is sent is the text as it was when the button was pressed.
    const QString title = _titleField->text();
    const QString content = _contentField->toPlainText();
    LoadingManager::show();
    std::exception_ptr failure;
    try {
        co_await model.logic().sendComposed(title, content);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the test of the page: the loading display has to go even when the page was
    // closed during the sending.
    LoadingManager::dismiss();
    if (!self)
        co_return;
    if (failure) {
        // The fields and receivers stay as they were; nothing is stored.
        self->showFailure(tr("Failed to send message.\n%1").arg(reasonOf(failure)));
        co_return;
    }
    // Reached only after a successful sending; an earlier call would end the composing although
    // the message might still fail.
    self->_model->logic().composed();
}

namespace {
// The chips a layout holds, in its order.
QList<ReceiverChip *> chipsIn(const QWidget *area)
{
    QList<ReceiverChip *> chips;
    if (!area || !area->layout())
        return chips;
    // The cast passes over items that are not chips, such as the receiver search at the end of the
    // compose row.
    for (int i = 0; i < area->layout()->count(); ++i)
        if (auto *chip = qobject_cast<ReceiverChip *>(area->layout()->itemAt(i)->widget()))
            chips << chip;
    return chips;
}
} // namespace

// The candidate chips are renewed only while a search is on, so after it this still returns those
// of the last search, though they are hidden.
QList<ReceiverChip *> MessagesPage::candidateChips() const { return chipsIn(_candidateChips); }

QList<ReceiverChip *> MessagesPage::composeChips() const { return chipsIn(_chips); }

QList<ReceiverChip *> MessagesPage::readingChips() const { return chipsIn(_readingChips); }
