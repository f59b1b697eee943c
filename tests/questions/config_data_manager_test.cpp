/*
 * Checks how the shared ConfigDataManager keeps settings until they are reset, and how overlapping
 * book loads join into one while later calls load again. Rows go straight into the fixture's
 * store, question books come from a source passed in through the ports, and runTask waits for each
 * result. The source has to be in place before the load that should use it.
 */
#include "base/core_ports.h"
#include "questions/config_data_manager.h"
#include "books/store_fixture.h"

#include <QCoroTimer>
#include <QTimer>

namespace {

class ConfigDataManagerTest : public StoreTest {
protected:
    // The manager is the test's core's; what the program would hand it, the
    // test hands it through a host of its own over that core.
    std::optional<CoreHost> host;
    void useQuestionBooks(decltype(CorePorts::publishedQuestionBooks) source,
                          decltype(CorePorts::booksLoaded) told = {})
    {
        CorePorts ports;
        ports.publishedQuestionBooks = std::move(source);
        ports.booksLoaded = std::move(told);
        // The old host goes before core.withSignIn is called; emplace alone would evaluate that
        // argument while the old host still stood.
        host.reset();
        host.emplace(core.withSignIn(std::move(ports)));
    }
    void storeBook(const QString &id, const QString &user)
    {
        runTask(store().insertBook(Book::create({.id = id, .userId = user}), 0));
    }
};

QCoro::Task<> pause(int ms)
{
    // The timer is a local of the coroutine, so it lives on across the wait. It fires only while
    // an event loop runs.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

TEST_F(ConfigDataManagerTest, SettingsAreReadOnceUntilReset)
{
    auto &manager = ConfigDataManager::instance();
    EXPECT_EQ(runTask(manager.getSettings()).value("quality"), "high");
    // This write goes past the manager, so the next read still answers "high".
    runTask(store().insertConfig(DBConfigEntry("quality", "low")));
    EXPECT_EQ(runTask(manager.getSettings()).value("quality"), "high");
    manager.resetSettings();
    EXPECT_EQ(runTask(manager.getSettings()).value("quality"), "low");
}

TEST_F(ConfigDataManagerTest, ConcurrentBookLoadsShareOneRead)
{
    signIn(uid(100));
    storeBook(uid(1), uid(100));
    // This book belongs to another user and must not show up: the two results below are book 1 and
    // the question book.
    storeBook(uid(2), uid(200));
    int reads = 0;
    useQuestionBooks(
        [](QString userId) -> QCoro::Task<std::vector<PublishedQuestionBookPtr>> {
            co_await pause(20); // the load is still running when the second caller comes
            auto book = std::make_shared<PublishedQuestionBook>();
            book->id = QStringLiteral("q-") + userId;
            co_return std::vector<PublishedQuestionBookPtr>{book};
        },
        [&](const std::vector<BookPtr> &books) {
            ++reads;
            // The port is told of the stored books alone, hence 1 here against 2 in the result.
            EXPECT_EQ(books.size(), 1u);
        });
    auto &manager = ConfigDataManager::instance();
    auto first = manager.getBooks();
    auto second = manager.getBooks();
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]->id(), uid(1));
    EXPECT_FALSE(a[0]->isQuestionBook());
    EXPECT_EQ(a[1]->id(), "q-" + uid(100));
    EXPECT_TRUE(a[1]->isQuestionBook());
    EXPECT_EQ(b.size(), 2u);
    // Once done, the next call reads again.
    runTask(manager.getBooks());
    EXPECT_EQ(reads, 2);
}

TEST_F(ConfigDataManagerTest, TheStoredUserStandsInAndAFailureReachesEveryWaiter)
{
    storeBook(uid(1), uid(100));
    auto &manager = ConfigDataManager::instance();
    EXPECT_TRUE(runTask(manager.getBooks()).empty()); // nobody signed in, none stored
    runTask(store().setCoordinatorUserId(uid(100)));
    EXPECT_EQ(runTask(manager.getBooks()).size(), 1u);

    bool fail = true;
    // The captures live in the lambda object and not in the coroutine, so the host holding it must
    // not be replaced during a load. The flag is read after the pause.
    useQuestionBooks([&](QString) -> QCoro::Task<std::vector<PublishedQuestionBookPtr>> {
        co_await pause(10);
        if (fail)
            throw AppError("question store unavailable");
        co_return std::vector<PublishedQuestionBookPtr>{};
    });
    auto first = manager.getBooks();
    auto second = manager.getBooks();
    EXPECT_THROW(runTask(std::move(first)), AppError);
    EXPECT_THROW(runTask(std::move(second)), AppError);
    fail = false;
    // The failure is not kept: a new call loads again and gives the one stored book.
    EXPECT_EQ(runTask(manager.getBooks()).size(), 1u);
}

} // namespace
