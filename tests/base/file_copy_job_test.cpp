// Copies whose sources are scratch copies (an unpacked archive) are moved
// into place: a source that several copies name is copied for all but the
// last, and a failure leaves the sources as they were and no destination.

#include "base/file_copy_job.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

QByteArray bytesOf(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

TEST(FileCopyJob, MovableSourcesAreMovedAllOrNothing)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("src/a"));
    const QString b = dir.filePath(QStringLiteral("src/b"));
    const FileCopies copies{
        {a, dir.filePath(QStringLiteral("out/x/a")), true},
        {b, dir.filePath(QStringLiteral("out/y/b1")), true},
        {b, dir.filePath(QStringLiteral("out/y/b2")), true},
    };
    auto writeSources = [&] {
        writeBytes(a, "first");
        writeBytes(b, "second");
    };

    // A failure at the last copy: the moved file goes back, the copied one
    // goes away.
    writeSources();
    int index = 0;
    FileCopyJob::setFaultForTest([&](const FileCopy &) { return index++ == 2; });
    const FileCopyJob::Result failed = FileCopyJob::runSync(copies);
    FileCopyJob::setFaultForTest({});
    EXPECT_FALSE(failed.ok);
    for (const FileCopy &copy : copies)
        EXPECT_FALSE(QFileInfo::exists(copy.destination)) << copy.destination.toStdString();
    EXPECT_EQ(bytesOf(a), "first");
    EXPECT_EQ(bytesOf(b), "second");

    std::pair<qint64, qint64> last;
    const FileCopyJob::Result done = FileCopyJob::runSync(copies, [&](qint64 d, qint64 t) { last = {d, t}; });
    ASSERT_TRUE(done.ok) << done.error.toStdString();
    EXPECT_EQ(bytesOf(copies[0].destination), "first");
    EXPECT_EQ(bytesOf(copies[1].destination), "second");
    EXPECT_EQ(bytesOf(copies[2].destination), "second");
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(last, std::make_pair(qint64(5 + 6 + 6), qint64(5 + 6 + 6)));
}

} // namespace
