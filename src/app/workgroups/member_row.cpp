/*
 * Builds one row of a workgroup's member list and runs the actions behind its buttons.
 * WorkgroupRules::pieces() decides from the member's state and the viewer's level what the row
 * holds; build() passes each piece to addPiece(), which fills the main line or, in a narrow
 * layout, a second line for the buttons. The actions are coroutines that ask the user where needed
 * and then call the model's logic. Since the row or the model can vanish while they wait, they
 * hold guarded pointers and copies of the member. A changed state or role is written back into
 * _member and the row is built again.
 */
#include "app/workgroups/member_row.h"

#include "app/workgroups/workgroup_dialogs.h"
#include "app/workgroups/workgroup_texts.h"
#include "workgroups/workgroup_logic.h"

#include "app/kit/dialogs/alert_util.h"
#include "base/async.h"
#include "l10n/app_localizations.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using WorkgroupRules::Piece;

namespace {

constexpr int rowMaxWidth = 688;

// Collects all label texts first and all button texts after them, so the result does not follow
// the order on screen. Empty texts are skipped: a label "Ann" and the buttons "Reject" and
// "Accept" give "Ann|Reject|Accept".
QString rowTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    for (const QPushButton *button : root->findChildren<QPushButton *>())
        if (!button->text().isEmpty())
            texts << button->text();
    return texts.join(QLatin1Char('|'));
}

// A round picture, or the initials on a colour of the user name.
class MemberAvatarView : public QWidget {
public:
    MemberAvatarView(QImage picture, QString initials, QString userName, QWidget *parent = nullptr)
        : QWidget(parent), _picture(std::move(picture)), _initials(std::move(initials)), _userName(std::move(userName))
    {
        setFixedSize(40, 40);
        setObjectName(QStringLiteral("avatar"));
        // With a picture there are no initials to read, so the user name describes it instead.
        setAccessibleName(_picture.isNull() ? _initials : _userName);
    }
    // Replaces the initials once a picture has been decoded. The accessible name is worked out
    // again because it depends on whether there is a picture; a null picture brings the initials
    // back.
    void setPicture(QImage picture)
    {
        _picture = std::move(picture);
        setAccessibleName(_picture.isNull() ? _initials : _userName);
        update();
    }
    const QImage &picture() const { return _picture; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // The clip rounds both the picture and the coloured square, which are drawn as plain
        // rectangles.
        painter.setClipPath(circle);
        if (!_picture.isNull()) {
            painter.drawImage(rect(), _picture);
            return;
        }
        // A picture that cannot be decoded shows as no picture.
        const QColor colour = QColor::fromHsv(int(qHash(_userName) % 360), 90, 210);
        // The remainder keeps the hue within 0 to 359, so a hash of 725 gives hue 5, and the same
        // user name gives the same colour in each row.
        painter.fillRect(rect(), colour);
        QFont font = painter.font();
        // Half the width less a margin, but not under 12: the fixed width of 40 gives (40 - 4) / 2
        // = 18 pixels.
        font.setPixelSize(std::max(12, (width() - 4) / 2));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, _initials);
    }

private:
    QImage _picture;
    QString _initials;
    QString _userName;
};

QFrame *memberRowRule()
{
    auto *rule = new QFrame;
    rule->setFixedSize(1, 24);
    rule->setStyleSheet(QStringLiteral("background: #D9D8DD;"));
    return rule;
}

} // namespace

// Gives the label and the picker one common width, so the role column does not shift between rows.
// The wider of the two labels gets a margin: 50 pixels of text make 74 in a narrow row and 90 in a
// wide one.
int ManagedUserItem::roleWidth(bool narrow)
{
    // Measured once per language: every row of a card asks.
    const QString admin = WorkgroupTexts::roleLabel(QStringLiteral("admin"));
    const QString editor = WorkgroupTexts::roleLabel(QStringLiteral("editor"));
    static QString measuredAdmin;
    static QString measuredEditor;
    static int wider = 0;
    // A change of language shows as a changed label and forces a new measurement; a width of 0
    // means that nothing has been measured yet.
    if (admin != measuredAdmin || editor != measuredEditor || wider == 0) {
        QFont font;
        font.setPixelSize(17);
        const QFontMetrics metrics(font);
        wider = std::max(metrics.horizontalAdvance(admin), metrics.horizontalAdvance(editor));
        measuredAdmin = admin;
        measuredEditor = editor;
    }
    return wider + (narrow ? 24 : 40);
}

// Works out the height without building a row, so it has to agree with build(). In a wide row the
// buttons share the main line and add nothing. In a narrow one, text with two buttons adds one
// action line, however many buttons there are, while an item alone adds none.
int ManagedUserItem::rowHeight(const ManagedUser &member, int level, bool narrow)
{
    if (!narrow)
        return mainLineHeight;
    // Every piece but the texts is a button (addPiece).
    const std::vector<Piece> shown = WorkgroupRules::pieces(member.state, level);
    const bool buttons = std::any_of(shown.begin(), shown.end(), [](Piece p) { return p != Piece::text && p != Piece::item; });
    return mainLineHeight + (buttons ? actionLineHeight : 0);
}

// The outer column must exist before build() runs, because build() reaches it through layout().
ManagedUserItem::ManagedUserItem(WorkgroupModel *model, ManagedUser member, int level, bool narrow, QWidget *parent)
    : QWidget(parent), _model(model), _member(std::move(member)), _level(level), _narrow(narrow)
{
    setObjectName(QStringLiteral("memberRow"));
    setMaximumWidth(rowMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build();
}

// Can be called again after a change to _member. The old lines are deleted at once, together with
// their children, so that button() and shownText() do not find old pieces beside the new ones.
void ManagedUserItem::build()
{
    // Made anew at each build, as the row's pieces are.
    if (_rowLine) {
        layout()->removeWidget(_rowLine);
        delete _rowLine;
    }
    if (_actionLine) {
        layout()->removeWidget(_actionLine);
        delete _actionLine;
    }
    // Both lines and their layouts are made before the first piece is added, since addButton() may
    // write to either.
    _rowLine = new QWidget(this);
    _rowLine->setFixedHeight(mainLineHeight);
    _rowItems = new QHBoxLayout(_rowLine);
    _rowItems->setContentsMargins(16, 0, 16, 0);
    _rowItems->setSpacing(8);
    _actionLine = new QWidget(this);
    _actionLine->setFixedHeight(actionLineHeight);
    _actionItems = new QHBoxLayout(_actionLine);
    _actionItems->setContentsMargins(72, 0, 16, 0);
    _actionItems->setSpacing(8);
    _pieces = WorkgroupRules::pieces(_member.state, _level);
    for (Piece piece : _pieces)
        addPiece(piece);
    // Pushes the buttons to the left. The stretch counts as a layout item too, so adding it to an
    // empty line would make the visibility test below succeed.
    if (_actionItems->count() > 0)
        _actionItems->addStretch(1);
    layout()->addWidget(_rowLine);
    layout()->addWidget(_actionLine);
    _actionLine->setVisible(_actionItems->count() > 0);
}

// Tests isHidden() and not isVisible(), because the latter is also false while the row's window
// has not been shown yet.
bool ManagedUserItem::hasActionLine() const { return _actionLine && !_actionLine->isHidden(); }

// Looks through all levels below the row by object name, such as "inviteAccept"; null if the row
// has no such button.
QPushButton *ManagedUserItem::button(const QString &name) const { return findChild<QPushButton *>(name); }

QString ManagedUserItem::shownText() const { return rowTexts(this); }

// The one place that decides where state buttons go: the second line in a narrow row, the main
// line otherwise.
void ManagedUserItem::addButton(QPushButton *button) { (_narrow ? _actionItems : _rowItems)->addWidget(button); }

// The colour is used for both text and border. The button has no parent until addButton() puts it
// in a layout.
QPushButton *ManagedUserItem::pill(const QString &text, const QString &colour, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setFixedHeight(28);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 14px; "
                                         "padding: 0 16px; font-size: 17px; background: white; }")
                              .arg(colour));
    return button;
}

// The symbol alone says little, so the label serves as tool tip and as the name read by assistive
// tools.
QPushButton *ManagedUserItem::imageButton(const QString &symbol, const QString &label, const char *name)
{
    auto *button = new QPushButton(symbol);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setMaximumWidth(_narrow ? 40 : 116);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #FF3B30; font-size: 20px; border: none; }"));
    return button;
}

// Text and item place themselves on the main line and return early. The other cases create a
// button, connect it to its coroutine and leave the placing to addButton() at the end.
void ManagedUserItem::addPiece(Piece piece)
{
    QPointer<ManagedUserItem> self(this);
    // Turns a member coroutine into a click handler. The row is checked at the click, and
    // fireAndForget() starts the task without waiting for it, so the handler returns while a
    // dialog or request is still running.
    const auto run = [self](QCoro::Task<> (ManagedUserItem::*action)()) {
        return [self, action] {
            if (self)
                fireAndForget((self.data()->*action)());
        };
    };
    static const QString red = QStringLiteral("#FF3B30");
    static const QString blue = QStringLiteral("#0A7AFF");
    static const QString green = QStringLiteral("#34C759");
    QPushButton *b = nullptr;
    switch (piece) {
    case Piece::text: generateText(true); return;
    case Piece::item: generateItem(); return;
    case Piece::inviteReject:
        b = pill(tr("Reject"), red, "inviteReject");
        connect(b, &QPushButton::clicked, this, run(&ManagedUserItem::inviteReject));
        break;
    case Piece::inviteAccept:
        b = pill(tr("Accept"), green, "inviteAccept");
        connect(b, &QPushButton::clicked, this, run(&ManagedUserItem::inviteAccept));
        break;
    case Piece::inviteCancel:
        b = pill(tr("Cancel"), red, "inviteCancel");
        // Cancelling an invitation goes straight to removeUser(), as does the OK button below; the
        // question in confirmRemoval() is asked for the trailing buttons of an item.
        connect(b, &QPushButton::clicked, this, run(&ManagedUserItem::removeUser));
        break;
    case Piece::inviteResend:
        b = pill(tr("Resend"), blue, "inviteResend");
        connect(b, &QPushButton::clicked, this, run(&ManagedUserItem::resend));
        break;
    case Piece::joinReject:
        b = pill(tr("Reject"), red, "joinReject");
        connect(b, &QPushButton::clicked, this, run(&ManagedUserItem::joinReject));
        break;
    case Piece::joinAccept:
        b = pill(tr("Accept"), green, "joinAccept");
        connect(b, &QPushButton::clicked, this, run(&ManagedUserItem::joinAccept));
        break;
    case Piece::requestInvitation:
        b = pill(tr("Request Invite"), green, "requestInvitation");
        connect(b, &QPushButton::clicked, this, run(&ManagedUserItem::requestInvitation));
        break;
    case Piece::removeOk:
        b = pill(QStringLiteral("OK"), blue, "removeOk"); // not translated: "OK" in every language
        connect(b, &QPushButton::clicked, this, run(&ManagedUserItem::removeUser));
        break;
    }
    addButton(b);
}

// Shows the lead text in black and, if asked, the state in grey behind it. An owner's narrow row
// puts the state on a line of its own.
void ManagedUserItem::generateText(bool withState)
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("pendingText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setFixedHeight(68);
    const bool owner = _level >= WorkgroupRules::ownerLevel;
    // The label is rich text, so names and translations are escaped; otherwise a "<" in a name
    // would be read as markup.
    const QString lead = WorkgroupTexts::pendingLead(_member, _level).toHtmlEscaped();
    const QString state = withState ? WorkgroupTexts::stateText(_member.state, _level).toHtmlEscaped() : QString();
    const QString breakLine = owner && _narrow && !state.isEmpty() ? QStringLiteral("<br>") : QString();
    // The three texts go in through one arg() call, which replaces all places in a single pass.
    // With chained calls, a "%2" inside a name would be taken for a place to fill.
    label->setText(QStringLiteral("<span style=\"color:black; font-size:17px;\">%1</span>%2" // not translated: markup around translated texts
                                  "<span style=\"color:#909090; font-size:17px;\">%3</span>")
                       .arg(lead, breakLine, state));
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    label->setAccessibleName(label->text().remove(markup));
    if (owner && _narrow)
        _rowItems->setContentsMargins(72, 0, 16, 0);
    _rowItems->addWidget(label, 3);
}

// Returns a null image if the row has no avatar, as in a pending row, or if the avatar still shows
// initials.
QImage ManagedUserItem::avatarPicture() const
{
    const auto *view = dynamic_cast<const MemberAvatarView *>(findChild<QWidget *>(QStringLiteral("avatar")));
    return view ? view->picture() : QImage();
}

// Shows what is at hand and fills in the rest later. A member without a user name, or with no
// cached data, simply keeps the initials.
QWidget *ManagedUserItem::avatar()
{
    // Decoded on a worker at row size (the initials meanwhile), never here:
    // a large picture would hold up scrolling through a big card.
    QImage picture;
    QString base64;
    if (_model && _member.userName) {
        base64 = _model->avatarCache.value(*_member.userName);
        picture = _model->logic().avatarPicture(base64);
    }
    auto *view = new MemberAvatarView(picture, WorkgroupTexts::initials(_member), _member.userName.value_or(QString()));
    // Data without a picture means that the decoded image is not there yet, so the view waits for
    // it.
    if (picture.isNull() && !base64.isEmpty()) {
        QPointer<WorkgroupModel> model = _model;
        // The signal serves all rows, so each view compares the data with its own. The view is the
        // context object, which ends the connection when build() deletes it.
        connect(_model, &WorkgroupModel::avatarDecoded, view, [view, model, base64](const QString &done) {
            if (done == base64 && model)
                view->setPicture(model->avatarPictures.value(base64));
        });
    }
    return view;
}

// Returns a plain label where the viewer may not change this role and a button with a menu where
// they may. Both have the same fixed width.
QWidget *ManagedUserItem::roleCell()
{
    const QString label = WorkgroupTexts::roleLabel(_member.role);
    if (!WorkgroupRules::rolePicker(_level, _member.role)) {
        auto *text = new QLabel(label);
        text->setObjectName(QStringLiteral("roleLabel"));
        text->setFixedWidth(roleWidth(_narrow));
        text->setAlignment(_narrow ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        text->setStyleSheet(QStringLiteral("color: black; font-size: 17px;"));
        return text;
    }
    auto *picker = new QPushButton(label + QStringLiteral("  ▾")); // not translated: a label and an arrow
    picker->setObjectName(QStringLiteral("rolePicker"));
    picker->setFlat(true);
    picker->setFixedWidth(roleWidth(_narrow));
    picker->setStyleSheet(QStringLiteral("QPushButton { color: #0A7AFF; font-size: 17px; border: none; text-align: %1; }")
                              .arg(_narrow ? QStringLiteral("left") : QStringLiteral("right")));
    QPointer<ManagedUserItem> self(this);
    connect(picker, &QPushButton::clicked, this, [self, picker] {
        if (!self)
            return;
        QMenu menu(picker);
        // The entries show translated labels but carry the role itself as data, which is what
        // setRole() needs.
        for (const QString &role : WorkgroupRules::roleChoices(self->_level)) {
            QAction *entry = menu.addAction(WorkgroupTexts::roleLabel(role));
            entry->setCheckable(true);
            entry->setChecked(self->_member.role == role);
            entry->setData(role);
        }
        const QAction *chosen = menu.exec(picker->mapToGlobal(QPoint(0, picker->height() + 22)));
        // exec() runs its own event loop, so the row may have gone by the time a choice comes
        // back; closing the menu without a choice gives null.
        if (chosen && self)
            fireAndForget(self->setRole(chosen->data().toString()));
    });
    return picker;
}

// Lays out an accepted entry in one of two ways. From administrator level up it has avatar, names,
// role and a trailing control; below that it has the text without its state and the exit button.
void ManagedUserItem::generateItem()
{
    const QString viewer = _model ? _model->logic().userName() : QString();
    const auto trailing = [&]() -> QWidget * {
        // Below administrator level the control is the exit button whoever the member is, so the
        // rules are not asked.
        if (_level < WorkgroupRules::adminLevel) {
            QPushButton *exit = imageButton(QStringLiteral("⇥"), tr("Leave the workgroup"), "exitGroup"); // not translated: a symbol
            connect(exit, &QPushButton::clicked, this, [this] { fireAndForget(confirmRemoval(true)); });
            return exit;
        }
        switch (WorkgroupRules::trailing(_member, viewer, _level)) {
        case WorkgroupRules::Trailing::blank: {
            auto *blank = new QWidget;
            blank->setObjectName(QStringLiteral("blank"));
            // One pixel more than the largest width imageButton() allows, 41 against 40 and 117
            // against 116; the rule left out beside an owner is one pixel wide.
            blank->setFixedWidth(_narrow ? 41 : 117);
            return blank;
        }
        case WorkgroupRules::Trailing::exitGroup: {
            QPushButton *exit = imageButton(QStringLiteral("⇥"), tr("Leave the workgroup"), "exitGroup"); // not translated: a symbol
            connect(exit, &QPushButton::clicked, this, [this] { fireAndForget(confirmRemoval(true)); });
            return exit;
        }
        case WorkgroupRules::Trailing::deleteUser: break;
        }
        QPushButton *remove = imageButton(QStringLiteral("✕"), tr("Remove the member"), "deleteUser"); // not translated: a symbol
        connect(remove, &QPushButton::clicked, this, [this] { fireAndForget(confirmRemoval(false)); });
        return remove;
    };

    // An administrator sees the members as the owner does, with what it may
    // change of them.
    if (_level >= WorkgroupRules::adminLevel) {
        _rowItems->addWidget(avatar());
        auto *full = new QLabel(WorkgroupTexts::fullName(_member));
        full->setObjectName(QStringLiteral("fullName"));
        full->setStyleSheet(QStringLiteral("color: black; font-size: 17px;"));
        // A narrow row puts the role below the full name and leaves out the user name; a wide one
        // gives the role a column of its own.
        if (_narrow) {
            auto *column = new QVBoxLayout;
            column->setSpacing(2);
            column->addWidget(full);
            column->addWidget(roleCell());
            _rowItems->addLayout(column);
            _rowItems->addStretch(1);
        } else {
            auto *names = new QVBoxLayout;
            names->setSpacing(2);
            auto *user = new QLabel(_member.userName.value_or(QString()));
            user->setObjectName(QStringLiteral("userName"));
            user->setStyleSheet(QStringLiteral("color: #909090; font-size: 17px;"));
            names->addWidget(full);
            names->addWidget(user);
            _rowItems->addLayout(names, 3);
            _rowItems->addWidget(roleCell());
        }
        if (_member.role != QStringLiteral("owner"))
            _rowItems->addWidget(memberRowRule());
        _rowItems->addWidget(trailing(), _narrow ? 0 : 1);
        return;
    }
    generateText(false);
    // Keeps free the width of the role column, which this kind of row does not have, plus 72
    // pixels.
    if (!_narrow)
        _rowItems->addSpacing(roleWidth(false) + 72);
    _rowItems->addWidget(memberRowRule());
    _rowItems->addWidget(trailing(), _narrow ? 0 : 1);
}

// ---------------------------------------------------------------- actions

QCoro::Task<> ManagedUserItem::inviteAccept()
{
    QPointer<WorkgroupModel> model = _model;
    const std::optional<QString> code = co_await InvitationDialog::ask();
    if (!code || !model)
        co_return;
    const QString entered = *code;
    co_await model->logic().acceptInvitation(entered);
}

QCoro::Task<> ManagedUserItem::inviteReject()
{
    QPointer<WorkgroupModel> model = _model;
    // Copied before the dialog opens, since the row and its _member may be gone when the answer
    // comes.
    const QString workgroupId = _member.workgroupId.value_or(QString());
    const std::optional<QString> title = tr("Warning");
    const std::optional<QString> text = tr("Sure to reject") + tr("management") + QStringLiteral(" ?");
    const std::optional<bool> sure = co_await AlertUtil::showChoiceDialog(title, text);
    // An empty answer also differs from true, so a dismissed dialog rejects nothing.
    if (sure != true || !model)
        co_return;
    co_await model->logic().rejectInvitation(workgroupId);
}

// Asks nothing itself; callers that need a question go through confirmRemoval(). The member is
// copied because the row may disappear while the deletion is running.
QCoro::Task<> ManagedUserItem::removeUser()
{
    QPointer<WorkgroupModel> model = _model;
    const ManagedUser member = _member;
    if (model)
        co_await model->logic().deleteManagedUser(member);
}

QCoro::Task<> ManagedUserItem::confirmRemoval(bool leaving)
{
    // One click must not take a member out (or the user out of a group):
    // the membership, and what is shared through it, would be gone at once.
    QPointer<ManagedUserItem> self(this);
    const std::optional<QString> title = tr("Warning");
    const std::optional<QString> text = leaving ? tr("Leave this workgroup?")
                                                : tr("Remove %1 from the workgroup?").arg(_member.userName.value_or(QString()));
    const std::optional<bool> sure = co_await AlertUtil::showChoiceDialog(title, text);
    // The row is checked here and not the model, because removeUser() is a method of the row and
    // reads _member; it checks the model itself.
    if (sure != true || !self)
        co_return;
    co_await removeUser();
}

// Without a result the row stays as it was. Otherwise the new state is taken over and the row
// rebuilt, since another state can mean other pieces.
QCoro::Task<> ManagedUserItem::resend()
{
    QPointer<WorkgroupModel> model = _model;
    QPointer<ManagedUserItem> self(this);
    const ManagedUser member = _member;
    if (!model)
        co_return;
    const std::optional<ManagedUser> changed = co_await model->logic().resend(member);
    // Only this row is redrawn, and only while it is still shown.
    if (!changed || !self)
        co_return;
    // Only the state is taken from the answer; the other fields keep the values the row already
    // had.
    _member.state = changed->state;
    build();
}

// The picker goes on showing the old role until the logic returns a changed member, so a request
// without a result leaves nothing to undo.
QCoro::Task<> ManagedUserItem::setRole(QString role)
{
    QPointer<WorkgroupModel> model = _model;
    QPointer<ManagedUserItem> self(this);
    const ManagedUser member = _member;
    if (!model)
        co_return;
    const std::optional<ManagedUser> changed = co_await model->logic().setRole(member, role);
    if (!changed || !self)
        co_return;
    _member.role = changed->role;
    build();
}

// Runs without a question, unlike joinReject(). The row does not change itself here.
QCoro::Task<> ManagedUserItem::joinAccept()
{
    QPointer<WorkgroupModel> model = _model;
    const ManagedUser member = _member;
    if (model)
        co_await model->logic().approveJoin(member);
}

// The copy of the member, made before the question, supplies both the name in the text and the
// argument of the request, so both concern the same person even if the row goes meanwhile.
QCoro::Task<> ManagedUserItem::joinReject()
{
    QPointer<WorkgroupModel> model = _model;
    const ManagedUser member = _member;
    const std::optional<QString> title = tr("Warning");
    const std::optional<QString> text = tr("Sure to reject") + member.userName.value_or(QString()) + QStringLiteral(" ?");
    const std::optional<bool> sure = co_await AlertUtil::showChoiceDialog(title, text);
    if (sure != true || !model)
        co_return;
    co_await model->logic().rejectJoin(member);
}

// Needs no more than the workgroup's id; a missing one is passed on as an empty string.
QCoro::Task<> ManagedUserItem::requestInvitation()
{
    QPointer<WorkgroupModel> model = _model;
    const QString workgroupId = _member.workgroupId.value_or(QString());
    if (model)
        co_await model->logic().requestInvitation(workgroupId);
}
