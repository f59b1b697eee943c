// Question books: 200 published books of 50 questions, each question with a
// picture, kept locally and on the loopback server (on a thread of its
// own). Prints
// - an unchanged question-book synchronisation (the run decides every book
//   and checks that the files each book names are present): its time until
//   every book's work is done, and the longest stretch the event loop was
//   blocked (goal: within 1 s, never more than 50 ms);
// - publishing one book of 50 pictures beside `cp -r` of its folder (goal:
//   within twice the copy).

#include "report.h"
#include "event_loop_meter.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "support/temp_home.h"
#include "server/sync_repository.h"
#include "server/folvanex_server.h"

#include "account/user_bean.h"
#include "books/store/sqlite_service.h"
#include "questions/published_question_book.h"
#include "questions/question_book.h"
#include "account/record_context.h"
#include "questions/question_dirs.h"
#include "questions/published_question_book_database.h"
#include "questions/question_book_database.h"
#include "questions/question_book_publisher.h"
#include "sync/question_book_sync.h"
#include "sync/synchronization_service.h"
#include "base/format_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>

namespace {

constexpr int kBooks = 200;
constexpr int kQuestions = 50;
// Has to stay a multiple of 4, because picture() fills whole 32-bit words. At 64 KiB each, 200
// books of 50 pictures make 10,000 files, so the set-up writes 625 MiB of pictures.
constexpr int kPictureBytes = 64 * 1024;

// Makes the missing parent folders first, because QFile::open creates a file but not its folders.
// A failed open or a short write throws, and nothing in main catches it, so the bench ends instead
// of timing an incomplete library.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a bench file");
}

// The result is random bytes, not an image that can be decoded. The same seed gives the same bytes
// in every run, which keeps runs comparable, and the generator makes them hard to compress.
QByteArray picture(int seed)
{
    QByteArray bytes(kPictureBytes, Qt::Uninitialized);
    QRandomGenerator random(quint32(seed + 1));
    // fillRange counts 32-bit words, not bytes: 65,536 / 4 = 16,384 words. The array starts
    // uninitialised, so a size that is not a multiple of 4 would leave its last bytes undefined.
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// The picture name given here has to match the q.png that main writes into the folder named after
// the question id. If the two drift apart, the books name files that are not there and the
// unchanged case is no longer what gets measured.
Json questionJson(const QString &id, const QString &time)
{
    return Json{{"id", id.toStdString()},   {"type", "SelPic"},
                {"score", 2},               {"description", "Which picture?"},
                {"imageFileName", "q.png"}, {"imageUpdateTime", time.toStdString()},
                {"answers", Json::array({Json{{"id", "a1"}, {"value", "A"}}, Json{{"id", "a2"}, {"value", "B"}}})}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestCore core;
    // Keeps the files in memory where possible, so that disk speed weighs less on the figures;
    // --disk leaves the usual temporary folder in use. QDir::tempPath reads TMPDIR, so the
    // variable has to be set before TempHome is built.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable() && !app.arguments().contains(QStringLiteral("--disk")))
        qputenv("TMPDIR", "/dev/shm");
    TempHome home;
    runTask(QuestionDirs::init());
    SyncRepository repo;
    ServerThread serverThread;
    QString userId;
    QByteArray cookie;
    // The callback fills userId and cookie, which the sign-in and every book below depend on. That
    // is why a failed start ends the run here.
    if (!serverThread.start([&](FolvanexServer &server) {
            repo.install(server);
            userId = server.addUser("ann@example.com", "pw", "Ann", "Lee");
            cookie = server.issueCookie(userId);
            server.setRecordBodies(false);
        })) {
        std::fprintf(stderr, "test server did not start\n");
        return 1;
    }
    signInClient(core, userId, cookie, serverThread.server().baseUrl(), 600000);
    QuestionBookSync::install(SynchronizationService::getInstance());

    // ---- 200 books, published and in step with the server ----
    QElapsedTimer clock;
    clock.start();
    // A day in the past puts the books' times well before the last-fetch time stored after the
    // loop.
    const QString time = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc().addDays(-1));
    // One buffer serves all 10,000 files, so generating random bytes costs the set-up only 64 KiB
    // of work.
    const QByteArray pic = picture(0);
    PublishedQuestionBookDatabase database;
    std::vector<SyncRepository::Item> items;
    // Each book is built twice from the same values: as a row and folder on the client, and as an
    // item for the server. Id, owner, times and revision have to agree on both sides, or the
    // synchronisation would have a difference to act on.
    for (int b = 0; b < kBooks; ++b) {
        PublishedQuestionBook book;
        book.id = FormatUtil::getUUID().toLower();
        book.userId = userId;
        book.owner = userId;
        book.type = QStringLiteral("Exam");
        book.setTitle(QStringLiteral("Book %1").arg(b));
        book.createTime = time;
        book.updateTime = time;
        book.isCanSync = true;
        std::vector<Json> questions;
        for (int q = 0; q < kQuestions; ++q) {
            const QString qid = FormatUtil::getUUID().toLower();
            questions.push_back(questionJson(qid, time));
            // The same 2 that questionJson writes as the question's score.
            book.scores.insert(qid, 2);
        }
        book.questions = questions;
        book.setBaseRevision(1);
        runTask(database.insert(book, true));
        for (const Json &q : questions)
            writeFile(book.baseDirPath() + QLatin1Char('/') + QString::fromStdString(q["id"].get<std::string>())
                          + QStringLiteral("/q.png"),
                      pic);
        SyncRepository::Item item;
        item.uuid = *book.id;
        item.metatype = 2;
        item.metadata = book.toJson().dump();
        // Equal to the revision set on the local book above; change both together.
        item.baseRevision = 1;
        item.ownerId = userId;
        item.createTime = time;
        item.updateTime = time;
        // One minute back, so the change lies before the last-fetch time stored below and after
        // the books' own update time.
        item.changedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        items.push_back(std::move(item));
    }
    // The server is already running on its own thread, so the items are handed over through
    // serverThread.run instead of being put into the repository directly from here.
    serverThread.run([&](FolvanexServer &) {
        for (const auto &item : items)
            repo.putItem(item);
    });
    // Fetched up to now: the server lists nothing new.
    runTask(SQLIteService::getInstance().setLastFetch(FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc()), userId));
    std::printf("set-up: %d books of %d questions with pictures in %lld ms\n", kBooks, kQuestions,
                (long long)clock.elapsed());

    {
        QElapsedTimer readClock;
        readClock.start();
        // Reading the books is timed separately, before the meter starts, so its cost can be set
        // beside the synchronisation figure.
        const auto all = runTask(database.getBooks(userId), 600000);
        std::printf("reading the %zu published books: %lld ms\n", all.size(), (long long)readClock.elapsed());
    }

    // ---- an unchanged synchronisation ----
    const int uploadsBefore = serverThread.server().requestCount(QStringLiteral("/api/uploadRepositoryItem"));
    // The upload count was taken just before this, so the difference printed later covers this
    // synchronisation and leaves out earlier requests.
    EventLoopMeter meter;
    meter.start();
    clock.restart();
    runTask(SynchronizationService::getInstance().synchronizeWithServer(), 600000);
    // The service's task can finish while books still have work queued, so the clock runs on until
    // busy() is back to 0. Reading it earlier would leave that work out of the result.
    waitUntil([] { return QuestionBookSync::getInstance().busy() == 0; }, 600000);
    const qint64 syncMs = clock.elapsed();
    // The stretch up to this moment is counted before the meter stops, so that a block at the very
    // end is part of the result too.
    meter.countGapUpTo(meter.elapsedNs());
    const qint64 blocked = meter.stop();
    std::printf("unchanged question-book sync (%d books): uploads sent: %d\n", kBooks,
                serverThread.server().requestCount(QStringLiteral("/api/uploadRepositoryItem")) - uploadsBefore);
    benchreport::report(QStringLiteral("unchanged question-book sync"), double(syncMs), QStringLiteral("ms"),
                        benchreport::atMost(1000));
    // The meter gives nanoseconds; dividing by 1e6 gives milliseconds, so 50,000,000 ns sits
    // exactly on the limit of 50.
    benchreport::report(QStringLiteral("unchanged question-book sync: longest event-loop block"), blocked / 1e6,
                        QStringLiteral("ms"), benchreport::atMost(50));

    // ---- publishing one book beside cp -r ----
    QuestionBook studio(QStringLiteral("Bench"), QStringLiteral("Exam"), 10, QStringLiteral("DefaultCover1"));
    studio.userId = userId;
    studio.owner = userId;
    // The book returned by the insert replaces the local one, so the folder used below is that of
    // the stored book.
    studio = runTask(QuestionBookDatabase(userId).insertQuestionBook(studio));
    // A different seed for each picture makes the 50 files differ in content, unlike the shared
    // picture of the set-up.
    for (int q = 0; q < kQuestions; ++q)
        writeFile(studio.baseDirPath() + QLatin1Char('/') + FormatUtil::getUUID().toLower() + QStringLiteral("/q.png"),
                  picture(q));
    const QString copyTarget = home.path() + QStringLiteral("/cp-target");
    QElapsedTimer copyClock;
    copyClock.start();
    // QProcess::execute waits until cp has ended, so the measured time includes starting the
    // process as well as copying.
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), studio.baseDirPath(), copyTarget});
    const qint64 cpMs = copyClock.elapsed();
    double publishMs = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        // Read again in every round, outside the publish clock, because the round before may have
        // changed the published books that publish is given.
        const auto published = runTask(database.getBooks(userId));
        QElapsedTimer publishClock;
        publishClock.start();
        runTask(QuestionBookPublisher::publish(studio, userId, true, published), 600000);
        publishMs += publishClock.nsecsElapsed() / 1e6;
    }
    // The sum becomes a mean here: five rounds adding up to 400 ms are reported as 80 ms. Against
    // a cp of 40 ms that is just within the factor of 2.
    publishMs /= rounds;
    std::printf("publishing a book of %d pictures (%d KiB each), mean of %d\n", kQuestions, kPictureBytes / 1024, rounds);
    benchreport::report(QStringLiteral("publishing a question book"), publishMs, QStringLiteral("ms"),
                        benchreport::ratioAtMost(2), benchreport::Baseline{QStringLiteral("cp -r"), double(cpMs)});
    return 0;
}
