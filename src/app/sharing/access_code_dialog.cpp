/*
 * Draws the rows of access codes from the account held by GlobalConfig and keeps no list of its
 * own. Adding and removing both edit a copy of that account and hand it to keepAndSend(), which
 * has it stored and sent and then draws the rows again. The busy flag is set while a change is
 * being sent, and the changed flag later decides whether Close refreshes the model. The steps that
 * wait are coroutines, so they check that the dialog still exists before they use it again.
 */
#include "app/sharing/access_code_dialog.h"

#include "app/kit/controls/control_icon.h"
#include "app/kit/dialogs/input_dialog.h"
#include "app/session/global_config.h"
#include "app/session/global_model.h"
#include "base/async.h"
#include "base/loading_manager.h"
#include "sharing/share_page_access_codes.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QFrame *codeRowDivider(int indent = 0)
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; margin-left: %1px;").arg(indent));
    return line;
}

// Returns a copy, so callers can edit the account without touching the one GlobalConfig holds. An
// account without a user name counts as signed out.
std::optional<UserBean> signedIn()
{
    if (!GlobalConfig::exists())
        return std::nullopt;
    const std::optional<UserBean> &user = GlobalConfig::getInitilazedInstance().user();
    if (!user || !user->userName)
        return std::nullopt;
    return user;
}
} // namespace

AccessCodeDialog::AccessCodeDialog(GlobalModel *model, AskCode ask, QWidget *parent)
    : BaseDialog(540, 620, QColor(greyBackground), true, parent), _model(model), _ask(std::move(ask))
{
    if (!_ask)
        _ask = []() -> QCoro::Task<std::optional<QString>> {
            co_return co_await InputDialog::ask(tr("Add Access Code"), QString());
        };
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _close = new QPushButton(tr("Close"));
    _close->setFlat(true);
    _close->setFixedSize(80, 51);
    _close->setStyleSheet(QStringLiteral("QPushButton{color: #007AFF; font-size: 17px; border: none;}"));
    // As wide as the Close button, so the title has equal widths on its left and right.
    auto *spacer = new QWidget;
    spacer->setFixedWidth(80);
    column->addWidget(dialogTitleBar(_close, new QLabel(tr("Access Code")), spacer));
    column->addWidget(dialogTitleLine());

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    inner->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 36, 0, 0);
    innerColumn->setSpacing(0);
    innerColumn->addWidget(codeRowDivider());
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("codeBlock"));
    block->setAttribute(Qt::WA_StyledBackground);
    block->setStyleSheet(QStringLiteral("#codeBlock{background: white;}"));
    auto *blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(16, 0, 0, 0);
    blockColumn->setSpacing(0);
    _rows = new QVBoxLayout;
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    blockColumn->addLayout(_rows);
    _add = new QPushButton(tr("Add Access Code"));
    _add->setFlat(true);
    _add->setMinimumHeight(44);
    _add->setStyleSheet(QStringLiteral("QPushButton{color: #007AFF; font-size: 17px; border: none; text-align: left;}"));
    blockColumn->addWidget(_add);
    innerColumn->addWidget(block);
    innerColumn->addWidget(codeRowDivider());
    auto *hint = new QLabel(tr("Please add your Access Code here to add Folvanes. You can receive Access Codes from "
                               "the authors or owners of Folvanes."));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    hint->setContentsMargins(16, 8, 16, 8);
    hint->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 13px;"));
    innerColumn->addWidget(hint);
    innerColumn->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    setContent(body);

    // A press beside the box closes the dialog (without the refresh of
    // Close): the frame's page and its scroll area pass such presses up.
    for (QWidget *w = child()->parentWidget(); w && w != this; w = w->parentWidget())
        w->installEventFilter(this);

    connect(_close, &QPushButton::clicked, this, &AccessCodeDialog::closeWithRefresh);
    connect(_add, &QPushButton::clicked, this, [this] { fireAndForget(addCode()); });
    rebuild();
}

Navigator::DialogOptions AccessCodeDialog::tapOutsideCloses() const
{
    Navigator::DialogOptions options = routeOptions();
    options.barrierDismissible = true;
    return options;
}

// An account whose code list was never set gives the same empty list as having no account.
QStringList AccessCodeDialog::codes() const
{
    const std::optional<UserBean> user = signedIn();
    return user ? user->accessCodes.value_or(QStringList()) : QStringList();
}

// Finds the button by the "code" property that rebuild() puts on it, because the buttons are made
// anew with the rows and no pointer to them is kept.
QPushButton *AccessCodeDialog::deleteButton(const QString &code) const
{
    for (QPushButton *button : findChildren<QPushButton *>(QStringLiteral("deleteCode")))
        if (button->property("code").toString() == code)
            return button;
    return nullptr;
}

void AccessCodeDialog::rebuild()
{
    // takeAt() hands over the layout item but leaves its widget a child of the block, so the two
    // are deleted separately. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &code : codes()) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 16, 0);
        auto *text = new QLabel(code);
        text->setObjectName(QStringLiteral("codeText"));
        text->setMinimumHeight(44);
        // Without this, a code that looks like markup, such as <b>x</b>, would be shown as bold x
        // instead of as typed.
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(QStringLiteral("font-size: 17px;"));
        line->addWidget(text, 1);
        auto *remove = new QPushButton;
        remove->setObjectName(QStringLiteral("deleteCode"));
        remove->setProperty("code", code);
        remove->setFlat(true);
        remove->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/delete.svg"), 14, QColor(0x8E, 0x8E, 0x93))));
        remove->setToolTip(tr("Delete"));
        remove->setAccessibleName(tr("Delete"));
        line->addWidget(remove);
        // The code is passed by value because rebuild() deletes this row, and this lambda with it,
        // while removeCode() may still be waiting.
        connect(remove, &QPushButton::clicked, this, [this, code] { fireAndForget(removeCode(code)); });
        _rows->addWidget(row);
        _rows->addWidget(codeRowDivider());
    }
}

QCoro::Task<> AccessCodeDialog::addCode()
{
    if (_busy)
        co_return;
    // The dialog can be destroyed while the question is open, so self is tested before a member is
    // used again.
    QPointer<AccessCodeDialog> self(this);
    // A local copy keeps the function and its captures alive for the whole wait, even if the
    // dialog and its _ask are gone by then.
    const AskCode ask = _ask;
    const std::optional<QString> code = co_await ask();
    if (!self || !code)
        co_return;
    // An empty code would hold nothing and only show as a blank row.
    if (code->trimmed().isEmpty()) {
        LoadingManager::showErrorSync(tr("Please enter the access code."));
        co_return;
    }
    // Read after the wait, so the code is added to the account as it is now, and nothing happens
    // if the user has signed out meanwhile.
    std::optional<UserBean> user = signedIn();
    if (!user)
        co_return;
    // Kept as typed (a code already held is not added twice), and sent
    // either way.
    user->setAccessCode(*code);
    co_await keepAndSend(*user);
}

// Removes every entry equal to the code, duplicates included. The account is sent even if the code
// was not in its list.
QCoro::Task<> AccessCodeDialog::removeCode(QString code)
{
    std::optional<UserBean> user = signedIn();
    if (!user || _busy)
        co_return;
    if (user->accessCodes)
        user->accessCodes->removeAll(code);
    co_await keepAndSend(*user);
}

QCoro::Task<> AccessCodeDialog::keepAndSend(UserBean changed)
{
    QPointer<AccessCodeDialog> self(this);
    _busy = true;
    // Set before the outcome is known, so Close also refreshes after a change that the server did
    // not take.
    _changed = true;
    // A dialog closed before the server answered leaves the account as it
    // was kept.
    const auto keep = [self](const UserBean &account) {
        if (!self)
            return;
        if (GlobalConfig::exists())
            GlobalConfig::getInitilazedInstance().assignUser(account);
        self->rebuild();
    };
    const bool sent = co_await AccessCodes::keepAndSend(std::move(changed), keep);
    if (!self)
        co_return;
    _busy = false;
    if (!sent)
        LoadingManager::showErrorSync(tr("The access codes could not be sent to the server. They are kept on this "
                                         "computer and sent again with the next change."));
    // Drawn again whether or not the sending worked, so the rows match the account as it is now
    // kept.
    rebuild();
}

// The watched widgets each have their own coordinates, so the press is mapped from the screen into
// the dialog before it is compared with the box. A press outside ends the dialog and is consumed;
// one inside goes on to the base class.
bool AccessCodeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint at = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        if (!boxGeometry().contains(at)) {
            done(Navigator::Dismissed);
            return true;
        }
    }
    return BaseDialog::eventFilter(watched, event);
}

void AccessCodeDialog::closeWithRefresh()
{
    if (_changed && _model)
        _model->refresh();
    reject();
}

// Without a navigator the shared instance is used. The dialog is made without an ask function, so
// new codes come from the input dialog.
QCoro::Task<> AccessCodeDialog::open(GlobalModel *model, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new AccessCodeDialog(model);
    co_await nav->showDialog(dialog, dialog->tapOutsideCloses());
}
