// Synchronisation against the loopback test server (on a thread of its own):
// a first sync of 2,000 books (20,000 sections, 100,000 items, no file
// contents) and a second sync with nothing changed. Prints both times, the
// longest stretch the event loop was blocked (largest gap of a 1-ms timer),
// and how many files were hashed.
//
// Two set-ups:
// - own books (default): the user's own books, made on another device; each
//   item file is present locally and empty, so nothing is downloaded, and
//   the second listing is empty (nothing changed since the last fetch);
// - "--shared": the books are shared with the user by another account (edit
//   permission), so the server names every one of them, with its whole
//   book, in each listing, and their files are not downloaded automatically.
//
// The home folder goes to /dev/shm when there is one: on a disk mounted with
// online discard, making and removing the 100,000 item folders of the own
// set-up took over 90 of the bench's 110 s. "--disk" keeps it in the usual
// temporary folder, where the database's write-ahead-log checkpoints (an
// fsync on the event loop at a commit) show in the longest blocks.

#include "report.h"
#include "loop_watch.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "server/sync_repository.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"

#include "account/user_bean.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "net/transfer_queue.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/workers/md5_queue_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Wall-clock time of the bench's own steps, so the time outside the
// synchronisations is accounted for.
struct Steps {
    QElapsedTimer clock;
    Steps() { clock.start(); }
    void done(const char *label)
    {
        std::printf("  [%-44s %7lld ms]\n", label, (long long)clock.restart());
        std::fflush(stdout);
    }
};

Json makeBook(const QString &owner, int index, const QString &time, bool createFiles)
{
    Book::Args args;
    args.title = QStringLiteral("Book %1").arg(index);
    args.updateTime = time;
    args.userId = owner;
    BookPtr book = Book::create(args);
    book->ownerId = owner;
    book->createTime = time;
    book->reorderUpdateTime = time;
    std::vector<SectionsPtr> sections;
    for (int s = 0; s < 10; ++s) {
        Sections::Args sa;
        sa.bookId = book->id;
        sa.title = QStringLiteral("Section %1").arg(s);
        sa.createTime = time;
        sa.updateTime = time;
        SectionsPtr section = Sections::create(sa);
        section->reorderUpdateTime = time;
        for (int i = 0; i < 5; ++i) {
            const QString id = FormatUtil::getUUID();
            File::Args fa;
            fa.id = id;
            fa.bookId = book->id;
            fa.sectionId = section->id;
            fa.attachmentPath = BookFolderTree::attachmentPath(*book->id, *section->id, id);
            fa.originalFileName = QStringLiteral("file%1.pdf").arg(i);
            fa.title = fa.originalFileName;
            fa.fileSize = QStringLiteral("1 KB");
            fa.fileUpdateTime = time;
            fa.attachmentType = QStringLiteral("PDF");
            Attachments::Args aa;
            aa.id = id;
            aa.bookId = book->id;
            aa.sectionId = section->id;
            aa.file = File::create(fa);
            aa.createTime = time;
            aa.updateTime = time;
            section->attachments.push_back(Attachments::create(aa));
            if (createFiles) {
                const QString path = *BookFolderTree::filePath(*fa.attachmentPath, *fa.originalFileName);
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile(path).open(QIODevice::WriteOnly);
            }
        }
        sections.push_back(section);
    }
    book->sections = std::move(sections);
    return book->toJson();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestCore core;
    Steps steps;
    const bool shared = app.arguments().contains(QStringLiteral("--shared"));
    const bool disk = app.arguments().contains(QStringLiteral("--disk"));
    // "--books N": a smaller library, for runs under a profiler (valgrind)
    // whose figures are compared with each other, never with the goal.
    int bookCount = 2000;
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--books")); at >= 0 && at + 1 < app.arguments().size())
        bookCount = std::max(1, app.arguments().at(at + 1).toInt());
    if (!disk && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    TempHome home;
    std::printf("home folder in %s\n", qPrintable(QFileInfo(home.path()).absolutePath()));
    SyncRepository repo;
    ServerThread serverThread;
    QString userId, otherId;
    QByteArray cookie;
    if (!serverThread.start([&](FolvanexServer &server) {
            repo.install(server);
            userId = server.addUser("ann@example.com", "pw", "Ann", "Lee");
            otherId = server.addUser("bob@example.com", "pw", "Bob", "Ray");
            cookie = server.issueCookie(userId);
            server.setRecordBodies(false);
        })) {
        std::fprintf(stderr, "test server did not start\n");
        return 1;
    }
    UserBean creator;
    creator.userId = otherId;
    creator.firstName = QStringLiteral("Bob");
    creator.lastName = QStringLiteral("Ray");
    core.user = creator;
    const QString time = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc().addDays(-1));
    std::vector<Json> books;
    const QString owner = shared ? otherId : userId;
    steps.done("set-up: home, server, users");
    for (int i = 0; i < bookCount; ++i)
        books.push_back(makeBook(owner, i, time, !shared));
    steps.done(shared ? "2,000 books built" : "2,000 books built, 100,000 empty files made");
    serverThread.run([&](FolvanexServer &) {
        for (const Json &book : books) {
            const auto &item = repo.putBook(owner, book);
            if (shared)
                repo.share(item.uuid, userId, 15);
        }
    });
    books.clear();
    steps.done("books stored on the server");

    signInClient(core, userId, cookie, serverThread.server().baseUrl(), 600000);
    steps.done("local user stored");

    auto &sync = SynchronizationService::getInstance();
    // The time of each step of a run, printed after the run.
    QElapsedTimer stepClock;
    QStringList stepTimes;
    sync.stepDone = [&](const char *name) {
        stepTimes << QStringLiteral("%1 %2 ms").arg(QLatin1String(name)).arg(stepClock.restart());
    };
    LoopWatch watch;
    auto timed = [&](const char *label, benchreport::Goal goal) {
        watch.start();
        QElapsedTimer clock;
        clock.start();
        stepClock.start();
        stepTimes.clear();
        runTask(sync.synchronizeWithServer(), 600000);
        waitUntil([&] { return !sync.uploading; }, 600000);
        const qint64 ms = clock.elapsed();
        const qint64 blocked = watch.stop();
        const QString figure = QString::fromUtf8(label) + (shared ? QStringLiteral(", shared books") : QString());
        benchreport::report(figure, double(ms), QStringLiteral("ms"), goal);
        benchreport::report(figure + QStringLiteral(": longest event-loop block"), double(blocked), QStringLiteral("ms"),
                            benchreport::atMost(50));
        std::printf("  (longest block's UI-thread CPU %lld ms)\n", (long long)watch.longestCpuMs());
        std::printf("  steps: %s\n", qPrintable(stepTimes.join(QStringLiteral(", "))));
        if (blocked > 20)
            std::printf("  blocks over 20 ms: %s\n", qPrintable(watch.worstGaps()));
        steps.done(label);
    };
    std::printf("%s books\n", shared ? "shared" : "own");
    timed("first sync (2,000 books)", benchreport::atMost(3000));
    const auto local = runTask(SQLIteService::getInstance().getBookBeans(), 600000);
    size_t sections = 0, items = 0;
    for (const auto &b : local) {
        sections += b->sections ? b->sections->size() : 0;
        for (const auto &s : *b->sections)
            items += s->attachments.size();
    }
    std::printf("local store: %zu books, %zu sections, %zu items\n", local.size(), sections, items);
    steps.done("local store read back and counted");
    timed("second sync (no change)", benchreport::below(2000));
    std::printf("uploads queued: %lld, downloads queued: %lld\n",
                (long long)(TransferQueue::_getInstance()->waitingUploads.size()
                            + TransferQueue::_getInstance()->runningUploads.size()),
                (long long)(TransferQueue::_getInstance()->waitingDownloads.size()
                            + TransferQueue::_getInstance()->runningDownloads.size()));
    Log::flushLog();
    QDir(home.path()).removeRecursively();
    steps.done("temporary home removed");
    return 0;
}
