// A section of 5,000 items: insert a headline in the middle, move one item
// and delete one, each through the item page's logic (one batch of rows per
// change), beside a bare sqlite3 transaction writing the same rows. Also the
// longest stretch the event loop was kept from running during each change.
//
// Goals: each change under 100 ms and within 3x the bare transaction; the
// event loop never blocked for more than 50 ms.

#include "sync/sync_env.h"

#include "app/logic/item_logic.h"
#include "app/model/item_model.h"
#include "app/model/section_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>

namespace {
constexpr int kItems = 5000;

// Measures the longest gap between ticks of a 1 ms timer while it runs.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    LoopWatch()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    qint64 stop()
    {
        timer.stop();
        longest = std::max(longest, clock.elapsed() - last);
        return longest;
    }
};

double bareTransaction(const QString &dbPath, const SectionsPtr &section, const QString &bookId)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *order = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Attachment SET manualOrder = ? WHERE id = ?", -1, &order, nullptr);
    int i = 0;
    for (const auto &item : section->attachments) {
        const QByteArray id = item->id->toUtf8();
        sqlite3_bind_int(order, 1, i++);
        sqlite3_bind_text(order, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_step(order);
        sqlite3_reset(order);
    }
    sqlite3_finalize(order);
    const QByteArray sid = section->id->toUtf8();
    const QByteArray bid = bookId.toUtf8();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Section SET updateTime = ?, reorderUpdateTime = ? WHERE id = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, "2026-01-01T00:00:00.000000Z", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, "2026-01-01T00:00:00.000000Z", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, sid.constData(), int(sid.size()), SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "UPDATE Book SET updateTime = ? WHERE id = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, "2026-01-01T00:00:00.000000Z", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, bid.constData(), int(bid.size()), SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SyncEnv env;
    SectionHost::resetForTests();

    BookPtr book = env.makeBook("Bench", 10);
    SectionsPtr section = env.addSection(book, "Big", 10);
    for (int i = 0; i < kItems; ++i) {
        File::Args args;
        args.id = FormatUtil::getUUID();
        args.bookId = book->id;
        args.sectionId = section->id;
        args.originalFileName = QStringLiteral("f%1.pdf").arg(i);
        args.title = args.originalFileName;
        args.isUploaded = true;
        args.attachmentPath = BookFolderTree::attachmentPath(*book->id, *section->id, *args.id);
        env.appendItem(book, section, *args.id, File::create(args), nullptr, 10, 0);
    }
    env.storeLocal(book);
    env.serverPut(book);
    SectionHost::get().ownBooks = env.localBooks();
    SectionHost::get().ownBookId = book->id;
    SectionHost::get().ownSectionId = section->id;
    ItemModel model;
    auto &logic = model.logic();
    LoopWatch watch;
    const QString dbPath = FileUtil::appSupportPath + QStringLiteral("/books.db");

    auto run = [&](const char *name, const std::function<QCoro::Task<>()> &op) {
        env.server.clearRequests();
        const BookPtr before = SectionHost::get().book();
        watch.start();
        QElapsedTimer t;
        t.start();
        runTask(op());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // The upload run and the reload after it.
        waitUntil([&] { return SectionHost::get().book() != before; }, 30000);
        env.settle();
        const qint64 blocked = watch.stop();
        const int uploads = env.server.requestCount(QStringLiteral("/api/uploadRepositoryItem"));
        const double bare = bareTransaction(dbPath, model.section(), *book->id);
        std::printf("%-8s change %7.1f ms   bare transaction %6.1f ms   ratio %4.1f   longest event-loop block %3lld ms (%d upload requests)\n",
                    name, ms, bare, ms / bare, static_cast<long long>(blocked), uploads);
    };

    run("insert", [&]() -> QCoro::Task<> {
        Headline::Args args;
        args.bookId = book->id;
        args.sectionId = section->id;
        args.headlineTitle = QStringLiteral("Middle");
        co_await logic.addHeadline(Headline::create(args), kItems / 2);
    });
    run("reorder", [&]() -> QCoro::Task<> {
        logic.reorder();
        logic.moveItem(10, kItems - 10);
        co_await logic.refreshOrder();
    });
    run("delete", [&]() -> QCoro::Task<> {
        AttachmentsPtr victim = model.section()->attachments[kItems / 3];
        std::vector<AttachmentsPtr> items{victim};
        co_await logic.delete_(std::move(items));
    });
    return 0;
}
