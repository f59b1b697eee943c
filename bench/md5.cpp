// Throughput of the MD5 queue against md5sum on one 256 MiB file, and a
// check that no more than two digests are ever computed at once.
#include "report.h"
#include "bench_core.h"
#include "base/workers/md5_queue_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
constexpr qint64 MiB = 1024 * 1024;

// Writes in chunks of 4 MiB and cuts the last one to fit: 10 MiB goes out as 4 + 4 + 2. The
// generator is seeded anew on each call, so files of the same size have the same content.
void writeRandomFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk(4 * MiB, Qt::Uninitialized);
    QRandomGenerator rng(42);
    for (qint64 done = 0; done < size; done += chunk.size()) {
        rng.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        f.write(chunk.constData(), std::min<qint64>(chunk.size(), size - done));
    }
}

// Runs an event loop instead of blocking on the futures, so that work posted to this thread still
// gets done. The end is noticed only at a tick of the 1-ms timer, which can add about a
// millisecond to the time a caller measures. An empty list ends at the first tick.
void waitFor(const QList<QFuture<QString>> &futures)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (std::all_of(futures.begin(), futures.end(), [](const QFuture<QString> &f) { return f.isFinished(); }))
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

double secondsOurs(const QString &path, QString &digest)
{
    QElapsedTimer timer;
    timer.start();
    const QFuture<QString> future = MD5QueueManager::instance().addTask(path);
    waitFor({future});
    const double seconds = timer.nsecsElapsed() / 1e9;
    digest = future.result();
    return seconds;
}

// The time includes starting the process. The wait has no limit (-1), as the default would give up
// after 30 seconds.
double secondsMd5sum(const QString &path, QString &digest)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("md5sum"), {path});
    p.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // md5sum prints the digest, spaces and the file name; the part before the first space is the
    // digest.
    digest = QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    return seconds;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchCore core;
    QTemporaryDir dir;
    const qint64 size = 256 * MiB;
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    writeRandomFile(big, size);

    // Both read the file from the page cache: warm it once.
    QString ours, theirs;
    secondsMd5sum(big, theirs);
    // The start values are longer than any real round, so the first round replaces them. The two
    // programs take turns, so that a busy spell of the machine is likelier to touch both.
    double bestOurs = 1e9, bestTheirs = 1e9;
    for (int round = 0; round < 5; ++round) {
        bestOurs = std::min(bestOurs, secondsOurs(big, ours));
        bestTheirs = std::min(bestTheirs, secondsMd5sum(big, theirs));
    }
    if (ours != theirs) {
        std::printf("digest mismatch: ours %s, md5sum %s\n", qPrintable(ours), qPrintable(theirs));
        return 1;
    }
    const double oursMiBs = size / MiB / bestOurs;
    const double theirsMiBs = size / MiB / bestTheirs;
    std::printf("md5 of 256 MiB (best of 5, page cache warm)\n");
    std::printf("  MD5QueueManager: %8.1f MiB/s\n", oursMiBs);
    std::printf("  md5sum:          %8.1f MiB/s\n", theirsMiBs);
    benchreport::report(QStringLiteral("MD5 throughput over 256 MiB"), oursMiBs, QStringLiteral("MiB/s"),
                        benchreport::ratioAtLeast(0.9), benchreport::Baseline{QStringLiteral("md5sum"), theirsMiBs});

    // Eight files at once: never more than two computations side by side.
    QList<QString> files;
    for (int i = 0; i < 8; ++i) {
        files << dir.filePath(QStringLiteral("part%1.bin").arg(i));
        writeRandomFile(files.last(), 32 * MiB);
    }
    std::atomic<int> running{0}, maxRunning{0};
    // The wrapper counts how many digests are under way while it calls the real computation. It
    // refers to the two local counters, so it has to be taken out again before they go out of
    // scope.
    MD5QueueManager::instance().setComputeForTesting([&](const QString &path) {
        const int now = ++running;
        int seen = maxRunning.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen:
        // if now is 2 and another thread has just stored 2, seen becomes 2 and the loop ends. If
        // the stored value is still lower, it tries again.
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        const QString digest = MD5QueueManager::_computeMD5Chunk(path);
        --running;
        return digest;
    });
    QList<QFuture<QString>> futures;
    QElapsedTimer timer;
    timer.start();
    for (const QString &f : files)
        futures << MD5QueueManager::instance().addTask(f);
    // Read before waitFor() lets the event loop run, so it shows what the addTask() calls alone
    // set going.
    const int runningRightAfter = MD5QueueManager::instance().runningCount();
    waitFor(futures);
    std::printf("8 files of 32 MiB requested together: %d started at once, %.1f MiB/s overall\n", runningRightAfter,
                8 * 32 / (timer.nsecsElapsed() / 1e9));
    // The local maxRunning is the highest number the wrapper saw; the class's constant of the same
    // name is the limit it is held against, here and in the exit status.
    benchreport::report(QStringLiteral("8 files requested together: most computed side by side"), maxRunning.load(),
                        QString(), benchreport::atMost(MD5QueueManager::maxRunning));
    MD5QueueManager::instance().setComputeForTesting({});
    return maxRunning.load() <= MD5QueueManager::maxRunning ? 0 : 1;
}
