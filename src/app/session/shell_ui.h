#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The screens of the sign-in dialog, in its order.
enum class LoginState {
    login,
    sign_up,
    email_sign_up,
    login_with_coordinator,
    forgot_password,
    forgot_password_coordinator,
    verify_code,
    sign_up_with_invitation_code,
    change_password,
};

// What the sign-in dialog opens with; every field optional.
struct LoginRequest {
    std::optional<LoginState> state;
    std::optional<QString> email;
    std::optional<QString> server;
    std::optional<QString> invitationCode;
    std::optional<QString> verificationCode;
    bool operator==(const LoginRequest &) const = default;
};

// What the account actions, deep links and navigation need of the window:
// its page stack and dialogs. The main window implements it over the
// Navigator; tests use a recording stub.
class ShellUi {
public:
    virtual ~ShellUi() = default;
    // Closes pages and dialogs above the main page until the top is the
    // main page or the sign-in dialog; true when the sign-in dialog is open.
    virtual bool popToLoginOrRoot() = 0;
    // Closes every page and dialog above the main page.
    virtual void popToRoot() = 0;
    // Shows the sign-in dialog (route "/login") over the current page.
    virtual void showLoginDialog(const LoginRequest &request) = 0;
    // A yes/no question; true for yes.
    virtual QCoro::Task<bool> confirm(QString title, QString text) = 0;
    virtual void openDrawer() = 0;
    // Shows the sign-in dialog unless it is open already (whatever is above
    // it is closed then).
    void showLogin()
    {
        if (!popToLoginOrRoot())
            showLoginDialog(LoginRequest{});
    }
    // Loads the book list again when it is shown (the account's books may
    // have changed without the page changing).
    virtual void reloadBooks() {}
};
