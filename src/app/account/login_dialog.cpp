/*
 * Runs the sign-in, sign-up and password screens inside one dialog, swapping its middle part as
 * the model's state changes. Buttons either set a new state or start a task of the shared
 * SignInFlow, and the model's changed() signal leads to rebuild(). That makes new widgets for a
 * new state and otherwise refreshes the present ones. Text fields write each edit into the model's
 * strings, so the model, not the widgets, holds what was typed. _fields and _values are parallel
 * lists for the current screen; their order drives the Enter key and the first focus.
 */
#include "app/account/login_dialog.h"
#include "app/kit/dialogs/enter_key.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/account/account_logic.h"
#include "app/session/global_config.h"
#include "app/session/server_addresses.h"
#include "app/session/global_model.h"
#include "app/kit/controls/action_button.h"
#include "l10n/app_localizations.h"
#include "base/async.h"
#include "media/common_util.h"
#include "app/account/verification_code_input.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr double kWidth = 540;
constexpr double kHeight = 680;
const char *kErrorRed = "#FF3B30"; // red 255, green 59, blue 48

// Comes back without a parent; the layout it is added to takes it over.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    line->setFixedHeight(1);
    return line;
}

// A label that reports a long press (copies the device id).
class PressLabel : public QLabel {
public:
    using QLabel::QLabel;
    // May stay empty, in which case a long press does nothing.
    std::function<void()> onLongPress;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        _pressed = QDateTime::currentMSecsSinceEpoch();
        QLabel::mousePressEvent(event);
    }
    // The press is judged at release, not while the button is held: 499 ms is ignored, 500 ms
    // fires. Zero means no press is under way, so the reset stops a release without its own press
    // from firing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (_pressed && QDateTime::currentMSecsSinceEpoch() - _pressed >= 500 && onLongPress)
            onLongPress();
        _pressed = 0;
        QLabel::mouseReleaseEvent(event);
    }

private:
    qint64 _pressed = 0;
};
} // namespace

QString LoginDialog::labelStyle() { return QStringLiteral("color: #333333; font-size: 14px;"); }

LoginDialog::LoginDialog(const LoginRequest &request, Navigator *navigator, QWidget *parent)
    : BaseDialog(kWidth, kHeight, QColor(Qt::white), GlobalConfig::exists() && GlobalConfig::getInitilazedInstance().user(),
                 parent),
      _navigator(navigator ? navigator : Navigator::instance()), _model(new SignInModel(this))
{
    setObjectName(QStringLiteral("loginDialog"));
    // Without a configuration there is no account logic to fetch, and the flow is built with a
    // null pointer in its place.
    AccountLogic *logic = GlobalConfig::exists() ? &AccountLogic::of(GlobalConfig::getInitilazedInstance().getGlobal()) : nullptr;
    // Held by shared_ptr so that run() can keep the flow alive for a task that outlasts the
    // dialog.
    _flow = std::make_shared<SignInFlow>(_model, logic, static_cast<SignInView *>(this));

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("loginContent"));
    _layout = new QVBoxLayout(_content);
    _layout->setContentsMargins(24, 0, 24, 16);
    _layout->setSpacing(8);

    _header = new QWidget;
    auto *headerLayout = new QHBoxLayout(_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    _logo = new QToolButton;
    _logo->setObjectName(QStringLiteral("logo"));
    _logo->setIcon(QIcon(QStringLiteral(":/logo/logo.svg")));
    _logo->setIconSize(QSize(64, 64));
    _logo->setAutoRaise(true);
    _logo->setFocusPolicy(Qt::NoFocus);
    _logo->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    // The model gets the time of each tap along with the tap itself; this dialog counts nothing.
    connect(_logo, &QToolButton::clicked, this, [this] { _model->tapLogo(QDateTime::currentMSecsSinceEpoch()); });
    auto cornerButton = [](const QString &name, const QString &icon, const QString &tip) {
        auto *button = new QToolButton;
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(20, 20));
        button->setToolTip(tip);
        QSizePolicy keep = button->sizePolicy();
        // rebuild() hides either the back or the close button. The hidden one keeps its space, so
        // the logo between the two stretches stays centred on each screen.
        keep.setRetainSizeWhenHidden(true);
        button->setSizePolicy(keep);
        return button;
    };
    _back = cornerButton(QStringLiteral("backButton"), QStringLiteral(":/icons/back.svg"), tr("Back"));
    _close = cornerButton(QStringLiteral("closeButton"), QStringLiteral(":/icons/close.svg"), tr("Close"));
    // The target is asked for at the click, so it belongs to the screen shown then and not to the
    // one at construction.
    connect(_back, &QToolButton::clicked, this, [this] { goTo(_model->backTarget()); });
    connect(_close, &QToolButton::clicked, this, &LoginDialog::closeRequested);
    headerLayout->addWidget(_back, 0, Qt::AlignTop);
    headerLayout->addStretch();
    headerLayout->addWidget(_logo);
    headerLayout->addStretch();
    headerLayout->addWidget(_close, 0, Qt::AlignTop);
    _layout->addWidget(_header);

    _title = new QLabel;
    _title->setObjectName(QStringLiteral("title"));
    _title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: black;"));
    _layout->addWidget(_title);

    _version = new QLabel;
    _version->setObjectName(QStringLiteral("version"));
    _version->setAlignment(Qt::AlignCenter);
    _version->setStyleSheet(QStringLiteral("color: #9B9B9B; font-size: 11px;"));
    _deviceRow = new QWidget;
    auto *deviceLayout = new QHBoxLayout(_deviceRow);
    deviceLayout->setContentsMargins(0, 0, 0, 0);
    auto *deviceLabel = new PressLabel;
    deviceLabel->setObjectName(QStringLiteral("deviceId"));
    deviceLabel->setStyleSheet(QStringLiteral("color: #9B9B9B; font-size: 11px;"));
    // Reads the member at the time of the press. The id arrives after construction, so a copy
    // taken here would be empty; the copy button's callback works the same way.
    deviceLabel->onLongPress = [this] { QApplication::clipboard()->setText(_deviceId); };
    _deviceLabel = deviceLabel;
    auto *copy = copyButton(QStringLiteral("copyDeviceId"), [this] { return _deviceId; });
    deviceLayout->addStretch();
    deviceLayout->addWidget(deviceLabel);
    deviceLayout->addWidget(copy);
    deviceLayout->addStretch();
    // Hidden until a device id has been read; with an empty id the row never appears.
    _deviceRow->hide();
    _dev = new QLabel(tr("Dev"));
    _dev->setObjectName(QStringLiteral("devMark"));
    _dev->setAlignment(Qt::AlignRight);
    _dev->setStyleSheet(QStringLiteral("color: #9B9B9B;"));

    setContent(_content);
    // Connected before the request is applied, so a change made by applyRequest() already builds a
    // screen. The explicit rebuild() below covers the case without a signal, and merely refreshes
    // if the screen is already there.
    connect(_model, &SignInModel::changed, this, &LoginDialog::rebuild);

    const bool readAccounts = _model->applyRequest(request);
    rebuild();
    // The accounts are read in the background, after the first screen is up, and only when
    // applyRequest() asks for it.
    if (readAccounts) {
        fireAndForget(SignInFlow::readAccounts(_model));
    }
    // The dialog is passed as a parameter, not captured: parameters are kept in the coroutine's
    // frame, while the lambda object with its captures is gone once this statement ends.
    fireAndForget([](QPointer<LoginDialog> dialog) -> QCoro::Task<> {
        const QString id = co_await CommonUtil::getDeviceID();
        // The dialog may have been closed during the wait, and then there is no label left to
        // fill.
        if (!dialog || id.isEmpty())
            co_return;
        dialog->_deviceId = id;
        dialog->_deviceLabel->setText(tr("Device ID") + QStringLiteral(": ") + id);
        dialog->_deviceRow->show();
    }(QPointer<LoginDialog>(this)));
}

LoginDialog::~LoginDialog() = default;

LoginDialog *LoginDialog::open(const LoginRequest &request, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new LoginDialog(request, nav);
    nav->openDialog(dialog, dialog->routeOptions(), Navigator::loginRoute());
    return dialog;
}

bool LoginDialog::signedIn() const { return GlobalConfig::exists() && GlobalConfig::getInitilazedInstance().user(); }

bool LoginDialog::phoneLayout() const
{
    // Measures the navigator's area, or the dialog's own window when there is no navigator. The
    // shorter side decides: 900 by 599 counts as a phone, 600 by 600 does not.
    const QWidget *host = _navigator ? static_cast<const QWidget *>(_navigator.data()) : window();
    return std::min(host->width(), host->height()) < 600;
}

void LoginDialog::closeRequested()
{
    // With a user signed in the dialog closes as rejected. Otherwise it stays open and an alert
    // says that login comes first.
    if (signedIn()) {
        done(QDialog::Rejected);
        return;
    }
    fireAndForget(AlertUtil::show(tr("App need login first."), std::nullopt, _navigator));
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape is the navigator's (refused while nobody is signed in); Enter
    // belongs to the fields and buttons, never to a default button: on a
    // focused button or link it presses that one.
    if (enterPressesFocusedButton(this, event))
        return;
    // An Enter that no focused button took stops here. Passed on, it would reach QDialog, which
    // clicks the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

void LoginDialog::goTo(LoginState state) { _model->setState(state); }

QCoro::Task<> LoginDialog::showSignInAlert(QString title, QString message)
{
    // Everything of the dialog is read before the wait: it may close meanwhile.
    const std::optional<QString> shownTitle = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    Navigator *navigator = _navigator.data();
    co_await AlertUtil::show(message, shownTitle, navigator);
}

// Accepted marks a finished sign-in, in contrast to the Rejected of closeRequested().
void LoginDialog::closeSignIn() { done(QDialog::Accepted); }

// Starts a flow task without waiting for it. The wrapper's frame holds a shared_ptr to the flow
// until the task ends; otherwise the flow could be destroyed with the dialog while its own
// coroutine is suspended. Both values are parameters, not captures, so that they live in that
// frame.
void LoginDialog::run(QCoro::Task<> task)
{
    fireAndForget([](std::shared_ptr<SignInFlow> keep, QCoro::Task<> t) -> QCoro::Task<> {
        co_await std::move(t);
        (void)keep;
    }(_flow, std::move(task)));
}

// Sets the caption width that textField() uses, so it has to run before the fields of a screen are
// made. Widest text plus 16, but at least 128: a 100 pixel label gives 128, a 150 pixel one gives
// 166.
void LoginDialog::measureLabels(const QStringList &labels)
{
    QFont font = this->font();
    // The same size as in labelStyle(); if the two differ, captions are measured in another size
    // than they are drawn in.
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &label : labels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    _labelWidth = std::max(128, widest + 16);
}

// Makes a captioned line edit bound to the string behind value, which has to outlive the field;
// the callers here pass members of the model. Each call also appends to _fields and _values, so
// the order of calls becomes the order in which Enter walks the screen.
QWidget *LoginDialog::textField(const QString &label, const QString &name, QString *value, bool masked,
                                bool emailKeyboard)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(label);
    caption->setFixedWidth(_labelWidth);
    caption->setStyleSheet(labelStyle());
    auto *field = new QLineEdit(*value);
    field->setObjectName(name);
    field->setFrame(false);
    field->setFixedHeight(43);
    field->setPlaceholderText(label);
    field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 14px; }"));
    // Ties the caption to its field for accessibility tools.
    caption->setBuddy(field);
    // A masked field asks the input method not to predict or store what is typed, and offers no
    // context menu. The e-mail hint is looked at only for fields that aren't masked.
    if (masked) {
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        field->setContextMenuPolicy(Qt::NoContextMenu);
    } else if (emailKeyboard) {
        field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    }
    // Also fires when rebuild() sets the text, which then writes back the value it came from.
    connect(field, &QLineEdit::textChanged, this, [value](const QString &text) { *value = text; });
    // Enter moves on to the next field; in the last field it runs the screen's action.
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        // The position is looked up at the key press, so a reordering by nameFields() counts. On
        // the login screen Enter in the e-mail field goes to the password, and Enter there
        // submits.
        const auto it = std::find(_fields.begin(), _fields.end(), field);
        if (it != _fields.end() && std::next(it) != _fields.end())
            (*std::next(it))->setFocus(Qt::TabFocusReason);
        else
            run(_flow->submit());
    });
    // Both lists grow together: entry i of _values is the string behind field i, which rebuild()
    // depends on.
    _fields.push_back(field);
    _values.push_back(value);
    row->addWidget(caption);
    row->addWidget(field, 1);
    column->addLayout(row);
    column->addWidget(divider());
    return box;
}

QPushButton *LoginDialog::filledButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // could then click one of them.
    button->setAutoDefault(false);
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0078FF; color: white; border: none; border-radius: 4px; font-size: 15px; }"
        "QPushButton:focus { border: 3px solid #9BC8FF; }"));
    return button;
}

QPushButton *LoginDialog::outlinedButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #0078FF; border: 1px solid #0078FF; border-radius: 4px; font-size: 15px; }"
        "QPushButton:focus { border: 3px solid #9BC8FF; }"));
    return button;
}

// Without focus the link has a transparent border of the same 4 pixels as the focus frame, so its
// text doesn't move when focus comes or goes.
QPushButton *LoginDialog::linkButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // A focused link is framed in light blue, 4 wide.
    button->setStyleSheet(QStringLiteral("QPushButton { color: #0078FF; border: 4px solid transparent; padding: 0 2px; }"
                                         "QPushButton:focus { border: 4px solid #ADD8E6; }"));
    return button;
}

// The stretches at both ends centre the lead text and the link as one group.
QWidget *LoginDialog::linkLine(const QString &lead, QPushButton *link)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *text = new QLabel(lead);
    text->setStyleSheet(QStringLiteral("color: #333333;"));
    row->addStretch();
    row->addWidget(text);
    row->addWidget(link);
    row->addStretch();
    return line;
}

QWidget *LoginDialog::termsLine(Qt::Alignment alignment)
{
    // The addresses are taken from the current server settings each time the line is built, so a
    // newly built screen follows a change of server.
    const ServerAddresses &addresses = ServerAddresses::current();
    const QString terms = addresses.webPage(QStringLiteral("/terms-of-service"));
    const QString privacy = addresses.webPage(QStringLiteral("/privacy"));
    // Escaping keeps an address intact inside the href attribute: "a&b" is written as "a&amp;b",
    // and a quotation mark can't end the attribute early.
    auto *label = new QLabel(tr("By signing up you confirm that you accept: ")
                             + QStringLiteral("<a href=\"%1\">").arg(terms.toHtmlEscaped()) + tr("Terms of Service")
                             + QStringLiteral("</a> and <a href=\"%1\">").arg(privacy.toHtmlEscaped())
                             + tr("Privacy Policy") + QStringLiteral("</a>. "));
    label->setObjectName(QStringLiteral("terms"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    // With true, QLabel would open the links by itself and not emit linkActivated, so the handler
    // below would never run.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(label, &QLabel::linkActivated, this, [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
    return label;
}

// Makes both name fields as one box, in the order that firstNameFirst() asks for.
QWidget *LoginDialog::nameFields()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *first = textField(tr("First Name"), QStringLiteral("firstNameField"), &_model->firstName);
    QWidget *last = textField(tr("Last Name"), QStringLiteral("lastNameField"), &_model->lastName);
    // textField() has just appended the two fields, so they are the last two entries of both
    // lists. Swapping fields, values and widgets together turns first, last into last, first
    // everywhere, and Enter in the last name then goes to the first name.
    if (!SignInModel::firstNameFirst()) {
        // The fields were made first-name first: put them in the shown order.
        std::swap(*(_fields.end() - 2), *(_fields.end() - 1));
        std::swap(*(_values.end() - 2), *(_values.end() - 1));
        std::swap(first, last);
    }
    column->addWidget(first);
    column->addWidget(last);
    return box;
}

QWidget *LoginDialog::buildScreen()
{
    // The lists still point into the screen being replaced. Emptied here, they let Enter and
    // rebuild() see the new screen's fields alone, and a null _codeInput tells that the screen has
    // no code field.
    _fields.clear();
    _values.clear();
    _codeInput = nullptr;
    auto *screen = new QWidget;
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    const QString emailLabel = tr("Email Address");
    const QString serverLabel = tr("Your Dedicated Server name");
    const QString accountLabel = tr("Account");
    const QString passwordLabel = tr("Password");
    const QString resetNote = tr("We will send you an email with further instruction to reset your password.");
    auto note = [](const QString &text) {
        auto *label = new QLabel(text);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: #555555;"));
        return label;
    };
    // This helper and goOn return the button they connect, so a button can be made, connected and
    // added in one expression.
    auto submitOn = [this](QPushButton *button) {
        connect(button, &QPushButton::clicked, this, [this] { run(_flow->submit()); });
        return button;
    };
    auto goOn = [this](QPushButton *button, LoginState to) {
        connect(button, &QPushButton::clicked, this, [this, to] { goTo(to); });
        return button;
    };

    // Each case with text fields calls measureLabels() first and then adds its fields from top to
    // bottom. The sign-up and code screens add none, which leaves _fields empty.
    switch (_model->state) {
    case LoginState::login: {
        measureLabels({emailLabel});
        column->addWidget(textField(emailLabel, QStringLiteral("emailField"), &_model->email, false, true));
        column->addWidget(textField(passwordLabel, QStringLiteral("passwordField"), &_model->password, true));
        auto *row = new QHBoxLayout;
        auto *error = new QLabel(tr("Password Error"));
        error->setObjectName(QStringLiteral("passwordError"));
        error->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kErrorRed)));
        // Sets the state at building time; later changes of loginError reach the label through
        // rebuild(), which finds it by its object name.
        error->setVisible(_model->loginError);
        row->addWidget(error);
        row->addStretch();
        row->addWidget(goOn(linkButton(tr("Forgot Password") + QLatin1Char('?'),
                                       QStringLiteral("forgotPasswordButton")),
                            LoginState::forgot_password));
        column->addLayout(row);
        column->addWidget(submitOn(filledButton(tr("Login"), QStringLiteral("loginButton"))));
        auto *orRow = new QHBoxLayout;
        orRow->addWidget(divider(), 1);
        orRow->addWidget(new QLabel(tr("Or")));
        orRow->addWidget(divider(), 1);
        column->addLayout(orRow);
        column->addWidget(goOn(outlinedButton(tr("Invitation Code"), QStringLiteral("invitationButton")),
                               LoginState::sign_up_with_invitation_code));
        column->addWidget(goOn(outlinedButton(tr("For Dedicate Server's User"),
                                              QStringLiteral("dedicatedServerButton")),
                               LoginState::login_with_coordinator));
        column->addWidget(linkLine(tr("Don’t have account? "),
                                   goOn(linkButton(tr("Sign up now"), QStringLiteral("signUpLink")),
                                        LoginState::sign_up)));
        break;
    }
    case LoginState::sign_up:
        column->addWidget(goOn(outlinedButton(tr("Invitation Code"), QStringLiteral("invitationButton")),
                               LoginState::sign_up_with_invitation_code));
        {
            auto *email = goOn(filledButton(tr("Continue with Email"), QStringLiteral("emailSignUpButton")),
                               LoginState::email_sign_up);
            // Replaces the whole style of filledButton(), so the focus rule has to be repeated
            // here or the button would lose its focus frame.
            email->setStyleSheet(QStringLiteral(
                "QPushButton { background: #F2F2F7; color: black; border: none; border-radius: 4px; font-size: 15px; }"
                "QPushButton:focus { border: 3px solid #9BC8FF; }"));
            column->addWidget(email);
        }
        column->addWidget(termsLine(Qt::AlignCenter));
        column->addWidget(linkLine(tr("Already have an account? "),
                                   goOn(linkButton(tr("Login here"), QStringLiteral("loginLink")),
                                        LoginState::login)));
        break;
    case LoginState::email_sign_up:
        measureLabels({emailLabel});
        column->addWidget(nameFields());
        column->addWidget(textField(emailLabel, QStringLiteral("emailField"), &_model->email, false, true));
        column->addWidget(textField(passwordLabel, QStringLiteral("passwordField"), &_model->password, true));
        column->addWidget(termsLine(Qt::AlignLeft));
        column->addWidget(submitOn(filledButton(tr("Sign Up"), QStringLiteral("signUpButton"))));
        break;
    case LoginState::login_with_coordinator:
        measureLabels({serverLabel});
        column->addWidget(textField(serverLabel, QStringLiteral("serverNameField"), &_model->serverName));
        // The account shares the model's email string and the object name with the e-mail field of
        // other screens, but has no e-mail input hint, as an account need not be an address.
        column->addWidget(textField(accountLabel, QStringLiteral("emailField"), &_model->email));
        column->addWidget(textField(passwordLabel, QStringLiteral("passwordField"), &_model->password, true));
        column->addWidget(submitOn(filledButton(tr("Login"), QStringLiteral("loginButton"))));
        column->addWidget(goOn(linkButton(tr("Forgot Password") + QLatin1Char('?'),
                                          QStringLiteral("forgotPasswordButton")),
                               LoginState::forgot_password_coordinator),
                          0, Qt::AlignRight);
        break;
    case LoginState::forgot_password:
        measureLabels({emailLabel});
        column->addWidget(textField(emailLabel, QStringLiteral("emailField"), &_model->email, false, true));
        column->addWidget(note(resetNote));
        column->addWidget(submitOn(filledButton(tr("Send"), QStringLiteral("sendButton"))));
        break;
    case LoginState::forgot_password_coordinator:
        measureLabels({serverLabel});
        column->addWidget(textField(serverLabel, QStringLiteral("serverNameField"), &_model->serverName));
        column->addWidget(textField(accountLabel, QStringLiteral("emailField"), &_model->email));
        column->addWidget(note(resetNote));
        column->addWidget(submitOn(filledButton(tr("Send"), QStringLiteral("sendButton"))));
        break;
    case LoginState::verify_code: {
        column->addWidget(note(tr("Enter the verification code sent to your email.")));
        QFont digits = font();
        digits.setPixelSize(24);
        // Starts with the code the model already has, or empty when there is none.
        _codeInput = new VerifyCodeWidget(44, 16, digits, _model->verificationCode.value_or(QString()));
        _codeInput->setObjectName(QStringLiteral("codeInput"));
        _codeInput->setMinimumHeight(52);
        // Both signals of the input, like the Verify button below, hand the code itself to
        // submit(); on the other screens submit() is called without an argument.
        connect(_codeInput, &VerifyCodeWidget::completed, this, [this](const QString &code) { run(_flow->submit(code)); });
        connect(_codeInput, &VerifyCodeWidget::submitted, this, [this](const QString &code) { run(_flow->submit(code)); });
        column->addWidget(_codeInput);
        // A code that came with a link is only filled in: the user confirms it.
        auto *verify = filledButton(tr("Verify"), QStringLiteral("verifyButton"));
        connect(verify, &QPushButton::clicked, this, [this] {
            // The member is null on screens without a code field, so it is tested at the click.
            if (_codeInput)
                run(_flow->submit(_codeInput->code()));
        });
        column->addWidget(verify);
        auto *resend = linkButton(tr("Resent Code"), QStringLiteral("resendLink"));
        connect(resend, &QPushButton::clicked, this, [this] { _flow->resendCode(); });
        column->addWidget(linkLine(tr("Didn't get verification code ? "), resend));
        break;
    }
    case LoginState::sign_up_with_invitation_code:
        measureLabels({emailLabel});
        column->addWidget(nameFields());
        column->addWidget(textField(tr("Invitation Code"), QStringLiteral("invitationCodeField"),
                                    &_model->invitationCode));
        column->addWidget(textField(emailLabel, QStringLiteral("emailField"), &_model->email, false, true));
        column->addWidget(textField(passwordLabel, QStringLiteral("passwordField"), &_model->password, true));
        column->addWidget(submitOn(filledButton(tr("Login"), QStringLiteral("loginButton"))));
        break;
    case LoginState::change_password: {
        const QString newLabel = tr("New Password");
        const QString verifyLabel = tr("Verify Password");
        // Both captions are measured because either may be the longer one in a translation.
        measureLabels({newLabel, verifyLabel});
        column->addWidget(textField(newLabel, QStringLiteral("newPasswordField"), &_model->newPassword, true));
        column->addWidget(textField(verifyLabel, QStringLiteral("verifyPasswordField"), &_model->verifyPassword, true));
        column->addWidget(note(tr("Change password at first time.")));
        column->addWidget(submitOn(filledButton(tr("Reset Password"), QStringLiteral("resetPasswordButton"))));
        break;
    }
    }
    return screen;
}

// Runs on each changed() of the model and once from the constructor. A new state gets a new
// screen; with the same state the widgets stay, and with them the focus and cursor.
void LoginDialog::rebuild()
{
    // True on the first run whatever the state, since _shown holds nothing meaningful before that.
    const bool stateChanged = !_built || _shown != _model->state;
    _shown = _model->state;
    const bool phone = phoneLayout();
    _header->setFixedHeight(phone ? 136 : 96);
    // Exactly one of the two corner buttons shows: close where the model offers it, back
    // elsewhere.
    const bool close = _model->hasCloseButton();
    _close->setVisible(close);
    _back->setVisible(!close);
    _title->setText(SignInModel::title(_model->state));
    _title->setAlignment(_model->state == LoginState::verify_code ? Qt::AlignCenter : Qt::AlignLeft);
    _dev->setVisible(_model->development);

    if (stateChanged) {
        QWidget *old = _screen;
        _screen = buildScreen();
        if (old) {
            // The new screen takes the old one's place in the layout, so the version, device and
            // development lines below stay where they are.
            _layout->replaceWidget(old, _screen);
            // Out of the dialog at once: lookups by name find the new screen.
            old->hide();
            old->setParent(nullptr);
            // Deletion waits for the event loop because this may be running inside a click handler
            // of a button on the old screen.
            old->deleteLater();
        } else {
            // The first run also adds what stands below the screen, once. The gap of 28 or 14 is
            // therefore fixed by the size at opening, while the header height above is set anew on
            // each run.
            _layout->addWidget(_screen);
            _layout->addSpacing(phone ? 28 : 14);
            _layout->addWidget(_version);
            _layout->addWidget(_deviceRow);
            _layout->addStretch();
            _layout->addWidget(_dev);
        }
        // Tab order: the fields of the screen in order, then its buttons.
        if (!_fields.empty())
            _fields.front()->setFocus(Qt::OtherFocusReason);
        else if (_codeInput)
            _codeInput->setFocus(Qt::OtherFocusReason);
    } else {
        // Finds nothing on screens without this label, and then there is nothing to update.
        if (QLabel *error = _screen->findChild<QLabel *>(QStringLiteral("passwordError")))
            error->setVisible(_model->loginError);
        // Brings in values that changed in the model from elsewhere. Equal texts are skipped
        // because setText() moves the cursor to the end, which would disturb someone typing in the
        // middle of a field.
        for (size_t i = 0; i < _fields.size(); ++i)
            if (_fields[i]->text() != *_values[i])
                _fields[i]->setText(*_values[i]);
    }
    QString version;
    QString build;
    // Without a configuration both strings stay empty, and versionText() gets them like that.
    if (GlobalConfig::exists()) {
        const PackageInfo info = GlobalConfig::getInitilazedInstance().appInfo.packageInfo();
        version = info.version;
        build = info.buildNumber;
    }
    _version->setText(SignInModel::versionText(version, build));
    // The dialog of a first start opens before the package information has
    // loaded: the line is written again once it has.
    if (!_built && GlobalConfig::exists()) {
        // Started on the first run only. The label may be gone when the information arrives, hence
        // the guarded pointer.
        fireAndForget([](QPointer<QLabel> label) -> QCoro::Task<> {
            const PackageInfo info = co_await GlobalConfig::getInitilazedInstance().appInfo.loadedPackageInfo();
            if (label)
                label->setText(SignInModel::versionText(info.version, info.buildNumber));
        }(_version));
    }
    // Set last, as two tests above need to know whether this is the first run.
    _built = true;
}
