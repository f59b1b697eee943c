// Parses a 10,000-item repository listing (about 50 MB of book metadata)
// through the real path: the loopback server on its own thread, HttpService
// and ApiService::getAllBooksOptimized. Prints the time taken and the longest
// stretch the event loop was blocked, measured as the largest gap between
// ticks of a 1 ms timer. Goal: never blocked for more than 50 ms.
//
// Then the same body, fetched once, is taken apart step by step: the
// transfer (and gzip decoding, with --gzip), the parse of the body and of
// every item's metadata, and the building of the records; and Python's
// json.loads does the same parse of the same bytes beside it, when python3
// is there. Goal: the parse within 1.5 times Python's.

#include "report.h"
#include "bench_core.h"
#include "event_loop_meter.h"
#include "net/api_service.h"
#include "account/record_context.h"
#include "net/content_decoding.h"
#include "net/http_service.h"
#include "net/listing_reader.h"
#include "support/run_task.h"
#include "server/folvanex_server.h"
#include "platform/app_folders.h"
#include "base/log.h"
#include "base/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// With ten sections of 300 letters per item, the section descriptions alone come to 10,000 x 10 x
// 300 = 30 MB; ids, titles, dates and JSON syntax make up the rest.
constexpr int itemCount = 10000;

// The book is stored in the item as JSON text and not as a nested object. A reader of the listing
// therefore parses twice: the body first, then the metadata string of each item.
FolvanexServer::Item makeItem(int index, const QString &userId)
{
    // The index becomes eight hex digits padded with zeros, so each item has its own id of fixed
    // length: 9,999 is 270F and gives 0000270F-0000-4000-8000-000000000000.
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
        // 300 copies of one letter, a for section 0 up to j for section 9. Such runs compress very
        // well, so with --gzip the transfer is far smaller than the text.
        section["sectionDescription"] = std::string(300, char('a' + s));
        section["createTime"] = "2024-01-02T03:04:05.678000Z";
        section["updateTime"] = "2024-01-02T03:04:05.678000Z";
        section["manualOrder"] = s;
        sections.push_back(section);
    }
    book["sections"] = sections;
    FolvanexServer::Item item;
    item.uuid = uuid;
    item.ownerId = userId;
    item.permissions.insert(userId, 15);
    item.revision = 1;
    item.metadata = fromStd(book.dump());
    item.createTime = QStringLiteral("2024-01-01T00:00:00.000000Z");
    item.updateTime = QStringLiteral("2024-01-02T03:04:05.678000Z");
    return item;
}

// Takes the fastest round, because other load on the machine can only add time: 12, 10 and 11 ms
// give 10. The starting value is larger than any real time, so the first round always replaces it.
template <typename F>
double bestMs(int rounds, F &&work)
{
    double best = 1e18;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Python's json.loads over the body and over every item's metadata text, the
// best of three, in ms; negative when python3 cannot be run.
double pythonMs(const QString &bodyFile)
{
    // The file is read before the timer starts, and the interpreter's start-up is not timed
    // either. The measured part parses the body and then each item's metadata, which is the same
    // work as bodyMs and metadataMs together.
    const QString script = QStringLiteral(
        "import json, sys, time\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "best = 1e9\n"
        "for _ in range(3):\n"
        "    t = time.perf_counter()\n"
        "    reply = json.loads(raw)\n"
        "    books = [json.loads(item['metadata']) for item in reply['response']]\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best * 1000)\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, bodyFile});
    // waitForFinished() is also false when the program could not be started, so a missing python3
    // ends here as well as one that takes over two minutes.
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        return -1;
    bool ok = false;
    const double ms = python.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

} // namespace

// Runs the listing end to end first, then takes one body apart into its steps. Only a server that
// fails to start gives exit code 1; missed goals are found in the printed figures.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchCore core;
    QLoggingCategory::setFilterRules(QStringLiteral("folvanex.*=false"));
    QTemporaryDir home;
    // The variable is set before the application's folders are worked out on the next line, so
    // that the temporary directory is already in place for them.
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    AppFolders::setAppDirectoryPathSync();

    const bool gzip = app.arguments().contains(QStringLiteral("--gzip"));
    ServerThread serverThread;
    QString userId;
    qint64 metadataBytes = 0;
    const bool started = serverThread.start([&](FolvanexServer &server) {
        server.setRecordBodies(false);
        if (gzip)
            server.setReplyEncoding("gzip");
        userId = server.addUser(QStringLiteral("bench@example.com"), QStringLiteral("pw"));
        for (int i = 0; i < itemCount; ++i) {
            FolvanexServer::Item item = makeItem(i, userId);
            // Counts UTF-16 units, which equal bytes here because makeItem writes nothing but
            // ASCII.
            metadataBytes += item.metadata.size();
            server.putItem(item);
        }
    });
    if (!started) {
        std::fprintf(stderr, "cannot start the loopback server\n");
        return 1;
    }
    const QString base = serverThread.server().baseUrl();
    // The service has to point at the loopback server before the listing is requested through it
    // below.
    ApiService::serverModel()->setUrl(base);
    UserBean::Args args;
    args.userId = userId;
    args.firstName = QStringLiteral("Bench");
    args.lastName = QStringLiteral("User");
    core.user = UserBean(args);
    // Setting core.user makes the user known only on this side. The login request goes to the
    // server too, with the name and password that addUser was given above.
    HttpPostOptions login;
    login.isLogin = true;
    login.loading = false;
    runTask(HttpService::httpPost(base + QStringLiteral("/api/login"),
                                  QStringLiteral(R"({"userName":"bench@example.com","password":"pw"})"), login));

    std::printf("repository listing: %d items, %.1f MB of metadata%s\n", itemCount, double(metadataBytes) / 1e6,
                gzip ? ", gzip" : "");
    std::vector<double> listingMs, listingBlocks;
    for (int run = 1; run <= 3; ++run) {
        EventLoopMeter meter;
        meter.start();
        const auto items = runTask(ApiService::_getInstance().getAllBooksOptimized(BookRequestBean(), userId), 300000);
        // Read once, straight after the listing is handed over, so that the reported time and the
        // last gap end at the same moment.
        const qint64 total = meter.elapsedNs();
        // The gap up to the moment the result is handed over counts too.
        meter.countGapUpTo(total);
        const qint64 longestGap = meter.stop();
        // Comes after the meter has stopped, so writing out the log is not counted as a block.
        Log::flushLog();
        std::printf("run %d: %zu items parsed in %.0f ms (off the event loop: %s); longest event-loop block %.1f ms "
                    "(longest in UI-thread CPU time %.1f ms)\n",
                    run, items ? items->size() : std::size_t(0), double(total) / 1e6,
                    ApiService::lastListingParsedOffThread() ? "yes" : "no", double(longestGap) / 1e6,
                    double(meter.longestCpuGap()) / 1e6);
        // A failed listing counts as 1e12 ms and sorts to the end. One failure in three still
        // leaves a real time as the median; two make the median 1e12, and the goal is missed.
        listingMs.push_back(items ? double(total) / 1e6 : 1e12);
        listingBlocks.push_back(double(longestGap) / 1e6);
    }
    // Sorting puts the median of the three at index 1: 420, 400 and 900 ms give 420. The blocks
    // are judged by their maximum instead, so a single long block in any run misses the goal.
    std::sort(listingMs.begin(), listingMs.end());
    benchreport::report(QStringLiteral("repository listing end to end, median of 3"), listingMs[1], QStringLiteral("ms"),
                        benchreport::atMost(1000));
    benchreport::report(QStringLiteral("repository listing: longest event-loop block"),
                        *std::max_element(listingBlocks.begin(), listingBlocks.end()), QStringLiteral("ms"),
                        benchreport::atMost(50));

    // Step by step, on one fetched body.
    const QString listUrl = base + QStringLiteral("/api/downloadRepositoryItem");
    const QString query = fromStd(BookRequestBean().toJson().dump());
    QElapsedTimer clock;
    clock.start();
    const HttpResponse raw = runTask(HttpService::httpPostResponse(listUrl, query), 300000);
    const double fetchMs = double(clock.nsecsElapsed()) / 1e6;
    // Only a reference, so raw has to stay alive down to the end of main, where these bytes are
    // written out for Python.
    const QByteArray &bytes = raw.body;
    std::printf("steps on one body of %.1f MB:\n", double(bytes.size()) / 1e6);
    std::printf("  transfer%s (server's work included) %8.0f ms\n", gzip ? " and gunzip" : "", fetchMs);
    if (gzip) {
        // The body has already been unpacked by the time it arrives here, so it is packed again to
        // time the unpacking alone. The size printed is that of this new packing.
        const QByteArray packed = ContentDecoding::gzip(bytes);
        const double gunzipMs = bestMs(3, [&] { ContentDecoding::decode(packed, "gzip"); });
        std::printf("  of which gunzip of %.1f MB         %8.0f ms\n", double(packed.size()) / 1e6, gunzipMs);
    }
    // Kept outside the timed lambda because the later steps read the tree left by the last round.
    // The list below refers into it, so reply must not be assigned again after that.
    Json reply;
    const double bodyMs = bestMs(3, [&] { reply = JsonText::parse(bytes); });
    const Json &list = reply["response"];
    const double metadataMs = bestMs(3, [&] {
        for (const Json &item : list) {
            // get_ref() reads the text where it lies in the tree, so no copy of the string is
            // added to the parse time.
            const Json book = JsonText::parse(item["metadata"].get_ref<const std::string &>());
        }
    });
    // Empty when nobody is signed in; the calls below then pass a null pointer in place of the
    // user.
    const std::optional<UserBean> user = RecordContext::signedInUser();
    std::size_t parsedCount = 0;
    const double recordsMs = bestMs(3, [&] {
        parsedCount = ApiService::parseRepositoryItems(list, user ? &*user : nullptr)->size();
    });
    // The program's own path: the body read straight off the wire, the book
    // texts left where they lie until the records read them.
    QByteArray joined = bytes;
    // Gives the buffer spare room behind the body. The assignment above only shares the data, and
    // reserving makes the real copy, here and not inside the timed rounds.
    joined.reserve(bytes.size() + HttpService::bodyPadding);
    std::size_t wireCount = 0;
    const double wireMs = bestMs(3, [&] {
        // A new reader for each round, so none profits from the one before. It and the buffer live
        // until the records are counted, since the book texts are still being read from the
        // buffer.
        ListingReader reader;
        reader.read(joined);
        wireCount = ApiService::parseRepositoryItems(reader.items(), user ? &*user : nullptr).size();
    });
    std::printf("  parse of the body                  %8.0f ms\n", bodyMs);
    std::printf("  parse of every item's metadata     %8.0f ms\n", metadataMs);
    std::printf("  records from the parsed body       %8.0f ms (%zu items; metadata parse included)\n", recordsMs,
                parsedCount);
    std::printf("  read off the wire, then records    %8.0f ms (%zu items; the path the program takes)\n", wireMs,
                wireCount);
    QTemporaryDir scratch;
    const QString bodyFile = scratch.filePath(QStringLiteral("listing.json"));
    QFile file(bodyFile);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) {
        // Closing writes out what is still buffered; Python opens the file by its path and must
        // find the whole body there.
        file.close();
        // The two parse times are added to match what the script does: 300 ms for the body and 150
        // ms for the metadata against 300 ms in Python is a ratio of 1.5, which still meets the
        // goal. A negative result prints a note and no figure.
        const double python = pythonMs(bodyFile);
        if (python >= 0)
            benchreport::report(QStringLiteral("parse, body and metadata"), bodyMs + metadataMs, QStringLiteral("ms"),
                                benchreport::ratioAtMost(1.5),
                                benchreport::Baseline{QStringLiteral("Python json.loads"), python});
        else
            std::printf("  python3 not available for the comparison\n");
    }
    return 0;
}
