// Switching accounts on one computer where both hold the same books: Ann
// and Bob each keep a copy of 2,000 books shared between them (two sections
// of five file items each, with a cover and a map view). Ann's copies are
// live, Bob's parked. Bob signs in: his copies are taken back (rows and
// files), Ann's parked, and his list is read. Prints the longest event-loop
// block from the switch to the whole list (goal: at most 50 ms) and the time
// until the list holds every book (goal: at most 2 s); then the same for
// Ann's switch back, without goals.
//
// The home folder goes to /dev/shm when there is one, as for bench_sync:
// on this machine's disk, mounted with online discard, every file and folder
// a switch moves or removes costs far more than on a usual one. "--disk"
// keeps it in the usual temporary folder.

#include "bench_books.h"
#include "loop_watch.h"
#include "report.h"

#include "books/book_copy_files.h"
#include "books/map_view.h"
#include "library/book_service.h"
#include "base/format_util.h"
#include "support/local_books.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kBooks = 2000;

BookPtr copyOf(const QString &bookId, const QString &userId, const QString &owner, int index)
{
    const QString time = FormatUtil::getTimeFormat();
    Book::Args args;
    args.title = QStringLiteral("Book %1").arg(index);
    args.userId = userId;
    args.updateTime = time;
    BookPtr book = Book::create(args);
    book->id = bookId;
    book->ownerId = owner;
    book->coverUpdateTime = time;
    std::vector<SectionsPtr> sections;
    for (int s = 0; s < 2; ++s) {
        Sections::Args sa;
        // The same ids in both copies, as copies from the server have.
        sa.id = bookId.left(24) + QStringLiteral("%1").arg(s, 12, 10, QLatin1Char('0'));
        sa.bookId = bookId;
        sa.title = QStringLiteral("Section %1").arg(s);
        sa.manualOrder = s;
        SectionsPtr section = Sections::create(sa);
        for (int i = 0; i < 5; ++i) {
            const QString id = bookId.left(24) + QStringLiteral("%1").arg(100 + s * 10 + i, 12, 10, QLatin1Char('0'));
            File::Args fa;
            fa.id = id;
            fa.bookId = bookId;
            fa.sectionId = sa.id;
            fa.attachmentPath = BookFolderTree::attachmentPath(bookId, *sa.id, id);
            fa.originalFileName = QStringLiteral("file%1.pdf").arg(i);
            fa.title = fa.originalFileName;
            fa.isUploaded = true;
            Attachments::Args aa;
            aa.id = id;
            aa.bookId = bookId;
            aa.sectionId = sa.id;
            aa.manualOrder = i;
            aa.file = File::create(fa);
            section->attachments.push_back(Attachments::create(aa));
        }
        sections.push_back(section);
    }
    book->sections = std::move(sections);
    return book;
}

// Stores `userId`'s copies of the books, each with its own cover and map
// view, parking the other account's copies as a synchronisation does.
void storeCopies(const QStringList &ids, const QString &userId, const QString &owner)
{
    DbBatch batch = runTask(SQLIteService::getInstance().getBatch());
    for (int i = 0; i < ids.size(); ++i) {
        const BookPtr book = copyOf(ids.at(i), userId, owner, i);
        SQLIteService::parkOtherCopies(batch, ids.at(i), userId);
        batch.insertRecord(QStringLiteral("Book"), *book, ConflictAlgorithm::Replace);
        testing_support::addSectionRowsLocally(batch, *book);
        const QString folder = *BookFolderTree::bookFolder(ids.at(i));
        QDir().mkpath(folder);
        QFile cover(folder + QStringLiteral("/Cover.png"));
        cover.open(QIODevice::WriteOnly);
        cover.write(userId.toUtf8());
        MapViewConfig::Args map;
        map.exitCode = QStringLiteral("123456");
        MapViewService::saveSync(*book, MapViewConfig(map));
    }
    runTask(batch.commit());
}

struct Switch {
    qint64 listMs = 0;
    qint64 longestBlockMs = 0;
    qint64 longestCpuMs = 0;
    size_t books = 0;
};

Switch switchTo(BenchHome &home, const QString &userId)
{
    LoopWatch watch;
    QElapsedTimer clock;
    watch.start();
    clock.start();
    home.core.userId = userId;
    const std::vector<BookPtr> books = runTask(BookService::storedBooks());
    Switch out;
    out.listMs = clock.elapsed();
    out.longestBlockMs = watch.stop();
    out.longestCpuMs = watch.longestCpuMs();
    out.books = books.size();
    std::printf("  %s: %zu books in %lld ms; longest blocks %s\n", qPrintable(userId), out.books,
                (long long)out.listMs, qPrintable(watch.worstGaps()));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!app.arguments().contains(QStringLiteral("--disk")) && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    BenchHome home;
    const QString ann = QStringLiteral("00000000-0000-4000-8000-00000000a001");
    const QString bob = QStringLiteral("00000000-0000-4000-8000-00000000b002");
    QStringList ids;
    for (int i = 0; i < kBooks; ++i)
        ids << benchId();

    QElapsedTimer setup;
    setup.start();
    home.core.userId = bob;
    storeCopies(ids, bob, bob);
    home.core.userId = ann;
    storeCopies(ids, ann, bob);
    std::printf("2,000 shared books stored for two accounts in %lld ms\n", (long long)setup.elapsed());

    const Switch toBob = switchTo(home, bob);
    const bool whole = toBob.books == size_t(kBooks);
    benchreport::report(QStringLiteral("account switch: longest event-loop block"), double(toBob.longestBlockMs),
                        QStringLiteral("ms"), benchreport::atMost(50), std::nullopt, whole);
    std::printf("  (UI thread CPU in the longest stretch: %lld ms)\n", (long long)toBob.longestCpuMs);
    benchreport::report(QStringLiteral("account switch: full list"), double(toBob.listMs), QStringLiteral("ms"),
                        benchreport::atMost(2000), std::nullopt, whole);
    const Switch toAnn = switchTo(home, ann);
    std::printf("switch back to Ann: %lld ms, longest block %lld ms, %zu books\n", (long long)toAnn.listMs,
                (long long)toAnn.longestBlockMs, toAnn.books);
    return whole && toAnn.books == size_t(kBooks) ? 0 : 1;
}
