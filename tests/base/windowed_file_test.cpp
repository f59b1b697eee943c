#include "support/fixtures.h"
#include "support/temp_home.h"
#include "base/windowed_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// A file of random bytes opened through windows of the given size.
struct Opened {
    Opened(qsizetype size, qint64 windowSize, int windows)
        : content(randomBytes(size)), path(fixtures::writeFile(home.path() + QStringLiteral("/data.bin"), content)),
          file(path, windowSize, windows)
    {
        opened = file.open(QIODevice::ReadOnly);
    }
    TempHome home;
    QByteArray content;
    QString path;
    WindowedFile file;
    bool opened = false;
};

QByteArray readAt(WindowedFile &file, qint64 pos, qint64 size)
{
    if (!file.seek(pos))
        return QByteArray("<no seek>");
    return file.read(size);
}

} // namespace

// Reads anywhere in the file, within a window, across windows, longer than
// a window and past the end, give exactly the file's bytes.
TEST(WindowedFile, ReadsGiveTheFilesBytesWhereverTheyFall)
{
    Opened o(300 * 1000, 16 * 1024, 2);
    ASSERT_TRUE(o.opened);
    WindowedFile &file = o.file;
    const QByteArray &content = o.content;
    EXPECT_EQ(file.size(), content.size());
    struct Read {
        qint64 pos;
        qint64 size;
    };
    const Read reads[] = {
        {0, 4},                                   // the start
        {content.size() - 22, 22},                // the end (a zip's last record)
        {5, 100},                                 // back to a window still held
        {16 * 1024 - 3, 10},                      // across a window's end
        {100 * 1000, 16 * 1024 + 7},              // longer than a window
        {250 * 1000, 3},                          // a third place: the oldest window goes
        {content.size() - 10, 100},               // past the end: what there is
        {7, 1},
    };
    for (const Read &r : reads)
        EXPECT_EQ(readAt(file, r.pos, r.size), content.mid(r.pos, r.size)) << r.pos << "+" << r.size;
    EXPECT_TRUE(readAt(file, content.size(), 10).isEmpty());
    EXPECT_FALSE(file.open(QIODevice::ReadOnly)) << "already open";
}

// A zip reader's pattern: the central directory at the end and the entries
// from the start, in turns. Each region keeps its window, so the file is
// read a few times, not twice per entry.
TEST(WindowedFile, AlternatingBetweenTwoRegionsKeepsBothWindows)
{
    Opened o(200 * 1000, 64 * 1024, 4);
    ASSERT_TRUE(o.opened);
    WindowedFile &file = o.file;
    const QByteArray &content = o.content;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(readAt(file, 150 * 1000 + i * 46, 46), content.mid(150 * 1000 + i * 46, 46));
        ASSERT_EQ(readAt(file, i * 30, 30), content.mid(i * 30, 30));
    }
    EXPECT_LE(file.fileReads(), 4);
}

// A file cut short after it was opened reads as ending early: no bytes that
// are not there, no crash.
TEST(WindowedFile, AFileCutShortMeanwhileEndsEarly)
{
    Opened o(100 * 1000, 8 * 1024, 2);
    ASSERT_TRUE(o.opened);
    WindowedFile &file = o.file;
    const QByteArray &content = o.content;
    QFile::resize(o.path, 20 * 1000);
    EXPECT_EQ(readAt(file, 10 * 1000, 100), content.mid(10 * 1000, 100));
    EXPECT_LE(readAt(file, 50 * 1000, 100).size(), 0);
}
