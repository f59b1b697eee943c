#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/session/shell_ui.h"
#include "app/account/sign_in_flow.h"
#include "app/account/sign_in_model.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class VerifyCodeWidget;

// The sign-in dialog: one frame whose body shows the screen of its model
// (login, sign-up, dedicated server, password reset, verification code,
// invitation code, first password change). It closes itself after a
// sign-in. While nobody is signed in it cannot be dismissed.
class LoginDialog : public BaseDialog, private SignInView {
    Q_OBJECT
public:
    LoginDialog(const LoginRequest &request, Navigator *navigator = nullptr, QWidget *parent = nullptr);
    ~LoginDialog() override;

    // Opens the dialog under the route "/login" without waiting for it.
    static LoginDialog *open(const LoginRequest &request, Navigator *navigator = nullptr);

    SignInModel &model() { return *_model; }
    SignInFlow &flow() { return *_flow; }

    // The widgets of the current screen, by object name ("emailField",
    // "passwordField", "loginButton", ...); null when not on this screen.
    template <typename T> T *part(const QString &name) const { return findChild<T *>(name); }
    VerifyCodeWidget *codeInput() const { return _codeInput; }

    static QString labelStyle();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> showSignInAlert(QString title, QString message) override;
    void closeSignIn() override;

private:
    void rebuild();
    QWidget *buildScreen();
    QWidget *textField(const QString &label, const QString &name, QString *value, bool masked = false,
                       bool emailKeyboard = false);
    QPushButton *filledButton(const QString &text, const QString &name);
    QPushButton *outlinedButton(const QString &text, const QString &name);
    QPushButton *linkButton(const QString &text, const QString &name);
    QWidget *linkLine(const QString &lead, QPushButton *link);
    QWidget *termsLine(Qt::Alignment alignment);
    QWidget *nameFields();
    void measureLabels(const QStringList &labels);
    void goTo(LoginState state);
    void run(QCoro::Task<> task);
    void closeRequested();
    bool signedIn() const;
    bool phoneLayout() const;

    QPointer<Navigator> _navigator;
    SignInModel *_model; // a child: null-checked by the running actions
    std::shared_ptr<SignInFlow> _flow; // kept alive by a running action
    QWidget *_content = nullptr;
    QVBoxLayout *_layout = nullptr;
    QWidget *_header = nullptr;
    QToolButton *_logo = nullptr;
    QToolButton *_back = nullptr;
    QToolButton *_close = nullptr;
    QLabel *_title = nullptr;
    QWidget *_screen = nullptr;
    QLabel *_version = nullptr;
    QWidget *_deviceRow = nullptr;
    QLabel *_deviceLabel = nullptr;
    QLabel *_dev = nullptr;
    VerifyCodeWidget *_codeInput = nullptr;
    QString _deviceId;
    int _labelWidth = 128;
    std::vector<QLineEdit *> _fields;
    std::vector<QString *> _values; // the model field of each of _fields
    LoginState _shown = LoginState::login;
    bool _built = false;
};
