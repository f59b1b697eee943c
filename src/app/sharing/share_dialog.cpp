/*
 * Lets the owner choose books, set who may use them and how, and add members or groups. The book
 * list and the settings share the "before" side of the switching base dialog as two stacked pages,
 * and the add pane is its "after" side. Controls change one ShareDialogState; its changed signal
 * runs redraw(), which reads the state again and brings each pane up to date. Done goes through
 * finish(), which saves the state and accepts the dialog, and open() hands the saved records to
 * the caller.
 */
#include "app/sharing/share_dialog.h"

#include "app/sharing/member_list.h"
#include "app/sharing/permission_item.h"
#include "app/sharing/share_visuals.h"
#include "app/session/global_config.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/controls/input_ahead_widget.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/thumbnails/default_cover.h"
#include "sharing/share_book_row.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "base/async.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// A dialog narrower than this uses the narrow layout; at exactly this width it uses the wide one.
constexpr int kNarrowWidth = 540;

QPushButton *barButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #007AFF; font-size: 17px; padding: 6px 8px; border: none; }"
                                         "QPushButton:focus { border: 2px solid #4FC3F7; border-radius: 6px; }"
                                         "QPushButton:disabled { color: #B0B6BA; }"));
    return button;
}

// The button has no text, only an arrow, so the accessible name is what a screen reader has to go
// by. A free function has no tr() of its own and borrows the dialog's, which also sets the
// translation context.
QPushButton *backButton(const QString &name)
{
    auto *button = barButton(QString(), name);
    button->setAccessibleName(ShareDialog::tr("Back"));
    button->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/back.svg"), 22, QColor(0x007AFF))));
    return button;
}

// Lays out a bar that has no layout yet. `right` may be null: its slot then stays empty but keeps
// its width, as on the add pane.
void fillTitleBar(QWidget *bar, QWidget *left, const QString &title, QWidget *right)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    bar->setFixedHeight(51);
    auto *heading = new QLabel(title);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    // Both sides as wide, so the title stays centred.
    auto *leftSlot = new QWidget;
    auto *rightSlot = new QWidget;
    for (auto [slot, part] : {std::pair{leftSlot, left}, std::pair{rightSlot, right}}) {
        auto *line = new QHBoxLayout(slot);
        line->setContentsMargins(0, 0, 0, 0);
        if (part)
            line->addWidget(part);
        slot->setFixedWidth(96);
    }
    row->addWidget(leftSlot, 0, Qt::AlignLeft);
    row->addWidget(heading, 1);
    row->addWidget(rightSlot, 0, Qt::AlignRight);
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text.toUpper());
    label->setStyleSheet(QStringLiteral("color: #6D6D72; font-size: 13px; padding: 16px 20px 6px 20px;"));
    return label;
}

// Gives `content` to a new white box, which takes over the layout and the widgets in it. The style
// rule names the box by its object name, so the white background isn't passed on to the widgets
// inside.
QWidget *whiteBox(QLayout *content)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("whiteBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#whiteBox { background: white; }"));
    box->setLayout(content);
    return box;
}

// The owner's books that are not shared yet, for the book list pane.
class BookPickModel : public QAbstractListModel {
public:
    // Keeps no books of its own: each call reads the state's list, so the state has to be there
    // for as long as the view asks.
    BookPickModel(ShareDialogState &state, QObject *parent) : QAbstractListModel(parent), _state(state) {}
    int rowCount(const QModelIndex &parent) const override
    {
        // The list is flat, so a valid parent, meaning some row, has no children.
        return parent.isValid() ? 0 : int(_state.model().notSharedBooks.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the title is given as data; the delegate takes whole records from entry().
        if (role != Qt::DisplayRole || index.row() >= rowCount({}))
            return {};
        return _state.model().notSharedBooks[size_t(index.row())].title.value_or(QString());
    }
    // The row isn't checked here, so the caller must pass one below rowCount().
    const SharingBook &entry(int row) const { return _state.model().notSharedBooks[size_t(row)]; }
    // Reports the present rows as changed, without announcing rows added or removed. The max()
    // keeps the last row from becoming -1 when the list is empty.
    void refresh() { emit dataChanged(index(0), index(std::max(0, rowCount({}) - 1))); }
    ShareDialogState &state() const { return _state; }

private:
    ShareDialogState &_state;
};

// Draws a book as a tick circle, a cover and one or two lines of text, and switches its tick on a
// click. It gets a pointer to the dialog's narrow flag rather than a copy, so each paint uses the
// layout of the moment.
class BookPickDelegate : public QStyledItemDelegate {
public:
    BookPickDelegate(BookPickModel *model, QListView *view, const bool *narrow)
        : QStyledItemDelegate(view), _model(model), _view(view), _narrow(narrow)
    {
        // A cover that arrives after its row was painted shows up through this repaint of the
        // visible list.
        connect(&_covers, &BookCoverCache::coverReady, view, [view] { view->viewport()->update(); });
    }
    // The height is the same for each row, as setUniformItemSizes() on the view requires.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(100, 60); }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SharingBook &entry = _model->entry(index.row());
        const ShareBookRow row = ShareBookRow::of(entry);
        // The tick comes from the dialog's state, not from the view, whose own selection is
        // switched off.
        const bool ticked = _model->state().isSelected(entry);
        const QRect r = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(r, ticked ? QColor(0, 122, 255, 26) : QColor(Qt::white));
        // In a row whose top is 0 the centre is at 29, so the circle runs from 18 to 40 and the
        // cover below it in this code from 10 to 49.
        const QRectF check(r.left() + 16, r.center().y() - 11, 22, 22);
        painter->setPen(QPen(ticked ? QColor(0x007AFF) : QColor(0xC7C7CC), 1.5));
        painter->setBrush(ticked ? QColor(0x007AFF) : QColor(Qt::transparent));
        painter->drawEllipse(check);
        if (ticked) {
            painter->setPen(QPen(Qt::white, 2));
            painter->drawPolyline(QPolygonF({check.topLeft() + QPointF(6, 11), check.topLeft() + QPointF(10, 15),
                                             check.topLeft() + QPointF(16, 7)}));
        }
        const QRect cover(r.left() + 52, r.center().y() - 19, 52, 39);
        // A book without a cover path gets the default cover chosen for its row.
        const QString path = row.coverPath.value_or(defaultCoverResource(row.defaultCover));
        // A null picture means there is none to draw now; a grey block of the same shape holds its
        // place.
        const QImage picture = _covers.cover(path, QString(), cover.size());
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(cover), 2, 2);
        if (!picture.isNull()) {
            painter->setClipPath(rounded);
            painter->drawImage(cover, picture);
            // Without this the title, the description and the divider would be cut off at the
            // cover's rounded outline.
            painter->setClipping(false);
        } else {
            painter->fillPath(rounded, QColor(0xE5, 0xE5, 0xEA));
        }
        QFont font = option.font;
        font.setPixelSize(*_narrow ? 15 : 17);
        painter->setFont(font);
        painter->setPen(Qt::black);
        const int textLeft = cover.right() + 12;
        // The text runs from 12 past the cover to 16 before the row's edge: in a row 500 wide
        // starting at 0 that is 115, with a width of 368. When narrow, the title alone gets 48 of
        // the 60 in height. Otherwise it gets 26, and the description starts 2 below it.
        const QRect text(textLeft, r.top() + 6, r.right() - 16 - textLeft, *_narrow ? r.height() - 12 : 26);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(row.title, Qt::ElideRight, text.width()));
        if (!*_narrow) {
            font.setPixelSize(13);
            painter->setFont(font);
            painter->setPen(QColor(0x8E8E93));
            painter->drawText(QRect(textLeft, text.bottom() + 2, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(row.description, Qt::ElideRight, text.width()));
        }
        // The last row has no divider. Under a ticked row it starts at the left edge, as the tint
        // does, and otherwise 76 further in.
        if (index.row() + 1 < _model->rowCount({})) {
            painter->setPen(QColor(0xDD, 0xDD, 0xDD));
            painter->drawLine(ticked ? r.left() : r.left() + 76, r.bottom(), r.right(), r.bottom());
        }
        painter->restore();
    }
    // Acts on the release of a mouse button anywhere in the row, not just on the circle. Returning
    // true tells the view that the event has been dealt with.
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        // A copy, so the record stays whole even if toggling changes the list it came from.
        const SharingBook entry = _model->entry(index.row());
        _model->state().toggleBook(entry);
        return true;
    }

private:
    BookPickModel *_model;
    QListView *_view;
    const bool *_narrow;
    // Mutable because paint() is const and still has to ask the cache for covers.
    mutable BookCoverCache _covers{8ll * 1024 * 1024};
};

// Shows the name with the matched part in blue. If the match is at 4 in "Bob Lee" and "lee" was
// typed, the pieces are "Bob ", a blue "Lee" and an empty rest, so the name keeps its own
// capitals. Each piece is escaped separately, because the label would read a "<" in a name as
// markup.
QWidget *suggestionRow(const QString &name, const QString &typed)
{
    auto *row = new QLabel;
    row->setTextFormat(Qt::RichText);
    row->setContentsMargins(12, 0, 12, 0);
    row->setFixedHeight(44);
    const qsizetype at = ShareDialogState::matchAt(name, typed);
    if (at < 0) {
        row->setText(name.toHtmlEscaped());
    } else {
        row->setText(name.left(at).toHtmlEscaped() + QStringLiteral("<span style=\"color:#2196F3\">")
                     + name.mid(at, typed.size()).toHtmlEscaped() + QStringLiteral("</span>")
                     + name.mid(at + typed.size()).toHtmlEscaped());
    }
    return row;
}

// The suggestions as the type-ahead takes them. A coroutine of its own (not
// a capturing lambda's) so nothing of the field is held while it waits.
QCoro::Task<std::vector<QString>> asList(QCoro::Task<QStringList> names)
{
    // The task came in by value, so this coroutine owns it until the names are there.
    const QStringList list = co_await std::move(names);
    co_return std::vector<QString>(list.begin(), list.end());
}

} // namespace

// The four containers the base class is given in its constructor. They have to exist before any
// member of the dialog does, so they travel as a parameter instead.
struct ShareDialog::Panes {
    QWidget *beforeTitle = new QWidget;
    QWidget *afterTitle = new QWidget;
    QWidget *beforeContent = new QWidget;
    QWidget *afterContent = new QWidget;
};

// Creates the containers and passes them to the private constructor, so that the base class and
// the code that fills the panes get the same four widgets.
ShareDialog::ShareDialog(ShareModel &model, std::optional<QString> uuid, std::optional<QString> title, ShareDialogPorts hooks,
                         QWidget *parent)
    : ShareDialog(Panes{}, model, std::move(uuid), std::move(title), std::move(hooks), parent)
{
}

// The order in the body matters. The state exists before the build functions, which read it and
// bind controls to it, and redraw() comes after them because it touches widgets of all three
// panes.
ShareDialog::ShareDialog(Panes panes, ShareModel &model, std::optional<QString> uuid, std::optional<QString> title,
                         ShareDialogPorts hooks, QWidget *parent)
    : SwitchBaseDialog(panes.beforeTitle, panes.afterTitle, panes.beforeContent, panes.afterContent, nullptr, parent),
      _state(std::make_unique<ShareDialogState>(model, std::move(uuid), std::move(title))), _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("shareDialog"));

    // Titles and contents are two stacks with the same order, 0 for the book list and 1 for the
    // settings. redraw() switches both together.
    _beforeTitles = new QStackedWidget;
    _beforeContents = new QStackedWidget;
    auto fill = [](QWidget *slot, QWidget *content) {
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    };
    fill(panes.beforeTitle, _beforeTitles);
    fill(panes.beforeContent, _beforeContents);

    auto *listTitle = new QWidget;
    auto *listContent = new QWidget;
    auto *settingsTitle = new QWidget;
    auto *settingsContent = new QWidget;
    _beforeTitles->addWidget(listTitle);
    _beforeTitles->addWidget(settingsTitle);
    _beforeContents->addWidget(listContent);
    _beforeContents->addWidget(settingsContent);
    // Built even when the dialog is for a single book, because redraw() uses the list and its
    // model in either case.
    buildBookList(listTitle, listContent);
    buildSettings(settingsTitle, settingsContent);
    buildAdd(panes.afterTitle, panes.afterContent);

    // Connected before start(), so a change signalled from there already reaches redraw(). The
    // call after it fills the panes even if start() signals nothing.
    connect(_state.get(), &ShareDialogState::changed, this, &ShareDialog::redraw);
    _state->start();
    redraw();
    // Opened on the list or the settings, never on a button: a key typed as
    // the dialog appears presses nothing.
    if (_state->multiBook()) {
        _bookList->setFocus();
    } else {
        _beforeContents->setFocusPolicy(Qt::StrongFocus);
        _beforeContents->setFocus();
    }
}

// A coroutine that holds a copy of this shared flag can still read it after the dialog is gone.
ShareDialog::~ShareDialog() { *_alive = false; }

// ---------------------------------------------------------------- book list

void ShareDialog::buildBookList(QWidget *title, QWidget *content)
{
    // Cancel rejects the whole dialog, while Next only asks the state to move on; the pane itself
    // changes in redraw().
    auto *cancel = barButton(tr("Cancel"), QStringLiteral("cancel"));
    _next = barButton(tr("Next"), QStringLiteral("next"));
    fillTitleBar(title, cancel, tr("Sharing"), _next);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_next, &QPushButton::clicked, this, [this] { _state->next(); });

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    _bookList = new QListView;
    _bookList->setObjectName(QStringLiteral("shareBookList"));
    auto *model = new BookPickModel(*_state, _bookList);
    _bookList->setModel(model);
    // The delegate reads _narrow through this pointer each time it paints, so a change needs only
    // a repaint, not a call to the delegate.
    _bookList->setItemDelegate(new BookPickDelegate(model, _bookList, &_narrow));
    _bookList->setUniformItemSizes(true);
    _bookList->setFrameShape(QFrame::NoFrame);
    // The ticked books are kept in the state. A selection in the view would be a second record of
    // the same thing.
    _bookList->setSelectionMode(QAbstractItemView::NoSelection);
    _bookList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(_bookList);
}

// ---------------------------------------------------------------- settings

void ShareDialog::buildSettings(QWidget *title, QWidget *content)
{
    // With several books to choose from there is a list to go back to. With a single book nothing
    // lies behind the settings, so the same place holds Cancel and closes the dialog.
    QPushButton *left = _state->multiBook() ? backButton(QStringLiteral("back")) : barButton(tr("Cancel"), QStringLiteral("cancel"));
    _settingsLeft = left;
    _done = barButton(tr("Done"), QStringLiteral("done"));
    fillTitleBar(title, left, tr("Sharing"), _done);
    if (_state->multiBook())
        connect(left, &QPushButton::clicked, this, [this] { _state->backToBookList(); });
    else
        connect(left, &QPushButton::clicked, this, &QDialog::reject);
    // A click handler can't wait for a coroutine, so finish() is started and left to run by
    // itself.
    connect(_done, &QPushButton::clicked, this, [this] { fireAndForget(finish()); });

    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("sharePage"));
    page->setStyleSheet(QStringLiteral("#sharePage { background: #F5F6F9; }"));
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);

    // Made empty here; redraw() sets its text and shows it only while the fetch is pending or has
    // failed.
    _fetchNote = new QLabel;
    _fetchNote->setObjectName(QStringLiteral("fetchNote"));
    _fetchNote->setWordWrap(true);
    _fetchNote->setStyleSheet(QStringLiteral("color: #FF3B30; font-size: 15px; padding: 12px 20px 0 20px;"));
    column->addWidget(_fetchNote);

    column->addWidget(caption(QStringLiteral("Sharing Book"))); // not translated: the same in every language
    // Left empty until rebuildTargets() puts one row per target book into it.
    _targetRows = new QVBoxLayout;
    _targetRows->setContentsMargins(0, 0, 0, 0);
    _targetRows->setSpacing(0);
    _targets = whiteBox(_targetRows);
    column->addWidget(_targets);

    column->addWidget(caption(tr("Member/Group")));
    auto *members = new QVBoxLayout;
    members->setContentsMargins(0, 0, 0, 0);
    members->setSpacing(0);
    _members = new MemberListView(*_state);
    members->addWidget(_members);
    // Kept as a member because redraw() hides it while there are no members above it.
    _memberDivider = shareDivider(20);
    members->addWidget(_memberDivider);
    _addRow = new QPushButton(tr("Add Member/Group"));
    _addRow->setObjectName(QStringLiteral("addMemberRow"));
    _addRow->setFixedHeight(44);
    _addRow->setCursor(Qt::PointingHandCursor);
    _addRow->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 20px; color: #007AFF; font-size: 17px;"
                                          " border: none; background: white; }"
                                          "QPushButton:focus { border: 4px solid #4FC3F7; }"));
    _addRow->installEventFilter(this);
    connect(_addRow, &QPushButton::clicked, this, [this] { _state->openAddPane(); });
    members->addWidget(_addRow);
    column->addWidget(whiteBox(members));

    column->addSpacing(35);
    _accessCode = new AccessCodeItem(*_state, _hooks.codeList);
    // The access code control asks its questions through ask(), so a confirm hook given to the
    // dialog is used here as well.
    _accessCode->setConfirm([this](QString text) { return ask(std::move(text)); });
    column->addWidget(_accessCode);
    column->addSpacing(35);
    _period = new SharingTime(*_state, _hooks.pickers);
    column->addWidget(_period);
    // Under the period, while a code is set: the code's QR block, through
    // which the owner hands the code on.
    _qrHolder = new QWidget;
    _qrHolder->setObjectName(QStringLiteral("qrHolder"));
    auto *qrColumn = new QVBoxLayout(_qrHolder);
    qrColumn->setContentsMargins(0, 35, 0, 32);
    qrColumn->setSpacing(0);
    // Stays hidden until refreshQr() has a link to show.
    _qrHolder->hide();
    column->addWidget(_qrHolder);
    column->addStretch(1);
}

// Works out the link, title and period from the state, and replaces the QR block if one of them
// differs from what is shown. It is called from each redraw(), so the comparison is what keeps an
// unchanged block in place.
void ShareDialog::refreshQr()
{
    const AccessCode &access = _state->accessCode;
    // A code that is switched off counts as no code: the link stays empty and the block is hidden,
    // even if the state still holds the code's text.
    const QString code = access.enabled ? access.code.value_or(QString()) : QString();
    QString title = _state->title().value_or(QString());
    // A title in the state comes first. Without one, the first selected book lends its title, also
    // when several are selected.
    if (!_state->title() && !_state->selectedBooks.empty())
        title = _state->selectedBooks.front().title.value_or(QString());
    const SharingDuration &duration = _state->sharingDuration;
    // With the duration switched off the stored dates are ignored, and the text is the one for a
    // period with no start and no end.
    const QString period = duration.enabled ? QrCode::periodText(duration.from, duration.to)
                                            : QrCode::periodText(std::nullopt, std::nullopt);
    // The hook comes first, then the program's configuration if there is one, and otherwise the
    // address is empty. exists() is asked first so that the instance is fetched only when it is
    // there.
    const QString server = _hooks.serverUrl ? _hooks.serverUrl()
                           : GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().server.url()
                                                    : QString();
    const QString link = code.isEmpty() ? QString() : QrCode::accessCodeLink(server, code);
    // Made anew only when what it shows changes.
    const QString key = link + QChar(0) + title + QChar(0) + period;
    if (key == _qrKey)
        return;
    // Stored before the early return below, so having no link is remembered as well and isn't
    // worked through again at the next redraw.
    _qrKey = key;
    delete _qr;
    // If there is no new link the function returns before making a block, and the pointer must not
    // keep the deleted one.
    _qr = nullptr;
    _qrHolder->setVisible(!link.isEmpty());
    if (link.isEmpty())
        return;
    QrContent card;
    card.text = link;
    card.title = tr("Book Access Code QR Code");
    card.icon = QStringLiteral(":/icons/qr_code.svg");
    card.fileName = title;
    card.front = qrTitlePart(title);
    card.back = accessCodeBack(period, code);
    _qr = new QRBlock(std::move(card));
    _qrHolder->layout()->addWidget(_qr);
}

// ---------------------------------------------------------------- add pane

void ShareDialog::buildAdd(QWidget *title, QWidget *content)
{
    // Back only tells the state to close the pane; the dialog stays open on what lies behind it.
    // There is nothing for the right side of the bar, hence the null.
    auto *back = backButton(QStringLiteral("addBack"));
    fillTitleBar(title, back, tr("Add Member/Group"), nullptr);
    connect(back, &QPushButton::clicked, this, [this] { _state->closeAddPane(); });

    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("addPage"));
    page->setStyleSheet(QStringLiteral("#addPage { background: #F5F6F9; }"));
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(0);

    auto *member = new QGridLayout;
    member->setContentsMargins(20, 0, 16, 0);
    member->setVerticalSpacing(0);
    auto *memberLabel = new QLabel(tr("Member"));
    memberLabel->setFixedWidth(120);
    memberLabel->setStyleSheet(QStringLiteral("font-size: 17px;"));
    // The suggestion source captures the state alone. It calls nothing else of the dialog, and
    // asList() does the waiting.
    ShareDialogState *state = _state.get();
    auto *name = new InputAheadWidget<QString>(
        [this](const QString &suggestion) {
            // The field calls this to build rows, but _name is set only once its construction is
            // over, so a null is allowed for and counts as nothing typed.
            const auto *field = _name ? _name->field() : nullptr;
            return suggestionRow(suggestion, field ? field->text() : QString());
        },
        [](const QString &) {
            auto *line = new QFrame;
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: #E5E5EA;"));
            return static_cast<QWidget *>(line);
        },
        [state](QString text) { return asList(state->candidates(std::move(text))); },
        [](const QString &chosen, QLineEdit *field) { writeSuggestionIntoField(chosen, field); },
        _hooks.suggestionDelayMs, QPointF(0, 10), QStringLiteral("user@example.com"));
    _name = name;
    _name->setObjectName(QStringLiteral("memberName"));
    _name->field()->setFrame(false);
    _name->field()->setStyleSheet(QStringLiteral("font-size: 17px; background: transparent;"));
    _name->setMinimumHeight(44);
    member->addWidget(memberLabel, 0, 0);
    member->addWidget(_name, 0, 1);
    auto *line = shareDivider(0);
    member->addWidget(line, 1, 0, 1, 2);
    auto *permissionLabel = new QLabel(tr("Permissions"));
    permissionLabel->setStyleSheet(QStringLiteral("font-size: 17px;"));
    permissionLabel->setFixedHeight(44);
    // Edits the state's permission in place. That is why add() passes on only the name: the
    // permissions chosen in this pane are in the state already.
    _userPermission = new PermissionItem(&_state->userPermission);
    member->addWidget(permissionLabel, 2, 0);
    member->addWidget(_userPermission, 2, 1, Qt::AlignRight);
    column->addWidget(whiteBox(member));

    column->addSpacing(35);
    auto *groups = new QVBoxLayout;
    groups->setContentsMargins(20, 12, 16, 0);
    auto *pick = new QLabel(tr("Please select the group."));
    pick->setStyleSheet(QStringLiteral("font-size: 15px; color: #6D6D72;"));
    groups->addWidget(pick);
    _chips = new QWidget;
    _chips->setObjectName(QStringLiteral("groupChips"));
    // The layout installs itself on _chips. rebuildChips() casts it back to a grid without a
    // check, so it must stay one.
    new QGridLayout(_chips);
    groups->addWidget(_chips);
    groups->addWidget(shareDivider(0));
    auto *groupRow = new QHBoxLayout;
    auto *groupLabel = new QLabel(tr("Permissions"));
    groupLabel->setStyleSheet(QStringLiteral("font-size: 17px;"));
    groupLabel->setFixedHeight(44);
    _groupPermission = new PermissionItem(&_state->groupPermission);
    groupRow->addWidget(groupLabel, 1);
    groupRow->addWidget(_groupPermission);
    groups->addLayout(groupRow);
    column->addWidget(whiteBox(groups));

    column->addSpacing(64);
    _addButton = new QPushButton(tr("Add Member/Group"));
    _addButton->setObjectName(QStringLiteral("addButton"));
    _addButton->setMinimumSize(343, 50);
    _addButton->setCursor(Qt::PointingHandCursor);
    _addButton->setStyleSheet(QStringLiteral("QPushButton { background: #4FC3F7; color: white; font-size: 17px; border: none;"
                                             " border-radius: 8px; } QPushButton:focus { background: #2196F3; }"));
    connect(_addButton, &QPushButton::clicked, this, [this] { fireAndForget(add()); });
    column->addWidget(_addButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Throws the chips away and makes them again from the state: first the groups the book is shared
// with, then those on offer. Both kinds draw on one limit, and a last line counts what didn't fit.
// A chip's handler only toggles its group in the state; the new look comes with the next rebuild.
void ShareDialog::rebuildChips()
{
    auto *grid = static_cast<QGridLayout *>(_chips->layout());
    // Later: the chip pressed may be the one whose press got here.
    while (QLayoutItem *item = grid->takeAt(0)) {
        // takeAt() hands the layout item to the caller but leaves the widget alone, so the two are
        // disposed of separately. The old chip lives until the event loop gets to it, and is
        // hidden at once so that it doesn't show among the new ones.
        if (QWidget *chip = item->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    grid->setContentsMargins(0, 8, 0, 8);
    grid->setSpacing(12);
    // Chips fill the grid row by row. With three columns the fifth chip has at = 4 and lands in
    // row 1, column 1.
    const int columns = _narrow ? 2 : 3;
    int at = 0;
    auto place = [&](QWidget *chip) {
        grid->addWidget(chip, at / columns, at % columns);
        ++at;
    };
    // A reply of thousands of groups makes no more chips than a person reads;
    // the line after them tells how many are left out.
    const size_t shared = _state->book.sharedGroups.size();
    const std::vector<SharedGroups> offered = _state->offeredGroups();
    const size_t total = shared + offered.size();
    // Counts down through both loops, so groups already shared take their places first. If the
    // limit were 5, with 3 shared and 4 offered groups, there would be 3 + 2 chips and the line
    // below would say 2 more. Once it is used up in the first loop, the second makes none.
    int room = maxGroupChips;
    // The groups the book is shared with already: greyed, not tappable.
    for (const SharedGroups &group : _state->book.sharedGroups) {
        if (room-- <= 0)
            break;
        auto *chip = new QPushButton(group.groupName.value_or(QString()));
        chip->setEnabled(false);
        chip->setFixedHeight(44);
        chip->setStyleSheet(QStringLiteral("QPushButton { background: #EFEFF4; color: #A0A0A5; border: none; border-radius: 4px; }"));
        place(chip);
    }
    for (const SharedGroups &group : offered) {
        if (room-- <= 0)
            break;
        const bool ticked = _state->isGroupSelected(group);
        auto *chip = new QPushButton((ticked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) + group.groupName.value_or(QString()));
        chip->setObjectName(QStringLiteral("groupChip"));
        chip->setFixedHeight(44);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(ticked ? QStringLiteral("QPushButton { background: #C0DEFF; color: #0D47A1; border: 1px solid #007AFF;"
                                                    " border-radius: 4px; padding: 0 8px; }")
                                   : QStringLiteral("QPushButton { background: transparent; color: #333333; border: 1px solid #C7C7CC;"
                                                    " border-radius: 4px; padding: 0 8px; }"));
        // The handler outlives this function and its `offered` list, so it needs a group of its
        // own.
        const SharedGroups copy = group;
        connect(chip, &QPushButton::clicked, this, [this, copy] { _state->toggleGroup(copy); });
        place(chip);
    }
    if (total > size_t(maxGroupChips)) {
        auto *more = new QLabel(tr("… and %n more", nullptr, int(total - size_t(maxGroupChips))));
        more->setObjectName(QStringLiteral("moreGroups"));
        more->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 15px;"));
        // Rounds up to the first row without chips: after 7 chips in 3 columns that is (7 + 2) / 3
        // = 3, and after 6 it is 2. The label spans all columns.
        grid->addWidget(more, (at + columns - 1) / columns, 0, 1, columns);
    }
}

// ---------------------------------------------------------------- drawing

void ShareDialog::rebuildTargets()
{
    // The rows are rebuilt only if the ids or their order differ from those shown. A book that
    // keeps its id keeps its row, whatever else in its record changes.
    std::vector<std::optional<QString>> ids;
    for (const SharingBook &book : _state->targetBooks)
        ids.push_back(book.uuid);
    if (ids == _shownTargets)
        return;
    _shownTargets = ids;
    // Empties the layout from the front. The item and its widget are deleted one by one, since
    // deleting an item doesn't delete the widget it holds.
    while (QLayoutItem *item = _targetRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool first = true;
    for (const SharingBook &book : _state->targetBooks) {
        // Dividers go between books only: three books give two dividers.
        if (!first)
            _targetRows->addWidget(shareDivider(20));
        first = false;
        _targetRows->addWidget(new ShareBookInfoRow(book));
    }
}

// Brings the whole dialog in line with the state, whichever pane is open. It runs on each change
// of the state and when the width crosses the narrow limit, so each step has to stand being
// repeated with nothing new to show.
void ShareDialog::redraw()
{
    const ShareDialogState::Pane pane = _state->pane();
    // The add pane counts as "not the list", so the settings stay current on the other side and
    // are there again when it closes.
    const bool list = pane == ShareDialogState::Pane::BookList;
    _beforeTitles->setCurrentIndex(list ? 0 : 1);
    _beforeContents->setCurrentIndex(list ? 0 : 1);
    static_cast<BookPickModel *>(_bookList->model())->refresh();
    _bookList->viewport()->update();

    rebuildTargets();
    _members->setNarrow(_narrow);
    // Passes 394 when narrow and 244 otherwise.
    _members->reload((_narrow ? 439 : 289) - 45);
    _memberDivider->setVisible(_members->members()->rowCount() > 0);
    _accessCode->refresh(_narrow);
    _period->refresh();
    refreshQr();

    const ShareDialogState::Fetch fetch = _state->fetch();
    // The note and Done go together: while the fetch is pending or has failed, the note is visible
    // and Done is disabled. In other cases the text set below is the pending one, but it stays
    // hidden.
    _fetchNote->setVisible(fetch == ShareDialogState::Fetch::Failed || fetch == ShareDialogState::Fetch::Pending);
    _fetchNote->setText(fetch == ShareDialogState::Fetch::Failed ? ShareDialogState::fetchFailedText()
                                                                 : ShareDialogState::fetchPendingText());
    _done->setEnabled(fetch != ShareDialogState::Fetch::Failed && fetch != ShareDialogState::Fetch::Pending);

    const bool adding = pane == ShareDialogState::Pane::Add;
    // True only in the redraw that opens the pane. Without the remembered flag, any later change,
    // such as ticking a group, would wipe the name being typed and move the focus.
    if (adding && !_addPaneWasOpen) {
        // The add pane starts afresh each time it opens.
        _name->field()->clear();
        _name->field()->setFocus();
    }
    _addPaneWasOpen = adding;
    // These controls show values held in the state, which may have been changed there since they
    // were last drawn.
    _userPermission->refresh();
    _groupPermission->refresh();
    rebuildChips();
    refresh(!adding);
}

// Most resizes don't cross the limit and need no redraw. When one does, the member list, the
// access code and the number of chip columns all depend on the flag, so everything is drawn again.
void ShareDialog::resizeEvent(QResizeEvent *event)
{
    SwitchBaseDialog::resizeEvent(event);
    const bool narrow = width() < kNarrowWidth;
    if (narrow != _narrow) {
        _narrow = narrow;
        redraw();
    }
}

// Installed on the add row only. For the keys handled here it returns true, which ends the event,
// so the button doesn't act on the same key a second time.
bool ShareDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter or Select on the focused add row opens the add pane; other keys
    // are the dialog's.
    if (watched == _addRow && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select) {
            _state->openAddPane();
            return true;
        }
    }
    return SwitchBaseDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- actions

QCoro::Task<> ShareDialog::tell(QString text)
{
    // A hook given by the caller takes the place of the program's own alert. No member is used
    // after either wait.
    if (_hooks.alert) {
        co_await _hooks.alert(text);
        co_return;
    }
    co_await AlertUtil::show(text);
}

// Gives true only for a clear yes. The choice dialog answers with an optional, and both "no" and
// no answer at all compare unequal to true.
QCoro::Task<bool> ShareDialog::ask(QString text)
{
    if (_hooks.confirm)
        co_return co_await _hooks.confirm(text);
    const std::optional<bool> sure = co_await AlertUtil::showChoiceDialog(std::nullopt, text);
    co_return sure == true;
}

// Saves the state and closes with the result. If save() gives an alert instead, that is shown and
// the dialog stays open with its entries as they were.
QCoro::Task<> ShareDialog::finish()
{
    // A copy of the pointer, because the member goes with the dialog while this coroutine may
    // still be running.
    const std::shared_ptr<bool> alive = _alive;
    ShareDialogState::Saved saved = _state->save();
    if (saved.alert) {
        co_await tell(*saved.alert);
        co_return;
    }
    if (!*alive)
        co_return;
    // Has to be in place before accept(), whose signal makes open() copy it.
    _result = std::move(saved.result);
    accept();
}

// The state decides whether the name and the chosen groups can be added. A returned text is the
// reason for a refusal and is shown; no value means it was accepted and nothing is said.
QCoro::Task<> ShareDialog::add()
{
    const QString name = _name->field()->text();
    const std::optional<QString> refused = _state->add(name);
    if (refused)
        co_await tell(*refused);
}

// Shows the dialog and waits until it is left. The caller gets the saved records, or an empty list
// if it ended in any way other than being accepted.
QCoro::Task<std::vector<SharingBook>> ShareDialog::open(ShareModel &model, std::optional<QString> uuid,
                                                        std::optional<QString> title, ShareDialogPorts hooks)
{
    auto *dialog = new ShareDialog(model, std::move(uuid), std::move(title), std::move(hooks));
    // Shared with the accepted handler, which copies the records while the dialog exists. After
    // the wait the dialog itself is no longer touched.
    auto result = std::make_shared<std::vector<SharingBook>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->result(); });
    const Navigator::DialogOptions options = dialog->routeOptions();
    const int code = co_await Navigator::instance()->showDialog(dialog, options);
    if (code != QDialog::Accepted)
        co_return std::vector<SharingBook>();
    co_return *result;
}
