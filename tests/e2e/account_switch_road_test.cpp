// Two accounts on one computer, the program started as main starts it: what
// Ann began and Bob's sign-in interrupted goes up only in Ann's session, at
// her next sign-in.
//
// A cover whose first try is refused waits for its retry; Bob signs in
// before the retry comes. The retry sends nothing in Bob's session.
//
// Ann saves her book with a new cover and Bob signs in while the book's
// upload waits for the server: the cover goes neither in Bob's session nor
// nowhere.

#include "road_program.h"

#include "support/local_books.h"
#include "support/transfer_idle.h"

#include "app/booklist/book_logic.h"
#include "base/async.h"
#include "books/book.h"
#include "net/http_service.h"
#include "net/transfer_queue.h"
#include "platform/secure_storage.h"
#include "server/folvanex_server.h"
#include "base/format_util.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

// The login cookie the program sends to its server now.
QByteArray sessionCookie(const FolvanexServer &server)
{
    const HttpHeaders headers = runTask(HttpService::getHeaders(server.url(QStringLiteral("/api/getUser")), true, true));
    for (const auto &header : headers)
        if (header.first == "Cookie")
            return header.second;
    return {};
}

// Nothing is loading, synchronising or moving.
bool settled()
{
    return GlobalConfig::exists() && GlobalConfig::getInitilazedInstance().hasBook()
        && !GlobalConfig::getInitilazedInstance().getBook().logic().busy && !LoadingManager::isShown()
        && transfersIdle();
}

TEST(AccountSwitchRoad, ACoverLeftByOneAccountGoesUpOnlyInItsOwnSessionAtItsNextSignIn)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus: run under scripts/test or scripts/with-keyring";
    QTemporaryDir state;
    FolvanexServer server;
    ASSERT_TRUE(server.start());
    const Account ann{QStringLiteral("ann.road@example.com"), QStringLiteral("ann-road-password")};
    const Account bob{QStringLiteral("bob.road@example.com"), QStringLiteral("bob-road-password")};
    const QString annId = server.addUser(ann.email, ann.password, QStringLiteral("Ann"), QStringLiteral("Lee"));
    server.addUser(bob.email, bob.password, QStringLiteral("Bob"), QStringLiteral("Ray"));
    const QByteArray previousHome = qgetenv("FOLVANEX_HOME");
    qputenv("FOLVANEX_HOME", state.filePath(QStringLiteral("home")).toUtf8());
    SecureStorage::setStorageForTesting(nullptr);
    Program::configureApplication();
    {
        ProgramRun run(server.baseUrl());
        ASSERT_TRUE(run.started());
        run.signIn(ann);
        ASSERT_TRUE(waitUntil(settled, 60000));
        QList<QByteArray> annSessions{sessionCookie(server)};

        // Ann's book made while offline, with a cover of her own.
        const QString now = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        Book::Args args;
        args.title = QStringLiteral("Ann's offline book");
        args.userId = annId;
        args.updateTime = now;
        BookPtr book = Book::create(args);
        book->ownerId = annId;
        book->createTime = now;
        book->reorderUpdateTime = now;
        book->coverUpdateTime = now;
        book->sections = std::vector<SectionsPtr>{};
        QDir().mkpath(QFileInfo(book->cover()).absolutePath());
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(book->cover(), "PNG"));
        QFile coverFile(book->cover());
        ASSERT_TRUE(coverFile.open(QIODevice::ReadOnly));
        const QByteArray cover = coverFile.readAll();
        coverFile.close();
        storeBookLocally(book);
        const QString bookId = *book->id;
        const QString coverKey = FolvanexServer::storageKey(bookId, QStringLiteral("Cover.png"));

        // The cover's first upload address is refused; its retry waits
        // until the test lets it go.
        std::vector<std::function<void()>> retries;
        TransferQueue::_getInstance()->scheduleRetry = [&retries](std::chrono::milliseconds, std::function<void()> retry) {
            retries.push_back(std::move(retry));
        };
        FolvanexServer::Fault refused;
        refused.status = 503;
        server.addFault(QStringLiteral("/api/getUploadRepositoryContentUrl"), refused);
        fireAndForget(GlobalConfig::getInitilazedInstance().getBook().logic().getBookList(true));
        ASSERT_TRUE(waitUntil([&] { return retries.size() == 1 && server.item(bookId) && settled(); }, 60000));
        ASSERT_FALSE(server.blob(coverKey));

        // Bob signs in on the same computer; then the retry comes.
        run.logout();
        run.signIn(bob);
        ASSERT_TRUE(waitUntil(settled, 60000));
        const QByteArray bobSession = sessionCookie(server);
        const qsizetype switched = server.requests().size();
        for (auto &retry : std::exchange(retries, {}))
            retry();
        QTest::qWait(300);
        ASSERT_TRUE(waitUntil(settled, 60000));
        const QList<FolvanexServer::Request> seen = server.requests();
        for (qsizetype i = 0; i < seen.size(); ++i) {
            const FolvanexServer::Request &r = seen[i];
            if (r.header("Cookie") == bobSession)
                EXPECT_FALSE(r.body.contains(bookId.toUtf8())) << "Ann's book in Bob's session: " << r.path.toStdString();
            if (i >= switched)
                EXPECT_FALSE(r.method == "PUT" && r.path.contains(bookId)) << "sent once Bob was signed in";
        }
        EXPECT_FALSE(server.blob(coverKey));

        // Ann back: her next run sends the cover, in her session.
        run.logout();
        run.signIn(ann);
        annSessions << sessionCookie(server);
        EXPECT_TRUE(waitUntil([&] { return server.blob(coverKey).has_value() && settled(); }, 60000));
        EXPECT_EQ(server.blob(coverKey), std::optional<QByteArray>(cover));
        for (const FolvanexServer::Request &r : server.requests())
            if (r.path.startsWith(QLatin1String("/api/")) && r.body.contains(bookId.toUtf8()))
                EXPECT_TRUE(annSessions.contains(r.header("Cookie")))
                    << r.path.toStdString() << " cookie [" << r.header("Cookie").toStdString() << "] bob ["
                    << bobSession.toStdString() << "] ann [" << annSessions.join(" | ").toStdString() << "]";
        run.logout();
    }
    qputenv("FOLVANEX_HOME", previousHome);
}

TEST(AccountSwitchRoad, ACoverSavedJustBeforeAnotherAccountSignsInGoesUpAtItsAccountsNextSignIn)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus: run under scripts/test or scripts/with-keyring";
    QTemporaryDir state;
    FolvanexServer server;
    ASSERT_TRUE(server.start());
    const Account ann{QStringLiteral("ann.save@example.com"), QStringLiteral("ann-save-password")};
    const Account bob{QStringLiteral("bob.save@example.com"), QStringLiteral("bob-save-password")};
    const QString annId = server.addUser(ann.email, ann.password, QStringLiteral("Ann"), QStringLiteral("Lee"));
    server.addUser(bob.email, bob.password, QStringLiteral("Bob"), QStringLiteral("Ray"));
    const QByteArray previousHome = qgetenv("FOLVANEX_HOME");
    qputenv("FOLVANEX_HOME", state.filePath(QStringLiteral("home")).toUtf8());
    SecureStorage::setStorageForTesting(nullptr);
    Program::configureApplication();
    const auto pictureOf = [](Qt::GlobalColor colour) {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(colour);
        return picture;
    };
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
        ProgramRun run(server.baseUrl());
        ASSERT_TRUE(run.started());
        run.signIn(ann);
        ASSERT_TRUE(waitUntil(settled, 60000));
        QList<QByteArray> annSessions{sessionCookie(server)};

        // Ann's book, with a cover, on the server.
        const QString made = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc().addSecs(-60));
        Book::Args args;
        args.title = QStringLiteral("Ann's book with a cover");
        args.userId = annId;
        args.updateTime = made;
        BookPtr book = Book::create(args);
        book->ownerId = annId;
        book->createTime = made;
        book->reorderUpdateTime = made;
        book->coverUpdateTime = made;
        book->sections = std::vector<SectionsPtr>{};
        QDir().mkpath(QFileInfo(book->cover()).absolutePath());
        ASSERT_TRUE(pictureOf(Qt::darkGreen).save(book->cover(), "PNG"));
        storeBookLocally(book);
        const QString bookId = *book->id;
        const QString coverKey = FolvanexServer::storageKey(bookId, QStringLiteral("Cover.png"));
        fireAndForget(GlobalConfig::getInitilazedInstance().getBook().logic().getBookList(true));
        ASSERT_TRUE(waitUntil([&] { return server.blob(coverKey) == std::optional<QByteArray>(bytesOf(book->cover())) && settled(); },
                              60000));
        const QByteArray oldCover = bytesOf(book->cover());

        // She saves it with a new cover; the server holds its answer to the
        // book's upload while Bob signs in.
        BookPtr saved;
        for (const BookPtr &loaded : GlobalConfig::getInitilazedInstance().books)
            if (loaded->id == bookId)
                saved = loaded;
        ASSERT_TRUE(saved);
        const QString now = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(pictureOf(Qt::magenta).save(saved->cover(), "PNG"));
        const QByteArray newCover = bytesOf(saved->cover());
        saved->coverUpdateTime = now;
        saved->updateTime = now;
        FolvanexServer::Fault held;
        held.delayMs = 4000;
        server.addFault(QStringLiteral("/api/uploadRepositoryItem"), held);
        const qsizetype before = server.requests(QStringLiteral("/api/uploadRepositoryItem")).size();
        fireAndForget(GlobalConfig::getInitilazedInstance().getBook().logic().saveBook(saved));
        ASSERT_TRUE(waitUntil([&] { return server.requests(QStringLiteral("/api/uploadRepositoryItem")).size() > before; },
                              30000));
        run.logout();
        run.signIn(bob);
        const QByteArray bobSession = sessionCookie(server);
        QTest::qWait(held.delayMs);
        ASSERT_TRUE(waitUntil(settled, 60000));
        // Whatever retry the cover got meanwhile has had its time too.
        QTest::qWait(500);
        for (const FolvanexServer::Request &r : server.requests())
            if (r.header("Cookie") == bobSession)
                EXPECT_FALSE(r.body.contains(bookId.toUtf8()) || r.path.contains(bookId))
                    << "Ann's book in Bob's session: " << r.path.toStdString();
        // The new cover may have gone up in her session before the switch;
        // nothing else is ever this book's cover (Bob's copy holds none of
        // its own).
        const std::optional<QByteArray> meanwhile = server.blob(coverKey);
        EXPECT_TRUE(meanwhile == std::optional<QByteArray>(newCover) || meanwhile == std::optional<QByteArray>(oldCover));

        // Ann back: her next run sends the new cover, in her session.
        run.logout();
        run.signIn(ann);
        annSessions << sessionCookie(server);
        EXPECT_TRUE(waitUntil([&] { return server.blob(coverKey) == std::optional<QByteArray>(newCover) && settled(); },
                              60000));
        for (const FolvanexServer::Request &r : server.requests())
            if (r.path.startsWith(QLatin1String("/api/")) && r.body.contains(bookId.toUtf8()))
                EXPECT_TRUE(annSessions.contains(r.header("Cookie")))
                    << r.path.toStdString() << " cookie [" << r.header("Cookie").toStdString() << "] bob ["
                    << bobSession.toStdString() << "] ann [" << annSessions.join(" | ").toStdString() << "]";
        run.logout();
    }
    qputenv("FOLVANEX_HOME", previousHome);
}

} // namespace
