// A section of 5,000 items: insert a headline in the middle, move one item
// and delete one, each through the item page's logic (one batch of rows per
// change), beside a bare sqlite3 transaction writing the same rows. Also the
// longest stretch the event loop was kept from running from the change until
// its upload was answered and the book read back.
//
// The loopback server runs on a thread of its own: its handling of the
// 4 MB book is the server's work, not this program's. The book is
// synchronised once before the changes (both sides at the same revision, its
// files present and empty), so each change is a plain upload.
//
// Then, with the section page and the item page open on that section: 5,000
// finished downloads in a row (what each download's completion does on the
// UI thread: its signals and the redraws they cause), a copy of the section
// with 5,000 files of 20 KiB, and a resize of each page.
//
// Goals: each change under 100 ms and within 3x the bare transaction; the
// event loop never blocked for more than 50 ms; the 5,000 finished downloads
// under 2 s of UI-thread time in all; the copy never blocking the loop more
// than 50 ms; each resize under 50 ms.

#include "report.h"
#include "loop_watch.h"
#include "support/local_books.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "support/temp_home.h"
#include "support/transfer_idle.h"
#include "server/sync_repository.h"
#include "server/folvanex_server.h"

#include "account/user_bean.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"

#include "app/sections/items/item_logic.h"
#include "app/sections/items/item_model.h"
#include "app/sections/items/item_page.h"
#include "app/sections/section_host.h"
#include "app/sections/section_logic.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"
#include "base/loading_manager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr int kItems = 5000;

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
    TestCore core;
    TempHome home;
    SyncRepository repo;
    ServerThread serverThread;
    QString userId;
    QByteArray cookie;
    if (!serverThread.start([&](FolvanexServer &server) {
            repo.install(server);
            userId = server.addUser("ann@example.com", "pw", "Ann", "Lee");
            cookie = server.issueCookie(userId);
            server.setRecordBodies(false);
        })) {
        std::fprintf(stderr, "test server did not start\n");
        return 1;
    }
    signInClient(core, userId, cookie, serverThread.server().baseUrl());
    const auto host = std::make_shared<SectionHost>();

    const QString time = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc().addDays(-1));
    Book::Args bookArgs;
    bookArgs.title = QStringLiteral("Bench");
    bookArgs.updateTime = time;
    bookArgs.userId = userId;
    BookPtr book = Book::create(bookArgs);
    book->ownerId = userId;
    book->createTime = time;
    book->reorderUpdateTime = time;
    book->sections = std::vector<SectionsPtr>{};
    Sections::Args sectionArgs;
    sectionArgs.bookId = book->id;
    sectionArgs.title = QStringLiteral("Big");
    sectionArgs.createTime = time;
    sectionArgs.updateTime = time;
    sectionArgs.manualOrder = 0;
    SectionsPtr section = Sections::create(sectionArgs);
    section->reorderUpdateTime = time;
    book->sections->push_back(section);
    for (int i = 0; i < kItems; ++i) {
        File::Args args;
        args.id = FormatUtil::getUUID();
        args.bookId = book->id;
        args.sectionId = section->id;
        args.originalFileName = QStringLiteral("f%1.pdf").arg(i);
        args.title = args.originalFileName;
        args.attachmentType = QStringLiteral("PDF");
        args.isUploaded = true;
        args.attachmentPath = BookFolderTree::attachmentPath(*book->id, *section->id, *args.id);
        // Present and empty: nothing to fetch.
        const QString local = *BookFolderTree::filePath(*args.attachmentPath, *args.originalFileName);
        QDir().mkpath(QFileInfo(local).absolutePath());
        QFile(local).open(QIODevice::WriteOnly);
        Attachments::Args item;
        item.id = args.id;
        item.bookId = book->id;
        item.sectionId = section->id;
        item.file = File::create(args);
        item.createTime = time;
        item.updateTime = time;
        item.manualOrder = i;
        AttachmentsPtr attachment = Attachments::create(item);
        attachment->status = 0;
        section->attachments.push_back(attachment);
    }
    storeBookLocally(book);
    runTask(SynchronizationService::getInstance().synchronizeWithServer(), 120000);
    waitUntil([] { return !SynchronizationService::getInstance().uploading; }, 120000);
    settleTransfers(60000, 30);
    host->ownBooks = runTask(SQLIteService::getInstance().getBookBeans());
    host->ownBookId = book->id;
    host->ownSectionId = section->id;
    ItemModel model(host);
    auto &logic = model.logic();
    LoopWatch watch;
    const QString dbPath = FileUtil::appSupportPath + QStringLiteral("/books.db");

    int uploads = 0;
    auto run = [&](const char *name, const std::function<QCoro::Task<>()> &op) {
        const BookPtr before = host->book();
        const qint64 revisionBefore = runTask(SQLIteService::getInstance().getBaseRevisionById(*book->id));
        watch.start();
        QElapsedTimer t;
        t.start();
        runTask(op());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // The upload run and the reload after it.
        waitUntil([&] { return host->book() != before; }, 60000);
        settleTransfers(20000, 30);
        const qint64 blocked = watch.stop();
        const qint64 revisionAfter = runTask(SQLIteService::getInstance().getBaseRevisionById(*book->id));
        uploads = int(revisionAfter - revisionBefore);
        const double bare = bareTransaction(dbPath, model.section(), *book->id);
        std::printf("%-8s change (server revision +%d)\n", name, uploads);
        if (std::strcmp(name, "first") == 0) {
            std::printf("  %.1f ms, bare transaction %.1f ms, longest event-loop block %lld ms (warm-up, no goal)\n", ms,
                        bare, static_cast<long long>(blocked));
        } else {
            const QString figure = QString::fromUtf8(name) + QStringLiteral(" in a section of 5,000 items");
            benchreport::report(figure, ms, QStringLiteral("ms"), benchreport::below(100));
            benchreport::report(figure + QStringLiteral(", beside the bare transaction"), ms, QStringLiteral("ms"),
                                benchreport::ratioAtMost(std::strcmp(name, "insert") == 0 ? 1.5 : 3),
                                benchreport::Baseline{QStringLiteral("bare transaction"), bare});
            benchreport::report(figure + QStringLiteral(": longest event-loop block"), double(blocked),
                                QStringLiteral("ms"), benchreport::atMost(50));
        }
        if (blocked > 20)
            std::printf("  blocks over 20 ms: %s\n", qPrintable(watch.worstGaps()));
        std::fflush(stdout);
    };

    // The first write after the book was read pays one-off costs (statement
    // preparation, cold pages): a reorder with nothing moved takes them, so
    // the three changes below are comparable.
    run("first", [&]() -> QCoro::Task<> { co_await logic.refreshOrder(); });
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

    // ---- finished downloads, a section copy and resizes, with both pages open ----
    SectionModel sectionModel(host);
    SectionPage sectionPage(&sectionModel);
    sectionPage.resize(1280, 900);
    sectionPage.show();
    ItemPage itemPage(&model);
    itemPage.resize(1280, 900);
    itemPage.show();
    QApplication::processEvents();
    const SectionsPtr open = host->section();
    auto &sync = SynchronizationService::getInstance();
    QElapsedTimer t;
    t.start();
    int finished = 0;
    for (const auto &item : open->attachments) {
        if (!item->file)
            continue;
        // What a download's completion emits once its file is in place.
        const FilePtr file = item->file;
        emit sync.fileTransferred(file->sectionId.value_or(QString()), file->id.value_or(QString()));
        emit sync.bookTileChanged(file->bookId.value_or(QString()));
        emit sync.sectionTileChanged(file->sectionId.value_or(QString()));
        QApplication::processEvents();
        ++finished;
    }
    // The last redraws are gathered for a moment before they are made (the
    // wait counts in the figure).
    bool drawn = false;
    QTimer::singleShot(60, [&] { drawn = true; });
    while (!drawn)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double downloadsMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("%d finished downloads in a row: %.3f ms each\n", finished, finished ? downloadsMs / finished : 0.0);
    benchreport::report(QStringLiteral("5,000 finished downloads: UI-thread time in all"), downloadsMs,
                        QStringLiteral("ms"), benchreport::below(2000));

    auto resizeBoth = [&](int width) {
        QElapsedTimer r;
        r.start();
        sectionPage.resize(width, 900);
        QApplication::processEvents();
        const double sectionMs = double(r.nsecsElapsed()) / 1e6;
        r.start();
        itemPage.resize(width, 900);
        QApplication::processEvents();
        return std::make_pair(sectionMs, double(r.nsecsElapsed()) / 1e6);
    };
    const auto resized = resizeBoth(1000);
    benchreport::report(QStringLiteral("resize of the section page"), resized.first, QStringLiteral("ms"),
                        benchreport::below(50));
    benchreport::report(QStringLiteral("resize of the item page"), resized.second, QStringLiteral("ms"),
                        benchreport::below(50));

    // The copy: 20 KiB in each file first (not timed).
    const QByteArray content(20 * 1024, 'c');
    for (const auto &item : open->attachments) {
        if (!item->file)
            continue;
        QFile f(*BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName));
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }
    sectionModel.logic().setList();
    sectionModel.selection = {open};
    LoadingManager::show();
    const BookPtr beforeCopy = host->book();
    watch.start();
    t.start();
    runTask(sectionModel.logic().copy({beforeCopy}), 600000);
    const double copyMs = double(t.nsecsElapsed()) / 1e6;
    // The copy's book upload and the reload after it run on the same loop:
    // they count too.
    waitUntil([&] { return host->book() != beforeCopy; }, 120000);
    const double reloadedMs = double(t.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    const qint64 copyBlocked = watch.stop();
    LoadingManager::dismiss();
    std::printf("section copy of %d files of 20 KiB: %.0f ms to the stored copy, %.0f ms to the uploaded and reloaded "
                "book (longest block's UI-thread CPU %lld ms)\n",
                finished, copyMs, reloadedMs, static_cast<long long>(watch.longestCpuMs()));
    benchreport::report(QStringLiteral("section copy of 5,000 files: longest event-loop block"), double(copyBlocked),
                        QStringLiteral("ms"), benchreport::below(50));
    if (copyBlocked > 20)
        std::printf("  blocks over 20 ms: %s\n", qPrintable(watch.worstGaps()));
    std::fflush(stdout);
    // The copy's 5,000 uploads are not what is measured here.
    sync.clearQueues();
    settleTransfers(20000, 30);
    Log::flushLog();
    return 0;
}
