#pragma once

#include "app/kit/controls/quick_taps.h"

#include "app/session/shell_ui.h"

#include <QObject>
#include <QString>

#include <optional>

// The state of the sign-in dialog: its screen, the eight text fields (kept
// across screens), the login-error and development-server flags and the
// logo tap counter. The dialog draws it; SignInFlow acts on it.
class SignInModel : public QObject {
    Q_OBJECT
public:
    explicit SignInModel(QObject *parent = nullptr) : QObject(parent) {}

    LoginState state = LoginState::login;
    QString serverName;
    QString email;
    QString password;
    QString firstName;
    QString lastName;
    QString invitationCode;
    QString newPassword;
    QString verifyPassword;
    bool loginError = false;
    bool development = false;
    QuickTaps logoTaps;
    // The code that came with a sign-in link, shown in the code boxes.
    std::optional<QString> verificationCode;

    void setState(LoginState next);
    // Where the back button leads from the current screen.
    LoginState backTarget() const;
    // Login and sign-up have a close button; the others a back button.
    bool hasCloseButton() const;
    // A logo tap at `ms` (milliseconds): ten quick taps toggle the
    // development server; six more toggle it back.
    void tapLogo(qint64 ms);

    // The first screen from what the dialog was opened with. True when the
    // screen depends on the stored accounts (then call accountsRead).
    bool applyRequest(const LoginRequest &request);
    // The stored accounts arrived: none gives sign-up, else the login of the
    // current server's kind.
    void accountsRead(bool anyStored, const QString &currentServerUrl);

    struct Alert {
        QString title;
        QString message;
        bool operator==(const Alert &) const = default;
    };
    // The fields of the current screen: the first empty required field or a
    // malformed e-mail address (by the rules the server's sign-up keeps,
    // AccountRules), or none.
    std::optional<Alert> check() const;
    // What is said when a password breaks the length rule
    // (AccountRules::passwordLengthOk).
    static QString passwordLengthMessage();

    static QString title(LoginState state);
    // "LoginState." and the value's name.
    static QString stateName(LoginState state);
    // First name first only for English.
    static bool firstNameFirst();
    // "Version 1.2.3 (45)" from the version and the build number.
    static QString versionText(const QString &version, const QString &buildNumber);

signals:
    void changed();
};
