#include "gallery_fixture.h"

#include "app/dialog/login_dialog.h"
#include "model/sign_in_model.h"

namespace {

using GallerySignIn = GalleryTest;

// Every screen of the sign-in dialog, filled as a user would have it.
TEST_F(GallerySignIn, LoginDialogScreens)
{
    const std::vector<std::pair<LoginState, QString>> screens = {
        {LoginState::login, "login"},
        {LoginState::sign_up, "sign_up"},
        {LoginState::email_sign_up, "email_sign_up"},
        {LoginState::login_with_coordinator, "login_with_coordinator"},
        {LoginState::forgot_password, "forgot_password"},
        {LoginState::forgot_password_coordinator, "forgot_password_coordinator"},
        {LoginState::verify_code, "verify_code"},
        {LoginState::sign_up_with_invitation_code, "sign_up_with_invitation_code"},
        {LoginState::change_password, "change_password"},
    };
    for (const auto &[state, name] : screens) {
        shootHost(QStringLiteral("login_dialog-") + name, [state = state](Navigator *nav) {
            LoginRequest request;
            request.state = state;
            request.email = QStringLiteral("ann.lee@example.com");
            if (state == LoginState::verify_code)
                request.verificationCode = QStringLiteral("482915");
            LoginDialog *dialog = LoginDialog::open(request, nav);
            if (state == LoginState::login)
                dialog->model().loginError = true;
            if (state == LoginState::login_with_coordinator || state == LoginState::forgot_password_coordinator)
                dialog->model().serverName = QStringLiteral("acme");
            dialog->model().password = QStringLiteral("secret-password");
            dialog->model().development = state == LoginState::sign_up;
            emit dialog->model().changed();
        });
    }
}

} // namespace
