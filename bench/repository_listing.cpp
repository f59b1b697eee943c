// Parses a 10,000-item repository listing (about 50 MB of book metadata)
// through the real path: the loopback server on its own thread, HttpService
// and ApiService::getAllBooksOptimized. Prints the time taken and the longest
// stretch the event loop was blocked, measured as the largest gap between
// ticks of a 1 ms timer. Goal: never blocked for more than 50 ms.

#include "http/api_service.h"
#include "model/record_context.h"
#include "http/http_service.h"
#include "support/run_task.h"
#include "server/test_server.h"
#include "util/file_util.h"
#include "util/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int itemCount = 10000;

TestServer::Item makeItem(int index, const QString &userId)
{
    const QString uuid = QStringLiteral("%1-0000-4000-8000-000000000000").arg(index, 8, 16, QLatin1Char('0')).toUpper();
    Json book = Json::object();
    book["id"] = toStd(uuid);
    book["title"] = "Benchmark book " + std::to_string(index);
    book["bookDescription"] = "A book of the benchmark repository";
    book["createTime"] = "2024-01-02T03:04:05.678000Z";
    book["updateTime"] = "2024-01-02T03:04:05.678000Z";
    Json sections = Json::array();
    for (int s = 0; s < 10; ++s) {
        Json section = Json::object();
        section["id"] = toStd(uuid) + "-S" + std::to_string(s);
        section["bookId"] = toStd(uuid);
        section["title"] = "Section " + std::to_string(s);
        section["sectionDescription"] = std::string(300, char('a' + s));
        section["createTime"] = "2024-01-02T03:04:05.678000Z";
        section["updateTime"] = "2024-01-02T03:04:05.678000Z";
        section["manualOrder"] = s;
        sections.push_back(section);
    }
    book["sections"] = sections;
    TestServer::Item item;
    item.uuid = uuid;
    item.ownerId = userId;
    item.permissions.insert(userId, 15);
    item.revision = 1;
    item.metadata = fromStd(book.dump());
    item.createTime = QStringLiteral("2024-01-01T00:00:00.000000Z");
    item.updateTime = QStringLiteral("2024-01-02T03:04:05.678000Z");
    return item;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("folvanex.*=false"));
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    FileUtil::setAppDirectoryPathSync();

    ServerThread serverThread;
    QString userId;
    qint64 metadataBytes = 0;
    const bool started = serverThread.start([&](TestServer &server) {
        server.setRecordBodies(false);
        userId = server.addUser(QStringLiteral("bench@example.com"), QStringLiteral("pw"));
        for (int i = 0; i < itemCount; ++i) {
            TestServer::Item item = makeItem(i, userId);
            metadataBytes += item.metadata.size();
            server.putItem(item);
        }
    });
    if (!started) {
        std::fprintf(stderr, "cannot start the loopback server\n");
        return 1;
    }
    const QString base = serverThread.server().baseUrl();
    ApiService::serverModel()->setUrl(base);
    RecordContext::setSignedInUserProvider([userId] {
        UserBean::Args args;
        args.userId = userId;
        args.firstName = QStringLiteral("Bench");
        args.lastName = QStringLiteral("User");
        return std::optional<UserBean>(UserBean(args));
    });
    HttpPostOptions login;
    login.isLogin = true;
    login.loading = false;
    runTask(HttpService::httpPost(base + QStringLiteral("/api/login"),
                                  QStringLiteral(R"({"userName":"bench@example.com","password":"pw"})"), login));

    std::printf("repository listing: %d items, %.1f MB of metadata\n", itemCount, double(metadataBytes) / 1e6);
    for (int run = 1; run <= 3; ++run) {
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticker.start();
        const auto items = runTask(ApiService::_getInstance().getAllBooksOptimized(BookRequestBean()), 300000);
        const qint64 total = clock.nsecsElapsed();
        // The gap up to the moment the result is handed over counts too.
        longestGap = std::max(longestGap, total - lastTick);
        ticker.stop();
        FileUtil::flushLog();
        std::printf("run %d: %zu items parsed in %.0f ms (off the event loop: %s); longest event-loop block %.1f ms\n",
                    run, items ? items->size() : std::size_t(0), double(total) / 1e6,
                    ApiService::lastListingParsedOffThread() ? "yes" : "no", double(longestGap) / 1e6);
    }
    return 0;
}
