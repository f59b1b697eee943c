// A run writes only when the server's session is the run's own account. A
// login cookie of another account (one a sign-in left behind) must neither
// bring that account's books into this one's store nor send this one's books
// to that account.

#include "sync_env.h"

TEST(SyncSession, ARunInAnotherAccountsSessionWritesNothing)
{
    SyncEnv env;
    // Ann is signed in with a book only she has; Bob has one on the server.
    BookPtr annBook = env.makeBook(QStringLiteral("Ann's notes"), 10);
    env.addSection(annBook, QStringLiteral("Chapter"), 10, 1);
    env.storeLocal(annBook);
    BookPtr bobBook = env.makeBook(QStringLiteral("Bob's notes"), 20, env.otherId);
    env.addSection(bobBook, QStringLiteral("Intro"), 20);
    env.serverPut(bobBook, env.otherId);

    // The session is Bob's, the signed-in account Ann.
    const QString bobCookie = QString::fromLatin1(env.server.issueCookie(env.otherId));
    HttpService::setCookieStore([bobCookie]() -> QCoro::Task<QString> { co_return bobCookie; }, [](const QString &) {});
    const std::size_t itemsBefore = env.repo.items().size();

    env.runSync();
    EXPECT_FALSE(env.local(*bobBook->id)) << "Bob's book was read into Ann's store";
    EXPECT_EQ(env.repo.items().size(), itemsBefore) << "Ann's book was sent to Bob's account";
    EXPECT_FALSE(env.repo.items().count(*annBook->id));
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/uploadRepositoryItem")), 0);
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/api/deleteRepositoryContent")), 0);
    EXPECT_FALSE(runTask(SQLIteService::getInstance().getLastFetch(env.userId)));
    EXPECT_TRUE(SyncEnv::logText().contains(QLatin1String("the session is another account's")));

    // Back in her own session the same run does its work.
    const QString annCookie = QString::fromLatin1(env.cookie);
    HttpService::setCookieStore([annCookie]() -> QCoro::Task<QString> { co_return annCookie; }, [](const QString &) {});
    env.runSync();
    ASSERT_TRUE(env.repo.items().count(*annBook->id));
    EXPECT_EQ(env.repo.items().at(*annBook->id).ownerId, env.userId);
    EXPECT_FALSE(env.local(*bobBook->id));
}
