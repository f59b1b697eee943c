#include "app/workgroups/workgroup_card.h"

#include "app/workgroups/member_row.h"
#include "app/workgroups/workgroup_dialogs.h"
#include "app/workgroups/workgroup_texts.h"
#include "workgroups/workgroup_logic.h"

#include "app/kit/controls/expansion_widget.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "base/async.h"
#include "base/loading_manager.h"
#include "net/records/workgroup_join_link.h"
#include "net/server_address.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int cardRowMaxWidth = 688;
// How long the rows ahead of the view may hold the event loop per turn.
constexpr qint64 aheadSliceNs = 4'000'000;

// A symbol button of a card's header, drawn by itself: a page of hundreds of
// cards would otherwise give each button a style sheet of its own, which
// Qt parses and polishes per widget.
class CardHeaderButton : public QPushButton {
public:
    CardHeaderButton(const QString &symbol, const QColor &colour, int pixelSize) : QPushButton(symbol), _colour(colour)
    {
        QFont f = font();
        f.setPixelSize(pixelSize);
        setFont(f);
    }
    // Its size is fixed: measuring the symbol (an emoji among them) would
    // shape it anew for every card.
    QSize sizeHint() const override { return {28, 28}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(isDown() ? _colour.darker(130) : _colour);
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(QColor(0, 0x7A, 0xFF), 1));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QColor _colour;
};

QPushButton *cardHeaderButton(const QString &symbol, const QString &label, const char *name,
                              const QColor &colour = QColor(0x0A, 0x7A, 0xFF), int pixelSize = 20)
{
    auto *button = new CardHeaderButton(symbol, colour, pixelSize);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(28, 28);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QCoro::Task<> showJoinLinkQr(QString data, QString title, QString fileName, QString above, QString below)
{
    QrContent content;
    content.text = data;
    content.title = title;
    content.icon = QStringLiteral(":/icons/qr_code.svg");
    content.fileName = fileName;
    // The group above the code, at most two lines.
    content.front = [above]() -> std::vector<QWidget *> {
        auto *name = new QLabel(above);
        name->setAlignment(Qt::AlignCenter);
        name->setWordWrap(true);
        name->setFixedHeight(72);
        name->setStyleSheet(QStringLiteral("color: black; font-size: 24px;"));
        return {name};
    };
    content.back = [below]() -> std::vector<QWidget *> {
        auto *hint = new QLabel(below);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->setFixedWidth(375);
        hint->setMinimumHeight(hint->heightForWidth(375));
        hint->setStyleSheet(QStringLiteral("color: black; font-size: 15px;"));
        return {hint};
    };
    co_await QRDialog::open(content);
}

// ---------------------------------------------------------------- rows

MemberList::MemberList(WorkgroupModel *model, WorkgroupRules::CardMembers members, bool personal, bool narrow,
                       QString viewer, QWidget *parent)
    : QWidget(parent), _model(model), _members(std::move(members)), _personal(personal), _narrow(narrow),
      _viewer(std::move(viewer))
{
    setObjectName(QStringLiteral("memberList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The card fills the page's avatar cache with its members' pictures
    // whether or not their rows are ever made.
    if (_model)
        for (const ManagedUser &member : _members.rows)
            if (member.profileImage)
                _model->logic().saveAvatar(member);
    measure();
    if (_model)
        connect(_model, &WorkgroupModel::memberChanged, this, &MemberList::memberChanged);
}

void MemberList::measure()
{
    const int count = rowCount();
    _tops.assign(size_t(count) + 1, 0);
    int y = 0;
    for (int i = 0; i < count; ++i) {
        _tops[size_t(i)] = y;
        y += ManagedUserItem::rowHeight(_members.rows[size_t(i)], _members.level, _narrow);
        if (i + 1 < count)
            y += 1; // the line under the row
    }
    _tops[size_t(count)] = y;
    updateGeometry();
}

QSize MemberList::sizeHint() const { return {0, _tops.back()}; }

QSize MemberList::minimumSizeHint() const { return sizeHint(); }

QRect MemberList::rowRect(int row) const
{
    const int bottom = _tops[size_t(row) + 1] - (row + 1 < rowCount() ? 1 : 0);
    return {0, _tops[size_t(row)], std::min(width(), cardRowMaxWidth), bottom - _tops[size_t(row)]};
}

QRect MemberList::inView() const
{
    QRect shown = rect();
    for (const QWidget *w = parentWidget(); w && !shown.isEmpty(); w = w->parentWidget()) {
        shown &= QRect(mapFrom(w, QPoint(0, 0)), w->size());
        if (w->isWindow())
            break;
    }
    return shown;
}

std::pair<int, int> MemberList::rowsIn(int top, int bottom) const
{
    const int count = rowCount();
    // The last row starting at or above `top`, through the last starting at
    // or above `bottom`.
    const auto begin = _tops.begin();
    const auto end = _tops.begin() + count;
    const int first = int(std::upper_bound(begin, end, top) - begin) - 1;
    const int last = int(std::upper_bound(begin, end, bottom) - begin) - 1;
    return {std::clamp(first, 0, count - 1), std::clamp(last, 0, count - 1)};
}

bool MemberList::complete() const
{
    if (rowCount() == 0)
        return true;
    // Shut (or still opening): its rows are not in view yet.
    if (!isVisible())
        return false;
    const QRect view = inView();
    if (view.isEmpty())
        return true;
    const auto [first, last] = rowsIn(view.top(), view.bottom());
    for (int row = first; row <= last; ++row)
        if (!_shown.count(row))
            return false;
    return true;
}

void MemberList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_watching) {
        // What is in view changes when anything around the list moves or
        // changes size: the page scrolls (its content moves), the card
        // opens, another card above it opens or closes, the window resizes.
        _watching = true;
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            w->installEventFilter(this);
            if (w->isWindow() || qobject_cast<QAbstractScrollArea *>(w->parentWidget()))
                break;
        }
    }
    placeRows();
}

bool MemberList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void MemberList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const auto &[row, item] : _shown)
        item->setGeometry(rowRect(row));
    placeRows();
}

void MemberList::placeSoon()
{
    if (_placeQueued)
        return;
    _placeQueued = true;
    QPointer<MemberList> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_placeQueued = false;
        self->placeRows();
    });
}

void MemberList::placeRows()
{
    if (!isVisible() || rowCount() == 0)
        return;
    const QRect view = inView();
    // Rows in view are made at once. A screen's height around the view is
    // made ahead, a few rows per turn of the event loop, and rows go only
    // when they are twice as far out: a small scroll makes and drops few,
    // and a card that opens (or a long jump) never makes dozens at once.
    const int ahead = std::max(view.height(), 400);
    const bool none = view.isEmpty();
    const std::pair<int, int> inSight = none ? std::pair<int, int>{0, -1} : rowsIn(view.top(), view.bottom());
    const std::pair<int, int> wanted = none ? std::pair<int, int>{0, -1} : rowsIn(view.top() - ahead, view.bottom() + ahead);
    const std::pair<int, int> kept =
        none ? std::pair<int, int>{0, -1} : rowsIn(view.top() - 2 * ahead, view.bottom() + 2 * ahead);
    for (auto it = _shown.begin(); it != _shown.end();) {
        if (it->first < kept.first || it->first > kept.second) {
            it->second->hide();
            it->second->deleteLater();
            it = _shown.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = inSight.first; row <= inSight.second; ++row)
        makeRow(row);
    QElapsedTimer clock;
    clock.start();
    // Ahead: the nearest rows first, below the view then above it.
    for (int step = 1; clock.nsecsElapsed() < aheadSliceNs; ++step) {
        const int below = inSight.second + step;
        const int above = inSight.first - step;
        if (below > wanted.second && above < wanted.first)
            return;
        if (below <= wanted.second)
            makeRow(below);
        if (above >= wanted.first)
            makeRow(above);
    }
    placeSoon();
}

void MemberList::makeRow(int row)
{
    if (_shown.count(row))
        return;
    auto *item = new ManagedUserItem(_model, _members.rows[size_t(row)], _members.level, _narrow, this);
    item->setGeometry(rowRect(row));
    item->show();
    _shown.emplace(row, item);
}

void MemberList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    if (rowCount() == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect dirty = event->rect();
    const auto [first, last] = rowsIn(dirty.top(), dirty.bottom());
    bool missing = false;
    for (int row = first; row <= last; ++row) {
        missing = missing || !_shown.count(row);
        if (row + 1 == rowCount())
            continue; // no line after the last row
        // The line under a row: indented 72, but from the left edge under a
        // pending row of the personal workgroup or of the viewer.
        const ManagedUser &member = _members.rows[size_t(row)];
        const bool pending = member.state && !member.state->isEmpty() && *member.state != QLatin1String("accepted");
        const bool fromEdge = (_personal || member.userName == _viewer) && pending;
        const int left = fromEdge ? 0 : 72;
        const int y = _tops[size_t(row) + 1] - 1;
        painter.fillRect(QRect(left, y, std::min(cardRowMaxWidth, width() - left), 1), QColor(0xE5, 0xE5, 0xEA));
    }
    // Rows that came into view without a scroll (the page's layout moved
    // the card): made for the next frame.
    if (missing)
        placeSoon();
}

void MemberList::memberChanged(const QString &workgroupId, const QString &userName)
{
    // The model's record has the change (a resend or a role change); the
    // row on screen redrew itself, the list keeps it for a row made later.
    if (!_model)
        return;
    const ManagedUser *changed = nullptr;
    for (const ManagedUserGroup &group : _model->ownedGroups) {
        if (group.workgroupId != workgroupId)
            continue;
        for (const ManagedUser &member : group.members)
            if (member.userName == userName)
                changed = &member;
    }
    if (!changed)
        return;
    bool mine = false;
    for (ManagedUser &row : _members.rows) {
        if (row.workgroupId == workgroupId && row.userName == userName) {
            row.state = changed->state;
            row.role = changed->role;
            mine = true;
        }
    }
    if (!mine)
        return;
    measure();
    for (const auto &[row, item] : _shown)
        item->setGeometry(rowRect(row));
    update();
}

// ---------------------------------------------------------------- card

namespace {

// The card keeps its workgroup without the members, which its rows hold.
ManagedUserGroup withoutMembers(const ManagedUserGroup &group)
{
    ManagedUserGroup out(group.name, group.workgroupId);
    out.owner = group.owner;
    out.manualOrder = group.manualOrder;
    out.isPublic = group.isPublic;
    out.autoApprove = group.autoApprove;
    out.sharedBooks = group.sharedBooks;
    return out;
}

// The card's title takes what the header controls leave and is cut with an
// ellipsis there (whole in its tooltip): a long owner's name never runs into
// "Use Participation" nor pushes the buttons out of the card.
class CardTitle : public QLabel {
public:
    explicit CardTitle(const QString &text) : _full(text)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        setAccessibleName(text);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

} // namespace

WorkgroupItem::WorkgroupItem(WorkgroupModel *model, const ManagedUserGroup &group, bool narrow, WorkgroupCardPorts ports,
                             QWidget *parent)
    : QWidget(parent), _model(model), _group(withoutMembers(group)), _ports(std::move(ports))
{
    setObjectName(QStringLiteral("workgroupCard"));
    _viewer = model ? model->logic().userName() : QString();
    WorkgroupRules::CardMembers members = WorkgroupRules::cardMembers(group, _viewer);
    _level = members.level;
    const QString id = _group.workgroupId.value_or(QString());

    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, narrow ? 0 : 20, 8);
    row->setSpacing(0);
    _title = new CardTitle(title());
    _title->setObjectName(QStringLiteral("cardTitle"));
    QFont titleFont = _title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(narrow ? 17 : 20);
    _title->setFont(titleFont);
    row->addWidget(_title, 1);
    if (_level == WorkgroupRules::ownerLevel) {
        const int gap = narrow ? 16 : 28;
        auto *label = new QLabel(tr("Use Participation"));
        QFont labelFont = label->font();
        labelFont.setPixelSize(narrow ? 15 : 17);
        label->setFont(labelFont);
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, QColor(0, 0, 0, 89));
        label->setPalette(labelPalette);
        _participation = new QCheckBox;
        _participation->setObjectName(QStringLiteral("participation"));
        _participation->setAccessibleName(tr("Use Participation"));
        // A group the server gives no value for shows the switch off.
        _participation->setChecked(_group.isPublic.value_or(false));
        _qr = cardHeaderButton(QStringLiteral("▦"), tr("Workgroup") + tr(" QR Code"), "qr"); // not translated: a symbol
        _invite = cardHeaderButton(QStringLiteral("+"), tr("Invite User To Join Workgroup"), "invite"); // not translated: a symbol
        _delete = cardHeaderButton(QStringLiteral("🗑"), tr("Delete"), "delete", QColor(0xFF, 0x3B, 0x30), 18); // not translated: a symbol
        // The title, cut where it must, keeps a gap to the label.
        row->addSpacing(gap);
        row->addWidget(label);
        row->addSpacing(8);
        row->addWidget(_participation);
        for (QPushButton *b : {_qr, _invite, _delete}) {
            row->addSpacing(gap);
            row->addWidget(b);
        }
        QPointer<WorkgroupModel> m(model);
        connect(_participation, &QCheckBox::toggled, this, [this, m](bool on) {
            if (!m)
                return;
            _group.isPublic = on;
            fireAndForget(m->logic().modifyGroup(_group));
        });
        connect(_qr, &QPushButton::clicked, this, [this] { fireAndForget(showQr()); });
        connect(_invite, &QPushButton::clicked, this, [this] { fireAndForget(invite()); });
        connect(_delete, &QPushButton::clicked, this, [this] { fireAndForget(remove()); });
    } else if (_level == WorkgroupRules::adminLevel) {
        // An administrator invites; the switch, the link and deleting the
        // group stay the owner's.
        _invite = cardHeaderButton(QStringLiteral("+"), tr("Invite User To Join Workgroup"), "invite"); // not translated: a symbol
        row->addSpacing(narrow ? 16 : 28);
        row->addWidget(_invite);
        connect(_invite, &QPushButton::clicked, this, [this] { fireAndForget(invite()); });
    }

    _list = new MemberList(model, std::move(members), WorkgroupRules::isPersonal(_group, _viewer), narrow, _viewer);
    const bool expanded = !(model && model->collapsedIds.contains(id));
    QPointer<WorkgroupModel> m(model);
    _expansion = new ExpansionWidget(
        200, expanded,
        [m, id](bool open) {
            if (!m)
                return;
            if (open)
                m->logic().itemOpen(id);
            else
                m->logic().itemClose(id);
        },
        header, {_list}, nullptr, QString(), this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->addWidget(_expansion);
}

QString WorkgroupItem::title() const { return WorkgroupTexts::cardTitle(_group, _viewer); }

QString WorkgroupItem::joinLink(const QString &server) const
{
    const QString owner = _group.owner ? _group.owner->userName.value_or(QString()) : QString();
    return WorkgroupJoinLink::compose(server, _group.workgroupId.value_or(QString()), owner);
}

QCoro::Task<> WorkgroupItem::showQr()
{
    const QString owner = _group.owner ? _group.owner->userName.value_or(QString()) : QString();
    QPointer<WorkgroupItem> self(this);
    const QString server = co_await ServerAddress::get();
    if (!self)
        co_return;
    const QString link = joinLink(server);
    const QString title = tr("Workgroup") + tr(" QR Code");
    const QString hint = tr("Using this QR code, participants can easily apply to join the Workgroup");
    // The picture keeps the owner's name as its file name; above the code the
    // group is named, with its owner, since one owner may keep several.
    co_await _ports.showQr(link, title, owner, WorkgroupTexts::ownedGroup(_group.name, owner), hint);
}

QCoro::Task<> WorkgroupItem::invite()
{
    WorkgroupModel *model = _model;
    const QString id = _group.workgroupId.value_or(QString());
    co_await InviteUserDialog::open(model, id);
}

QCoro::Task<> WorkgroupItem::remove()
{
    QPointer<WorkgroupModel> model = _model;
    const QString owner = _group.owner ? _group.owner->userName.value_or(QString()) : QString();
    const QString id = _group.workgroupId.value_or(QString());
    const bool sure = co_await DeleteWorkgroupDialog::ask(owner);
    if (sure && model)
        fireAndForget(model->logic().deleteGroup(id));
}
