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

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int cardRowMaxWidth = 688;
// Rows made per turn of the event loop.
constexpr int memberRowsPerSlice = 40;

QPushButton *cardHeaderButton(const QString &symbol, const QString &label, const char *name)
{
    auto *button = new QPushButton(symbol);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setFixedSize(28, 28);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #0A7AFF; font-size: 20px; border: none; }"));
    return button;
}

} // namespace

WorkgroupCardPorts::WorkgroupCardPorts()
    : showQr([](QString data, QString title, QString fileName, QString above, QString below) -> QCoro::Task<> {
          QrContent content;
          content.text = data;
          content.title = title;
          content.icon = QStringLiteral(":/icons/qr_code.svg");
          content.fileName = fileName;
          // The owner's user name above the code, at most two lines.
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
      })
{
}

// ---------------------------------------------------------------- rows

MemberList::MemberList(WorkgroupModel *model, WorkgroupRules::CardMembers members, bool personal, bool narrow,
                       QString viewer, QWidget *parent)
    : QWidget(parent), _model(model), _members(std::move(members)), _personal(personal), _narrow(narrow),
      _viewer(std::move(viewer))
{
    setObjectName(QStringLiteral("memberList"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#memberList { background: white; border-radius: 10px; }"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Room for the rows to come, so the card does not jump as they arrive.
    setMinimumHeight(std::min(rowCount(), 12) * 69);
}

void MemberList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    if (rowCount() == 0) {
        emit completed();
        return;
    }
    buildSlice();
}

void MemberList::buildSlice()
{
    const int end = std::min(rowCount(), _built + memberRowsPerSlice);
    for (; _built < end; ++_built) {
        const ManagedUser &member = _members.rows[size_t(_built)];
        if (_model)
            _model->logic().saveAvatar(member);
        _column->addWidget(new ManagedUserItem(_model, member, _members.level, _narrow, this));
        if (_built + 1 == rowCount())
            continue; // no line after the last row
        // The line under a row: indented 72, but from the left edge under a
        // pending row of the personal workgroup or of the viewer.
        auto *line = new QFrame(this);
        line->setFixedHeight(1);
        line->setMaximumWidth(cardRowMaxWidth);
        line->setStyleSheet(QStringLiteral("background: #E5E5EA;"));
        const bool pending = !(member.state && (member.state->isEmpty() || *member.state == QLatin1String("accepted")))
            && member.state.has_value();
        const bool fromEdge = (_personal || member.userName == _viewer) && pending;
        auto *holder = new QWidget(this);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(fromEdge ? 0 : 72, 0, 0, 0);
        row->addWidget(line);
        _column->addWidget(holder);
    }
    if (_built >= rowCount()) {
        setMinimumHeight(0);
        emit completed();
        return;
    }
    QPointer<MemberList> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->buildSlice();
    });
}

// ---------------------------------------------------------------- card

WorkgroupItem::WorkgroupItem(WorkgroupModel *model, ManagedUserGroup group, bool narrow, WorkgroupCardPorts ports,
                             QWidget *parent)
    : QWidget(parent), _model(model), _group(std::move(group)), _ports(std::move(ports))
{
    setObjectName(QStringLiteral("workgroupCard"));
    _viewer = model ? model->logic().userName() : QString();
    _members = WorkgroupRules::cardMembers(_group, _viewer);
    const QString id = _group.workgroupId.value_or(QString());

    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, narrow ? 0 : 20, 8);
    row->setSpacing(0);
    _title = new QLabel(title());
    _title->setObjectName(QStringLiteral("cardTitle"));
    _title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(narrow ? 17 : 20));
    row->addWidget(_title, 1);
    if (_members.level == WorkgroupRules::ownerLevel) {
        const int gap = narrow ? 16 : 28;
        auto *label = new QLabel(tr("Use Participation"));
        label->setStyleSheet(QStringLiteral("color: rgba(0,0,0,89); font-size: %1px;").arg(narrow ? 15 : 17));
        _participation = new QCheckBox;
        _participation->setObjectName(QStringLiteral("participation"));
        _participation->setAccessibleName(tr("Use Participation"));
        // A group the server gives no value for shows the switch off.
        _participation->setChecked(_group.isPublic.value_or(false));
        _qr = cardHeaderButton(QStringLiteral("▦"), tr("Workgroup") + tr(" QR Code"), "qr"); // not translated: a symbol
        _invite = cardHeaderButton(QStringLiteral("+"), tr("Invite User To Join Workgroup"), "invite"); // not translated: a symbol
        _delete = cardHeaderButton(QStringLiteral("🗑"), tr("Delete"), "delete"); // not translated: a symbol
        _delete->setStyleSheet(QStringLiteral("QPushButton { color: #FF3B30; font-size: 18px; border: none; }"));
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
    }

    _list = new MemberList(model, _members, WorkgroupRules::isPersonal(_group, _viewer), narrow, _viewer);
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
    co_await _ports.showQr(link, title, owner, owner, hint);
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
