/*
 * Takes the gallery pictures of the sign-in dialog and of the dialogs around a signed-in account.
 * The sign-in screens need no account: each opens from a LoginRequest, then its model is filled by
 * hand and told to announce the change. The account dialogs run on the sign-in fixture, where one
 * user is signed in and two more are stored before the first picture. They share one test body, so
 * configuration set for one picture stays in force for those after it, and the order of the shots
 * matters.
 */
#include "gallery_fixture.h"

#include "app/account/login_dialog.h"
#include "app/account/sign_in_model.h"
#include "app/account/about_info_dialog.h"
#include "app/account/licence_page.h"
#include "app/account/change_password_dialog.h"
#include "app/account/feedback_dialog.h"
#include "app/account/profile_dialog.h"
#include "app/account/settings_dialog.h"
#include "app/account/switch_account_dialog.h"
#include "app/account/switch_account_remove_dialog.h"
#include "account/sign_in_fixture.h"

#include <QScrollBar>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using GallerySignIn = GalleryTest;

// Every screen of the sign-in dialog, filled as a user would have it.
TEST_F(GallerySignIn, LoginDialogScreens)
{
    // Pairs each state with the ending of its picture's name. A state missing here is simply not
    // shot; nothing checks that the table is complete.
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
        // The init-capture gives the lambda its own copy of the state; before C++20 a structured
        // binding cannot be captured directly.
        shootHost(QStringLiteral("login_dialog-") + name, [state = state](Navigator *nav) {
            LoginRequest request;
            request.state = state;
            request.email = QStringLiteral("ann.lee@example.com");
            if (state == LoginState::verify_code)
                request.verificationCode = QStringLiteral("482915");
            // The request only carries the state, the address and the code; what follows is set on
            // the model once the dialog exists.
            LoginDialog *dialog = LoginDialog::open(request, nav);
            if (state == LoginState::login)
                dialog->model().loginError = true;
            if (state == LoginState::login_with_coordinator || state == LoginState::forgot_password_coordinator)
                dialog->model().serverName = QStringLiteral("acme");
            dialog->model().password = QStringLiteral("secret-password");
            dialog->model().development = state == LoginState::sign_up;
            // The fields above are written straight into the model, which announces nothing by
            // itself, so the change is signalled once after the last of them.
            emit dialog->model().changed();
        });
    }
}

} // namespace

// ---------------------------------------------------------------- account dialogs


namespace {

// The account dialogs need a signed-in user and stored accounts: the
// sign-in fixture gives a real store and the loopback server.
class GalleryAccounts : public SignInTest {
protected:
    // The base goes first, since the server and the store used below are its own. Ann has to be
    // registered before she can sign in.
    void SetUp() override
    {
        SignInTest::SetUp();
        server.addUser(kAnnEmail(), QStringLiteral("password1"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        // Fatal on purpose: when SetUp fails this way the test body is not run, so no pictures are
        // taken without an account.
        ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
        for (const auto &[id, email, first, last] :
             {std::tuple{"u-bob", "bob.tanaka@example.com", "Bob", "Tanaka"},
              std::tuple{"u-kei", "kei.sato@acme.example", "Kei", "Sato"}}) {
            UserBean user;
            user.userId = QString::fromLatin1(id);
            user.userName = QString::fromLatin1(email);
            user.firstName = QString::fromLatin1(first);
            user.lastName = QString::fromLatin1(last);
            user.url = QStringLiteral("https://acme.folvanex.example");
            // Each insert is run to its end here, so both accounts are stored before the switch
            // dialog is shot.
            runTask(store().insertUser(user));
        }
    }
    void TearDown() override
    {
        SignInTest::TearDown();
    }
    // The 50 ms are a fixed pause, not a wait for animations as in the sharing gallery. A dialog
    // that needs longer has to wait inside its own `open`, as the tabs shot does with 400 ms.
    void shoot(const QString &name, const std::function<void(Navigator *)> &open)
    {
        // These dialogs are given 50 ms of the event loop to come to rest.
        shootNavigator(name, open, [] { QTest::qWait(50); });
    }
};

TEST_F(GalleryAccounts, AccountDialogs)
{
    shoot(QStringLiteral("switch_account_dialog"), [](Navigator *nav) { SwitchAccountDialog::open(nav); });
    shoot(QStringLiteral("switch_account_remove_dialog"), [](Navigator *nav) {
        auto *dialog = new RemoveAccountDialog(kAnnEmail());
        // The typed address is the very one the dialog was made for, so the picture shows the
        // field filled with a matching entry.
        dialog->field()->setText(kAnnEmail());
        nav->openDialog(dialog);
    });
    shoot(QStringLiteral("change_password_dialog"), [](Navigator *nav) {
        auto *dialog = new ChangePasswordDialog(nav);
        dialog->passwordField()->setText(QStringLiteral("password1"));
        dialog->newPasswordField()->setText(QStringLiteral("short"));
        // Run by hand so that the picture shows what the check makes of the five-letter new
        // password.
        dialog->model().check();
        nav->openDialog(dialog);
    });
    shoot(QStringLiteral("profile_dialog"), [](Navigator *nav) { ProfileDialog::open(nav); });
    shoot(QStringLiteral("settings_dialog"), [](Navigator *nav) { SettingsDialog::open(nav); });
    // The list scrolled to its end: the last rows whole, nothing squeezed.
    shoot(QStringLiteral("settings_dialog-scrolled"), [](Navigator *nav) {
        SettingsDialog *dialog = SettingsDialog::open(nav);
        // The list needs its layout before it can be scrolled: until then the maximum may still be
        // 0, and setting it would leave the list at the top.
        QTest::qWait(50);
        if (auto *area = dialog->findChild<QScrollArea *>(QStringLiteral("settingsScroll")))
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    });
    // Set only now, so the settings pictures above are taken without these two tabs, and before
    // the dialog below opens, so that it finds them.
    config().workgroupTabs = {ManagedUserGroup(QStringLiteral("Sales"), QStringLiteral("wg-1")),
                              ManagedUserGroup(QStringLiteral("Support"), QStringLiteral("wg-2"))};
    shoot(QStringLiteral("settings_dialog-tabs"), [](Navigator *nav) {
        SettingsDialog *dialog = SettingsDialog::open(nav);
        // One tab of each kind: Support (wg-2) is ignored while Sales (wg-1) stays.
        dialog->model().ignoreTabs << QStringLiteral("wg-2");
        dialog->controller().setState(false, QStringLiteral("tabs"));
        QTest::qWait(400);
    });
    shoot(QStringLiteral("about_dialog"), [](Navigator *nav) { AboutInfoDialog::open(nav); });
    // The licence page over About, and one library's licence text.
    shoot(QStringLiteral("about_licences"), [](Navigator *nav) {
        AboutInfoDialog *about = AboutInfoDialog::open(nav);
        QTest::qWait(20);
        // Found by object name. If no such button exists the shot does not fail; it shows the
        // About dialog alone.
        if (auto *show = about->findChild<QPushButton *>(QStringLiteral("licensesButton")))
            show->click();
    });
    shoot(QStringLiteral("about_licence_text"), [](Navigator *nav) {
        // The page is made directly with a fixed version text, so the picture does not change with
        // the program's version.
        auto *page = new LicencePage(QStringLiteral("Version 1.0.0 (1)"), [] {});
        nav->openDialog(page, page->routeOptions());
        QTest::qWait(20);
        // Stands for a click on the first library. The count is checked because item(0) is null on
        // an empty list, and the 20 ms above are the time the list has to fill.
        if (page->list()->count() > 0)
            emit page->list()->itemClicked(page->list()->item(0));
    });
    shoot(QStringLiteral("feedback_dialog"), [](Navigator *nav) {
        FeedbackDialog *dialog = FeedbackDialog::open(nav);
        dialog->commentField()->setPlainText(sampleText("The search could also look inside Word files.",
                                                 "Wordファイルの中身も検索できると助かります。"));
    });
}

} // namespace
