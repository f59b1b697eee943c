// Time from process start to the first painted main window, with 5,000 books
// of a signed-in account in books.db, beside a minimal Qt widget program
// (this program started again with --minimal) started the same way. Both run
// on the offscreen platform; the figures are medians of several starts.
//
// Goals: under 1 s, and under 3x the minimal program.

#include "report.h"
#include "bench_core.h"
#include "account/current_user.h"
#include "sqlite/db_batch.h"
#include "books/store/sqlite_service.h"
#include "books/book.h"
#include "books/sections.h"
#include "support/run_task.h"
#include "platform/app_folders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBooks = 5000;
constexpr int kRuns = 7;
const QString kUser = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");

// A widget that reports its first paint and ends the program.
class FirstPaint : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }
};

int minimal(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaint window;
    window.resize(850, 1000);
    window.show();
    return app.exec();
}

void seedStore(const QString &home)
{
    qputenv("FOLVANEX_HOME", home.toUtf8());
    AppFolders::setAppDirectoryPathSync();
    SQLIteService::initializeDBFFI();
    // A core of its own: its store closes when the seeding is done, before
    // the program opens the file.
    BenchCore core;
    core.userId = kUser;
    SQLIteService &store = SQLIteService::getInstance();
    DbBatch batch = runTask(store.getBatch());
    for (int i = 0; i < kBooks; ++i) {
        Book::Args args;
        args.title = QStringLiteral("Book %1").arg(i);
        args.userId = kUser;
        BookPtr book = Book::create(args);
        book->ownerId = kUser;
        batch.insertRecord(QStringLiteral("Book"), *book, ConflictAlgorithm::Replace);
        Sections::Args s;
        s.bookId = book->id;
        s.title = QStringLiteral("Section");
        batch.insert(QStringLiteral("Section"), Sections::create(s)->toDBJson(), ConflictAlgorithm::Replace);
    }
    runTask(batch.commit());
    UserBean user;
    user.userId = kUser;
    user.userName = QStringLiteral("bench@example.com");
    runTask(store.insertUser(user));
    runTask(store.setCoordinatorUserId(kUser));
    // A closed loopback port: the sign-in check fails at once, offline.
    runTask(store.setCoordinatorUrl(QStringLiteral("http://127.0.0.1:9")));
}

// Median milliseconds from starting the program to its "painted" line.
double measure(const QString &program, const QStringList &arguments, const QString &home)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("FOLVANEX_HOME"), home);
        env.insert(QStringLiteral("FOLVANEX_BENCH_FIRST_PAINT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        double painted = -1;
        while (process.waitForReadyRead(10000)) {
            if (process.readAll().contains("painted")) {
                painted = double(timer.nsecsElapsed()) / 1e6;
                break;
            }
        }
        process.waitForFinished(10000);
        if (painted < 0) {
            std::fprintf(stderr, "%s did not paint: %s\n", qPrintable(program), process.readAllStandardError().constData());
            return -1;
        }
        times.push_back(painted);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--minimal")
        return minimal(argc, argv);
    QCoreApplication app(argc, argv);
    BenchCore core;
    QTemporaryDir home;
    seedStore(home.path());
    // FOLVANEX_BENCH_PROGRAM names another build of the program to time
    // (a before-and-after comparison in one run).
    const QString binary = qEnvironmentVariableIsSet("FOLVANEX_BENCH_PROGRAM")
        ? qEnvironmentVariable("FOLVANEX_BENCH_PROGRAM")
        : QStringLiteral(FOLVANEX_BINARY);
    const double program = measure(binary, {}, home.path());
    const double baseline = measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--minimal")}, home.path());
    std::printf("start to first painted window, %d books in books.db (median of %d):\n", kBooks, kRuns);
    std::printf("  folvanex          %8.1f ms\n", program);
    std::printf("  minimal Qt widget %8.1f ms\n", baseline);
    benchreport::report(QStringLiteral("start to the first painted window"), program, QStringLiteral("ms"),
                        benchreport::below(1000), std::nullopt, program > 0);
    benchreport::report(QStringLiteral("start to the first painted window, beside a minimal Qt program"), program,
                        QStringLiteral("ms"), benchreport::ratioBelow(3),
                        benchreport::Baseline{QStringLiteral("minimal Qt widget"), baseline}, program > 0 && baseline > 0);
    return 0;
}
