/*
 * Exercises ThumbnailUtil from outside, first its queue and then the thumbnails it writes to disk.
 * The queue tests replace the real generation with a gate that blocks each worker until the test
 * opens it, so the counts of running and waiting paths can be read at a known moment. Requests are
 * made on the test's thread, and their answers arrive through a coroutine that fills a shared
 * Answer while waitUntil waits. The file tests leave the real generation in place, create sources
 * in a temporary home and compare the stored images with sizes and colours worked out by hand.
 * Both fixtures rely on ThumbnailUtil::instance() being the generator they hold.
 */
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/thumbnail_fixtures.h"
#include "media/common_util.h"
#include "base/file_util.h"
#include "base/workers/md5_queue_manager.h"
#include "media/thumbnail_render.h"
#include "media/thumbnail_util.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QTest>
#include <QWaitCondition>

#include <memory>

using namespace ThumbnailFixtures;

namespace {

// A Make that holds each path until the test releases it and records the
// order in which paths started.
class Gate {
public:
    // Runs on the generator's workers, several at a time, while the test's thread calls the other
    // methods.
    std::optional<QString> make(const QString &path)
    {
        // One mutex covers all the state. wait() gives it up while it sleeps, so one held path
        // blocks neither other workers nor started().
        QMutexLocker lock(&_mutex);
        // Noted before the wait, so a path counts as started while it is still held.
        _started << path;
        // Checked in a loop because wakeAll() wakes every held path, and those that were not
        // released must go back to sleep.
        while (!_open.contains(path) && !_allOpen)
            _released.wait(&_mutex);
        // A path ending in "bad" stands for a file whose generation throws, and it does so only
        // after its release.
        if (path.endsWith(QStringLiteral("bad")))
            throw std::runtime_error("undecodable");
        return QStringLiteral("name of ") + path;
    }
    // The path stays open from then on, so releasing it before its generation starts works too:
    // make() then passes without waiting.
    void release(const QString &path)
    {
        QMutexLocker lock(&_mutex);
        _open.insert(path);
        _released.wakeAll();
    }
    // Lasts for the rest of the test: paths that start later are not held either.
    void releaseAll()
    {
        QMutexLocker lock(&_mutex);
        _allOpen = true;
        _released.wakeAll();
    }
    // Returns a copy taken under the lock, so the caller can inspect it while workers go on adding
    // paths.
    QStringList started()
    {
        QMutexLocker lock(&_mutex);
        return _started;
    }

private:
    QMutex _mutex;
    QWaitCondition _released;
    // Paths released one by one; nothing is ever taken out again.
    QSet<QString> _open;
    QStringList _started;
    bool _allOpen = false;
};

// The answer of one addFile, filled in when the task completes.
struct Answer {
    // Tells a request still open from one answered with none, since name is empty in both cases.
    bool done = false;
    std::optional<QString> name;
};

// The coroutine holds its own share of the answer, so it can still write after the test has
// dropped its pointer.
QCoro::Task<> collect(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Answer> answer)
{
    // The name is stored before done is set, so whoever sees done may read name.
    answer->name = co_await std::move(task);
    answer->done = true;
}

// A QCoro task runs at once up to its first suspension and goes on when its Task object is
// dropped. The path is therefore already known to the generator on return, and tests can check the
// counts straight away.
std::shared_ptr<Answer> request(const QString &path)
{
    auto answer = std::make_shared<Answer>();
    collect(ThumbnailUtil::instance().addFile(path), answer);
    return answer;
}

// The name expected for a thumbnail, worked out independently from the file's bytes: 32 lowercase
// hex digits.
QString md5Of(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

// Members are destroyed in reverse order, so the generator goes before the gate its workers call
// into and before the home.
class ThumbnailQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be installed before the first request, or that path would go to the real
        // generation.
        generator->setMakeForTesting([this](const QString &path) { return gate.make(path); });
    }
    void TearDown() override
    {
        // The gate opens first, so that no worker is still blocked in make() while the generator
        // is being destroyed.
        gate.releaseAll();
        generator.reset();
    }
    // Waits for at least n starts. A test that needs exactly n has to check the count itself
    // afterwards.
    bool startedCount(int n)
    {
        return waitUntil([&] { return gate.started().size() >= n; });
    }
    TempHome home;
    Gate gate;
    // The test's own generator, current while it lives.
    std::unique_ptr<ThumbnailUtil> generator = std::make_unique<ThumbnailUtil>();
};

TEST_F(ThumbnailQueue, FiveRunAtOnceAndTheRestGoNewestFirst)
{
    QList<std::shared_ptr<Answer>> answers;
    for (int i = 1; i <= 8; ++i)
        answers << request(QStringLiteral("/f%1").arg(i));
    // Starts happen on other threads, so they have to be waited for.
    ASSERT_TRUE(startedCount(5));
    // Gives a sixth path, if one were wrongly let through, time to show up before the count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(gate.started().size(), 5);
    EXPECT_EQ(ThumbnailUtil::instance().runningCount(), 5);
    EXPECT_EQ(ThumbnailUtil::instance().waitingCount(), 3);

    // One place is freed per round, so each start that follows has a definite position: releasing
    // /f1 lets /f8 in, /f2 lets /f7 in and /f3 lets /f6 in.
    for (int i = 1; i <= 3; ++i) {
        gate.release(QStringLiteral("/f%1").arg(i));
        ASSERT_TRUE(startedCount(5 + i));
        ASSERT_TRUE(waitUntil([&] { return answers[i - 1]->done; }));
    }
    // The first five run side by side on workers, in any order; the rest
    // follow newest first.
    const QStringList started = gate.started();
    // Compared as a set, while the three that follow are compared as a list.
    EXPECT_EQ(QSet<QString>(started.begin(), started.begin() + 5),
              (QSet<QString>{"/f1", "/f2", "/f3", "/f4", "/f5"}));
    EXPECT_EQ(started.mid(5), (QStringList{"/f8", "/f7", "/f6"}));
    gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(answers.begin(), answers.end(), [](const auto &a) { return a->done; });
    }));
    EXPECT_EQ(*answers[7]->name, QStringLiteral("name of /f8"));
    EXPECT_EQ(ThumbnailUtil::instance().runningCount(), 0);
    EXPECT_FALSE(ThumbnailUtil::instance().isPending(QStringLiteral("/f8")));
}

// A second request for a queued path joins it: one generation, and the first
// caller is answered too instead of waiting for ever.
TEST_F(ThumbnailQueue, ASecondRequestForAPathJoinsItAndBothAreAnswered)
{
    // Five held paths take every place, so the next request has to queue.
    for (int i = 1; i <= 5; ++i)
        request(QStringLiteral("/busy%1").arg(i));
    const auto first = request(QStringLiteral("/same"));
    const auto second = request(QStringLiteral("/same"));
    // One entry for two requests: joining adds a caller, not a second place in the queue.
    EXPECT_EQ(ThumbnailUtil::instance().waitingCount(), 1);
    gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->name, second->name);
    EXPECT_EQ(*second->name, QStringLiteral("name of /same"));
    // Equal names alone would not prove the joining, as two generations would give the same name.
    // The count of starts does.
    EXPECT_EQ(gate.started().count(QStringLiteral("/same")), 1);
}

// A request arriving while its path is being generated is answered by that
// generation, not queued again.
TEST_F(ThumbnailQueue, ARequestWhileGeneratingWaitsForThatGeneration)
{
    const auto first = request(QStringLiteral("/p"));
    // Without this wait the path might not have reached its worker, and the second request would
    // not test a running generation.
    ASSERT_TRUE(startedCount(1));
    const auto second = request(QStringLiteral("/p"));
    EXPECT_EQ(ThumbnailUtil::instance().waitingCount(), 0);
    gate.release(QStringLiteral("/p"));
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(*second->name, QStringLiteral("name of /p"));
    // A single start overall, so the second caller was served by the first generation.
    EXPECT_EQ(gate.started(), QStringList{"/p"});
}

// A released path is still generated when its turn comes, and nobody who
// asked for it waits for ever.
TEST_F(ThumbnailQueue, AReleasedQueuedPathIsStillGeneratedAndAnswered)
{
    // With all places taken, /later is still queued when it is disposed of.
    for (int i = 1; i <= 5; ++i)
        request(QStringLiteral("/busy%1").arg(i));
    const auto queued = request(QStringLiteral("/later"));
    ThumbnailUtil::instance().dispose(QStringLiteral("/later"));
    EXPECT_TRUE(ThumbnailUtil::instance().isPending(QStringLiteral("/later")));
    // A later request attaches to the same entry.
    const auto again = request(QStringLiteral("/later"));
    EXPECT_EQ(ThumbnailUtil::instance().waitingCount(), 1);

    gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return queued->done && again->done; }));
    EXPECT_EQ(*again->name, QStringLiteral("name of /later"));
    EXPECT_FALSE(ThumbnailUtil::instance().isPending(QStringLiteral("/later")));
    EXPECT_EQ(gate.started().count(QStringLiteral("/later")), 1);
}

// Disposing of a path nobody asked for must neither create an entry nor spoil a later request for
// the same path.
TEST_F(ThumbnailQueue, AReleaseOfAnUnknownPathLeavesNoTrace)
{
    ThumbnailUtil::instance().dispose(QStringLiteral("/never"));
    EXPECT_FALSE(ThumbnailUtil::instance().isPending(QStringLiteral("/never")));
    const auto answer = request(QStringLiteral("/never"));
    gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    EXPECT_EQ(*answer->name, QStringLiteral("name of /never"));
}

// A released path stops counting against the limit while it finishes.
TEST_F(ThumbnailQueue, AReleasedRunningPathFreesItsPlaceAtOnce)
{
    for (int i = 1; i <= 5; ++i)
        request(QStringLiteral("/busy%1").arg(i));
    ASSERT_TRUE(startedCount(5));
    ThumbnailUtil::instance().dispose(QStringLiteral("/busy1"));
    request(QStringLiteral("/next"));
    // No gate has been opened, so a sixth start can only come from the place that dispose() gave
    // back.
    ASSERT_TRUE(startedCount(6));
    EXPECT_EQ(gate.started().last(), QStringLiteral("/next"));
}

TEST_F(ThumbnailQueue, AFailingGenerationAnswersNoneAndTheQueueGoesOn)
{
    // The failing paths fill all five places, so /fine can run only if a failure gives its place
    // back too.
    for (int i = 1; i <= 5; ++i)
        request(QStringLiteral("/%1bad").arg(i));
    const auto after = request(QStringLiteral("/fine"));
    gate.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return after->done; }));
    EXPECT_EQ(*after->name, QStringLiteral("name of /fine"));
    // Waited for, because /fine may be answered while some of the failing paths are still
    // finishing.
    EXPECT_TRUE(waitUntil([] { return ThumbnailUtil::instance().runningCount() == 0; }));
}

TEST_F(ThumbnailQueue, AGeneratorThatGoesAwayAnswersEveryWaiter)
{
    const auto running = request(QStringLiteral("/a"));
    // With /a this makes six paths, so /b5 and then /c are left waiting behind five running ones.
    for (int i = 1; i <= 5; ++i)
        request(QStringLiteral("/b%1").arg(i));
    const auto queued = request(QStringLiteral("/c"));
    gate.releaseAll();
    // Only completion is checked below, not the names: a path still queued at this point may end
    // without a thumbnail.
    generator.reset();
    ASSERT_TRUE(waitUntil([&] { return running->done && queued->done; }));
}

// ---------------------------------------------------------------- real files

class ThumbnailFiles : public ::testing::Test {
protected:
    // Only builds the path. Tests that write without the fixture helpers create the folder
    // themselves.
    QString file(const QString &relative) const { return QDir(home.path()).filePath(QStringLiteral("src/") + relative); }
    std::optional<QString> thumbnail(const QString &path)
    {
        return runTask(ThumbnailUtil::instance().addFile(path), 60000);
    }
    // Without a name this gives a null image, whose size is 0 x 0, so a size check fails instead
    // of the test reading an empty optional.
    QImage stored(const std::optional<QString> &name)
    {
        if (!name)
            return {};
        return QImage(*ThumbnailUtil::thumbnailFile(*name));
    }
    TempHome home;
    // Made after the home and gone before it.
    ThumbnailUtil generator;
};

TEST_F(ThumbnailFiles, SizesFollowTheLongerSide)
{
    struct Case {
        const char *name;
        QSize source;
        int orientation;
        QSize expected;
    };
    // The longer side is brought down to 500 and smaller pictures keep their size. 4000 x 3000 is
    // divided by 8 to 500 x 375; 333 x 1000 is halved to 166.5 x 500, and the fraction is dropped.
    // Orientation 6 is a quarter turn, so 1000 x 500 counts as 500 x 1000 and gives 250 x 500.
    const Case cases[] = {
        {"big.jpg", {4000, 3000}, 0, {500, 375}},
        {"small.jpg", {400, 300}, 0, {400, 300}},
        {"tall.jpg", {333, 1000}, 0, {166, 500}},
        // A camera picture stored sideways comes out upright.
        {"rotated.jpg", {1000, 500}, 6, {250, 500}},
        {"rotated-small.jpg", {400, 200}, 6, {200, 400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        writeJpeg(path, c.source, Qt::red, c.orientation);
        const std::optional<QString> name = thumbnail(path);
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, md5Of(path));
        EXPECT_EQ(stored(name).size(), c.expected);
    }
}

TEST_F(ThumbnailFiles, PdfFirstPageIsRenderedOnWhite)
{
    const QString wide = file(QStringLiteral("wide.pdf"));
    writePdf(wide, QSizeF(1000, 500), Qt::red, QString(), 3);
    const QString small = file(QStringLiteral("small.pdf"));
    writePdf(small, QSizeF(300, 200), Qt::blue);

    const QImage page = stored(thumbnail(wide));
    ASSERT_EQ(page.size(), QSize(500, 250));
    // The unpainted paper must be white, not the black a transparent
    // background turns into in a JPEG.
    const QColor corner = page.pixelColor(5, 5);
    // A bound rather than pure white, since JPEG compression shifts colours slightly. The same
    // goes for the bounds below.
    EXPECT_GT(corner.lightness(), 240) << corner.name().toStdString();
    const QColor middle = page.pixelColor(250, 125);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);

    // Smaller than 500 on its longer side, so the page is not enlarged.
    EXPECT_EQ(stored(thumbnail(small)).size(), QSize(300, 200));
}

TEST_F(ThumbnailFiles, TransparentPicturesAreFlattenedOnWhite)
{
    QImage picture(200, 100, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha. Merely dropping the alpha would store a black
    // picture, of lightness 0.
    picture.fill(Qt::transparent);
    const QString path = file(QStringLiteral("clear.png"));
    // QImage::save() does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(picture.save(path));
    const QImage thumb = stored(thumbnail(path));
    ASSERT_EQ(thumb.size(), QSize(200, 100));
    EXPECT_GT(thumb.pixelColor(100, 50).lightness(), 240);
}

TEST_F(ThumbnailFiles, FilesThatCannotBeReducedGiveNoneAndNoFile)
{
    // The inputs fail at different points: a PDF header with no document behind it, bytes that are
    // no JPEG, a real JPEG cut after 200 bytes, a type without a picture, a document with no PDF
    // beside it and a file that does not exist.
    const QString brokenPdf = file(QStringLiteral("broken.pdf"));
    writeBytes(brokenPdf, "%PDF-1.4 not really");
    const QString brokenJpeg = file(QStringLiteral("broken.jpg"));
    writeBytes(brokenJpeg, QByteArray(2048, 'x'));
    const QString truncated = file(QStringLiteral("truncated.jpg"));
    writeBytes(truncated, jpegBytes(QSize(800, 600)).left(200));
    const QString audio = file(QStringLiteral("song.mp3"));
    writeBytes(audio, QByteArray(100, 'a'));
    const QString word = file(QStringLiteral("letter.docx"));
    writeBytes(word, "PK not a real document");

    for (const QString &path : {brokenPdf, brokenJpeg, truncated, audio, word, file(QStringLiteral("missing.pdf"))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(thumbnail(path));
    }
    // A failed attempt must not leave a partial file behind either.
    EXPECT_TRUE(QDir(FileUtil::thumbnailPath).entryList(QDir::Files).isEmpty());
}

TEST_F(ThumbnailFiles, OfficeFilesAreShownByTheirPdfRendition)
{
    // The extra dot checks that only the last suffix is replaced: a.b.docx leads to a.b.pdf, not
    // to a.pdf.
    const QString word = file(QStringLiteral("a.b.docx"));
    writeBytes(word, "PK the document itself");
    writePdf(file(QStringLiteral("a.b.pdf")), QSizeF(595, 842), Qt::green);
    const std::optional<QString> name = thumbnail(word);
    ASSERT_TRUE(name);
    // Named by the document's content, not by its rendition's.
    EXPECT_EQ(*name, md5Of(word));
    // The page's longer side, 842, comes down to 500.
    EXPECT_EQ(stored(name).height(), 500);
}

TEST_F(ThumbnailFiles, TheSameContentIsReducedOnce)
{
    const QString one = file(QStringLiteral("one/photo.jpg"));
    const QString two = file(QStringLiteral("two/copy.jpg"));
    writeJpeg(one, QSize(800, 600));
    QDir().mkpath(QFileInfo(two).absolutePath());
    ASSERT_TRUE(QFile::copy(one, two));
    const std::optional<QString> first = thumbnail(one);
    ASSERT_TRUE(first);
    const QString stored = *ThumbnailUtil::thumbnailFile(*first);
    const QDateTime written = QFileInfo(stored).lastModified();
    // Makes sure a second write would get a different time stamp, so that the comparison below can
    // notice it.
    QTest::qWait(20);
    // Another path with equal bytes has the same digest, hence the same thumbnail file.
    EXPECT_EQ(thumbnail(two), first);
    EXPECT_EQ(QFileInfo(stored).lastModified(), written);
}

TEST_F(ThumbnailFiles, CommonUtilGivesTheJpegBytes)
{
    const QString pdf = file(QStringLiteral("p.pdf"));
    writePdf(pdf, QSizeF(1000, 500));
    const QString jpeg = file(QStringLiteral("p.jpg"));
    writeJpeg(jpeg, QSize(4000, 3000));
    // These calls answer with the encoded image itself, not with a name to look up.
    const std::optional<QByteArray> page = runTask(CommonUtil::getPdf(pdf));
    ASSERT_TRUE(page);
    EXPECT_EQ(QImage::fromData(*page).size(), QSize(500, 250));
    const std::optional<QByteArray> picture = runTask(CommonUtil::getImageThumb(jpeg));
    ASSERT_TRUE(picture);
    EXPECT_EQ(QImage::fromData(*picture).size(), QSize(500, 375));
    EXPECT_FALSE(runTask(CommonUtil::getPdf(file(QStringLiteral("none.pdf")))));
}

TEST(ThumbnailNames, OnlyADigestNamesAThumbnailFile)
{
    TempHome home;
    // The accepted form: exactly 32 lowercase hex digits.
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(ThumbnailUtil::thumbnailFile(digest), QDir(FileUtil::thumbnailPath).filePath(digest + ".jpg"));
    // Each entry breaks the form in one way: empty, a path, upper case, 31 digits, or a valid
    // digest with something after it. The final newline matters because a pattern ending in $
    // would let it through.
    for (const char *bad : {"", "../../etc/passwd", "0123456789ABCDEF0123456789ABCDEF",
                            "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef/..",
                            "0123456789abcdef0123456789abcdef\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ThumbnailUtil::thumbnailFile(QString::fromLatin1(bad)));
    }
}

// ---------------------------------------------------------------- video

TEST_F(ThumbnailFiles, VideosOfTheSameNameKeepTheirOwnFrames)
{
    // The same file name in two folders: a frame file named after the clip alone would be shared
    // by both requests.
    const QString red = file(QStringLiteral("a/clip.avi"));
    const QString blue = file(QStringLiteral("b/clip.avi"));
    writeMjpegAvi(red, QSize(640, 360), QColor(220, 20, 20));
    writeMjpegAvi(blue, QSize(640, 360), QColor(20, 20, 220));

    // Both at once, as a scrolled list asks for them.
    auto first = std::make_shared<Answer>();
    auto second = std::make_shared<Answer>();
    collect(ThumbnailUtil::instance().addFile(red), first);
    collect(ThumbnailUtil::instance().addFile(blue), second);
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }, 60000));
    ASSERT_TRUE(first->name);
    ASSERT_TRUE(second->name);
    EXPECT_NE(*first->name, *second->name);

    const QImage redThumb = stored(first->name);
    const QImage blueThumb = stored(second->name);
    // 640 x 360 scaled to a width of 500 gives a height of 281.25, cut to 281.
    EXPECT_EQ(redThumb.size(), QSize(500, 281));
    EXPECT_GT(redThumb.pixelColor(250, 140).red(), 150);
    EXPECT_LT(redThumb.pixelColor(250, 140).blue(), 100);
    EXPECT_GT(blueThumb.pixelColor(250, 140).blue(), 150);
    EXPECT_LT(blueThumb.pixelColor(250, 140).red(), 100);

    // The frame files are the requests' own and do not stay behind.
    QDirIterator left(QDir(FileUtil::tempPath).filePath(QStringLiteral("tempThumb")), QDir::Files);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
}

TEST_F(ThumbnailFiles, AVideoThatCannotBePlayedGivesNone)
{
    const QString broken = file(QStringLiteral("broken.mp4"));
    writeBytes(broken, QByteArray(4096, '\x01'));
    const QString empty = file(QStringLiteral("empty.avi"));
    writeBytes(empty, QByteArray());
    // A static setting shared by all tests, lowered so that a stuck player fails early, and within
    // the limit given to runTask below.
    ThumbnailRender::videoTimeoutMs = 5000;
    EXPECT_FALSE(runTask(CommonUtil::getVideoThumb(broken), 30000));
    EXPECT_FALSE(thumbnail(empty));
    // Set back for the tests that run after this one.
    ThumbnailRender::videoTimeoutMs = 10000;
}

} // namespace
