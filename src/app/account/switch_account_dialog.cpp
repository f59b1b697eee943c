/*
 * Lists the stored accounts and lets the user switch to one, forget one, log out or remove the
 * signed-in account. SwitchAccountLogic holds the list and does the work; its changed signal makes
 * the dialog throw its rows away and build new ones. A row changes nothing itself: it emits tapped
 * or forgetRequested, and the dialog passes these on to the logic. Switching and removing may
 * close the dialog, so both guard what they still use afterwards.
 */
#include "app/account/switch_account_dialog.h"

#include "app/account/login_dialog.h"
#include "app/account/switch_account_remove_dialog.h"
#include "app/account/account_logic.h"
#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "app/session/global_model.h"
#include "base/async.h"
#include "app/account/account_avatar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char *kRed = "#FF3B30";

// The left margin of 16 sits on the inner holder while the outer frame has none, so the line
// starts 16 pixels in from the list's edge. The frame is returned without a parent; the layout it
// is added to takes care of that.
QFrame *indentedDivider()
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 0, 0);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    row->addWidget(line);
    auto *frame = new QFrame;
    auto *wrap = new QVBoxLayout(frame);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->addWidget(holder);
    return frame;
}
} // namespace

SwitchAccountRow::SwitchAccountRow(const UserBean &account, bool signedIn, QWidget *parent)
    : QFrame(parent), _account(account)
{
    setObjectName(QStringLiteral("accountRow"));
    // Lets the row take the focus by Tab or click, without which keyPressEvent would not be
    // called.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The transparent border is as wide as the focus border, so the content does not shift when
    // the row gains the focus.
    setStyleSheet(QStringLiteral("#accountRow { border: 4px solid transparent; background: white; }"
                                 "#accountRow:focus { border: 4px solid #ADD8E6; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto *avatar = new AccountAvatar(40);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->set(account.userName.value_or(QString()), SwitchAccountLogic::initials(account),
                account.profileImage.value_or(QString()));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    auto *name = new QLabel;
    name->setObjectName(QStringLiteral("name"));
    name->setStyleSheet(QStringLiteral("color: black; font-size: 15px;"));
    const QString full = SwitchAccountLogic::fullName(account);
    name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, 340));
    // A missing user name or address becomes an empty line, so the detail keeps its two lines.
    auto *detail = new QLabel(account.userName.value_or(QString()) + QLatin1Char('\n') + account.url.value_or(QString()));
    detail->setObjectName(QStringLiteral("detail"));
    detail->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 12px;"));
    texts->addWidget(name);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    // The signed-in account gets a check mark in place of the delete button, so it cannot be
    // forgotten from this list.
    if (signedIn) {
        auto *check = new QLabel;
        check->setObjectName(QStringLiteral("checkMark"));
        check->setPixmap(QIcon(QStringLiteral(":/icons/check.svg")).pixmap(22, 22));
        row->addWidget(check);
    } else {
        _delete = new QPushButton(QIcon(QStringLiteral(":/icons/delete.svg")), QString());
        _delete->setObjectName(QStringLiteral("deleteButton"));
        _delete->setFlat(true);
        _delete->setToolTip(tr("Delete"));
        connect(_delete, &QPushButton::clicked, this, &SwitchAccountRow::forgetRequested);
        row->addWidget(_delete);
    }
}

// A left click on the delete button is consumed by the button and does not also count as a tap on
// the row. The signal comes last because its listener may close the dialog that holds this row.
void SwitchAccountRow::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    emit tapped();
}

void SwitchAccountRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select
        || event->key() == Qt::Key_Space) {
        emit tapped();
        // Skipping the base handler keeps the event accepted, so Enter does not travel on to the
        // dialog and press a default button there.
        return;
    }
    QFrame::keyPressEvent(event);
}

// Without a global config there is no account logic to pass on, and SwitchAccountLogic receives
// null. It is a child of the dialog and goes with it.
SwitchAccountDialog::SwitchAccountDialog(Navigator *navigator, QWidget *parent)
    : BaseDialog(540, 620, QColor(greyBackground), true, parent),
      _navigator(navigator ? navigator : Navigator::instance()),
      _logic(new SwitchAccountLogic(
          GlobalConfig::exists() ? &AccountLogic::of(GlobalConfig::getInitilazedInstance().getGlobal()) : nullptr, this))
{
    setObjectName(QStringLiteral("switchAccountDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    auto *header = new QWidget;
    header->setFixedHeight(51);
    auto *headerRow = new QHBoxLayout(header);
    auto *close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFlat(true);
    close->setFixedWidth(80);
    connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    auto *title = new QLabel(tr("Switch Account"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 500;"));
    headerRow->addWidget(close);
    headerRow->addWidget(title, 1);
    // Balances the 80 pixels of the close button, so that the title stays centred.
    headerRow->addSpacing(80);
    column->addWidget(header);
    column->addSpacing(16);

    _list = new QWidget;
    _list->setObjectName(QStringLiteral("accountList"));
    _list->setAttribute(Qt::WA_StyledBackground);
    _list->setStyleSheet(QStringLiteral("#accountList { background: white; }"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    column->addWidget(_list);

    _logout = new QPushButton(tr("Logout"));
    _logout->setObjectName(QStringLiteral("logoutButton"));
    _logout->setFlat(true);
    _logout->setStyleSheet(QStringLiteral("color: %1; background: white; padding: 12px;").arg(QLatin1String(kRed)));
    connect(_logout, &QPushButton::clicked, this, [this] {
        fireAndForget(_logic->logout());
        done(QDialog::Accepted);
    });
    column->addSpacing(24);
    _remove = new QPushButton(tr("Remove Account"));
    _remove->setObjectName(QStringLiteral("removeAccountButton"));
    _remove->setFlat(true);
    _remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; padding: 12px; }"
                                          "QPushButton:disabled { color: #C7C7CC; }")
                               .arg(QLatin1String(kRed)));
    connect(_remove, &QPushButton::clicked, this, [this] { fireAndForget(removeAccount()); });
    column->addWidget(_remove);
    column->addStretch();
    setContent(content);

    // Connected before load starts, so that a change it reports reaches rebuild.
    connect(_logic, &SwitchAccountLogic::changed, this, &SwitchAccountDialog::rebuild);
    // The logout button enters the list's layout in rebuild, so this first call gives it a place
    // before the accounts have been read.
    rebuild();
    fireAndForget(_logic->load());
}

SwitchAccountDialog *SwitchAccountDialog::open(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new SwitchAccountDialog(nav);
    nav->openDialog(dialog, dialog->routeOptions());
    return dialog;
}

QList<SwitchAccountRow *> SwitchAccountDialog::rows() const { return _list->findChildren<SwitchAccountRow *>(); }

// Empties the layout and fills it again from the logic: a row and a divider per account, then the
// logout button. The button is made once in the constructor and reused, which is why the clearing
// loop spares it.
void SwitchAccountDialog::rebuild()
{
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            if (w != _logout)
                w->deleteLater();
        }
        // Deletes the layout's item; the widget it held is not touched by this.
        delete item;
    }
    for (const UserBean &account : _logic->accounts()) {
        auto *row = new SwitchAccountRow(account, _logic->isSignedIn(account));
        // The account is captured by value, so the handler does not depend on the logic's list
        // staying as it is.
        connect(row, &SwitchAccountRow::tapped, this, [this, account] { switchTo(account); });
        connect(row, &SwitchAccountRow::forgetRequested, this,
                [this, account] { fireAndForget(_logic->forget(account)); });
        _listLayout->addWidget(row);
        _listLayout->addWidget(indentedDivider());
    }
    _listLayout->addWidget(_logout);
    // Set again on each rebuild, since a change in the accounts may also change whether removal is
    // allowed.
    _remove->setEnabled(_logic->removeAllowed());
}

void SwitchAccountDialog::switchTo(const UserBean &account)
{
    const auto request = _logic->switchTo(account);
    // Without a request there is no login to open, and the dialog stays.
    if (!request)
        return;
    // Copied to a local before done, which may take the dialog and its members along; the guarded
    // pointer also notices a navigator that is gone.
    QPointer<Navigator> nav = _navigator;
    done(QDialog::Accepted);
    if (nav)
        LoginDialog::open(*request, nav);
}

// Asks for confirmation with the signed-in user's e-mail, then has the logic remove the account
// using what was typed. It does nothing when nobody is signed in.
QCoro::Task<> SwitchAccountDialog::removeAccount()
{
    // The dialog may be closed during either wait, so self is tested after both before a member is
    // used.
    QPointer<SwitchAccountDialog> self(this);
    if (!GlobalConfig::exists() || !GlobalConfig::getInitilazedInstance().user())
        co_return;
    const QString email = GlobalConfig::getInitilazedInstance().user()->userName.value_or(QString());
    // No value means the question was left without an answer, and nothing is removed.
    const auto typed = co_await RemoveAccountDialog::ask(email, _navigator);
    if (!self || !typed)
        co_return;
    QPointer<SwitchAccountLogic> logic(_logic);
    const bool removed = co_await _logic->remove(*typed);
    // A refusal keeps the account and this list (the error was shown).
    if (removed && self)
        self->done(QDialog::Accepted);
}
