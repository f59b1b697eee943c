/*
 * Shows an editor for the signed-in user's profile on top of a ProfileModel that holds the pending
 * edits. The constructor builds the whole widget tree; text fields and the help switch write
 * straight into the model, while picture and wallpaper choices go through its methods, and its
 * changed signal leads to redraw(). Nothing is saved until Done starts save(), which awaits the
 * model and closes the dialog on success. The pickers and save() are coroutines that may outlast
 * the dialog, so each checks a QPointer after its await before touching members.
 */
#include "app/account/profile_dialog.h"

#include "base/error_capture.h"

#include "app/account/change_password_dialog.h"
#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "app/account/account_logic.h"
#include "app/session/global_model.h"
#include "app/account/switch_account_logic.h"
#include "app/account/sign_in_model.h"
#include "base/async.h"
#include "platform/file_picking.h"
#include "app/account/account_avatar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QPushButton *pill(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    // The 22px radius in the style below is half of the 44px height, which makes the ends full
    // half circles; change both together.
    button->setFixedSize(290, 44);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #0078FF; border-radius: 22px; color: #0078FF;"
                                         " background: white; } QPushButton:focus { border: 3px solid #9BC8FF; }"));
    return button;
}
} // namespace

// A null navigator falls back to the shared instance. The order inside matters: the model exists
// before any widget reads it, and redraw() runs last because it uses _avatar and _preview without
// null checks.
ProfileDialog::ProfileDialog(Navigator *navigator, QWidget *parent)
    : BaseDialog(540, 620, QColor(greyBackground), true, parent),
      _navigator(navigator ? navigator : Navigator::instance()), _model(new ProfileModel(this))
{
    setObjectName(QStringLiteral("profileDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    _done = new QPushButton(tr("Done"));
    _done->setObjectName(QStringLiteral("doneButton"));
    _done->setFlat(true);
    connect(_done, &QPushButton::clicked, this, [this] { fireAndForget(save()); });
    TitleBarLook look;
    look.margins.reset();
    look.titleStyle = QStringLiteral("font-size: 17px; font-weight: 500;");
    column->addWidget(dialogTitleBar(cancel, new QLabel(tr("Profile")), _done, look));

    // Everything under the bar scrolls: the box is at most 620 high (the
    // window's height on a small one), less than the picture, the fields and
    // the wallpaper need, and squeezed into it they were drawn over each
    // other.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("#profileScroll { background: transparent; }"));
    auto *body = new QWidget;
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // From here on column is the layout of the scrolled body and no longer that of the whole
    // dialog, so the widgets added below scroll while the title bar stays in place.
    column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 24);
    column->setSpacing(8);

    // The picture with its menu, the name, the e-mail and the name fields.
    _avatar = new AccountAvatar(88);
    _avatar->setObjectName(QStringLiteral("profileAvatar"));
    _avatar->setEmptyIcon(QStringLiteral(":/icons/camera.svg"), QSize(32, 26));
    _pictureMenu = new QToolButton;
    _pictureMenu->setObjectName(QStringLiteral("pictureButton"));
    _pictureMenu->setAutoRaise(true);
    _pictureMenu->setToolTip(tr("Choose Photo"));
    _pictureMenu->setFixedSize(88, 88);
    auto *pictureLayout = new QVBoxLayout(_pictureMenu);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->addWidget(_avatar);
    // The avatar covers the button completely, so it has to let mouse events through or the button
    // would never be clicked.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_pictureMenu, &QToolButton::clicked, this, [this] {
        QMenu menu(this);
        QAction *choose = menu.addAction(tr("Choose Photo"));
        QAction *remove = nullptr;
        // The second entry is offered only while the model has a picture to clear; otherwise
        // remove stays null and is not connected.
        if (_model->profileImage) {
            menu.addSeparator();
            remove = menu.addAction(tr("Cancel"));
        }
        connect(choose, &QAction::triggered, this, [this] { fireAndForget(pickPicture()); });
        if (remove)
            connect(remove, &QAction::triggered, this, [this] { _model->clearPicture(); });
        // exec() blocks until the menu closes, so the menu can live on the stack. The point is the
        // button's top right corner, 88 pixels from its left edge, so the menu opens beside the
        // picture.
        menu.exec(_pictureMenu->mapToGlobal(QPoint(_pictureMenu->width(), 0)));
    });
    column->addWidget(_pictureMenu, 0, Qt::AlignHCenter);
    // This label and the e-mail below are filled once, when the dialog is built; redraw() does not
    // touch them.
    auto *name = new QLabel(_model->displayName());
    name->setObjectName(QStringLiteral("displayName"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-size: 22px; color: black;"));
    column->addWidget(name);
    auto *email = new QLabel(_model->user().userName.value_or(QString()));
    email->setAlignment(Qt::AlignCenter);
    email->setStyleSheet(QStringLiteral("color: #8E8E93;"));
    column->addWidget(email);

    // Builds one captioned row, hands the edit back through out and ties it to a model string. The
    // raw value pointer is kept by the connection and written on each text change, so the string
    // must stay at the same address while the edit lives. The initial text is set before
    // connecting and causes no write.
    auto field = [this](const QString &label, QString *value, QLineEdit **out) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("nameRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#nameRow { background: white; }"));
        auto *layout = new QHBoxLayout(row);
        auto *caption = new QLabel(label);
        caption->setFixedWidth(128);
        auto *edit = new QLineEdit(*value);
        edit->setFrame(false);
        edit->setPlaceholderText(label);
        edit->setCursorPosition(int(value->size()));
        caption->setBuddy(edit);
        connect(edit, &QLineEdit::textChanged, this, [value](const QString &t) { *value = t; });
        layout->addWidget(caption);
        layout->addWidget(edit, 1);
        *out = edit;
        return row;
    };
    QWidget *first = field(tr("First Name"), &_model->firstName, &_first);
    QWidget *last = field(tr("Last Name"), &_model->lastName, &_last);
    // The rows follow the order in which names are written, and the tab order follows the rows.
    // setTabOrder() comes after addWidget() because both edits must already be in the same window.
    if (SignInModel::firstNameFirst()) {
        column->addWidget(first);
        column->addWidget(last);
        setTabOrder(_first, _last);
    } else {
        column->addWidget(last);
        column->addWidget(first);
        setTabOrder(_last, _first);
    }
    column->addSpacing(16);
    auto *password = new QPushButton(tr("Change Password"));
    password->setObjectName(QStringLiteral("changePasswordButton"));
    password->setFlat(true);
    password->setStyleSheet(QStringLiteral("color: #0078FF; background: white; padding: 12px; text-align: left;"));
    connect(password, &QPushButton::clicked, this, [this] { fireAndForget(ChangePasswordDialog::ask(_navigator)); });
    column->addWidget(password);
    column->addSpacing(16);
    _help = new QCheckBox(tr("Show Folvane X help book"));
    _help->setObjectName(QStringLiteral("helpSwitch"));
    // The box says "show" while the model stores "hidden", so the value is inverted here and again
    // in the toggled handler. Setting it before connecting keeps the initial state from being
    // written back.
    _help->setChecked(!_model->helpHidden);
    _help->setStyleSheet(QStringLiteral("background: white; padding: 12px;"));
    connect(_help, &QCheckBox::toggled, this, [this](bool on) { _model->helpHidden = !on; });
    column->addWidget(_help);
    column->addSpacing(16);
    auto *wallpaperTitle = new QLabel(tr("WALLPAPER"));
    wallpaperTitle->setStyleSheet(QStringLiteral("color: #8E8E93; padding-left: 16px;"));
    column->addWidget(wallpaperTitle);
    _preview = new QLabel;
    _preview->setObjectName(QStringLiteral("wallpaperPreview"));
    _preview->setFixedSize(289, 202);
    _preview->setAlignment(Qt::AlignCenter);
    _preview->setStyleSheet(QStringLiteral("border: 1px solid #C7C7CC; background: white;"));
    column->addWidget(_preview, 0, Qt::AlignHCenter);
    // The wallpaper sign at the top centre of the preview, over a picture
    // as over the empty preview.
    auto *wallpaperIcon = new QLabel(_preview);
    wallpaperIcon->setObjectName(QStringLiteral("wallpaperIcon"));
    // The preview's style has no selector and so also applies to its children; without this line
    // the icon would get the border and white background too.
    wallpaperIcon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    wallpaperIcon->setPixmap(QIcon(QStringLiteral(":/icons/wallpaper.svg")).pixmap(QSize(40, 32), devicePixelRatioF()));
    wallpaperIcon->setFixedSize(40, 32);
    // The icon is a plain child outside any layout, so it is centred by hand: (289 - 40) / 2 gives
    // 124 from the left.
    wallpaperIcon->move((_preview->width() - wallpaperIcon->width()) / 2, 12);
    _noWallpaper = pill(tr("No Wallpaper"), QStringLiteral("noWallpaperButton"));
    connect(_noWallpaper, &QPushButton::clicked, this, [this] { _model->setWallpaper(std::nullopt); });
    column->addWidget(_noWallpaper, 0, Qt::AlignHCenter);
    auto *photos = pill(tr("Use Photos"), QStringLiteral("usePhotosButton"));
    connect(photos, &QPushButton::clicked, this, [this, photos] {
        QMenu menu(this);
        QAction *choose = menu.addAction(tr("Choose Photo"));
        connect(choose, &QAction::triggered, this, [this] { fireAndForget(pickWallpaper()); });
        menu.exec(photos->mapToGlobal(QPoint(0, photos->height())));
    });
    column->addWidget(photos, 0, Qt::AlignHCenter);
    setContent(content);
    connect(_model, &ProfileModel::changed, this, &ProfileDialog::redraw);
    // The first fill is done by hand, since the signal only reports later changes.
    redraw();
}

// Returns right after handing the dialog to the navigator, without waiting for the user to finish.
ProfileDialog *ProfileDialog::open(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new ProfileDialog(nav);
    nav->openDialog(dialog, dialog->routeOptions());
    return dialog;
}

void ProfileDialog::redraw()
{
    const UserBean &user = _model->user();
    _avatar->set(user.userName.value_or(QString()), SwitchAccountLogic::initials(user),
                 _model->profileImage.value_or(QString()));
    if (_model->wallpaperPath) {
        const QPixmap picture(*_model->wallpaperPath);
        // Scaling by expanding fills the preview and lets the centred label crop the excess: a
        // 1000x500 picture becomes 404x202 for the 289x202 preview and loses its sides. A file
        // that cannot be loaded gives a null pixmap and leaves the preview empty.
        _preview->setPixmap(picture.scaled(_preview->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else {
        _preview->setPixmap(QPixmap());
        _preview->clear();
    }
}

QCoro::Task<> ProfileDialog::pickPicture()
{
    QPointer<ProfileDialog> self(this);
    const std::optional<QString> type = QStringLiteral("image");
    const auto files = co_await FilePicking::pickFile(type);
    // The dialog may be destroyed while the picker is open, so self is tested before anything
    // else. An empty list means no file was chosen and leaves the model as it was.
    if (!self || files.isEmpty())
        co_return;
    self->_model->choosePicture(files.first().path);
}

QCoro::Task<> ProfileDialog::pickWallpaper()
{
    QPointer<ProfileDialog> self(this);
    const std::optional<QString> type = QStringLiteral("image");
    const auto files = co_await FilePicking::pickFile(type);
    if (!self || files.isEmpty())
        co_return;
    // Only the first file counts, and it goes to the model by path; redraw() loads the image from
    // there.
    self->_model->setWallpaper(files.first().path);
}

QCoro::Task<> ProfileDialog::save()
{
    // A second press of Done during a running save does nothing. Without a global config there is
    // nothing to save through, and the dialog stays open.
    if (_saving || !GlobalConfig::exists())
        co_return;
    QPointer<ProfileDialog> self(this);
    _saving = true;
    bool ok = false;
    try {
        ok = co_await _model->save(&AccountLogic::of(GlobalConfig::getInitilazedInstance().getGlobal()));
    } catch (...) {
        // Done must answer again after any failure of the save.
        ErrorCapture::report(std::current_exception());
    }
    // If the dialog went away during the save, even resetting _saving would write to freed memory.
    if (!self)
        co_return;
    _saving = false;
    // A false result or a caught exception leaves ok false, so the dialog stays open with the
    // edits in place for another try.
    if (ok)
        done(QDialog::Accepted);
}
