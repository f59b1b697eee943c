// The account's sign-in kept on this machine, its removal from it and a
// sign-in held apart from the program's session, against a real books.db,
// secure storage that can refuse and the loopback server.

#include "sync/sync_env.h"

#include "support/memory_secure_storage.h"
#include "library/session_service.h"

namespace {

// The tests put the token under this key themselves and look for it there, so it must be the key
// forgetSignIn removes.
const QString tokenKey = QStringLiteral("coordinatorAccessTokenKey");

// Secure storage of the test's own, put back to the program's default when
// the test ends.
struct Secrets {
    // Each test declares its Secrets after its SyncEnv, so the default storage is back before the
    // environment is torn down.
    MemorySecureStorage *storage = MemorySecureStorage::install();
    ~Secrets() { SecureStorage::setStorageForTesting(nullptr); }
};

// Lifts both click counters above zero, since a later check that they were reset would prove
// nothing if they had never moved.
void clickTwice()
{
    SQLIteService &store = SQLIteService::getInstance();
    for (int i = 0; i < 2; ++i) {
        runTask(store.incrementUserBookClick());
        runTask(store.incrementUserSectionClick());
    }
}

// Reads the store afresh on each call, so it serves both as a direct check and as the condition
// waitUntil polls.
bool countersAtZero()
{
    SQLIteService &store = SQLIteService::getInstance();
    return runTask(store.getUserBookClick()) == 0 && runTask(store.getUserSectionClick()) == 0;
}

} // namespace

// The four rounds share one store, and each signs in again before forgetting. A refusing keyring
// may keep the token, but the stored user, the server address and the session must go all the
// same.
TEST(AccountSession, ASignInIsStoredAndForgottenEvenWhenTheKeyringRefusesTheToken)
{
    SyncEnv env;
    Secrets secrets;
    SQLIteService &store = SQLIteService::getInstance();
    UserBean ann;
    ann.userId = env.userId;
    ann.userName = QStringLiteral("ann@example.com");
    // Differs from the server signed in to, so the row shows which of the two addresses was
    // stored.
    ann.url = QStringLiteral("https://stale.example");
    const QString server = QStringLiteral("https://signed-in.example");

    struct Case {
        const char *name;
        // When true, the counters must be zero as soon as forgetSignIn finishes. When false, they
        // may be cleared afterwards, so the test waits for them.
        bool awaitCounters;
        bool keyringRefuses;
    };
    const Case cases[] = {
        {"sign-out", false, false},
        {"account removal", true, false},
        {"sign-out, keyring refuses", false, true},
        {"account removal, keyring refuses", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        secrets.storage->failing = false;
        // These clicks come before the sign-in, which has to clear them.
        clickTwice();
        runTask(SessionService::storeSignIn(ann, server));
        const SessionService::StoredSignIn stored = runTask(SessionService::storedSignIn());
        EXPECT_EQ(stored.userId, env.userId);
        EXPECT_EQ(stored.serverUrl, server);
        ASSERT_TRUE(stored.user);
        // The row names the server signed in to, not the one the record had.
        EXPECT_EQ(stored.user->url, server);
        EXPECT_GT(runTask(store.getCoordinatorLastAPICall()), 0);
        EXPECT_TRUE(countersAtZero());

        // Put in directly, because storeSignIn is given no token.
        secrets.storage->values.insert(tokenKey, QStringLiteral("token"));
        // Gives the account a live session. The assertion below confirms it, so that finding it
        // ended later is the work of forgetSignIn.
        HttpService::storeLoginCookie(QString::fromLatin1(env.cookie));
        ASSERT_FALSE(HttpService::sessionEndedFor(env.userId));
        clickTwice();
        // Set only now, so that the refusal meets the forgetting and not the sign-in.
        secrets.storage->failing = c.keyringRefuses;

        // The result tells only whether the keyring let go: a refusal gives false, yet the checks
        // below find the rest forgotten.
        EXPECT_EQ(runTask(SessionService::forgetSignIn(c.awaitCounters)), !c.keyringRefuses);
        EXPECT_TRUE(HttpService::sessionEndedFor(env.userId));
        secrets.storage->failing = false;
        EXPECT_EQ(secrets.storage->values.contains(tokenKey), c.keyringRefuses);
        const SessionService::StoredSignIn forgotten = runTask(SessionService::storedSignIn());
        EXPECT_FALSE(forgotten.userId);
        EXPECT_EQ(forgotten.serverUrl, QString());
        EXPECT_EQ(runTask(store.getCoordinatorLastAPICall()), 0);
        if (c.awaitCounters)
            EXPECT_TRUE(countersAtZero());
        else
            EXPECT_TRUE(waitUntil(countersAtZero));
    }
}

// Removes one account twice, first with a keyring that lets go and then with one that refuses,
// while the signed-in account keeps its own book. The account is set up anew in each round because
// the removal before took it away.
TEST(AccountSession, RemovingAnAccountHereLeavesNothingOfItEvenWhenTheKeyringKeepsThePassword)
{
    SyncEnv env;
    Secrets secrets;
    SQLIteService &store = SQLIteService::getInstance();
    // Tab tables are named by the account's id, which the server issues as
    // a UUID.
    const QString gone = QStringLiteral("0a1b2c3d-0000-4000-8000-0000000000aa");
    // Belongs to the signed-in account and is stored once, outside the loop, so it has to outlast
    // both removals.
    const BookPtr othersBook = env.makeBook(QStringLiteral("Ann's"), 1);
    storeBookLocally(othersBook);

    for (const bool keyringRefuses : {false, true}) {
        SCOPED_TRACE(keyringRefuses ? "keyring refuses" : "keyring lets go");
        secrets.storage->failing = false;
        UserBean user;
        user.userId = gone;
        user.userName = QStringLiteral("gone@example.com");
        runTask(SessionService::storeUser(user));
        runTask(SessionService::keepPassword(QStringLiteral("secret"), gone));
        // storeWorkgroupTabs takes no account and goes by the current one, so the account to be
        // removed becomes current for this call. Reading the tabs back further down needs the same
        // switch.
        env.core.userId = gone;
        runTask(SessionService::storeWorkgroupTabs({ManagedUserGroup(QStringLiteral("own"), QStringLiteral("T"))}));
        env.core.userId = env.userId;
        // makeBook gives the book to the environment's account, so both ids are changed before it
        // is stored.
        BookPtr book = env.makeBook(QStringLiteral("Gone's"), 2);
        book->userId = gone;
        book->ownerId = gone;
        storeBookLocally(book);
        ASSERT_EQ(runTask(store.getBookBeans(gone)).size(), 1u);
        secrets.storage->failing = keyringRefuses;

        EXPECT_EQ(runTask(SessionService::removeLocalAccount(gone)), !keyringRefuses);
        secrets.storage->failing = false;
        // An account no longer stored here is reported by an exception, not by an empty result.
        EXPECT_THROW(runTask(SessionService::knownUser(gone)), AppError);
        // The password is the one thing a refusal may leave: refused means the removal returned
        // false and the key is still there.
        EXPECT_EQ(secrets.storage->values.contains(store.passwordKey(gone)), keyringRefuses);
        env.core.userId = gone;
        EXPECT_TRUE(runTask(store.getTabs()).empty());
        env.core.userId = env.userId;
        EXPECT_TRUE(runTask(store.getBookBeans(gone)).empty());
        // Another account's book stays.
        EXPECT_EQ(runTask(store.getBookBeans(env.userId)).size(), 1u);
        // What the refusal left behind goes with the next removal.
        secrets.storage->values.remove(store.passwordKey(gone));
    }
}

TEST(AccountSession, AHeldSignInLeavesTheProgramsSessionAsItWas)
{
    SyncEnv env;
    Secrets secrets;
    // The user and the session come back to the caller, who holds them apart from the session the
    // program's own requests use.
    const SessionService::HeldSignIn bob =
        runTask(SessionService::signInHeld(env.server.baseUrl(), QStringLiteral("bob@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(bob.user);
    EXPECT_EQ(bob.user->userId, env.otherId);
    ASSERT_TRUE(bob.session);
    // The program's requests still run as Ann.
    const std::optional<UserBean> asked = runTask(SessionService::serverUser());
    // Asked after Bob's sign-in, so a replaced session would answer with Bob's id here.
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->userId, env.userId);

    // A wrong password gives a result with neither user nor session. An exception would end the
    // test here instead.
    const SessionService::HeldSignIn refused = runTask(
        SessionService::signInHeld(env.server.baseUrl(), QStringLiteral("bob@example.com"), QStringLiteral("wrong")));
    EXPECT_FALSE(refused.user);
    EXPECT_FALSE(refused.session);
}
