/*
 * Builds the workgroup dialogs and turns what the user does in them into a value or a request. A
 * static coroutine per dialog makes it, hands it to a Navigator and waits until it closes through
 * done(). Where the caller needs more than the close code, the dialog stores it before done() and
 * a finished handler copies it into shared storage, so the coroutine need not read the dialog.
 * Inviting and joining send their requests from the open dialog and leave it open on failure; a
 * deletion or a new group is only reported back to the caller.
 */
#include "app/workgroups/workgroup_dialogs.h"
#include "app/kit/dialogs/enter_key.h"

#include "workgroups/workgroup_logic.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "base/async.h"
#include "base/loading_manager.h"
#include "net/records/workgroup_join_link.h"
#include "net/server_address.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// A bordered one-line field with a small clear button at its end.
QWidget *workgroupFieldWithClear(QLineEdit *field, QPushButton *clear)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("fieldBox"));
    box->setStyleSheet(QStringLiteral("#fieldBox { border: 1px solid rgba(0,0,0,66); border-radius: 2px; background: white; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 4, 2);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("font-size: 14px; letter-spacing: -0.34px;"));
    clear->setObjectName(QStringLiteral("clear"));
    clear->setFlat(true);
    clear->setFixedSize(22, 22);
    clear->setIcon(QIcon(QStringLiteral(":/icons/icon_deletion.png")));
    clear->setIconSize(QSize(15, 15));
    // A free function has no tr(), so the translation context is spelled out.
    clear->setAccessibleName(QCoreApplication::translate("WorkgroupDialogs", "Clear"));
    QObject::connect(clear, &QPushButton::clicked, field, &QLineEdit::clear);
    row->addWidget(field, 1);
    row->addWidget(clear);
    return box;
}

QLabel *workgroupPrompt(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 13px;"));
    return label;
}

} // namespace

QString workgroupPopupTitle(WorkgroupState tab)
{
    return tab == WorkgroupState::owned ? QCoreApplication::translate("WorkgroupDialogs", "Add Workgroup")
                                        : QCoreApplication::translate("WorkgroupDialogs", "Join Workgroup");
}

// ---------------------------------------------------------------- delete

DeleteWorkgroupDialog::DeleteWorkgroupDialog(QString name, QWidget *parent)
    : AlertDialogFrame(tr("Warning"), parent), _name(std::move(name))
{
    setFixedWidth(340);
    auto *text = new QLabel(tr("If you delete, all of member data will be delete in this workgroup. Do you want to "
                               "delete this Workgroup ?"));
    text->setWordWrap(true);
    body()->addWidget(text);
    body()->addSpacing(16);
    _field = new QLineEdit;
    _field->setPlaceholderText(tr("Workgroup Name"));
    _clear = new QPushButton;
    body()->addWidget(workgroupFieldWithClear(_field, _clear));
    _cancel = addAction(tr("Cancel"));
    _delete = addAction(tr("Delete"));
    _delete->setStyleSheet(QStringLiteral("QPushButton { color: #FF3B30; }"));
    connect(_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(_delete, &QPushButton::clicked, this, [this] {
        // For a workgroup named Team A, typing team a does not match, and the typed text stays for
        // correction.
        if (_field->text() == _name) {
            done(QDialog::Accepted);
            return;
        }
        LoadingManager::showErrorSync(tr("Workgroup Name") + QLatin1Char(' ') + tr("Error"));
    });
    setFocusProxy(_field);
}

// Only Accepted becomes true, so every other way of closing means no. Nothing is deleted here; the
// caller does that. A null navigator stands for the shared instance.
QCoro::Task<bool> DeleteWorkgroupDialog::ask(QString name, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new DeleteWorkgroupDialog(std::move(name));
    const Navigator::DialogOptions options;
    const int code = co_await nav->showDialog(dialog, options);
    co_return code == QDialog::Accepted;
}

// ---------------------------------------------------------------- invite

InviteUserDialog::InviteUserDialog(WorkgroupModel *model, QString workgroupId, QWidget *parent)
    : AlertDialogFrame(tr("Invite User To Join Workgroup"), parent), _model(model), _workgroupId(std::move(workgroupId))
{
    setFixedWidth(340);
    titleLabel()->setAlignment(Qt::AlignCenter);
    body()->addWidget(workgroupPrompt(tr("Please enter the email account.")));
    body()->addSpacing(16);
    _field = new QLineEdit;
    _clear = new QPushButton;
    body()->addWidget(workgroupFieldWithClear(_field, _clear));
    _cancel = addAction(tr("Cancel"));
    _invite = addAction(tr("Invite"));
    connect(_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(_invite, &QPushButton::clicked, this, [this] { fireAndForget(invite()); });
    setFocusProxy(_field);
}

// Sends one request at a time: without the _sending test a second click during the wait would send
// the invitation again. The _model test covers a model destroyed while the dialog is open.
QCoro::Task<> InviteUserDialog::invite()
{
    if (_sending || !_model)
        co_return;
    // Taken before the wait, because the dialog can be destroyed while the request runs. No member
    // may be touched afterwards until this pointer is checked.
    QPointer<InviteUserDialog> self(this);
    _sending = true;
    ManagedUser member;
    member.userName = _field->text();
    member.workgroupId = _workgroupId;
    const std::optional<ManagedUser> added = co_await _model->logic().addManagedUser(member);
    if (!self)
        co_return;
    // Cleared on both outcomes, so a refused invitation can be corrected and sent again.
    _sending = false;
    if (added)
        done(QDialog::Accepted);
}

// The close code is dropped: the caller resumes in the same way after Cancel and after an accepted
// invitation.
QCoro::Task<> InviteUserDialog::open(WorkgroupModel *model, QString workgroupId, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new InviteUserDialog(model, std::move(workgroupId));
    const Navigator::DialogOptions options;
    co_await nav->showDialog(dialog, options);
}

// ---------------------------------------------------------------- code

InvitationDialog::InvitationDialog(QWidget *parent) : AlertDialogFrame(tr("Invitation Code"), parent)
{
    setFixedWidth(320);
    titleLabel()->setAlignment(Qt::AlignCenter);
    body()->addWidget(workgroupPrompt(tr("Enter the Invitation code sent to your email.")));
    auto *boxes = new QWidget;
    // Six boxes of 36 and five gaps of 12 make 216 + 60 = 276.
    boxes->setFixedWidth(276);
    auto *row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    // One validator, owned by the dialog, serves all six boxes. It lets letters through as well as
    // digits.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]")), this);
    for (int i = 0; i < 6; ++i) {
        auto *box = new QLineEdit;
        box->setObjectName(QStringLiteral("codeBox%1").arg(i));
        box->setFixedSize(36, 44);
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setValidator(digits);
        box->setInputMethodHints(Qt::ImhPreferNumbers);
        box->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
        // textEdited comes from the user's edits and not from setText(), so filling a box from
        // code neither moves the focus nor closes the dialog.
        connect(box, &QLineEdit::textEdited, this, [this, i] { typed(i); });
        _boxes[i] = box;
        row->addWidget(box);
    }
    body()->addWidget(boxes, 0, Qt::AlignHCenter);
    setFocusProxy(_boxes[0]);
}

// A deletion leaves the focus where it is. A character in boxes 0 to 4 moves the focus on, and one
// in box 5 gathers the code and closes the dialog, even if an earlier box is empty.
void InvitationDialog::typed(int index)
{
    if (_boxes[index]->text().isEmpty())
        return;
    if (index + 1 < 6) {
        _boxes[index + 1]->setFocus();
        return;
    }
    // Joined in box order, not typing order. An empty box adds nothing, so skipping one gives five
    // characters, which ask() turns into none.
    QString code;
    for (QLineEdit *box : _boxes)
        code += box->text();
    // Must precede done(): the finished handler in ask() reads the code while done() runs.
    _code = code;
    done(QDialog::Accepted);
}

QCoro::Task<std::optional<QString>> InvitationDialog::ask(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new InvitationDialog;
    // Shared by the handler and this coroutine, so the code outlives the dialog whatever the
    // Navigator does with it.
    auto code = std::make_shared<QString>();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, code] { *code = dialog->code(); });
    const Navigator::DialogOptions options;
    const int result = co_await nav->showDialog(dialog, options);
    if (result != QDialog::Accepted || code->size() != 6)
        co_return std::nullopt;
    co_return *code;
}

// ---------------------------------------------------------------- popup

namespace {

constexpr int popupPanelWidth = 375;
constexpr int popupPanelHeight = 300;

// The fixed width of 60 keeps a title centred between two of these buttons.
QPushButton *popupBarButton(const QString &text, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setFixedWidth(60);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #0A7AFF; font-size: 17px; border: none; }"
                                         "QPushButton:disabled { color: #B0B6BA; }"));
    return button;
}

QWidget *popupInputRow(const QString &label, QLineEdit *field, const QString &hint)
{
    auto *row = new QWidget;
    row->setFixedHeight(44);
    row->setAutoFillBackground(true);
    row->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    auto *text = new QLabel(label);
    text->setStyleSheet(QStringLiteral("font-size: 17px;"));
    field->setFrame(false);
    field->setPlaceholderText(hint);
    field->setStyleSheet(QStringLiteral("font-size: 17px;"));
    layout->addWidget(text);
    layout->addWidget(field, 1);
    return row;
}

} // namespace

// Builds both steps up front as two stacks, bars and contents, where index 0 is the first step and
// index 1 the second. The tab decides which widgets exist: owned has _name but neither _url nor
// _join, any other tab has _url and _join but no _name. Code that uses these pointers must know
// the tab or test for null.
WorkgroupPopupMenu::WorkgroupPopupMenu(WorkgroupState tab, WorkgroupModel *model, QWidget *parent)
    : QDialog(parent), _tab(tab), _model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("workgroupPopupPanel"));
    _panel->setStyleSheet(QStringLiteral("#workgroupPopupPanel { background: white; border-radius: 2px; }"));
    auto *column = new QVBoxLayout(_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const bool owned = tab == WorkgroupState::owned;
    // First step's bar: Close, the title, Add or Join.
    auto *before = new QWidget;
    before->setFixedHeight(51);
    before->setStyleSheet(QStringLiteral("background: rgba(248,248,248,209);"));
    auto *beforeRow = new QHBoxLayout(before);
    beforeRow->setContentsMargins(4, 0, 4, 0);
    _close = popupBarButton(tr("Close"), "close");
    auto *title = new QLabel(workgroupPopupTitle(tab));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 500; background: transparent;"));
    _action = popupBarButton(owned ? tr("Add") : tr("Join"), "action");
    beforeRow->addWidget(_close);
    beforeRow->addWidget(title, 1);
    beforeRow->addWidget(_action);
    // Second step's bar: back, the title, Join.
    auto *after = new QWidget;
    after->setFixedHeight(51);
    after->setStyleSheet(QStringLiteral("background: white;"));
    auto *afterRow = new QHBoxLayout(after);
    afterRow->setContentsMargins(4, 0, 4, 0);
    _back = popupBarButton(QStringLiteral("‹"), "back"); // not translated: an arrow
    _back->setAccessibleName(tr("Back"));
    auto *title2 = new QLabel(workgroupPopupTitle(tab));
    title2->setAlignment(Qt::AlignCenter);
    title2->setStyleSheet(title->styleSheet());
    afterRow->addWidget(_back);
    afterRow->addWidget(title2, 1);
    if (!owned) {
        _join = popupBarButton(tr("Join"), "join");
        afterRow->addWidget(_join);
    } else {
        // As wide as the missing Join button, so the title stays centred.
        afterRow->addSpacing(60);
    }
    // The order of adding sets the indexes showStep() relies on; _steps below must follow the same
    // order.
    _bars = new QStackedWidget;
    _bars->addWidget(before);
    _bars->addWidget(after);
    column->addWidget(_bars);
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    column->addWidget(line);

    // The steps' contents.
    auto *first = new QWidget;
    first->setStyleSheet(QStringLiteral("background: #F2F2F7;"));
    auto *firstColumn = new QVBoxLayout(first);
    firstColumn->setContentsMargins(0, 0, 0, 0);
    firstColumn->setSpacing(0);
    if (owned) {
        firstColumn->addSpacing(35);
        _name = new QLineEdit;
        _name->setObjectName(QStringLiteral("workgroupName"));
        firstColumn->addWidget(popupInputRow(tr("Workgroup Name"), _name, tr("Workgroup Name")));
    } else {
        _url = new QLineEdit;
        _url->setObjectName(QStringLiteral("workgroupUrl"));
        firstColumn->addWidget(popupInputRow(tr("Workgroup") + QStringLiteral(" URL"), _url, QStringLiteral("URL")));
    }
    firstColumn->addStretch(1);
    auto *second = new QWidget;
    second->setStyleSheet(QStringLiteral("background: white;"));
    auto *secondColumn = new QVBoxLayout(second);
    secondColumn->setContentsMargins(16, 50, 16, 0);
    secondColumn->setSpacing(50);
    auto *about = new QLabel(tr("You’re about to Join: "));
    _about = about;
    about->setAlignment(Qt::AlignCenter);
    about->setStyleSheet(QStringLiteral("color: #999999; font-size: 17px;"));
    _joinName = new QLabel;
    _joinName->setObjectName(QStringLiteral("joinName"));
    _joinName->setAlignment(Qt::AlignCenter);
    _joinName->setWordWrap(true);
    _joinName->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 500;"));
    secondColumn->addWidget(about);
    secondColumn->addWidget(_joinName);
    secondColumn->addStretch(1);
    _steps = new QStackedWidget;
    _steps->addWidget(first);
    _steps->addWidget(second);
    column->addWidget(_steps, 1);

    connect(_close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(_action, &QPushButton::clicked, this, &WorkgroupPopupMenu::act);
    connect(_back, &QPushButton::clicked, this, [this] { showStep(true); });
    if (_join)
        connect(_join, &QPushButton::clicked, this, [this] { fireAndForget(join()); });
    setFocusProxy(owned ? _name : _url);
}

// Judges by the shorter side: a window of 1000 by 500 counts as narrow, while 800 by 600 just
// counts as wide.
bool WorkgroupPopupMenu::isWide() const
{
    // The popup fills the window it is shown over.
    return std::min(width(), height()) >= 600;
}

// Moves both stacks together, so the bar and the contents cannot show different steps.
void WorkgroupPopupMenu::showStep(bool before)
{
    _before = before;
    _bars->setCurrentIndex(before ? 0 : 1);
    _steps->setCurrentIndex(before ? 0 : 1);
}

// Handles Add or Join on the first step. The owned tab finishes here without a request: the name
// goes into _result and the caller creates the group. An empty field raises an alert and leaves
// the popup open.
void WorkgroupPopupMenu::act()
{
    if (_tab == WorkgroupState::owned) {
        // Taken as typed: a name of blanks is a name.
        if (_name->text().isEmpty()) {
            fireAndForget(AlertUtil::show(tr("Workgroup Name") + tr(" can not be empty!")));
            return;
        }
        ManagedUserGroup group;
        group.name = _name->text();
        _result.group = group;
        done(QDialog::Accepted);
        return;
    }
    if (_url->text().isEmpty()) {
        fireAndForget(AlertUtil::show(tr("URL can not be empty!")));
        return;
    }
    fireAndForget(showJoinStep());
}

// Reached only from act() on the join tab, so _url and _join exist. The second step is fully
// prepared before it is shown, and no join is requested yet.
QCoro::Task<> WorkgroupPopupMenu::showJoinStep()
{
    QPointer<WorkgroupPopupMenu> self(this);
    const QString link = _url->text();
    // A join link is the server's own join route, so its base path is needed.
    const QString base = co_await ServerAddress::get();
    if (!self)
        co_return;
    const std::optional<WorkgroupJoinLink::Parts> parts = WorkgroupJoinLink::parse(link, base);
    _joinName->setText(parts ? parts->name : tr("This is not a workgroup link."));
    // Text that is not a join link is never sent: the second step shows only
    // the refusal, with no "about to join" line and no Join.
    _about->setVisible(parts.has_value());
    // Set on each visit, both ways: after a refused link the user can go back, enter a good one
    // and must find the button again.
    _join->setEnabled(parts.has_value());
    _join->setVisible(parts.has_value());
    showStep(false);
}

// _joining blocks a second request while one runs, and a disabled button blocks links the second
// step refused. The popup closes only on success; after a failure it stays on this step with
// _joining cleared, so Join can be pressed again.
QCoro::Task<> WorkgroupPopupMenu::join()
{
    if (_joining || !_model)
        co_return;
    QPointer<WorkgroupPopupMenu> self(this);
    const QString link = _url->text();
    if (!_join->isEnabled())
        co_return;
    _joining = true;
    const bool ok = co_await _model->logic().joinWorkgroup(link);
    if (!self)
        co_return;
    _joining = false;
    if (ok) {
        _result.joined = true;
        done(QDialog::Accepted);
    }
}

// Places the panel by hand, as no layout holds it. At a width of 1000 the margin is clamped to 20
// and x is 1000 - 375 - 20 = 605. A narrow popup is covered entirely, which leaves no area beside
// the panel to tap.
void WorkgroupPopupMenu::layoutPanel()
{
    if (isWide()) {
        const int right = std::clamp(width() - popupPanelWidth, 0, 20);
        _panel->setGeometry(width() - popupPanelWidth - right, 56, popupPanelWidth, popupPanelHeight);
    } else {
        _panel->setGeometry(rect());
    }
}

void WorkgroupPopupMenu::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutPanel();
}

void WorkgroupPopupMenu::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the panel closes the popup with nothing.
    if (!_panel->geometry().contains(event->position().toPoint())) {
        // Closes with its own code and leaves _result alone, so the caller sees neither a group
        // nor a join.
        done(Navigator::Dismissed);
        return;
    }
    QDialog::mousePressEvent(event);
}

// Draws twelve faint rounded rectangles, largest first, whose overlap grows darker towards the
// panel. Each is shifted down by 4: the largest reaches 12 beyond the sides, 8 above and 16 below.
// The panel is a child and paints over the middle.
void WorkgroupPopupMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel's wide soft shadow.
    const QRect box = _panel->geometry();
    for (int i = 12; i > 0; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(box.adjusted(-i, -i + 4, i, i + 4), 2 + i, 2 + i);
    }
}

// The close code is ignored: the result itself tells what happened, and an empty one means nothing
// was added or joined.
QCoro::Task<WorkgroupPopupMenu::Result> WorkgroupPopupMenu::open(WorkgroupState tab, WorkgroupModel *model,
                                                                 Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *popup = new WorkgroupPopupMenu(tab, model);
    auto result = std::make_shared<Result>();
    // WorkgroupPopupMenu::result() hides QDialog's integer result(), so this copies the struct.
    QObject::connect(popup, &QDialog::finished, popup, [popup, result] { *result = popup->result(); });
    Navigator::DialogOptions options;
    // The popup must cover its host: isWide() measures the popup in place of the window, and taps
    // beside the panel have to land on it.
    options.fillHost = true;
    options.dimBackdrop = false;
    co_await nav->showDialog(popup, options);
    co_return *result;
}

// Keys the helper does not handle go on to QDialog, which closes on Escape.
void WorkgroupPopupMenu::keyPressEvent(QKeyEvent *event)
{
    if (!enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}
