#include "sign_in_fixture.h"

#include "net/http_service.h"
#include "support/slow_keyring.h"
#include "account/account_rules.h"
#include "base/async.h"
#include "base/keyed_turns.h"
#include "base/log.h"

#include <QDirIterator>
#include <QLoggingCategory>

namespace {

using SignInFlows = SignInTest;

const QString kAnn = QStringLiteral("ann@example.com");

// ---------------------------------------------------------------- model rules

TEST(SignInModelRules, CheckReportsTheFirstProblemOfTheScreen)
{
    struct Case {
        LoginState state;
        QString serverName, email, password;
        QString expected; // "" none, "empty", "email"
    };
    const std::vector<Case> cases = {
        {LoginState::login, "", "ann@example.com", "pw", ""},
        {LoginState::login, "", "not-an-email", "", "empty"}, // empty wins over a malformed address
        {LoginState::login, "", "not-an-email", "pw", "email"},
        {LoginState::login, "", "a@b.c", "pw", "email"}, // two letters at least after the dot
        {LoginState::login, "", " ", "pw", "email"}, // a blank is not empty
        {LoginState::login_with_coordinator, "acme", "ann", "pw", ""}, // account need not be an address
        {LoginState::login_with_coordinator, "", "ann", "pw", "empty"},
        {LoginState::forgot_password, "", "bad", "", "email"},
        {LoginState::forgot_password_coordinator, "acme", "ann", "", ""},
        {LoginState::verify_code, "", "", "", ""},
        {LoginState::sign_up, "", "", "", ""},
    };
    for (const Case &c : cases) {
        SignInModel model;
        model.state = c.state;
        model.serverName = c.serverName;
        model.email = c.email;
        model.password = c.password;
        const auto problem = model.check();
        const QString got = !problem ? QString()
            : problem->message.contains(QLatin1String("empty")) ? QStringLiteral("empty")
                                                                : QStringLiteral("email");
        EXPECT_EQ(got, c.expected) << SignInModel::stateName(c.state).toStdString() << " " << c.email.toStdString();
        if (problem) {
            EXPECT_EQ(problem->title, QStringLiteral("Warning"));
        }
    }
    SignInModel change;
    change.state = LoginState::email_sign_up;
    change.email = kAnn;
    change.password = QStringLiteral("password");
    change.firstName = QStringLiteral("Ann");
    EXPECT_EQ(change.check()->message, QStringLiteral("Input Field can not be empty!")); // last name missing
}

TEST(SignInModelRules, LogoTapsToggleTheDevelopmentServer)
{
    SignInModel model;
    qint64 t = 10'000;
    for (int i = 0; i < 9; ++i)
        model.tapLogo(t += 500);
    EXPECT_FALSE(model.development);
    model.tapLogo(t += 500);
    EXPECT_TRUE(model.development);
    for (int i = 0; i < 5; ++i)
        model.tapLogo(t += 900);
    EXPECT_TRUE(model.development);
    model.tapLogo(t += 900);
    EXPECT_FALSE(model.development); // six more
    // A pause of more than a second starts again at one.
    SignInModel fresh;
    for (int i = 0; i < 9; ++i)
        fresh.tapLogo(t += 100);
    fresh.tapLogo(t += 1001);
    EXPECT_EQ(fresh.logoTaps.count, 1);
    EXPECT_FALSE(fresh.development);
}

TEST(SignInModelRules, VersionTextAndBackTargets)
{
    EXPECT_EQ(SignInModel::versionText("1.2.3.45", "9"), QStringLiteral("Version 1.2.3 (45)"));
    EXPECT_EQ(SignInModel::versionText("1.2.3", "7"), QStringLiteral("Version 1.2.3 (7)"));
    EXPECT_EQ(SignInModel::versionText("1.2.3", ""), QStringLiteral("Version 1.2.3 (0)"));
    SignInModel model;
    const std::vector<std::pair<LoginState, LoginState>> back = {
        {LoginState::forgot_password_coordinator, LoginState::login_with_coordinator},
        {LoginState::email_sign_up, LoginState::sign_up},
        {LoginState::verify_code, LoginState::login},
        {LoginState::change_password, LoginState::login},
        {LoginState::sign_up_with_invitation_code, LoginState::login},
    };
    for (const auto &[from, to] : back) {
        model.state = from;
        EXPECT_EQ(model.backTarget(), to) << SignInModel::stateName(from).toStdString();
    }
    EXPECT_EQ(SignInModel::stateName(LoginState::verify_code), QStringLiteral("LoginState.verify_code"));
    EXPECT_TRUE(AccountRules::passwordLengthOk(QString(8, 'a')));
    EXPECT_TRUE(AccountRules::passwordLengthOk(QString(32, 'a')));
    EXPECT_FALSE(AccountRules::passwordLengthOk(QString(7, 'a')));
    EXPECT_FALSE(AccountRules::passwordLengthOk(QString(33, 'a')));
}

// A dedicated server is named, never addressed: only a host name under the
// service domain, always https.
TEST(ServerAddressRules, DedicatedServerAcceptsOnlyAHostName)
{
    ServerAddresses a; // folvanex.example, labels app and dev
    const QString d = QStringLiteral(".folvanex.example");
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"acme", "https://acme" + d},
        {"Acme", "https://acme" + d},
        {"httpcorp", "https://httpcorp" + d}, // starts with "http", still https
        {"acme.folvanex.example", "https://acme" + d}, // not extended again
        {"ACME.FOLVANEX.EXAMPLE", "https://acme" + d},
        {"team-2", "https://team-2" + d},
        {"http://evil.test/x?", std::nullopt},
        {"https://acme.folvanex.example", std::nullopt},
        {"acme.evil.test", std::nullopt},
        {"a.acme.folvanex.example", "https://a.acme" + d},
        {"evil.test/", std::nullopt},
        {"acme:8080", std::nullopt},
        {"user@acme", std::nullopt},
        {"-acme", std::nullopt},
        {"ac me", std::nullopt},
        {"", std::nullopt},
        {".folvanex.example", std::nullopt},
    };
    for (const auto &[typed, expected] : cases)
        EXPECT_EQ(a.dedicatedServerUrl(typed), expected) << typed.toStdString();

    EXPECT_TRUE(a.checkUrl("https://acme" + d));
    EXPECT_TRUE(a.checkUrl("acme" + d));
    EXPECT_FALSE(a.checkUrl("https://app" + d));
    EXPECT_FALSE(a.checkUrl("https://dev" + d));
    EXPECT_FALSE(a.checkUrl("http://127.0.0.1:8080"));
    EXPECT_FALSE(a.checkUrl(""));
    EXPECT_TRUE(a.checkUrl("https://App" + d)); // case-sensitive
    EXPECT_EQ(a.serverLabel("https://x.acme" + d), QStringLiteral("acme"));
}

TEST(SignInModelRules, FirstScreenFromTheRequest)
{
    const QString d = QStringLiteral(".folvanex.example");
    {
        SignInModel model;
        EXPECT_TRUE(model.applyRequest(LoginRequest{}));
        EXPECT_EQ(model.state, LoginState::login);
        model.accountsRead(false, QString());
        EXPECT_EQ(model.state, LoginState::sign_up);
    }
    {
        SignInModel model;
        EXPECT_TRUE(model.applyRequest(LoginRequest{}));
        model.accountsRead(true, "https://acme" + d);
        EXPECT_EQ(model.state, LoginState::login_with_coordinator);
        EXPECT_TRUE(model.serverName.isEmpty()); // only a given URL fills it
    }
    {
        SignInModel model;
        LoginRequest r;
        r.email = kAnn;
        r.server = "https://Acme" + d;
        EXPECT_FALSE(model.applyRequest(r));
        EXPECT_EQ(model.state, LoginState::login_with_coordinator);
        EXPECT_EQ(model.serverName, QStringLiteral("Acme"));
        EXPECT_EQ(model.email, kAnn);
        EXPECT_TRUE(model.password.isEmpty());
    }
    {
        SignInModel model;
        LoginRequest r;
        r.server = "dev" + d;
        model.applyRequest(r);
        EXPECT_TRUE(model.development);
        EXPECT_EQ(model.serverName, QStringLiteral("dev"));
        EXPECT_EQ(model.state, LoginState::login);
    }
    {
        SignInModel model;
        LoginRequest r;
        r.state = LoginState::verify_code;
        r.verificationCode = QStringLiteral("123456");
        model.applyRequest(r);
        EXPECT_EQ(model.state, LoginState::verify_code);
        EXPECT_EQ(model.verificationCode, QStringLiteral("123456"));
    }
}

// ---------------------------------------------------------------- flows

// Sign-up, then the mailed code: a wrong code keeps the screen, the right
// one signs the new account in and closes.
TEST_F(SignInFlows, SignUpThenCodeSignsIn)
{
    model->state = LoginState::email_sign_up;
    model->firstName = QStringLiteral("Ann");
    model->lastName = QStringLiteral("Lee");
    fill(LoginState::email_sign_up, kAnn, QStringLiteral("short7!"));
    runTask(flow->submit());
    EXPECT_EQ(alerts, QStringList{"|" + SignInModel::passwordLengthMessage()});
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/signup")), 0);

    model->password = QString(33, 'x');
    runTask(flow->submit());
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/signup")), 0);

    model->password = QStringLiteral("12345678");
    runTask(flow->submit());
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/signup")), 1);
    EXPECT_EQ(server.lastRequest(QStringLiteral("/api/login"))->json()["userName"], "ann@example.com");
    EXPECT_EQ(model->state, LoginState::verify_code);
    EXPECT_FALSE(config().user());

    const QString code = server.verifyCodeOf(kAnn);
    ASSERT_EQ(code.size(), 6);
    runTask(flow->submit(code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000")));
    EXPECT_EQ(model->state, LoginState::verify_code);
    EXPECT_EQ(closes, 0);

    runTask(flow->submit(code));
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(config().user());
    EXPECT_EQ(config().user()->userName, kAnn);
}

// A resent code replaces the old one.
TEST_F(SignInFlows, ResendIssuesANewCode)
{
    server.addUser(kAnn, QStringLiteral("password1"));
    server.editUser(kAnn, [](FolvanexServer::User &u) { u.verified = false; });
    const QString first = server.issueVerifyCode(kAnn);
    fill(LoginState::login, kAnn, QStringLiteral("password1"));
    runTask(flow->submit());
    ASSERT_EQ(model->state, LoginState::verify_code);
    flow->resendCode();
    ASSERT_TRUE(waitUntil([&] { return server.verifyCodeOf(kAnn) != first; }));
    runTask(flow->submit(first));
    EXPECT_EQ(closes, 0);
    runTask(flow->submit(server.verifyCodeOf(kAnn)));
    EXPECT_EQ(closes, 1);
}

TEST_F(SignInFlows, RefusedPasswordShowsPasswordErrorAndStays)
{
    server.addUser(kAnn, QStringLiteral("password1"));
    fill(LoginState::login, kAnn, QStringLiteral("wrong"));
    runTask(flow->submit());
    EXPECT_TRUE(model->loginError);
    EXPECT_EQ(model->state, LoginState::login);
    EXPECT_EQ(closes, 0);
    // The flag stays across screens.
    model->setState(LoginState::forgot_password);
    model->setState(LoginState::login);
    EXPECT_TRUE(model->loginError);
    model->password = QStringLiteral("password1");
    runTask(flow->submit());
    EXPECT_EQ(closes, 1);
}

// A first login that must change its password: the change sends the
// password typed at the login as the current one; the server checks it.
TEST_F(SignInFlows, FirstLoginPasswordChange)
{
    server.addUser(kAnn, QStringLiteral("initial1"));
    server.editUser(kAnn, [](FolvanexServer::User &u) { u.pwNeedsChanged = true; });
    model->newPassword = QStringLiteral("left over");
    fill(LoginState::login, kAnn, QStringLiteral("initial1"));
    runTask(flow->submit());
    ASSERT_EQ(model->state, LoginState::change_password);
    EXPECT_TRUE(model->newPassword.isEmpty());
    EXPECT_TRUE(model->verifyPassword.isEmpty());

    model->newPassword = QStringLiteral("newpass12");
    model->verifyPassword = QStringLiteral("newpass13");
    runTask(flow->submit());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.last().contains(QLatin1String("inconsistent")));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), 0);

    // The server refuses a wrong current password; nothing changes here.
    model->verifyPassword = model->newPassword;
    model->password = QStringLiteral("not the one");
    runTask(flow->submit());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(model->state, LoginState::change_password);

    model->password = QStringLiteral("initial1");
    runTask(flow->submit());
    EXPECT_EQ(closes, 1);
    const auto sent = server.lastRequest(QStringLiteral("/api/modifyUser"))->json();
    EXPECT_EQ(sent["password"], "initial1");
    EXPECT_EQ(sent["newPassword"], "newpass12");
    const QString id = *config().user()->userId;
    EXPECT_EQ(server.user(id)->password, QStringLiteral("newpass12"));
    EXPECT_EQ(runTask(store().getPassword(id)), QStringLiteral("newpass12"));
}

TEST_F(SignInFlows, InvitationCodeSignsANewAccountIn)
{
    server.addInvitationCode(QStringLiteral("TEAM42"));
    fill(LoginState::sign_up_with_invitation_code, kAnn, QStringLiteral("password1"));
    model->invitationCode = QStringLiteral("NOPE");
    runTask(flow->submit());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(config().user());

    model->invitationCode = QStringLiteral("TEAM42");
    runTask(flow->submit());
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(config().user());
    EXPECT_EQ(runTask(store().getPassword(*config().user()->userId)), QStringLiteral("password1"));
    // Names are sent as typed, also when empty.
    EXPECT_EQ(server.lastRequest(QStringLiteral("/api/acceptManagedUserWithLogin"))->json()["firstName"], "");
}

TEST_F(SignInFlows, ResetRequestsAndTheDevelopmentServer)
{
    FolvanexServer dev;
    ASSERT_TRUE(dev.start());
    ServerAddresses addresses;
    addresses.developmentServerUrl = dev.baseUrl();

    fill(LoginState::forgot_password, QStringLiteral("bad address"), QString());
    runTask(flow->submit());
    EXPECT_EQ(alerts, QStringList{"Warning|Invalid email address"});

    model->email = kAnn;
    runTask(flow->submit());
    ASSERT_TRUE(waitUntil([&] { return server.resetRequests() == QStringList{kAnn}; }));

    model->development = true;
    runTask(flow->submit());
    ASSERT_TRUE(waitUntil([&] { return dev.resetRequests() == QStringList{kAnn}; }));

    // The dedicated-server reset goes to the dedicated server, whatever the flag.
    QStringList reached;
    flow->reach = [&](const QString &url) {
        reached << url;
        return server.baseUrl();
    };
    model->state = LoginState::forgot_password_coordinator;
    model->serverName = QStringLiteral("Acme");
    model->email = QStringLiteral("ann");
    runTask(flow->submit());
    EXPECT_EQ(reached, QStringList{"https://acme.folvanex.example"});
    EXPECT_TRUE(waitUntil([&] { return server.resetRequests().size() == 2; }));
}

// The dedicated-server login goes only to https://<name>.<service domain>;
// anything else is refused before a request is made.
TEST_F(SignInFlows, DedicatedServerLoginTakesOnlyAHostName)
{
    server.addUser(QStringLiteral("ann"), QStringLiteral("password1"));
    QStringList reached;
    flow->reach = [&](const QString &url) {
        reached << url;
        return server.baseUrl();
    };
    fill(LoginState::login_with_coordinator, QStringLiteral("ann"), QStringLiteral("password1"));
    for (const QString &bad : {QStringLiteral("http://evil.test/x?"), QStringLiteral("evil.test"),
                               QStringLiteral("acme:443"), QStringLiteral("a/b")}) {
        model->serverName = bad;
        runTask(flow->submit());
    }
    EXPECT_TRUE(reached.isEmpty());
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), 0);
    ASSERT_EQ(alerts.size(), 4);
    EXPECT_TRUE(alerts.first().contains(QLatin1String("dedicated server")));

    model->serverName = QStringLiteral("HttpCorp");
    runTask(flow->submit());
    EXPECT_EQ(reached, QStringList{"https://httpcorp.folvanex.example"});
    EXPECT_EQ(closes, 1);
}

TEST_F(SignInFlows, OfflineLoginAgainstTheStoredPassword)
{
    const QString id = storeSignedIn(kAnn, QStringLiteral("password1"));
    network.connected = false;
    struct Case {
        QString email, password, alert; // alert "" = signed in
    };
    const std::vector<Case> cases = {
        {"bob@example.com", "password1", "|This Account not login in this device yet."},
        {"Ann@example.com", "password1", "|This Account not login in this device yet."}, // exact
        {kAnn, "password1 ", "|Password Error"}, // blanks count
        {kAnn, "Password1", "|Password Error"},
        {kAnn, "password1", ""},
    };
    for (const Case &c : cases) {
        alerts.clear();
        fill(LoginState::login, c.email, c.password);
        runTask(flow->submit());
        EXPECT_EQ(alerts.value(0), c.alert) << c.email.toStdString() << "/" << c.password.toStdString();
    }
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(waitUntil([&] { return config().user() && config().user()->userId == id; }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), 0);
}

// An offline sign-in as B after A was signed in online: B keeps its own
// server, A's cookie is dropped, and B is signed in again once the network
// is back, on B's server.
TEST_F(SignInFlows, OfflineSwitchKeepsTheAccountsOwnServerAndSession)
{
    HttpService::useBookStore();
    FolvanexServer other;
    ASSERT_TRUE(other.start());
    other.addUser(QStringLiteral("someone@example.com"), QStringLiteral("x")); // ids differ from the first server's
    server.addUser(kAnn, QStringLiteral("password1"));
    const QString bob = other.addUser(QStringLiteral("bob@example.com"), QStringLiteral("password2"));
    UserBean stored;
    stored.userId = bob;
    stored.userName = QStringLiteral("bob@example.com");
    stored.url = other.baseUrl();
    runTask(store().insertUser(stored));
    runTask(store().setPassword(QStringLiteral("password2"), bob));

    fill(LoginState::login, kAnn, QStringLiteral("password1"));
    runTask(flow->submit());
    ASSERT_EQ(closes, 1);
    ASSERT_FALSE(runTask(store().getCoordinatorAccessToken()).isEmpty());

    network.connected = false;
    newDialog();
    fill(LoginState::login, QStringLiteral("bob@example.com"), QStringLiteral("password2"));
    runTask(flow->submit());
    ASSERT_EQ(closes, 2) << alerts.join(QLatin1Char('/')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return config().user() && config().user()->userId == bob; }));
    QTest::qWait(50);
    EXPECT_EQ(config().user()->url, other.baseUrl());
    EXPECT_EQ(runTask(store().getUser(bob)).url, other.baseUrl());
    EXPECT_EQ(runTask(store().getCoordinatorUrl()), other.baseUrl());
    EXPECT_TRUE(runTask(store().getCoordinatorAccessToken()).isEmpty());

    // Back online: the next request reaches B's server, which signs B in
    // again with the stored password; A's server hears nothing of B.
    network.connected = true;
    server.clearRequests();
    runTask(api().getFileMap(QStringLiteral("folder")));
    const auto relogin = other.lastRequest(QStringLiteral("/api/login"));
    ASSERT_TRUE(relogin);
    EXPECT_EQ(relogin->json()["userName"], "bob@example.com");
    const auto listing = other.lastRequest(QStringLiteral("/api/listRepositoryContents"));
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->hasHeader("cookie"));
    EXPECT_FALSE(runTask(store().getCoordinatorAccessToken()).isEmpty());
    // A's server may still hear A's own late traffic of its sign-in on a busy
    // machine, but nothing of B: neither B's sign-in nor B's listing.
    for (const auto &request : server.requests()) {
        EXPECT_NE(request.path, QStringLiteral("/api/listRepositoryContents"));
        if (request.path == QStringLiteral("/api/login"))
            EXPECT_NE(request.json()["userName"], "bob@example.com");
    }
}

// Sign-in on a keyring that takes its time with writes (the stores behind
// the cookie and the password, as the program wires them). This machine
// still holds the password of an earlier sign-in of the same account, which
// the server no longer takes.
class SlowKeyringSignIn : public SignInTest {
protected:
    QString annId;
    SlowKeyring *keyring = nullptr;

    void SetUp() override
    {
        SignInTest::SetUp();
        HttpService::useBookStore();
        keyring = SlowKeyring::install();
        annId = server.addUser(kAnn, QStringLiteral("password1"));
        runTask(store().setPassword(QStringLiteral("an-old-password"), annId));
        // From now on a write lands well after the sign-in has ended.
        keyring->slow = std::chrono::milliseconds(2500);
    }
    void signInAnn()
    {
        fill(LoginState::login, kAnn, QStringLiteral("password1"));
        runTask(flow->submit());
        ASSERT_EQ(closes, 1) << alerts.join(QLatin1Char('/')).toStdString();
    }
    // The requests of that path the server answered, in order.
    QList<FolvanexServer::Request> requestsTo(const QString &path) const
    {
        QList<FolvanexServer::Request> found;
        for (const auto &request : server.requests())
            if (request.path == path)
                found << request;
        return found;
    }
};

// The requests right after sign-in carry its cookie, though the keyring has
// not stored it yet: no request goes out without it, and nothing signs in
// again.
TEST_F(SlowKeyringSignIn, RequestsAfterSignInCarryItsCookie)
{
    signInAnn();
    const std::optional<UserBean> user = runTask(api().getUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId, annId);
    EXPECT_FALSE(keyring->holds(QStringLiteral("coordinatorAccessTokenKey"))); // still on its way
    const auto asked = requestsTo(QStringLiteral("/api/getUser"));
    ASSERT_FALSE(asked.isEmpty());
    for (const auto &request : asked)
        EXPECT_TRUE(request.hasHeader("cookie"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), 1);
}

// A session that expires right after sign-in is renewed with the password
// that sign-in stored, not with the one the keyring held before.
TEST_F(SlowKeyringSignIn, ARenewalSendsThePasswordSignInStored)
{
    signInAnn();
    server.expireSessions();
    EXPECT_TRUE(runTask(api().getManagedUserGroups(false, true, false, false)).has_value());
    const auto logins = requestsTo(QStringLiteral("/api/login"));
    ASSERT_EQ(logins.size(), 2);
    EXPECT_EQ(logins.last().json()["password"], "password1");
}

// A renewal whose stored password cannot be read back whole (the keyring
// refuses to answer, or the secret the account's row names is gone) sends no
// sign-in at all, neither an empty password nor a sign-in without one: the
// request keeps its "Not logged in".
TEST_F(SlowKeyringSignIn, ARenewalSendsNothingItCouldNotReadWhole)
{
    signInAnn();
    ASSERT_TRUE(waitUntil([] { return KeyedTurns::allEnded(); }, 30000)); // the sign-in's writes landed
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"a locked keyring", [&] { keyring->refuseReads = true; }},
        {"a secret gone from under its row",
         [&] {
             keyring->refuseReads = false;
             keyring->stored->remove(store().passwordKey(annId));
         }},
    };
    for (const auto &[what, breakIt] : cases) {
        breakIt();
        server.expireSessions();
        server.clearRequests();
        EXPECT_FALSE(runTask(api().getManagedUserGroups(false, true, false, false)).has_value()) << what;
        EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), 0) << what;
        EXPECT_EQ(server.requestCount(QStringLiteral("/api/googleLogin")), 0) << what;
        EXPECT_EQ(server.requestCount(QStringLiteral("/api/listWorkgroup")), 1) << what;
        EXPECT_EQ(config().user()->userId, annId) << what;
    }
}

// Ann's session expires right after her sign-in, while the keyring is still
// writing her password and cookie, and her renewal waits for that password;
// meanwhile she signs out and Bob signs in. Her renewal neither signs her in
// again nor brings her session back; Bob's requests carry his cookie from
// the start, his own expiry renews him with his own credentials, and the
// keyring ends holding his session.
TEST_F(SlowKeyringSignIn, ASignOutAndASecondSignInWhileTheFirstAccountsWritesArePending)
{
    const QString bob = QStringLiteral("bob@example.com");
    const QString bobId = server.addUser(bob, QStringLiteral("password2"));
    signInAnn();
    server.expireSessions();
    bool annAnswered = false;
    fireAndForget([](bool *answered) -> QCoro::Task<> {
        co_await ApiService::_getInstance().getManagedUserGroups(false, true, false, false);
        *answered = true;
    }(&annAnswered));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/listWorkgroup")) == 1; }));
    runTask(account().logout());
    newDialog();
    fill(LoginState::login, bob, QStringLiteral("password2"));
    runTask(flow->submit());
    ASSERT_EQ(closes, 2) << alerts.join(QLatin1Char('/')).toStdString();

    const std::optional<UserBean> user = runTask(api().getUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId, bobId);
    ASSERT_TRUE(waitUntil([&] { return annAnswered; }, 30000));
    ASSERT_TRUE(waitUntil([] { return KeyedTurns::allEnded(); }, 30000));
    const auto logins = requestsTo(QStringLiteral("/api/login"));
    ASSERT_EQ(logins.size(), 2); // Ann's sign-in and Bob's: nothing for Ann after she left
    EXPECT_EQ(logins.last().json()["userName"], "bob@example.com");
    EXPECT_EQ(config().user()->userId, bobId);

    server.expireSessions();
    EXPECT_TRUE(runTask(api().getManagedUserGroups(false, true, false, false)).has_value());
    const auto renewals = requestsTo(QStringLiteral("/api/login"));
    ASSERT_EQ(renewals.size(), 3);
    EXPECT_EQ(renewals.last().json()["userName"], "bob@example.com");
    EXPECT_EQ(renewals.last().json()["password"], "password2");
    ASSERT_TRUE(waitUntil([] { return KeyedTurns::allEnded(); }, 30000));
    const auto listed = requestsTo(QStringLiteral("/api/listWorkgroup"));
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(keyring->stored->value(QStringLiteral("coordinatorAccessTokenKey")).toUtf8(),
              listed.last().header("cookie"));
}

// Passwords and codes typed in the flows never reach the console or the
// daily log, whatever the outcome.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message) { capturedMessages << message; }

TEST_F(SignInFlows, SecretsReachNoLog)
{
    capturedMessages.clear();
    // With the debug output a developer may turn on (FOLVANEX_DEBUG=1).
    QLoggingCategory::setFilterRules(QStringLiteral("folvanex.debug=true\nfolvanex.*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    server.addUser(kAnn, QStringLiteral("Secret#Initial1"));
    server.editUser(kAnn, [](FolvanexServer::User &u) { u.pwNeedsChanged = true; });
    fill(LoginState::login, kAnn, QStringLiteral("Secret#Wrong99"));
    runTask(flow->submit()); // refused
    model->password = QStringLiteral("Secret#Initial1");
    runTask(flow->submit());
    model->newPassword = QStringLiteral("Secret#Second22");
    model->verifyPassword = model->newPassword;
    runTask(flow->submit());
    server.addFault(QStringLiteral("/api/verifyCode"), statusFault(500));
    runTask(flow->verify(QStringLiteral("918273")));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(closes, 1);
    Log::flushLog();
    QString logged = capturedMessages.join(QLatin1Char('\n'));
    QDirIterator files(Log::logFolderPath(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            logged += QString::fromUtf8(file.readAll());
    }
    EXPECT_FALSE(logged.isEmpty());
    for (const char *secret : {"Secret#Wrong99", "Secret#Initial1", "Secret#Second22", "918273"})
        EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret;
}

} // namespace
