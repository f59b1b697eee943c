// The picture-select, Point and fill-blank answer pages. Prints, each beside
// its baseline, the ratio, the goal and whether it is met:
// - a picture-select page of 10 pictures of 12 megapixels, from opening to
//   its first paint with every picture drawn, beside decoding the same files
//   one after the other at tile size with QImageReader::setScaledSize
//   (goal: within 1.5x);
// - a Point page's repaint after a pin is toggled beside its first paint
//   (opening to the picture drawn) (goal: within 0.1x);
// - a fill-blank page whose description is 1 MB with 10 markers, from
//   opening (its parts made) to its first paint, beside the plain label
//   page of the same text (a Scale page, whose frame shows the description
//   as one wrapped label) opened and painted the same way (goal: within
//   2x); a bare QString::split of the text at its markers is printed beside
//   it, with no goal (the page frame alone costs more than that split);
// - the longest event-loop block while each page opens and paints (goal:
//   50 ms; the pictures are decoded off the loop).
// Each figure is the median of its rounds.

#include "event_loop_meter.h"
#include "report.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/runner/exec_answer_pages.h"
#include "app/runner/fill_blank_answer_page.h"
#include "app/runner/fill_blank_text.h"
#include "app/runner/point_answer_page.h"
#include "app/runner/run_logic.h"
#include "app/runner/sel_pic_answer_page.h"
#include "app/session/state_scope.h"
#include "questions/published_question_book.h"
#include "questions/question_dirs.h"
#include "runner/exec_question_model.h"
#include "base/format_util.h"
#include "runner/random_pick.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double msOf(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Turns the event loop until `done` holds, looking every millisecond.
template <class Pred>
bool spinUntil(Pred done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void report(const char *what, double figure, const char *baselineName, double baseline, double goal)
{
    benchreport::report(QString::fromUtf8(what), figure, QStringLiteral("ms"), benchreport::ratioAtMost(goal),
                        benchreport::Baseline{QString::fromUtf8(baselineName), baseline});
}

void reportBlock(const char *what, qint64 wallNs, qint64 cpuNs)
{
    benchreport::report(QStringLiteral("longest event-loop block while the %1 opens and paints").arg(QString::fromUtf8(what)),
                        wallNs / 1e6, QStringLiteral("ms"), benchreport::atMost(50));
    std::printf("  (this thread's CPU in it %.1f ms)\n", cpuNs / 1e6);
}

// A photo-like picture of 12 megapixels as JPEG: gradients and shapes, so
// that it does not decode faster than a real one.
QByteArray photoJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor(0x2E, 0x6B, 0x8F));
    sky.setColorAt(1, QColor(0xE8, 0xC1, 0x7A));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 140, 200, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint((i * 7919) % 4000, (i * 104729) % 3000), 40 + i % 90, 30 + i % 70);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Run {
    StateScope scope;
    RunnerPorts context;
    ExecQuestionModelPtr model;
    std::unique_ptr<RunLogic> logic;
    explicit Run(const PublishedQuestionBookPtr &book)
    {
        context.scope = &scope;
        model = std::make_shared<ExecQuestionModel>(book, RandomPick([](int upper) { return upper; }));
        model->initQuestionsNow();
        scope.currentExecQuestionModel.set(model);
        logic = std::make_unique<RunLogic>(context);
    }
};

PublishedQuestionBookPtr bookWith(const Question &question)
{
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = FormatUtil::getUUID().toLower();
    book->type = QStringLiteral("Exam");
    book->setTitle(QStringLiteral("Bench"));
    book->setQuestionRecords({question});
    return book;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempHome home;
    TestCore core;
    core.signIn(QStringLiteral("0a1b2c3d-0000-4000-8000-0000000000b1"));
    runTask(QuestionDirs::init());
    const QByteArray jpeg = photoJpeg();
    const int rounds = 5;

    // ---- picture-select: 10 pictures of 12 MP ----
    {
        Question q;
        q.questionId = FormatUtil::getUUID().toLower();
        q.type = QStringLiteral("SelPic");
        q.description = QStringLiteral("Which of these are safe?");
        std::vector<Answer> answers;
        for (int i = 0; i < 10; ++i) {
            Answer a;
            a.id = QStringLiteral("a%1").arg(i);
            a.value = QStringLiteral("Picture %1").arg(i + 1);
            a.imageFileName = QStringLiteral("p%1.jpg").arg(i);
            a.correct = i % 2 == 0;
            answers.push_back(a);
        }
        q.answers = answers;
        const PublishedQuestionBookPtr book = bookWith(q);
        QStringList paths;
        for (const Answer &a : answers) {
            const QString path = book->baseDirPath() + QLatin1Char('/') + *q.questionId + QLatin1Char('/') + *a.imageFileName;
            if (!writeFile(path, jpeg))
                return 1;
            paths << path;
        }
        const QSize tile(366, 274);
        std::vector<double> pageMs, bareMs;
        qint64 block = 0, blockCpu = 0;
        for (int round = 0; round < rounds + 1; ++round) {
            Run run(book);
            EventLoopMeter meter;
            meter.start();
            QElapsedTimer clock;
            clock.start();
            auto page = std::make_unique<ExecSelPicQuestionsPage>(*run.logic, *run.model);
            page->resize(850, 760);
            page->show();
            if (!spinUntil([&] { return page->picturesReady(); }))
                return 1;
            page->repaint();
            const double ms = msOf(clock);
            meter.countGapUpTo(meter.elapsedNs());
            const qint64 longest = meter.stop();
            page.reset();
            // The bare decoding: the same files one after the other, each
            // read at the size that covers a tile.
            QElapsedTimer bare;
            bare.start();
            for (const QString &path : paths) {
                QImageReader reader(path);
                reader.setScaledSize(reader.size().scaled(tile, Qt::KeepAspectRatioByExpanding));
                if (reader.read().isNull())
                    return 1;
            }
            const double bareRound = msOf(bare);
            if (round == 0)
                continue; // warming the code, the styles and the file cache
            pageMs.push_back(ms);
            bareMs.push_back(bareRound);
            block = std::max(block, longest);
            blockCpu = std::max(blockCpu, meter.longestCpuGap());
        }
        report("picture-select page of 10 x 12 MP pictures, open to first paint with every picture", median(pageMs),
               "decoding the 10 files at tile size", median(bareMs), 1.5);
        reportBlock("picture-select page", block, blockCpu);
    }

    // ---- Point: a pin toggled beside the first paint ----
    {
        Question q;
        q.questionId = FormatUtil::getUUID().toLower();
        q.type = QStringLiteral("Point");
        q.description = QStringLiteral("Where is the fire extinguisher?");
        q.imageFileName = QStringLiteral("plan.jpg");
        std::vector<Answer> pins;
        for (int i = 0; i < 6; ++i) {
            Answer a;
            a.id = QStringLiteral("p%1").arg(i);
            a.x = 0.1 + 0.15 * i;
            a.y = 0.3 + 0.1 * (i % 3);
            a.title = QStringLiteral("Place %1").arg(i + 1);
            a.correct = i == 2;
            pins.push_back(a);
        }
        q.answers = pins;
        const PublishedQuestionBookPtr book = bookWith(q);
        if (!writeFile(book->baseDirPath() + QLatin1Char('/') + *q.questionId + QStringLiteral("/plan.jpg"), jpeg))
            return 1;
        std::vector<double> firstMs, toggleMs, wholeMs;
        qint64 block = 0, blockCpu = 0;
        for (int round = 0; round < rounds + 1; ++round) {
            Run run(book);
            EventLoopMeter meter;
            meter.start();
            QElapsedTimer clock;
            clock.start();
            auto page = std::make_unique<ExecPointQuestionsPage>(*run.logic, *run.model);
            page->resize(850, 760);
            page->show();
            if (!spinUntil([&] { return page->pictureView()->pictureReady(); }))
                return 1;
            page->repaint();
            const double first = msOf(clock);
            meter.countGapUpTo(meter.elapsedNs());
            const qint64 longest = meter.stop();
            QApplication::processEvents();
            // A pin toggled: the state written, the pin moved to its other
            // image and the changed region painted.
            std::vector<double> toggles;
            for (int i = 0; i < 20; ++i) {
                PointPin *pin = page->pins()[size_t(i % 6)];
                QElapsedTimer t;
                t.start();
                pin->click();
                QApplication::processEvents();
                toggles.push_back(msOf(t));
            }
            QElapsedTimer whole;
            whole.start();
            page->repaint();
            const double wholeRound = msOf(whole);
            if (round == 0)
                continue;
            firstMs.push_back(first);
            toggleMs.push_back(median(toggles));
            wholeMs.push_back(wholeRound);
            block = std::max(block, longest);
            blockCpu = std::max(blockCpu, meter.longestCpuGap());
        }
        report("Point page of a 12 MP picture, a pin toggled and repainted", median(toggleMs),
               "its first paint (open to the picture drawn)", median(firstMs), 0.1);
        std::printf("  (a whole repaint of the page with its picture: %.2f ms)\n", median(wholeMs));
        reportBlock("Point page", block, blockCpu);
    }

    // ---- fill-blank: 1 MB with 10 markers ----
    {
        Question q;
        q.questionId = FormatUtil::getUUID().toLower();
        q.type = QStringLiteral("FillBlank");
        std::vector<Answer> answers;
        QString text;
        const QString filler = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank. ");
        const qsizetype part = (1024 * 1024) / 11;
        for (int n = 1; n <= 10; ++n) {
            while (text.size() < part * n)
                text += filler;
            text += QStringLiteral("((%1))").arg(n);
            Answer a;
            a.id = QStringLiteral("b%1").arg(n);
            a.values = QStringList{QStringLiteral("word")};
            answers.push_back(a);
        }
        while (text.size() < 1024 * 1024)
            text += filler;
        q.description = text;
        q.answers = answers;
        const QRegularExpression markers(QStringLiteral("\\(\\(\\d+\\)\\)"));
        const PublishedQuestionBookPtr book = bookWith(q);
        std::vector<double> pageMs, partsMs, bareMs, restMs;
        qint64 block = 0, blockCpu = 0;
        qsizetype pieces = 0;
        for (int round = 0; round < rounds * 2 + 1; ++round) {
            Run run(book);
            EventLoopMeter meter;
            meter.start();
            // The page: its parts, its widgets and its first paint.
            QElapsedTimer clock;
            clock.start();
            auto page = std::make_unique<ExecFillBlankQuestionsPage>(*run.logic, *run.model);
            page->resize(850, 760);
            page->show();
            // The layouts placed, as the loop does first, and the page
            // painted as it shows.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (page->grab().isNull())
                return 1;
            const double ms = msOf(clock);
            meter.countGapUpTo(meter.elapsedNs());
            if (page->fields().size() != 10)
                return 1;
            // The rest of the text is laid out while the loop is idle.
            QElapsedTimer rest;
            rest.start();
            if (!spinUntil([&] {
                    return std::all_of(page->texts().begin(), page->texts().end(),
                                       [](const FillBlankText *text) { return text->laidOut(); });
                }))
                return 1;
            const double restRound = msOf(rest);
            meter.countGapUpTo(meter.elapsedNs());
            const qint64 longest = meter.stop();
            page.reset();
            // The parts alone, and the bare split of the same text.
            QElapsedTimer partsClock;
            partsClock.start();
            const std::vector<FillBlankPart> parts = FillBlankParts::getParts(q);
            const double partsRound = msOf(partsClock);
            QElapsedTimer bare;
            bare.start();
            const QStringList split = text.split(markers);
            const double bareRound = msOf(bare);
            pieces += qsizetype(parts.size()) + split.size();
            if (round == 0)
                continue;
            pageMs.push_back(ms);
            partsMs.push_back(partsRound);
            bareMs.push_back(bareRound);
            restMs.push_back(restRound);
            block = std::max(block, longest);
            blockCpu = std::max(blockCpu, meter.longestCpuGap());
        }
        // The plain label page of the same text: a Scale question whose
        // frame shows the 1 MB description as its one wrapped label.
        Question label = q;
        label.questionId = FormatUtil::getUUID().toLower();
        label.type = QStringLiteral("Scale");
        label.answers = std::vector<Answer>{};
        const PublishedQuestionBookPtr labelBook = bookWith(label);
        std::vector<double> labelMs;
        for (int round = 0; round < rounds * 2 + 1; ++round) {
            Run run(labelBook);
            QElapsedTimer clock;
            clock.start();
            auto page = std::make_unique<ExecScaleQuestionsPage>(*run.logic, *run.model);
            page->resize(850, 760);
            page->show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (page->grab().isNull())
                return 1;
            if (round > 0)
                labelMs.push_back(msOf(clock));
        }
        // The same page on a one-line description: what opening and
        // painting the frame costs whatever the text.
        Question small = q;
        small.questionId = FormatUtil::getUUID().toLower();
        small.description = QStringLiteral("Water boils at ((1)) degrees.");
        const PublishedQuestionBookPtr smallBook = bookWith(small);
        std::vector<double> smallMs;
        for (int round = 0; round < rounds * 2 + 1; ++round) {
            Run run(smallBook);
            QElapsedTimer clock;
            clock.start();
            auto page = std::make_unique<ExecFillBlankQuestionsPage>(*run.logic, *run.model);
            page->resize(850, 760);
            page->show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (page->grab().isNull())
                return 1;
            if (round > 0)
                smallMs.push_back(msOf(clock));
        }
        report("fill-blank page of a 1 MB description with 10 markers, its parts and first paint", median(pageMs),
               "the plain label page (Scale) of the same text, opened and painted", median(labelMs), 2.0);
        std::printf("  (a bare QString::split of the text at its markers: %.2f ms)\n", median(bareMs));
        std::printf("  (the same page on a one-line description: %.2f ms)\n", median(smallMs));
        std::printf("  (of which the parts alone: %.2f ms; the rest of the text laid out while idle: %.1f ms)\n",
                    median(partsMs), median(restMs));
        reportBlock("fill-blank page", block, blockCpu);
        if (pieces == 0)
            return 1;
    }
    return 0;
}
