#include "app/sharing/access_code_item.h"

#include "app/sharing/share_visuals.h"
#include "app/sharing/permission_item.h"
#include "app/kit/controls/control_icon.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "base/async.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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
    _switch = new QCheckBox;
    _switch->setObjectName(QStringLiteral("accessCodeSwitch"));
    _switch->setAccessibleName(tr("Use Access Code"));
    header->addWidget(title, 1);
    header->addWidget(_switch);
    column->addLayout(header);
    // The state changes the switch's value (and what goes with it).
    connect(_switch, &QCheckBox::clicked, this, [this](bool on) { _state.setAccessCodeEnabled(on); });

    _body = new QWidget;
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(shareDivider(20));

    auto *codeRow = new QHBoxLayout;
    codeRow->setContentsMargins(40, 0, 16, 0);
    codeRow->addWidget(label(tr("Access Code")), 1);
    _code = new QPushButton;
    _code->setObjectName(QStringLiteral("accessCodePill"));
    _code->setMinimumWidth(180);
    _code->setFixedHeight(28);
    _code->setCursor(Qt::PointingHandCursor);
    _code->setStyleSheet(QStringLiteral("QPushButton { background: #E5F1FF; color: #0A7AFF; font-size: 17px; border: none;"
                                        " border-radius: 4px; padding: 0 8px; }"
                                        "QPushButton:focus { border: 2px solid #4FC3F7; }"));
    codeRow->addWidget(_code);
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
    connect(_code, &QPushButton::clicked, this, [this] { fireAndForget(chooseCode()); });
    connect(_generate, &QPushButton::clicked, this, [this] { fireAndForget(_state.generateCode()); });

    body->addWidget(shareDivider(40));
    auto *permissionRow = new QHBoxLayout;
    permissionRow->setContentsMargins(40, 8, 16, 8);
    _permissionLabel = label(tr("Anyone with the Access Code can"));
    _permissionLabel->setWordWrap(true);
    permissionRow->addWidget(_permissionLabel, 1);
    _permission = new PermissionItem(&_state.accessCode.permission);
    _permission->setFixedWidth(150);
    permissionRow->addWidget(_permission);
    body->addLayout(permissionRow);

    body->addWidget(shareDivider(40));
    auto *scopeRow = new QHBoxLayout;
    scopeRow->setContentsMargins(40, 0, 16, 0);
    auto *scopeLabel = label(tr("Access Code sharable to"));
    scopeLabel->setWordWrap(true);
    scopeRow->addWidget(scopeLabel, 1);
    _scope = new QToolButton;
    _scope->setObjectName(QStringLiteral("sharableTo"));
    _scope->setPopupMode(QToolButton::InstantPopup);
    _scope->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _scope->setStyleSheet(QStringLiteral("QToolButton { color: #0A7AFF; font-size: 17px; border: none; }"));
    _scope->setMenu(new QMenu(_scope));
    scopeRow->addWidget(_scope);
    auto *scopeLine = new QWidget;
    scopeLine->setMinimumHeight(44);
    scopeLine->setLayout(scopeRow);
    body->addWidget(scopeLine);
    column->addWidget(_body);
}

AccessCodeItem::~AccessCodeItem() { *_alive = false; }

void AccessCodeItem::refresh(bool narrow)
{
    const AccessCode &code = _state.accessCode;
    _switch->setChecked(code.enabled);
    _body->setVisible(code.enabled);
    _code->setText(code.code && !code.code->isEmpty() ? *code.code : tr("Select Access Code"));
    _permission->refresh();
    _permissionLabel->setMaximumWidth(narrow ? 200 : QWIDGETSIZE_MAX);
    _scope->setText(_state.sharableLabel() + QStringLiteral(" \u25BE"));
    QMenu *menu = _scope->menu();
    menu->clear();
    for (const ShareDialogState::Choice &choice : _state.sharableChoices()) {
        QAction *action = menu->addAction(choice.label);
        const QString value = choice.value;
        connect(action, &QAction::triggered, this, [this, value] { _state.setSharableTo(value); });
    }
}

QCoro::Task<> AccessCodeItem::chooseCode()
{
    const std::shared_ptr<bool> alive = _alive;
    _code->setStyleSheet(_code->styleSheet().replace(QStringLiteral("background: #E5F1FF; color: #0A7AFF"),
                                                     QStringLiteral("background: #0A7AFF; color: white")));
    std::optional<QString> chosen;
    const std::optional<QString> current = _state.accessCode.code;
    if (_codeList)
        chosen = co_await _codeList(_body, current);
    else
        chosen = co_await menuCodeList(_state, _body, current);
    if (!*alive)
        co_return;
    _code->setStyleSheet(_code->styleSheet().replace(QStringLiteral("background: #0A7AFF; color: white"),
                                                     QStringLiteral("background: #E5F1FF; color: #0A7AFF")));
    // A dismissed list reports the code already held again.
    _state.setAccessCode(chosen ? chosen : _state.accessCode.code);
}

QCoro::Task<std::optional<QString>> AccessCodeItem::menuCodeList(ShareDialogState &state, QWidget *anchor,
                                                                 std::optional<QString> current)
{
    QPointer<QWidget> place = anchor;
    std::vector<AccessCodeBean> codes;
    if (state.model().ports().listAccessCodes)
        codes = co_await state.model().ports().listAccessCodes();
    if (!place)
        co_return std::nullopt;
    QMenu menu(place);
    menu.setObjectName(QStringLiteral("accessCodeList"));
    if (codes.empty()) {
        menu.addAction(ShareDialogState::noCodeText())->setEnabled(false);
    }
    for (const AccessCodeBean &bean : codes) {
        const QString code = bean.code.value_or(QString());
        QString text = code;
        if (!bean.usedBy.isEmpty())
            text += QStringLiteral("    %1 using").arg(bean.usedBy.size()); // not translated: the same in every language
        QAction *action = menu.addAction(text);
        action->setData(code);
        action->setCheckable(true);
        action->setChecked(current == code);
    }
    QAction *picked = menu.exec(place->mapToGlobal(QPoint(place->width() - 270, 44)));
    if (!picked || !picked->data().isValid())
        co_return std::nullopt;
    co_return picked->data().toString();
}
