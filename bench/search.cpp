// The search over 4,000 text files of 50 KB (a few of them holding the
// searched word) from the start of a search until every file has answered,
// beside `grep -rilF` over the same folder; then 10,000 sections searched by
// title, beside the same LIKE query run bare through SQLite.
#include "app/search/search_logic.h"
#include "db/book_folder_tree.h"
#include "db/current_user.h"
#include "db/db_batch.h"
#include "db/sqlite_service.h"
#include "model/attachments.h"
#include "model/book.h"
#include "model/file.h"
#include "model/sections.h"
#include "support/run_task.h"
#include "util/async.h"
#include "util/file_util.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>

namespace {
constexpr int kFiles = 4000;
constexpr int kFileBytes = 50 * 1024;
constexpr int kSections = 10000;

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    FileUtil::setAppDirectoryPathSync();
    CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("bench")); });

    Book::Args bookArgs;
    bookArgs.id = uuid();
    bookArgs.userId = QStringLiteral("bench");
    BookPtr book = Book::create(bookArgs);
    DbBatch batch = runTask(SQLIteService::getInstance().getBatch());
    batch.insert(QStringLiteral("Book"), book->toDBJson(), ConflictAlgorithm::Replace);
    Sections::Args sectionArgs;
    sectionArgs.id = uuid();
    sectionArgs.bookId = book->id;
    sectionArgs.title = QStringLiteral("Texts");
    SectionsPtr section = Sections::create(sectionArgs);
    batch.insert(QStringLiteral("Section"), section->toDBJson(), ConflictAlgorithm::Replace);
    QByteArray filler;
    while (filler.size() < kFileBytes)
        filler += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. ";
    filler.truncate(kFileBytes);
    for (int i = 0; i < kFiles; ++i) {
        File::Args args;
        args.id = uuid();
        args.bookId = book->id;
        args.sectionId = section->id;
        args.attachmentPath = BookFolderTree::attachmentPathText(*book->id, *section->id, *args.id);
        args.originalFileName = QStringLiteral("text%1.txt").arg(i);
        args.attachmentType = QStringLiteral("Text");
        Attachments::Args item;
        item.id = args.id;
        item.bookId = book->id;
        item.sectionId = section->id;
        batch.insert(QStringLiteral("Attachment"), Attachments::create(item)->toDBJson(), ConflictAlgorithm::Replace);
        batch.insert(QStringLiteral("File"), File::create(args)->toDBJson(), ConflictAlgorithm::Replace);
        const QString path = *BookFolderTree::filePath(*args.attachmentPath, *args.originalFileName);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        QByteArray content = filler;
        if (i % 100 == 0)
            content.replace(kFileBytes / 2, 10, "lighthouse");
        out.write(content);
    }
    for (int i = 0; i < kSections; ++i) {
        Sections::Args args;
        args.id = uuid();
        args.bookId = book->id;
        args.title = i % 500 == 0 ? QStringLiteral("Harbour chapter %1").arg(i) : QStringLiteral("Chapter %1").arg(i);
        batch.insert(QStringLiteral("Section"), Sections::create(args)->toDBJson(), ConflictAlgorithm::Replace);
    }
    runTask(batch.commit());
    std::printf("%d text files of %d KB and %d sections written\n", kFiles, kFileBytes / 1024, kSections);

    // ---- files ----
    SearchPageModel model({});
    QElapsedTimer clock;
    clock.start();
    fireAndForget(SearchLogic::startFileSearch(&model, QStringLiteral("Lighthouse"), model.generation));
    waitUntil([&] { return model.fileSearchDone; }, 600000);
    const double ours = clock.elapsed() / 1000.0;
    std::printf("file search: %.2f s, %zu files matched\n", ours, model.files.size());
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    if (!grep.isEmpty()) {
        clock.restart();
        QProcess process;
        process.start(grep, {QStringLiteral("-rilF"), QStringLiteral("Lighthouse"), FileUtil::appSupportPath});
        process.waitForFinished(600000);
        const double theirs = clock.elapsed() / 1000.0;
        std::printf("grep -rilF: %.2f s, %d files; ratio %.2f (goal within 2)\n", theirs,
                    int(process.readAllStandardOutput().count('\n')), ours / theirs);
    }

    // ---- sections by title ----
    clock.restart();
    const int rounds = 20;
    std::size_t found = 0;
    for (int r = 0; r < rounds; ++r)
        found = runTask(SQLIteService::getInstance().getSectionsBySearch(QStringLiteral("harbour"))).size();
    const double sectionsOurs = clock.elapsed() / 1000.0 / rounds;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QDir(FileUtil::appSupportPath).filePath(QStringLiteral("books.db")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READONLY, nullptr);
    clock.restart();
    int bare = 0;
    for (int r = 0; r < rounds; ++r) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM Section WHERE title LIKE '%harbour%'", -1, &stmt, nullptr);
        bare = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++bare;
        sqlite3_finalize(stmt);
    }
    const double sectionsBare = clock.elapsed() / 1000.0 / rounds;
    sqlite3_close(db);
    std::printf("sections by title: %.2f ms (%zu found); bare SQLite LIKE: %.2f ms (%d); ratio %.2f (goal within 1.5)\n",
                sectionsOurs * 1000, found, sectionsBare * 1000, bare, sectionsOurs / std::max(sectionsBare, 1e-6));
    return 0;
}
