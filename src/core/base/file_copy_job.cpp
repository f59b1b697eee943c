#include "base/file_copy_job.h"

#include "base/workers/worker_progress.h"
#include "base/workers/worker_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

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
    for (const FileCopy &copy : copies) {
        const QFileInfo info(copy.source);
        sizes.push_back(info.isFile() ? info.size() : -1);
        total += std::max<qint64>(0, sizes.back());
    }
    QStringList written;
    qint64 done = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    auto fail = [&](const QString &error, bool cancelled) {
        for (const QString &path : written)
            QFile::remove(path);
        result.ok = false;
        result.cancelled = cancelled;
        result.error = error;
        return result;
    };
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (size_t i = 0; i < copies.size(); ++i) {
        const FileCopy &copy = copies[i];
        if (sizes[i] < 0)
            continue;
        if (QFileInfo(copy.source).canonicalFilePath() == QFileInfo(copy.destination).canonicalFilePath())
            continue; // onto itself it would be truncated before it is read
        QDir().mkpath(QFileInfo(copy.destination).absolutePath());
        QFile in(copy.source);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot open file: ") + copy.source, false);
        QFile out(copy.destination);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("Cannot create file: ") + copy.destination, false);
        written << copy.destination;
        const bool faulty = fault() && fault()(copy);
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
            if (progress && sinceReport.nsecsElapsed() >= kProgressEveryNs) {
                sinceReport.restart();
                progress(done, total);
            }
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
