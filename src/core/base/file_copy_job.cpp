#include "base/file_copy_job.h"

#include "base/workers/worker_progress.h"
#include "base/workers/worker_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QPointer>

#include <cstdio>

namespace {
constexpr qint64 kChunk = 1 << 20;
// Progress is posted to the caller's thread at most this often.
constexpr qint64 kProgressEveryNs = 30'000'000;

std::function<bool(const FileCopy &)> &fault()
{
    static std::function<bool(const FileCopy &)> f;
    return f;
}
} // namespace

void FileCopyJob::setFaultForTest(std::function<bool(const FileCopy &)> f) { fault() = std::move(f); }

FileCopyJob::Result FileCopyJob::runSync(const FileCopies &copies, const std::function<void(qint64, qint64)> &progress,
                                         const CancelFlag &cancel)
{
    Result result;
    qint64 total = 0;
    std::vector<qint64> sizes;
    sizes.reserve(copies.size());
    // How many copies still name each movable source: only its last one may
    // take it away.
    QHash<QString, int> usesLeft;
    for (const FileCopy &copy : copies) {
        const QFileInfo info(copy.source);
        sizes.push_back(info.isFile() ? info.size() : -1);
        total += std::max<qint64>(0, sizes.back());
        if (copy.movable)
            ++usesLeft[copy.source];
    }
    // What was written, newest last; a moved file remembers its source.
    struct Written {
        QString path;
        QString movedFrom;
    };
    std::vector<Written> written;
    qint64 done = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    // Progress at most every kProgressEveryNs, whether bytes were copied or a
    // file was moved whole.
    auto reportNow = [&] {
        if (progress && sinceReport.nsecsElapsed() >= kProgressEveryNs) {
            sinceReport.restart();
            progress(done, total);
        }
    };
    auto fail = [&](const QString &error, bool cancelled) {
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            if (it->movedFrom.isEmpty())
                QFile::remove(it->path);
            else
                std::rename(QFile::encodeName(it->path).constData(), QFile::encodeName(it->movedFrom).constData());
        }
        result.ok = false;
        result.cancelled = cancelled;
        result.error = error;
        return result;
    };
    // Folders known to exist: a book of thousands of files in a few hundred
    // folders would otherwise ask for each folder thousands of times.
    QSet<QString> folders;
    QByteArray buffer;
    for (size_t i = 0; i < copies.size(); ++i) {
        const FileCopy &copy = copies[i];
        const bool lastUse = copy.movable && --usesLeft[copy.source] == 0;
        if (sizes[i] < 0)
            continue;
        if (cancel && cancel->load())
            return fail(QStringLiteral("Cancelled"), true);
        if (QFileInfo(copy.source).canonicalFilePath() == QFileInfo(copy.destination).canonicalFilePath())
            continue; // onto itself it would be truncated before it is read
        const QString folder = QFileInfo(copy.destination).absolutePath();
        if (!folders.contains(folder)) {
            QDir().mkpath(folder);
            folders.insert(folder);
        }
        const bool faulty = fault() && fault()(copy);
        // A rename on one disk: no byte is read or written. Across disks, or
        // onto something a rename cannot replace, it is copied instead.
        if (lastUse && !faulty
            && std::rename(QFile::encodeName(copy.source).constData(), QFile::encodeName(copy.destination).constData())
                == 0) {
            written.push_back({copy.destination, copy.source});
            done += sizes[i];
            reportNow();
            continue;
        }
        QFile in(copy.source);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot open file: ") + copy.source, false);
        QFile out(copy.destination);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("Cannot create file: ") + copy.destination, false);
        written.push_back({copy.destination, QString()});
        if (buffer.isEmpty())
            buffer = QByteArray(kChunk, Qt::Uninitialized);
        for (;;) {
            if (cancel && cancel->load())
                return fail(QStringLiteral("Cancelled"), true);
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0)
                return fail(QStringLiteral("Cannot read file: ") + copy.source, false);
            if (n == 0)
                break;
            if (out.write(buffer.constData(), n) != n)
                return fail(QStringLiteral("Cannot write file: ") + copy.destination, false);
            done += n;
            if (faulty)
                return fail(QStringLiteral("Cannot write file: ") + copy.destination, false);
            reportNow();
        }
        if (!out.flush())
            return fail(QStringLiteral("Cannot write file: ") + copy.destination, false);
    }
    if (progress)
        progress(total, total);
    return result;
}

QCoro::Task<FileCopyJob::Result> FileCopyJob::run(FileCopies copies, Progress progress, CancelFlag cancel)
{
    WorkerProgress figures(progress);
    const WorkerProgress::Report report = figures.reporter();
    auto work = [copies = std::move(copies), report, cancel] { return runSync(copies, report, cancel); };
    Result result = co_await onWorker<Result>(std::move(work));
    // Anything the worker posted is delivered before the caller commits.
    figures.flush();
    co_return result;
}
