// Stores a 1,000-book library (30,000 sections, 150,000 items with their
// files) through the book store in one batch, reads every book tree back, and
// inserts the same rows with a bare sqlite3 loop in one transaction for
// comparison.
//
// Goals: the store at least 0.9 times as fast as the bare loop; reading
// every tree back in under a second.

#include "report.h"
#include "bench_core.h"
#include "books/book_folder_tree.h"
#include "books/store/books_schema.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "support/run_task.h"
#include "platform/app_folders.h"
#include "base/format_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// CPU time of this process: on a busy machine the wall-clock figures also
// count the time other processes held the cores.
double cpuSeconds()
{
    // The clock adds up the CPU time of all threads of the process, so work that the store does on
    // another thread is counted too. The value counts from no useful zero here: only the
    // difference of two readings means anything, which is how Stopwatch uses it.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

constexpr int kBooks = 1000;
constexpr int kSectionsPerBook = 30;
constexpr int kItemsPerSection = 5;

// The rows in memory, made once and handed read-only to both ways of storing, so that both insert
// the same data. Files have no list of their own: they are reached through their item, so one
// entry of items stands for two rows.
struct Library {
    std::vector<BookPtr> books;
    std::vector<SectionsPtr> sections;
    std::vector<AttachmentsPtr> items; // each holds its file
};

// Builds the rows from the top down, since a section needs its book's id and an item needs both
// ids. The ids are made here, not by a database. manualOrder starts again at 0 within each parent:
// the sections of every book run from 0 to 29, the items of every section from 0 to 4.
Library makeLibrary(const QString &userId)
{
    Library lib;
    // Read once, so all files share one update time and the loop does not format the time 150,000
    // times.
    const QString now = FormatUtil::getTimeFormat();
    for (int b = 0; b < kBooks; ++b) {
        BookPtr book = Book::create({.id = FormatUtil::getUUID(), .manualOrder = b,
                                     .subtitle = QStringLiteral("Description of book %1").arg(b),
                                     .title = QStringLiteral("Book %1").arg(b), .userId = userId});
        for (int s = 0; s < kSectionsPerBook; ++s) {
            SectionsPtr section = Sections::create({.bookId = book->id, .bookTitle = book->title(),
                                                    .id = FormatUtil::getUUID(), .manualOrder = s,
                                                    .title = QStringLiteral("Section %1").arg(s)});
            section->sectionDescription = QStringLiteral("Text of section %1 of book %2").arg(s).arg(b);
            for (int i = 0; i < kItemsPerSection; ++i) {
                // One id serves the item, its file and the file's path, so an Attachment row and
                // its File row can be matched by id.
                const QString id = FormatUtil::getUUID();
                const QString name = QStringLiteral("document-%1.pdf").arg(i);
                FilePtr file = File::create({.attachmentPath = BookFolderTree::attachmentPath(*book->id, *section->id, id),
                                             .attachmentType = QStringLiteral("PDF"), .bookId = book->id,
                                             .fileSize = QStringLiteral("1.2 MB"), .fileUpdateTime = now, .id = id,
                                             .isUploaded = true, .originalFileName = name, .previewTitle = name,
                                             .sectionId = section->id, .title = name});
                // The checksum, like the file size above, is fixed text: neither is worked out
                // from a real document.
                file->md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
                AttachmentsPtr item = Attachments::create({.bookId = book->id, .file = file, .id = id,
                                                           .manualOrder = i, .sectionId = section->id,
                                                           .sectionTitle = section->title});
                lib.items.push_back(item);
            }
            lib.sections.push_back(section);
        }
        lib.books.push_back(book);
    }
    return lib;
}

// ---- through the store ----

struct Timing {
    // Both figures are in seconds.
    double wall = 0;
    double cpu = 0;
};

// Starts both clocks when it is made. elapsed() only reads them and stops nothing, so it must be
// called right where the measured work ends.
class Stopwatch {
public:
    Stopwatch() : _cpu(cpuSeconds()) { _wall.start(); }
    Timing elapsed() const { return {_wall.nsecsElapsed() / 1e9, cpuSeconds() - _cpu}; }

private:
    QElapsedTimer _wall;
    double _cpu;
};

// The way bulk writers store books: the records written into one
// batch of the store, committed as one transaction.
Timing storeLibrary(const Library &lib)
{
    // Started before the batch is fetched, so the figure covers getting the batch, filling it and
    // committing it.
    Stopwatch watch;
    DbBatch batch = runTask(SQLIteService::getInstance().getBatch());
    for (const BookPtr &book : lib.books)
        batch.insertRecord(QStringLiteral("Book"), *book);
    for (const SectionsPtr &section : lib.sections)
        batch.insertRecord(QStringLiteral("Section"), *section);
    // Each item is followed at once by its file, after all books and sections: the same row order
    // as in bareLoop, which keeps the two comparable.
    for (const AttachmentsPtr &item : lib.items) {
        batch.insertRecord(QStringLiteral("Attachment"), *item);
        batch.insertRecord(QStringLiteral("File"), *item->file);
    }
    // The commit has to finish before the clock is read, or the figure would leave out work of the
    // transaction.
    runTask(batch.commit());
    return watch.elapsed();
}

// ---- the bare loop ----

void check(sqlite3 *db, int rc)
{
    // Three codes count as success: SQLITE_OK from prepare and exec, SQLITE_DONE from a finished
    // insert, SQLITE_ROW from a step that yields a row. Anything else ends the program, because a
    // time for fewer rows would be no fair comparison.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Parameter numbers start at 1, as SQLite counts them. An empty optional is stored as NULL, while
// an optional holding an empty string is stored as empty text.
void bindText(sqlite3_stmt *st, int i, const std::optional<QString> &v)
{
    if (!v) {
        sqlite3_bind_null(st, i);
        return;
    }
    const QByteArray u = v->toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The copy is needed because u
    // is gone when this function returns, and the statement is stepped only later. The length is
    // in UTF-8 bytes, not characters.
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void bindInt(sqlite3_stmt *st, int i, const std::optional<qint64> &v)
{
    if (v)
        sqlite3_bind_int64(st, i, *v);
    else
        sqlite3_bind_null(st, i);
}

// The caller owns the statement and must finalize it. SQL that does not compile ends the program
// in check, so callers do not test the result.
sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr));
    return st;
}

// Runs an insert for one row and makes the statement ready for the next. sqlite3_reset keeps the
// bound values, so the caller must bind every parameter for every row; a skipped one would repeat
// the value of the row before. That is why the bind helpers set NULL explicitly.
void step(sqlite3 *db, sqlite3_stmt *st)
{
    check(db, sqlite3_step(st));
    sqlite3_reset(st);
}

// Inserts the library with plain prepared statements and returns the time from BEGIN to the end of
// COMMIT, preparing included. Opening the file and creating the tables are left out, as opening
// the store is left out of its figure. The path should name a file that does not exist yet; main
// gives one in each pass's own folder.
Timing bareLoop(const Library &lib, const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // These are set before BEGIN because SQLite ignores a change of foreign_keys inside a
    // transaction and cannot switch to WAL there. A negative cache_size is in KiB, so -32768
    // allows 32 MiB.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768;", nullptr,
                 nullptr, nullptr);
    // The indexes exist before the first row, so each insert also pays for keeping them up to
    // date.
    for (const QString &sql : BooksSchema::createTables() + BooksSchema::createIndexes())
        check(db, sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr));

    Stopwatch watch;
    // Without an open transaction SQLite would commit after every single insert, and the loop
    // would mostly measure commits.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // The numbers in the bind calls below follow the order of this column list, 1 for userId up to
    // 19 for permission. A column added or moved here needs the placeholders and the bind numbers
    // changed with it; the other three statements work the same way.
    sqlite3_stmt *book = prepare(db, "INSERT INTO Book (userId, isCanSync, isCanExport, download, newBook, createTime, "
                                     "updateTime, reorderUpdateTime, title, bookDescription, id, coverUpdateTime, "
                                     "accessCode, defaultCover, creatorFirstName, creatorLastName, ownerId, "
                                     "manualOrder, permission) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const BookPtr &b : lib.books) {
        bindText(book, 1, b->userId);
        sqlite3_bind_int(book, 2, b->isCanSync);
        sqlite3_bind_int(book, 3, b->isCanExport);
        sqlite3_bind_int(book, 4, b->download);
        sqlite3_bind_int(book, 5, b->newBook);
        bindText(book, 6, b->createTime);
        bindText(book, 7, b->updateTime);
        bindText(book, 8, b->reorderUpdateTime);
        bindText(book, 9, b->titleValue());
        bindText(book, 10, b->bookDescription);
        bindText(book, 11, b->id);
        bindText(book, 12, b->coverUpdateTime);
        bindText(book, 13, b->accessCode);
        bindText(book, 14, b->defaultCover);
        bindText(book, 15, b->creatorFirstName);
        bindText(book, 16, b->creatorLastName);
        bindText(book, 17, b->ownerId);
        bindInt(book, 18, b->manualOrder);
        sqlite3_bind_int(book, 19, b->permission);
        step(db, book);
    }
    sqlite3_stmt *section = prepare(db, "INSERT INTO Section (bookTitle, id, title, sectionDescription, bookId, "
                                        "manualOrder, createTime, updateTime, reorderUpdateTime, creatorLastName, "
                                        "creatorFirstName, bookMarkText, bookMarkColor, url, status) "
                                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const SectionsPtr &s : lib.sections) {
        bindText(section, 1, s->bookTitle);
        bindText(section, 2, s->id);
        bindText(section, 3, s->title);
        bindText(section, 4, s->sectionDescription);
        bindText(section, 5, s->bookId);
        bindInt(section, 6, s->manualOrder);
        bindText(section, 7, s->createTime);
        bindText(section, 8, s->updateTime);
        bindText(section, 9, s->reorderUpdateTime);
        bindText(section, 10, s->creatorLastName);
        bindText(section, 11, s->creatorFirstName);
        bindText(section, 12, s->bookMarkText);
        bindText(section, 13, s->bookMarkColor);
        // The column is called url, but the member that fills it is webUrl.
        bindText(section, 14, s->webUrl);
        sqlite3_bind_int(section, 15, s->status);
        step(db, section);
    }
    sqlite3_stmt *item = prepare(db, "INSERT INTO Attachment (bookId, id, sectionTitle, sectionId, manualOrder, "
                                     "createTime, updateTime, creatorFirstName, creatorLastName, status) "
                                     "VALUES (?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt *file = prepare(db, "INSERT INTO File (originalFileName, previewTitle, sectionId, bookId, id, "
                                     "attachmentPath, fileSize, isUploaded, title, attachmentType, fileUpdateTime, "
                                     "md5) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    for (const AttachmentsPtr &a : lib.items) {
        bindText(item, 1, a->bookId);
        bindText(item, 2, a->id);
        bindText(item, 3, a->sectionTitle);
        bindText(item, 4, a->sectionId);
        bindInt(item, 5, a->manualOrder);
        bindText(item, 6, a->createTime);
        bindText(item, 7, a->updateTime);
        bindText(item, 8, a->creatorFirstName);
        bindText(item, 9, a->creatorLastName);
        sqlite3_bind_int(item, 10, a->status);
        step(db, item);
        // Followed without a test for null: makeLibrary gives every item a file.
        const File &f = *a->file;
        bindText(file, 1, f.originalFileName);
        bindText(file, 2, f.previewTitle);
        bindText(file, 3, f.sectionId);
        bindText(file, 4, f.bookId);
        bindText(file, 5, f.id);
        bindText(file, 6, f.attachmentPath);
        bindText(file, 7, f.fileSize);
        // An unset flag is stored as 0, not as NULL as the unset text values are.
        sqlite3_bind_int(file, 8, f.isUploaded.value_or(false) ? 1 : 0);
        bindText(file, 9, f.title);
        bindText(file, 10, f.attachmentType);
        bindText(file, 11, f.fileUpdateTime);
        bindText(file, 12, f.md5);
        step(db, file);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read before the clean-up: closing the last connection to a WAL database normally moves the
    // log into the main file, which would otherwise be added to the figure.
    const Timing seconds = watch.elapsed();
    // All statements must be finalized first, as sqlite3_close refuses to close a connection that
    // still has some.
    for (sqlite3_stmt *st : {book, section, item, file})
        sqlite3_finalize(st);
    sqlite3_close(db);
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchCore core;
    QTemporaryDir home;
    const QString userId = FormatUtil::getUUID();
    // The same id goes into the books made below, so they belong to the user the core runs as.
    core.userId = userId;

    std::printf("library: %d books, %d sections, %d items with their files\n", kBooks, kBooks * kSectionsPerBook,
                kBooks * kSectionsPerBook * kItemsPerSection);
    // Made once, outside every measured span, and used again in each pass.
    const Library lib = makeLibrary(userId);
    // An item counts twice, for itself and its file: 1,000 + 30,000 + 2 * 150,000 = 331,000 rows.
    const size_t rows = lib.books.size() + lib.sections.size() + 2 * lib.items.size();

    // Each way runs three times, in turns, each into a new file. On a
    // virtual machine the cost of fresh memory alone moves one run of either
    // by a fifth: the figures compared are the medians and the bests.
    constexpr int kPasses = 3;
    std::vector<Timing> stored, bare;
    for (int pass = 0; pass < kPasses; ++pass) {
        const QString dir = QDir(home.path()).filePath(QString::number(pass));
        QDir().mkpath(dir);
        // The core is restarted before the home folder changes and the store is opened only
        // afterwards, so that each pass works in its own folder and does not carry on with the
        // store of the pass before.
        core.restart();
        qputenv("FOLVANEX_HOME", dir.toUtf8());
        AppFolders::setAppDirectoryPathSync();
        SQLIteService::initializeDBFFI();
        runTask(SQLIteService::getInstance().database()); // the open is not part of the figures
        stored.push_back(storeLibrary(lib));
        bare.push_back(bareLoop(lib, QDir(dir).filePath(QStringLiteral("bare.db"))));
    }
    // Takes the runs by value because it sorts them, and the printout per run below needs the
    // original order. With three runs it picks index 1: 2.0, 3.0 and 2.4 s give 2.4. Wall and CPU
    // are sorted separately, so their medians may come from different runs.
    auto median = [](std::vector<Timing> runs, double Timing::*field) {
        std::sort(runs.begin(), runs.end(), [&](const Timing &a, const Timing &b) { return a.*field < b.*field; });
        return runs[runs.size() / 2].*field;
    };
    auto best = [](const std::vector<Timing> &runs, double Timing::*field) {
        double b = 1e9;
        for (const Timing &t : runs)
            b = std::min(b, t.*field);
        return b;
    };

    // Every book tree read back (the last file stored); the first read and
    // the best of three.
    Timing first;
    // Starts far above any real time, so the first pass replaces both values.
    Timing bestRead{1e9, 1e9};
    size_t books = 0, sections = 0, items = 0;
    for (int pass = 0; pass < 3; ++pass) {
        Stopwatch watch;
        const std::vector<BookPtr> trees = runTask(SQLIteService::getInstance().getBookBeans());
        // Taken before the trees are counted, so that walking them is not part of the read time.
        const Timing t = watch.elapsed();
        if (pass == 0)
            first = t;
        bestRead.wall = std::min(bestRead.wall, t.wall);
        bestRead.cpu = std::min(bestRead.cpu, t.cpu);
        books = trees.size();
        // Set back in every pass, so the totals describe the last read alone; added up over three
        // passes they would never match the library.
        sections = items = 0;
        for (const BookPtr &b : trees) {
            sections += b->sections->size();
            for (const SectionsPtr &s : *b->sections) {
                // An item whose file did not come back is not counted, which leaves the total
                // short and fails the completeness test below.
                for (const AttachmentsPtr &a : s->attachments)
                    items += a->file ? 1 : 0;
            }
        }
    }

    for (int pass = 0; pass < kPasses; ++pass)
        std::printf("run %d: store %6.3f s wall (%6.3f s CPU), bare loop %6.3f s wall (%6.3f s CPU)\n", pass + 1,
                    stored[size_t(pass)].wall, stored[size_t(pass)].cpu, bare[size_t(pass)].wall,
                    bare[size_t(pass)].cpu);
    std::printf("store insert:  %6.3f s wall, %6.3f s CPU median (%zu rows: records written straight into one batch)\n",
                median(stored, &Timing::wall), median(stored, &Timing::cpu), rows);
    std::printf("bare loop:     %6.3f s wall, %6.3f s CPU median (same rows, sqlite3 prepared statements, one "
                "transaction)\n",
                median(bare, &Timing::wall), median(bare, &Timing::cpu));
    // Speed is rows over time and the rows are the same, so store speed over bare speed turns into
    // bare time over store time: 1.8 s bare and 2.0 s through the store give 0.90.
    std::printf("ratio:         %6.2f CPU of the medians; %.2f wall, %.2f CPU of the bests (store speed / bare speed)\n",
                median(bare, &Timing::cpu) / median(stored, &Timing::cpu),
                best(bare, &Timing::wall) / best(stored, &Timing::wall),
                best(bare, &Timing::cpu) / best(stored, &Timing::cpu));
    // The goal is judged on the median wall times, given as rows per second: 331,000 rows in 2.0 s
    // are 165,500 rows/s.
    benchreport::report(QStringLiteral("store insert speed, median wall"), double(rows) / median(stored, &Timing::wall),
                        QStringLiteral("rows/s"), benchreport::ratioAtLeast(0.9),
                        benchreport::Baseline{QStringLiteral("bare sqlite3 loop"), double(rows) / median(bare, &Timing::wall)});
    std::printf("read-back:     %6.3f s CPU first read; best of 3: %.3f s wall, %.3f s CPU "
                "(%zu books, %zu sections, %zu items with files)\n",
                first.cpu, bestRead.wall, bestRead.cpu, books, sections, items);
    // Compares counts only, not the contents of the rows.
    const bool complete = books == lib.books.size() && sections == lib.sections.size() && items == lib.items.size();
    // Judged on the first read, not the best of three, since later reads may profit from data
    // already in memory.
    benchreport::report(QStringLiteral("read-back of the library, first read"), first.wall, QStringLiteral("s"),
                        benchreport::below(1), std::nullopt, complete);
    if (!complete)
        std::printf("read-back incomplete!\n");
    // The exit code tells only whether everything was read back; the speed figures do not enter
    // into it.
    return complete ? 0 : 1;
}
