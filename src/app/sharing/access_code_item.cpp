/*
 * Shows the access code part of the share dialog: a switch and, below it, the code, its permission
 * and who it may be shared with. User actions go to the ShareDialogState, and refresh() carries
 * the state back onto the controls, so the widget itself remembers little more than what it last
 * showed. Choosing a code and switching on over existing users or groups wait for the user in
 * coroutines. These hold the shared alive flag and test it after the wait, because the widget may
 * be gone by then.
 */
#include "app/sharing/access_code_item.h"

#include "app/sharing/access_code_list_popup.h"
#include "app/sharing/share_visuals.h"
#include "app/sharing/permission_item.h"
#include "app/kit/controls/control_icon.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "base/async.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Made without a parent; the widget whose layout it ends up in takes ownership.
QLabel *label(const QString &text)
{
    auto *l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size: 17px;"));
    return l;
}

} // namespace

AccessCodeItem::AccessCodeItem(ShareDialogState &state, CodeList codeList, QWidget *parent)
    : QWidget(parent), _state(state), _codeList(std::move(codeList))
{
    setObjectName(QStringLiteral("accessCodeItem"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#accessCodeItem { background: white; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 16, 0);
    auto *title = label(tr("Use Access Code"));
    title->setFixedHeight(44);
    // Ignored keeps the text's width out of the row's minimum, so a long translation cannot force
    // the dialog wider.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _switch = new QCheckBox;
    _switch->setObjectName(QStringLiteral("accessCodeSwitch"));
    _switch->setAccessibleName(tr("Use Access Code"));
    header->addWidget(title, 1);
    header->addWidget(_switch);
    column->addLayout(header);
    // The state changes the switch's value (and what goes with it).
    connect(_switch, &QCheckBox::clicked, this, [this](bool on) {
        // clicked comes from the user's presses and not from setChecked(), so refresh() can set
        // the switch without ending up here. Only switching on with users or groups listed needs a
        // question first; the other cases go straight to the state.
        if (on && (!_state.book.sharedUsers.empty() || !_state.book.sharedGroups.empty()))
            fireAndForget(switchOnAsked());
        else
            _state.setAccessCodeEnabled(on);
    });

    _body = new QWidget;
    _body->setObjectName(QStringLiteral("accessCodeBody"));
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(shareDivider(20));

    auto *codeRow = new QHBoxLayout;
    codeRow->setContentsMargins(20, 0, 16, 0);
    codeRow->setSpacing(0);
    codeRow->addWidget(label(tr("Access Code")), 1);
    _code = new QPushButton;
    _code->setObjectName(QStringLiteral("accessCodePill"));
    _code->setMinimumWidth(180);
    _code->setFixedHeight(28);
    _code->setCursor(Qt::PointingHandCursor);
    codeRow->addWidget(_code);
    _codeDrop = new QToolButton;
    _codeDrop->setObjectName(QStringLiteral("accessCodeDrop"));
    _codeDrop->setAutoRaise(true);
    _codeDrop->setAccessibleName(tr("Select Access Code"));
    codeRow->addWidget(_codeDrop);
    _generate = new QPushButton;
    _generate->setObjectName(QStringLiteral("generateAccessCode"));
    _generate->setAccessibleName(tr("Generate Access Code"));
    _generate->setToolTip(tr("Generate Access Code"));
    _generate->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/refresh.svg"), 22, QColor(0x0A7AFF))));
    _generate->setFlat(true);
    codeRow->addWidget(_generate);
    auto *codeLine = new QWidget;
    codeLine->setFixedHeight(44);
    codeLine->setLayout(codeRow);
    body->addWidget(codeLine);
    // The pill and the arrow beside it open the same list.
    connect(_code, &QPushButton::clicked, this, [this] { fireAndForget(chooseCode()); });
    connect(_codeDrop, &QToolButton::clicked, this, [this] { fireAndForget(chooseCode()); });
    connect(_generate, &QPushButton::clicked, this, [this] { fireAndForget(_state.generateCode()); });

    body->addWidget(shareDivider(20));
    // A plain QBoxLayout rather than a QHBoxLayout, because refresh() turns its direction when the
    // dialog is narrow. The scope row below is built the same way.
    _permissionRow = new QBoxLayout(QBoxLayout::LeftToRight);
    _permissionRow->setContentsMargins(20, 0, 16, 0);
    _permissionRow->setSpacing(0);
    _permissionLabel = label(tr("Anyone with the Access Code can"));
    _permissionLabel->setMinimumHeight(38);
    _permissionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _permissionRow->addWidget(_permissionLabel, 1);
    // The control gets the address of the permission inside the state, not a copy, so that field
    // must stay in place for as long as the control uses it.
    _permission = new PermissionItem(&_state.accessCode.permission);
    _permission->setFixedWidth(150);
    _permissionRow->addWidget(_permission, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto *permissionLine = new QWidget;
    permissionLine->setMinimumHeight(44);
    permissionLine->setLayout(_permissionRow);
    body->addWidget(permissionLine);

    body->addWidget(shareDivider(20));
    _scopeRow = new QBoxLayout(QBoxLayout::LeftToRight);
    _scopeRow->setContentsMargins(20, 0, 16, 0);
    _scopeRow->setSpacing(0);
    _scopeLabel = label(tr("Access Code sharable to"));
    _scopeLabel->setMinimumHeight(38);
    _scopeLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _scopeRow->addWidget(_scopeLabel, 1);
    _scope = new QToolButton;
    _scope->setObjectName(QStringLiteral("sharableTo"));
    _scope->setPopupMode(QToolButton::InstantPopup);
    _scope->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _scope->setStyleSheet(QStringLiteral("QToolButton { color: #0A7AFF; font-size: 17px; border: none; }"
                                         "QToolButton::menu-indicator { image: none; }"));
    // setMenu() does not take ownership, so the button is made the menu's parent to have it
    // deleted along with the button.
    _scope->setMenu(new QMenu(_scope));
    _scope->menu()->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    _scopeRow->addWidget(_scope, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto *scopeLine = new QWidget;
    scopeLine->setMinimumHeight(44);
    scopeLine->setLayout(_scopeRow);
    body->addWidget(scopeLine);
    column->addWidget(_body);

    // The pill's highlight: light with blue text at rest, blue with white
    // text while the code list is open.
    _highlightAnimation = new QVariantAnimation(this);
    _highlightAnimation->setDuration(200);
    _highlightAnimation->setStartValue(0.0);
    _highlightAnimation->setEndValue(1.0);
    connect(_highlightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { paintPill(value.toReal()); });
    // The animation has not run yet, so the resting look is painted by hand.
    paintPill(0);
}

// The flag is shared with the waiting coroutines, so it outlives the widget and they can still
// read the false written here.
AccessCodeItem::~AccessCodeItem() { *_alive = false; }

QCoro::Task<> AccessCodeItem::switchOnAsked()
{
    // A code takes the place of the users and groups listed, those just added
    // included: the user is told before they go, and keeps them on Cancel.
    const std::shared_ptr<bool> alive = _alive;
    // The click has already checked the box. It is unchecked until the answer comes, so Cancel
    // needs nothing undone.
    _switch->setChecked(false);
    // Two users and one group give 3, which tr() puts in place of %n and uses to pick the plural
    // form.
    const int count = int(_state.book.sharedUsers.size() + _state.book.sharedGroups.size());
    const QString text =
        tr("Using an Access Code removes the %n user(s) and group(s) this book is shared with. Use an Access Code?",
           nullptr, count);
    bool sure = false;
    // The copy keeps the function alive during the wait. With no function set, sure stays false
    // and the switch stays off.
    if (Confirm ask = _confirm)
        sure = co_await ask(text);
    if (!*alive || !sure)
        co_return;
    _state.setAccessCodeEnabled(true);
}

// Blends each colour channel in a straight line between rest (0) and open (1). At 0.5 the red of
// the text is about 132, halfway between 10 and 255, while the red of the background is about 120,
// halfway between 229 and 10.
void AccessCodeItem::paintPill(qreal highlight)
{
    _highlight = highlight;
    const auto mix = [highlight](QColor from, QColor to) {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * highlight),
                                float(from.greenF() + (to.greenF() - from.greenF()) * highlight),
                                float(from.blueF() + (to.blueF() - from.blueF()) * highlight));
    };
    const QColor text = mix(QColor(0x0A7AFF), Qt::white);
    const QColor background = mix(QColor(0xE5F1FF), QColor(0x0A7AFF));
    _code->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-size: 17px; border: none;"
                                        " border-radius: 4px; padding: 0 8px; }"
                                        "QPushButton:focus { border: 2px solid #4FC3F7; }")
                             .arg(background.name(), text.name()));
    _codeDrop->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/chevron_down.svg"), 18, text)));
}

// Normalizes the state first, since the controls below are filled from the result. Call it again
// after the state or the available width changes.
void AccessCodeItem::refresh(bool narrow)
{
    _state.normalizeAccessCode();
    const AccessCode &code = _state.accessCode;
    _switch->setChecked(code.enabled);
    _body->setVisible(code.enabled);
    // Slides only when the block was hidden at the last refresh, so later refreshes with the code
    // still enabled do not start it again.
    if (code.enabled && !_shownEnabled) {
        // The block slides in from the right.
        auto *slide = new QVariantAnimation(this);
        slide->setDuration(300);
        // The left margin shrinks from the full width to 0, for example from 400 to 0 pixels in
        // 300 ms. The lower bound of 1 gives a start above the end even before the widget has a
        // width.
        slide->setStartValue(std::max(1, width()));
        slide->setEndValue(0);
        QPointer<QWidget> body = _body;
        connect(slide, &QVariantAnimation::valueChanged, this, [body](const QVariant &value) {
            if (body)
                body->setContentsMargins(value.toInt(), 0, 0, 0);
        });
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    _shownEnabled = code.enabled;
    // A missing code and an empty one both show the prompt.
    _code->setText(code.code && !code.code->isEmpty() ? *code.code : tr("Select Access Code"));
    _permission->refresh();
    _narrow = narrow;
    // Narrow: the permission control and the sharable-to menu each go on a
    // line of their own, aligned right.
    const QBoxLayout::Direction direction = narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    _permissionRow->setDirection(direction);
    _permissionRow->setContentsMargins(20, 0, 16, narrow ? 8 : 0);
    _scopeRow->setDirection(direction);
    _scopeRow->setContentsMargins(20, narrow ? 8 : 0, 16, narrow ? 8 : 0);
    _scope->setMinimumHeight(narrow ? 36 : 0);
    // The small triangle replaces the menu indicator that the style sheet hides.
    _scope->setText(_state.sharableLabel() + QStringLiteral(" \u25BE"));
    QMenu *menu = _scope->menu();
    // The menu owns the actions it made, so clear() deletes them together with their connections,
    // and repeated refreshes do not pile up entries.
    menu->clear();
    for (const ShareDialogState::Choice &choice : _state.sharableChoices()) {
        QAction *action = menu->addAction(choice.label);
        const QString value = choice.value;
        connect(action, &QAction::triggered, this, [this, value] { _state.setSharableTo(value); });
    }
}

// Stopping first makes start() begin at the end that fits the direction: 0 when going forward, 1
// when going backward. Each run left to finish therefore takes the full 200 ms.
void AccessCodeItem::runHighlight(bool forward)
{
    _highlightAnimation->stop();
    _highlightAnimation->setDirection(forward ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    _highlightAnimation->start();
}

QCoro::Task<> AccessCodeItem::chooseCode()
{
    const std::shared_ptr<bool> alive = _alive;
    runHighlight(true);
    std::optional<QString> chosen;
    // The code as it was when the list opened. After a dismissal the state is read again instead,
    // because it may have changed during the wait.
    const std::optional<QString> current = _state.accessCode.code;
    if (_codeList) {
        // Copied so that the function outlives the widget if that is destroyed while the list is
        // open.
        const CodeList list = _codeList;
        chosen = co_await list(_body, current);
    } else {
        chosen = co_await popupCodeList(_state, _body, current);
    }
    // Tested before any member is touched, the highlight included.
    if (!*alive)
        co_return;
    runHighlight(false);
    // A dismissed list reports the code already held again; with none held
    // nothing is reported.
    if (chosen)
        _state.setAccessCode(chosen);
    else if (_state.accessCode.code)
        _state.setAccessCode(_state.accessCode.code);
}

// Works from its arguments alone and reads no member of the widget. The anchor is tracked, and if
// it is gone once the codes have arrived, no list is opened and the result is none.
QCoro::Task<std::optional<QString>> AccessCodeItem::popupCodeList(ShareDialogState &state, QWidget *anchor,
                                                                  std::optional<QString> current)
{
    QPointer<QWidget> place = anchor;
    // A copy, so the port functions stay alive across the waits. Without a listing port the popup
    // still opens, with no codes.
    const SharingPorts ports = state.model().ports();
    std::vector<AccessCodeBean> codes;
    if (ports.listAccessCodes)
        codes = co_await ports.listAccessCodes();
    if (!place)
        co_return std::nullopt;
    AccessCodeListPopup::Remove remove = ports.removeAccessCode;
    // Without a port for removal each attempt answers false, so the popup still has a function to
    // call.
    if (!remove)
        remove = [](QString) -> QCoro::Task<bool> { co_return false; };
    // The owner's other shared books, as the sharing page listed them: a
    // code they are shared by warns that deleting it stops their sharing.
    AccessCodeListPopup::OtherBooks others;
    // The books this dialog is about, which must not count as others. If three listed books use
    // one code and one of them is open here, that code gets a count of 2. A listed book without a
    // uuid cannot be matched, so it counts as another.
    QStringList here;
    for (const SharingBook &book : state.targetBooks)
        if (book.uuid)
            here << *book.uuid;
    if (state.book.uuid)
        here << *state.book.uuid;
    for (const SharingBook &book : state.model().sharedBooks)
        if (book.hasAccessCode() && !(book.uuid && here.contains(*book.uuid)))
            others[*book.accessCode] += 1;
    co_return co_await AccessCodeListPopup::open(place, std::move(codes), std::move(current), std::move(remove), nullptr,
                                                 std::move(others));
}
