// A question's media during a run: a picture decoded off the event loop at
// the size of its box and only once for the run, the files that show no box
// (missing, not a picture), the "Unsupport" text, audio and video through
// the media port, the full-page view and its closing; and the start page's
// cover, decoded once however often the page is drawn again.

#include "exec_fixture.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/runner/exec_answer_pages.h"
#include "app/runner/question_content_file.h"
#include "app/runner/run_logic.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <zlib.h>

using namespace runner_fixture;

namespace {

Question withMedia(const QString &name)
{
    Question q = question("FreeText", {});
    q.contentFileName = name;
    return q;
}

QString folderOf(const PublishedQuestionBookPtr &book, const Question &q)
{
    const QString folder = book->baseDirPath() + QLatin1Char('/') + *q.questionId;
    QDir().mkpath(folder);
    return folder;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The page of the book's question `index` on a run of its own.
struct MediaRun {
    ExecQuestionModelPtr model;
    RunLogic logic;
    MediaRun(ExecScreensEnv &env, const PublishedQuestionBookPtr &book, int index, RunnerPorts context)
        : model(std::make_shared<ExecQuestionModel>(book, identity())), logic(std::move(context))
    {
        model->initQuestionsNow();
        model->currentIndex = index;
        env.scope.currentExecQuestionModel.set(model);
    }
};

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    const QByteArray body = type + data;
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc);
    return QByteArray(length, 4) + body + QByteArray(crc, 4);
}

// A whole, valid black PNG of `side` x `side` pixels at one bit a pixel:
// 20000 x 20000 is a few hundred kilobytes on disk, 50 MB decoded as it is
// stored, and 1.6 GB once brought to colour for scaling.
QByteArray flatPng(quint32 side)
{
    char header[13];
    qToBigEndian(side, header);
    qToBigEndian(side, header + 4);
    header[8] = 1; // bit depth
    header[9] = 0; // grey
    header[10] = header[11] = header[12] = 0;
    // Each row: its filter byte (none) and side / 8 bytes of black.
    const QByteArray rows(qsizetype(side) * (1 + (side + 7) / 8), '\0');
    const QByteArray data = qCompress(rows, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", QByteArray(header, 13)) + pngChunk("IDAT", data)
        + pngChunk("IEND", QByteArray());
}

} // namespace

TEST(QuestionMedia, APictureIsDecodedOnAWorkerAtItsBoxSizeOncePerRun)
{
    ExecScreensEnv env;
    const Question q = withMedia(QStringLiteral("big.png"));
    PublishedQuestionBookPtr book = env.publish({q}, {}, false);
    QImage big(2400, 1600, QImage::Format_RGB32);
    big.fill(QColor(0x20, 0x60, 0xa0));
    ASSERT_TRUE(big.save(folderOf(book, q) + QStringLiteral("/big.png")));
    MediaRun run(env, book, 0, env.context());
    QSignalSpy decoded(&run.logic.pictures(), &BookCoverCache::coverReady);

    ExecFreeTextQuestionsPage first(run.logic, *run.model);
    ASSERT_TRUE(first.mediaWidget());
    auto *picture = first.mediaWidget()->findChild<CoverPicture *>();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->ready()) << "building the page decodes nothing";
    first.resize(700, 800);
    first.show();
    ASSERT_TRUE(waitUntil([&] { return picture->ready(); }));
    EXPECT_EQ(decoded.count(), 1);
    EXPECT_EQ(first.mediaWidget()->findChild<QFrame *>(QStringLiteral("mediaBox"))->height(), 200);
    const QImage shown = picture->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(0x20, 0x60, 0xa0));
    // The decoded picture is the box's size, not the file's.
    EXPECT_LE(run.logic.pictures().cachedBytes(), qint64(picture->width() + 1) * (picture->height() + 1) * 4 * 4);

    // The same question drawn again in the run: nothing is decoded again.
    ExecFreeTextQuestionsPage again(run.logic, *run.model);
    again.resize(700, 800);
    again.show();
    auto *second = again.mediaWidget()->findChild<CoverPicture *>();
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&] { return second->ready(); }));
    EXPECT_EQ(run.logic.pictures().pending(), 0);
    EXPECT_EQ(decoded.count(), 1);
}

// Which files show a box, and what it holds.
TEST(QuestionMedia, WhatEachKindOfFileShows)
{
    ExecScreensEnv env;
    const std::vector<Question> questions = {withMedia(QStringLiteral("gone.png")),
                                             withMedia(QStringLiteral("broken.png")),
                                             withMedia(QStringLiteral("notes.txt")),
                                             withMedia(QStringLiteral("clip.mp4")),
                                             withMedia(QStringLiteral("talk.mp3"))};
    PublishedQuestionBookPtr book = env.publish(questions, {}, false);
    writeBytes(folderOf(book, questions[1]) + QStringLiteral("/broken.png"), "not a picture at all");
    const QString notes = folderOf(book, questions[2]) + QStringLiteral("/notes.txt");
    writeBytes(notes, "text");
    writeBytes(folderOf(book, questions[3]) + QStringLiteral("/clip.mp4"), "movie");
    writeBytes(folderOf(book, questions[4]) + QStringLiteral("/talk.mp3"), "sound");
    QStringList made;
    RunnerPorts context = env.context();
    context.media.make = [&made](const QString &path, bool thumbnail, QWidget *parent) -> QWidget * {
        made << QFileInfo(path).fileName() + (thumbnail ? QStringLiteral(" still") : QStringLiteral(" player"));
        if (path.endsWith(QStringLiteral(".mp3")))
            return nullptr; // the port could not make one
        auto *player = new QLabel(QStringLiteral("player"), parent);
        player->setObjectName(QStringLiteral("player"));
        return player;
    };

    for (int index : {0, 1}) {
        MediaRun run(env, book, index, context);
        ExecFreeTextQuestionsPage page(run.logic, *run.model);
        EXPECT_EQ(page.mediaWidget(), nullptr) << "no box for file " << index;
    }
    {
        MediaRun run(env, book, 2, context);
        ExecFreeTextQuestionsPage page(run.logic, *run.model);
        ASSERT_TRUE(page.mediaWidget());
        auto *text = qobject_cast<QLabel *>(static_cast<ExecQuestionContentFileWidget *>(page.mediaWidget())->view());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), QStringLiteral("Unsupport ") + notes);
    }
    {
        MediaRun run(env, book, 3, context);
        ExecFreeTextQuestionsPage page(run.logic, *run.model);
        ASSERT_TRUE(page.mediaWidget());
        EXPECT_TRUE(page.mediaWidget()->findChild<QLabel *>(QStringLiteral("player")));
    }
    {
        MediaRun run(env, book, 4, context);
        ExecFreeTextQuestionsPage page(run.logic, *run.model);
        ASSERT_TRUE(page.mediaWidget());
        auto *name = qobject_cast<QLabel *>(static_cast<ExecQuestionContentFileWidget *>(page.mediaWidget())->view());
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), QStringLiteral("talk.mp3")) << "without a player the file's name";
    }
    EXPECT_EQ(made, (QStringList{"clip.mp4 player", "talk.mp3 player"})) << "a run plays with its controls";
}

// The enlarge button opens the media on the whole page; a tap anywhere on
// it, or its back arrow, closes it again.
TEST(QuestionMedia, TheFullPageViewOpensAndClosesWithTheMouse)
{
    ExecScreensEnv env;
    const Question q = withMedia(QStringLiteral("sky.png"));
    PublishedQuestionBookPtr book = env.publish({q}, {}, false);
    QImage sky(300, 200, QImage::Format_RGB32);
    sky.fill(QColor(0x80, 0xc0, 0xff));
    ASSERT_TRUE(sky.save(folderOf(book, q) + QStringLiteral("/sky.png")));
    QuestionBookStartPage *start = env.openStart(book);
    env.startRun(start);
    auto *page = env.shown<ExecFreeTextQuestionsPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->mediaWidget());
    auto *enlarge = page->mediaWidget()->findChild<QToolButton *>(QStringLiteral("enlargeMedia"));
    ASSERT_TRUE(enlarge);
    QWidget *run = env.nav->currentPage();

    for (bool byArrow : {false, true}) {
        SCOPED_TRACE(byArrow ? "back arrow" : "tap");
        QTest::mouseClick(enlarge, Qt::LeftButton, {}, enlarge->rect().center());
        auto *full = qobject_cast<ExpandExecQuestionContentFileWidget *>(env.nav->currentPage());
        ASSERT_TRUE(full);
        auto *picture = full->findChild<CoverPicture *>();
        ASSERT_TRUE(picture);
        ASSERT_TRUE(waitUntil([&] { return picture->ready(); })) << "the picture on the whole page";
        if (byArrow) {
            auto *back = full->findChild<QToolButton *>(QStringLiteral("closeMedia"));
            QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        } else {
            QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
        }
        ASSERT_TRUE(waitUntil([&] { return env.nav->currentPage() == run; }));
    }
}

// The start page's cover comes from a worker, and a new drawing of the page
// (the resume box toggled) decodes nothing again.
TEST(QuestionMedia, TheStartPageCoverIsDecodedOnce)
{
    ExecScreensEnv env;
    PublishedQuestionBookPtr book = env.publish({question("FreeText", {})}, {}, false);
    const QString coverName = QStringLiteral("cover.png");
    book->additionalValues["coverFileName"] = coverName.toStdString();
    QDir().mkpath(book->baseDirPath());
    QImage cover(1200, 900, QImage::Format_RGB32);
    cover.fill(QColor(0xc0, 0x40, 0x20));
    ASSERT_TRUE(cover.save(book->baseDirPath() + QLatin1Char('/') + coverName));
    env.scope.currentPublishedQuestionBookProvider.set(book);
    auto *start = new QuestionBookStartPage(env.context(), false);
    QSignalSpy decoded(&start->covers(), &BookCoverCache::coverReady);
    env.nav->push(start);
    EXPECT_EQ(start->coverPath(), book->cover());
    ASSERT_TRUE(waitUntil([&] { return start->coverReady(); }));
    EXPECT_EQ(decoded.count(), 1);
    QWidget *card = start->coverCard();
    const QImage drawn = card->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 3)), QColor(0xc0, 0x40, 0x20));

    for (int i = 0; i < 3; ++i)
        env.scope.resumeWithSavedDataProvider.set(!env.scope.resumeWithSavedDataProvider.value());
    QApplication::processEvents();
    EXPECT_NE(start->coverCard(), card) << "the page was drawn again";
    EXPECT_TRUE(start->coverReady()) << "from the cache at once";
    EXPECT_EQ(decoded.count(), 1);
    EXPECT_EQ(start->covers().pending(), 0);
}

// A PNG (decoded only whole) past the image reader's allocation limit is
// refused from its header, in the question's box and on the start page's
// cover alike, and says why with its size; nothing of it is cached.
TEST(QuestionMedia, AHugePictureIsRefusedWithItsSizeBeforeItIsDecoded)
{
    ExecScreensEnv env;
    const Question q = withMedia(QStringLiteral("huge.png"));
    PublishedQuestionBookPtr book = env.publish({q}, {}, false);
    const QByteArray huge = flatPng(20000);
    ASSERT_LT(huge.size(), 1 << 20);
    writeBytes(folderOf(book, q) + QStringLiteral("/huge.png"), huge);
    const QString refusal = QStringLiteral("This picture is too large to show: 20000 × 20000 pixels.");

    MediaRun run(env, book, 0, env.context());
    QSignalSpy refused(&run.logic.pictures(), &BookCoverCache::coverTooLarge);
    ExecFreeTextQuestionsPage page(run.logic, *run.model);
    ASSERT_TRUE(page.mediaWidget()) << "the header reads, so the box is there";
    auto *picture = page.mediaWidget()->findChild<CoverPicture *>();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->refusal().isEmpty());
    page.resize(700, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !picture->refusal().isEmpty(); }));
    EXPECT_EQ(picture->refusal(), refusal);
    EXPECT_FALSE(picture->ready());
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(run.logic.pictures().cachedBytes(), 0);
    // Painted into the box, not left empty: some of its pixels are text.
    const QImage drawn = picture->grab().toImage();
    const QRgb corner = drawn.pixel(0, 0);
    bool inked = false;
    for (int y = 0; y < drawn.height() && !inked; ++y)
        for (int x = 0; x < drawn.width() && !inked; ++x)
            inked = drawn.pixel(x, y) != corner;
    EXPECT_TRUE(inked);
    // Asked again at the same size: refused from memory, not decoded again.
    picture->update();
    QApplication::processEvents();
    EXPECT_EQ(run.logic.pictures().pending(), 0);
    EXPECT_EQ(refused.count(), 1);

    // The same file as the book's cover on the start page.
    const QString coverName = QStringLiteral("cover.png");
    book->additionalValues["coverFileName"] = coverName.toStdString();
    writeBytes(book->baseDirPath() + QLatin1Char('/') + coverName, huge);
    env.scope.currentPublishedQuestionBookProvider.set(book);
    auto *start = new QuestionBookStartPage(env.context(), false);
    env.nav->push(start);
    ASSERT_TRUE(waitUntil([&] { return !start->coverRefusal().isEmpty(); }));
    EXPECT_EQ(start->coverRefusal(), refusal);
    EXPECT_FALSE(start->coverReady());
}
