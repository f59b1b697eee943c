/*
 * Drives the six-box code input and the sign-in dialog with simulated keys and clicks, then checks
 * the resulting state, the signed-in user and the requests the test server has counted. CodeInput
 * shows the bare input with a spy on its completed signal, while LoginDialogTest opens the whole
 * dialog on the navigator and reaches its parts by name. Screens and answers arrive on later turns
 * of the event loop, so a test polls with waitUntil() for what should happen and uses a fixed wait
 * to show that something does not. A closed dialog is deleted, so tests that see it close ask
 * loginOpen() instead of the dialog.
 */
#include "sign_in_fixture.h"

#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/account/login_dialog.h"
#include "app/kit/navigator.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "l10n/app_localizations.h"
#include "app/account/verification_code_input.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// ---------------------------------------------------------------- code input

class CodeInput : public ::testing::Test {
protected:
    // Declared before the spy, so it is destroyed after it: the spy never outlives the widget it
    // listens to.
    std::unique_ptr<VerifyCodeWidget> input;
    std::unique_ptr<QSignalSpy> completed;

    // Builds a shown, active input, since key events and focus moves need a real window. Six boxes
    // of 44 with five gaps of 16 take 344, so the width of 400 leaves the gaps unshrunk. The spy
    // is attached before the events are processed, so a completed signal sent from that first turn
    // would be counted.
    void make(const QString &initial = QString())
    {
        input = std::make_unique<VerifyCodeWidget>(44, 16, QFont(), initial);
        input->resize(400, 60);
        input->show();
        QApplication::setActiveWindow(input.get());
        completed = std::make_unique<QSignalSpy>(input.get(), &VerifyCodeWidget::completed);
        QApplication::processEvents();
    }
    // A key typed into the current box, and the focus move that follows.
    void type(const QString &keys)
    {
        // The current box is looked up again for each character because the one before may have
        // moved it. Without the processEvents() call the next key could still go to the old box.
        for (const QChar c : keys) {
            QTest::keyClick(input->box(input->currentBox()), c.toLatin1());
            QApplication::processEvents();
        }
    }
};

// Five characters must stay silent and the sixth must send the whole code, not just the last
// character. The current box then stays at index 5, as there is no seventh to move to, and the
// five boxes before it are disabled.
TEST_F(CodeInput, TypingMovesOnAndReportsOnceAtTheSixthBox)
{
    make();
    type(QStringLiteral("12345"));
    EXPECT_EQ(completed->count(), 0);
    type(QStringLiteral("6"));
    ASSERT_EQ(completed->count(), 1);
    EXPECT_EQ(completed->at(0).at(0).toString(), QStringLiteral("123456"));
    EXPECT_EQ(input->currentBox(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(input->box(i)->isEnabled());
}

// After "123" the current box is 3 and empty, so Backspace has nothing to erase there: it steps
// back to box 2 and removes the "3", leaving "12". The "7" typed next lands in box 2 and moves on
// to box 3 again.
TEST_F(CodeInput, BackspaceInAnEmptyBoxErasesThePreviousCharacter)
{
    make();
    type(QStringLiteral("123"));
    ASSERT_EQ(input->currentBox(), 3);
    QTest::keyClick(input->box(3), Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_EQ(input->currentBox(), 2);
    EXPECT_EQ(input->code(), QStringLiteral("12"));
    type(QStringLiteral("7"));
    EXPECT_EQ(input->code(), QStringLiteral("127"));
    EXPECT_EQ(input->currentBox(), 3);
    // Emptying the first box moves nothing; one character in a later box
    // neither.
    input->handleChange(0, QString());
    // Box 4 is filled from outside while box 3 is current. The focus follows typing in the current
    // box, not a change reported for another one.
    input->handleChange(4, QStringLiteral("9"));
    EXPECT_EQ(input->currentBox(), 3);
}

// A code from a link fills the boxes but is never reported by itself: only
// the user's Enter (or the owner's button) sends it.
TEST_F(CodeInput, AGivenCodeWaitsForTheUser)
{
    // Eight characters are given on purpose: the input keeps the first six, "123456", and drops
    // the rest.
    make(QStringLiteral("12345678"));
    QSignalSpy submitted(input.get(), &VerifyCodeWidget::submitted);
    // Gives a signal sent from a timer or a later turn the time to show up; a check made at once
    // would pass too early.
    QTest::qWait(50);
    EXPECT_EQ(completed->count(), 0);
    EXPECT_EQ(input->code(), QStringLiteral("123456"));
    // Enter sends submitted, a signal apart from completed, which is how an owner can tell a
    // confirmed code from one that was just typed to its end.
    QTest::keyClick(input->box(input->currentBox()), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("123456"));
}

// Six boxes of 44 take 264. A width of 300 leaves 36 for five gaps, so 7.2 each; 200 is too narrow
// even for the boxes, and the gap stops at 0 instead of going negative; 600 would allow 67.2, but
// the wanted 16 is the upper limit.
TEST_F(CodeInput, GapSharesTheShortfall)
{
    EXPECT_DOUBLE_EQ(VerifyCodeWidget::gapFor(300, 44, 16), 7.2);
    EXPECT_DOUBLE_EQ(VerifyCodeWidget::gapFor(200, 44, 16), 0);
    EXPECT_DOUBLE_EQ(VerifyCodeWidget::gapFor(600, 44, 16), 16);
}

// The clipboard is given a known text first, so that any copy would replace it. Ctrl+X is tried as
// well as Ctrl+C, and the code must still be whole afterwards: a cut that erased the box without
// copying would fail too.
TEST_F(CodeInput, NothingReachesTheClipboard)
{
    make(QStringLiteral("654321"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    VerifyCodeBox *box = input->box(input->currentBox());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(input->code(), QStringLiteral("654321"));
}

// ---------------------------------------------------------------- the dialog

class LoginDialogTest : public SignInDialogTest {
protected:
    // Runs one round of events, so the dialog is laid out and its first queued work has had a
    // turn. The result is a plain pointer; a test that goes on after the dialog may have closed
    // stores it in a QPointer, which turns null on deletion.
    LoginDialog *open(const LoginRequest &request = LoginRequest{})
    {
        LoginDialog *dialog = LoginDialog::open(request, nav);
        QApplication::processEvents();
        return dialog;
    }
    // The type and the name must both fit the widget. Callers check the result for null before
    // use, so that a renamed widget is reported by its name and does not crash the test.
    template <typename T> T *part(LoginDialog *dialog, const char *name)
    {
        return dialog->part<T>(QString::fromLatin1(name));
    }
    // Clears the field first, so a second call replaces the text of the first instead of adding to
    // it. The ASSERT inside returns from this helper, not from the calling test, which goes on
    // with its next line.
    void typeInto(LoginDialog *dialog, const char *name, const QString &text)
    {
        QLineEdit *field = part<QLineEdit>(dialog, name);
        ASSERT_TRUE(field) << name;
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Processes events after the click, so a screen change that needs no answer from the server
    // can be checked on the next line. A change that waits for an answer still needs waitUntil().
    void click(LoginDialog *dialog, const char *name)
    {
        QPushButton *button = part<QPushButton>(dialog, name);
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Goes by the name of the top route and not by a dialog pointer, so it can be asked after the
    // dialog has been deleted.
    bool loginOpen() const { return nav->topRoute().name == Navigator::loginRoute(); }
    // The text of an open alert, closing it.
    QString takeAlert()
    {
        // An alert may appear some turns after the action that caused it, hence the wait. When
        // none comes the result is an empty string, so the caller's comparison with the expected
        // text fails.
        if (!waitUntil([&] { return qobject_cast<CommonAlertDialog *>(nav->topDialog()) != nullptr; }, 3000))
            return QString();
        auto *alert = qobject_cast<CommonAlertDialog *>(nav->topDialog());
        // Copied before the click on OK, because the label belongs to the alert that the click
        // closes.
        const QString text = alert->contentLabel()->text();
        QTest::mouseClick(alert->okButton(), Qt::LeftButton);
        QApplication::processEvents();
        return text;
    }
};

// The first minute of a new user: no account stored turns the dialog to
// sign-up; sign-up by e-mail, then the mailed code, signs in and closes.
TEST_F(LoginDialogTest, SignUpCodeSignedIn)
{
    QPointer<LoginDialog> dialog = open();
    // The dialog starts out elsewhere and turns to sign-up only after it has looked for a stored
    // account, so the state has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return dialog->model().state == LoginState::sign_up; }));
    click(dialog, "emailSignUpButton");
    ASSERT_EQ(dialog->model().state, LoginState::email_sign_up);
    typeInto(dialog, "firstNameField", QStringLiteral("Ann"));
    typeInto(dialog, "lastNameField", QStringLiteral("Lee"));
    typeInto(dialog, "emailField", QStringLiteral("ann@example.com"));
    typeInto(dialog, "passwordField", QStringLiteral("goodpass1"));
    click(dialog, "signUpButton");
    ASSERT_TRUE(waitUntil([&] { return dialog->model().state == LoginState::verify_code; }));
    ASSERT_TRUE(dialog->codeInput());
    // The code is read straight from the server, in place of the mail. Typing its last character
    // is enough to send it, so no button is clicked here, unlike for a code that came with a link.
    for (const char c : server.verifyCodeOf(QStringLiteral("ann@example.com")).toStdString()) {
        QTest::keyClick(dialog->codeInput()->box(dialog->codeInput()->currentBox()), c);
        QApplication::processEvents();
    }
    // Success closes the dialog, so the wait asks the navigator; reading dialog->model() here
    // could go through a null pointer.
    ASSERT_TRUE(waitUntil([&] { return !loginOpen(); }));
    ASSERT_TRUE(config().user());
    EXPECT_EQ(config().user()->userName, QStringLiteral("ann@example.com"));
    EXPECT_FALSE(loginOpen());
}

// The links between sign-up and login answer Enter as they answer Space and
// a click.
TEST_F(LoginDialogTest, EnterFollowsTheFocusedLinks)
{
    QPointer<LoginDialog> dialog = open();
    ASSERT_TRUE(waitUntil([&] { return dialog->model().state == LoginState::sign_up; }));
    // One link to follow: the key that presses it and the screen it must lead to.
    struct Step {
        const char *link;
        Qt::Key key;
        LoginState to;
    };
    // The order matters, because the second link is on the screen that the first one opens.
    // Between them the two steps cover both Enter keys, Key_Return and the keypad's Key_Enter.
    for (const Step &step : {Step{"loginLink", Qt::Key_Return, LoginState::login},
                             Step{"signUpLink", Qt::Key_Enter, LoginState::sign_up}}) {
        // Set inside the wait and looked up anew on each try, since the screen holding the link
        // may not exist or be visible yet.
        QPushButton *link = nullptr;
        // A new screen shows on the next turn of the event loop.
        ASSERT_TRUE(waitUntil([&] { return (link = part<QPushButton>(dialog, step.link)) && link->isVisible(); }))
            << step.link;
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, step.key);
        ASSERT_TRUE(waitUntil([&] { return dialog && dialog->model().state == step.to; })) << step.link;
    }
}

// The dialog of a first start opens in the same turn as the configuration,
// before the package information has loaded: its version line still ends
// up with the real version, not "Unknown".
TEST_F(LoginDialogTest, VersionLineShowsTheRealVersion)
{
    // The old configuration is destroyed before the new one is made, so the two never exist side
    // by side.
    ownedConfig.reset();
    ownedConfig = std::make_unique<GlobalConfig>();
    ownedConfig->start();
    GlobalConfig &fresh = *ownedConfig;
    fresh.clearAllQueues = [] {};
    fresh.getGlobal().setUi(&ui);
    // Checks the precondition: if the package information had already loaded, the rest of the test
    // would prove nothing.
    ASSERT_EQ(fresh.appInfo.packageInfo().version, QStringLiteral("Unknown"));
    // Opened directly and not through the fixture's open(), which processes events and could let
    // the package information load before the line's first text is written.
    QPointer<LoginDialog> dialog = LoginDialog::open(LoginRequest{LoginState::sign_up, {}, {}, {}, {}}, nav);
    ASSERT_TRUE(dialog);
    auto *line = dialog->findChild<QLabel *>(QStringLiteral("version"));
    ASSERT_TRUE(line);
    // Built from the compiled-in version and number, not from appInfo, so the expected text does
    // not depend on the load being tested.
    const QString expected = SignInModel::versionText(AppInfo::builtVersion(), AppInfo::builtNumber());
    EXPECT_TRUE(waitUntil([&] { return line->text() == expected; })) << line->text().toStdString();
    EXPECT_FALSE(line->text().contains(QStringLiteral("Unknown")));
    // Another screen of the same dialog writes the line again: still real.
    QPushButton *login = dialog->findChild<QPushButton *>(QStringLiteral("loginLink"));
    ASSERT_TRUE(login);
    QTest::mouseClick(login, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->model().state == LoginState::login; }));
    QApplication::processEvents();
    EXPECT_EQ(line->text(), expected);
    EXPECT_EQ(fresh.appInfo.packageInfo().version, AppInfo::builtVersion());
}

// Online, a refused password appears as a label inside the dialog, which stays open; no alert is
// involved. The password is sent with Enter in its field, so the login button is not needed.
TEST_F(LoginDialogTest, RefusedPasswordShowsPasswordErrorEnterSubmits)
{
    // Some account has to be stored, or the dialog would turn to sign-up. It is not Ann's, which
    // shows that a stored user does not tie the login to that account.
    runTask(store().insertUser([] {
        UserBean u;
        u.userId = QStringLiteral("someone");
        u.userName = QStringLiteral("x@example.com");
        return u;
    }()));
    server.addUser(kAnnEmail(), QStringLiteral("password1"));
    LoginDialog *dialog = open();
    // Leaves time for the switch to sign-up that would happen without a stored account, so the
    // next check sees the settled state.
    QTest::qWait(50);
    ASSERT_EQ(dialog->model().state, LoginState::login);
    QLabel *error = part<QLabel>(dialog, "passwordError");
    ASSERT_TRUE(error);
    // isVisibleTo() asks whether the label would show if the dialog does, so the result does not
    // depend on the window really being on screen.
    EXPECT_FALSE(error->isVisibleTo(dialog));
    typeInto(dialog, "emailField", kAnnEmail());
    typeInto(dialog, "passwordField", QStringLiteral("wrong"));
    QTest::keyClick(part<QLineEdit>(dialog, "passwordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->model().loginError; }));
    EXPECT_TRUE(part<QLabel>(dialog, "passwordError")->isVisibleTo(dialog));
    EXPECT_EQ(part<QLabel>(dialog, "passwordError")->text(), QStringLiteral("Password Error"));
    EXPECT_TRUE(loginOpen());
}

// Nobody signed in: Escape does nothing and the close button explains why.
TEST_F(LoginDialogTest, CannotBeDismissedBeforeASignIn)
{
    LoginRequest request;
    request.state = LoginState::login;
    QPointer<LoginDialog> dialog = open(request);
    // The key goes to the widget that has the focus, as a real one would, or to the navigator
    // itself when nothing inside it is focused.
    QTest::keyClick(nav->focusWidget() ? nav->focusWidget() : nav, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dialog);
    QTest::mouseClick(dialog->part<QToolButton>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_EQ(takeAlert(), QStringLiteral("App need login first."));
    EXPECT_TRUE(dialog);
    // Back from a screen goes to its one target, not through a history.
    click(dialog, "dedicatedServerButton");
    // This screen was reached from the coordinator's login, and Back must return there:
    // login_with_coordinator, not the plain login the dialog began with.
    click(dialog, "forgotPasswordButton");
    EXPECT_EQ(dialog->model().state, LoginState::forgot_password_coordinator);
    QTest::mouseClick(dialog->part<QToolButton>(QStringLiteral("backButton")), Qt::LeftButton);
    EXPECT_EQ(dialog->model().state, LoginState::login_with_coordinator);
}

// A login link fills the code in; only the user's tap verifies it.
TEST_F(LoginDialogTest, LinkCodeIsFilledButNotSubmitted)
{
    const QString id = server.addUser(kAnnEmail(), QStringLiteral("password1"));
    // An unverified account is what makes signIn() return 1 below; the verified accounts of the
    // other tests give 0.
    server.editUser(kAnnEmail(), [](FolvanexServer::User &u) { u.verified = false; });
    const QString code = server.issueVerifyCode(kAnnEmail());
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 1); // a session for the code
    LoginRequest request;
    request.state = LoginState::verify_code;
    request.email = kAnnEmail();
    request.verificationCode = code;
    QPointer<LoginDialog> dialog = open(request);
    ASSERT_TRUE(dialog->codeInput());
    EXPECT_EQ(dialog->codeInput()->code(), code);
    // Time for a request that should not be sent to reach the server and be counted.
    QTest::qWait(200);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/verifyCode")), 0);
    EXPECT_TRUE(dialog);
    click(dialog, "verifyButton");
    ASSERT_TRUE(waitUntil([&] { return !loginOpen(); }));
    // Exactly one request: the click sent the code, and filling it in did not send it a second
    // time.
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/verifyCode")), 1);
    ASSERT_TRUE(config().user());
    EXPECT_EQ(config().user()->userId, id);
}

// Right after Logout the sign-in dialog takes the next account's Login at
// once, though the server has not answered the signed-out account's logout
// yet: nobody waits for that answer, so nothing holds the dialog up for it.
TEST_F(LoginDialogTest, TheNextLoginGoesOutWhileTheLogoutIsUnanswered)
{
    server.addUser(kAnnEmail(), QStringLiteral("password1"));
    const QString bobId = server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("password2"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    FolvanexServer::Fault late;
    late.delayMs = 60000; // longer than the test
    server.addFault(QStringLiteral("/api/logout"), late);
    runTask(account().logout());
    // Makes sure the logout is really under way and held back by the server before the next
    // account signs in. The local user is gone already, as the next check shows.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/logout")) == 1; }));
    ASSERT_FALSE(config().user());

    QPointer<LoginDialog> dialog = open();
    typeInto(dialog, "emailField", QStringLiteral("bob@example.com"));
    typeInto(dialog, "passwordField", QStringLiteral("password2"));
    click(dialog, "loginButton");
    // The limit of 15000 is far below the 60000 by which the logout answer is delayed, so a login
    // that waited for that answer would fail here.
    ASSERT_TRUE(waitUntil([&] { return !loginOpen(); }, 15000))
        << server.requestCount(QStringLiteral("/api/login")) << " login requests";
    // One request from Ann's sign-in and one from Bob's, so the dialog sent its login once.
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), 2);
    ASSERT_TRUE(config().user());
    EXPECT_EQ(config().user()->userId, bobId);
}

// With the network down the password is judged without the server. A wrong one is refused with an
// alert, where the online login shows its label, and the dialog must be usable again for a second
// try.
TEST_F(LoginDialogTest, OfflineSignInWithAStoredAccount)
{
    const QString id = storeSignedIn(kAnnEmail(), QStringLiteral("password1"));
    network.connected = false;
    LoginRequest request;
    request.email = kAnnEmail();
    QPointer<LoginDialog> dialog = open(request);
    typeInto(dialog, "passwordField", QStringLiteral("nope"));
    click(dialog, "loginButton");
    EXPECT_EQ(takeAlert(), QStringLiteral("Password Error"));
    // The first attempt has to be over before the next click, or the second login would start
    // while the flow is still busy.
    ASSERT_TRUE(waitUntil([&] { return !dialog->flow().busy(); }));
    typeInto(dialog, "passwordField", QStringLiteral("password1"));
    // The alert must be gone and the dialog on top again, or the click below would test the wrong
    // thing. The check of the model after it shows that the typed password arrived.
    ASSERT_EQ(nav->topDialog(), dialog.data());
    ASSERT_EQ(dialog->model().password, QStringLiteral("password1"));
    click(dialog, "loginButton");
    // The closed dialog is deleted later: an event loop must run.
    QTest::qWait(100);
    // The text after << is evaluated only on failure, so takeAlert() does not hold up a passing
    // run; on a failing one it reports the alert that kept the dialog open.
    ASSERT_TRUE(waitUntil([&] { return !loginOpen(); })) << takeAlert().toStdString();
    EXPECT_TRUE(waitUntil([&] { return config().user() && config().user()->userId == id; }));
}

} // namespace
