// The question editors' saves in a library of 5,000 questions with pictures:
//  - an editor save plus the studio's list reload beside a bare sqlite3
//    select of the same rows plus the listing of their folders (goal:
//    within 2x);
//  - a picture-select save of 10 pictures of 10 MB beside QFile::copy of the
//    same files (goal: within 1.3x);
//  - opening a Point editor on a 24-megapixel picture: the longest block of
//    the event loop (goal: 50 ms);
//  - the longest event-loop block across all of these (goal: 50 ms).
//
// FOLVANEX_BENCH_QUESTIONS changes the library's size.

#include "report.h"
#include "bare_baselines.h"
#include "event_loop_meter.h"
#include "support/old_archive_env.h"

#include "app/session/state_scope.h"
#include "studio/editors/question_editor_draft.h"
#include "studio/editors/question_editor_save.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Writes each question's picture to its folder first and then stores all rows with a single
// insertQuestions call. The questions are of type Select with three choices, which the save rounds
// in main rely on when they edit the second one.
void fillLibrary(OldArchiveEnv &env, int count)
{
    const QByteArray picture = OldArchiveEnv::png(64, 48);
    std::vector<Question> questions;
    questions.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Question q;
        q.questionId = UuidUtil::newV4UuidString();
        q.type = QStringLiteral("Select");
        q.description = QStringLiteral("Question %1: which one is right?").arg(i);
        q.userId = env.userId;
        // Naming the picture after the question id ties row and file together; the file written
        // below takes its name from this field.
        q.contentFileName = *q.questionId + QStringLiteral(".png");
        std::vector<Answer> answers;
        for (int a = 0; a < 3; ++a) {
            Answer answer;
            answer.id = UuidUtil::newV4UuidString();
            answer.value = QStringLiteral("Choice %1").arg(a);
            // Only the first choice is correct, so each question has exactly one right answer.
            answer.correct = a == 0;
            answers.push_back(answer);
        }
        q.answers = answers;
        const QString folder = env.folderOf(q);
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + *q.contentFileName);
        file.open(QIODevice::WriteOnly);
        file.write(picture);
        // The question is moved away here, so its folder and file name have to be read before this
        // line. The QFile closes at the end of each pass, which also writes out its buffered
        // bytes.
        questions.push_back(std::move(q));
    }
    runTask(QuestionDatabase(env.userId).insertQuestions(std::move(questions)), 600000);
}

// Writes exactly the given number of random bytes and returns the path, so the call can be
// appended straight to a list. The content is no real picture, whatever the file's extension says.
QString bigFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < bytes; done += chunk.size()) {
        // Every chunk is filled afresh, so the file does not repeat itself. The step of 4 bytes
        // fits because the chunk size, 1,048,576, is a multiple of 4.
        for (int i = 0; i < chunk.size(); i += 4)
            *reinterpret_cast<quint32 *>(chunk.data() + i) = QRandomGenerator::global()->generate();
        // The last write is cut to what is left: for 10,000,000 bytes, nine full chunks give
        // 9,437,184 and the tenth writes 562,816. The counter still advances by a full chunk,
        // which ends the loop.
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), bytes - done));
    }
    return path;
}


} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that. A value chosen by the caller is kept; offscreen is only the default for
    // machines without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int libraryCount = qEnvironmentVariableIsSet("FOLVANEX_BENCH_QUESTIONS")
        ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_QUESTIONS")
        : 5000;
    OldArchiveEnv env;
    const QString userFolder = QuestionDirs::questionsDir().path() + QLatin1Char('/') + env.userId;
    std::printf("Question editors in a library of %d questions with pictures\n", libraryCount);
    fillLibrary(env, libraryCount);
    StateScope scope;
    UserBean user;
    user.userId = env.userId;
    scope.questionList().setLoginUser(user);
    // This first reload is not timed. It fills the state from which the rounds below take their
    // questions.
    runTask(scope.questionList().reload(), 600000);
    const QString dbPath = QuestionDatabase(env.userId).databasePath();

    // The longest block of every measured step, wall clock and this
    // thread's CPU time.
    qint64 overallWall = 0;
    qint64 overallCpu = 0;
    // Stops the meter, folds its result into the two overall maxima and returns the wall-clock
    // block, so that a caller can also keep a maximum for its own section. A wall-clock block can
    // exceed the CPU one when the thread waits or is not scheduled.
    auto keep = [&](EventLoopMeter &meter) {
        const qint64 wall = meter.stop();
        overallWall = std::max(overallWall, wall);
        overallCpu = std::max(overallCpu, meter.longestCpuGap());
        return wall;
    };

    // ---- a save plus the reload ----
    double best = 1e18;
    // Starts far above any real time, so the first round always replaces it.
    double bareBest = 1e18;
    qint64 saveBlock = 0;
    for (int round = 0; round < 5; ++round) {
        // Spreads the rounds over the library: with 5,000 questions they take indexes 0, 97, 194,
        // 291 and 388. The modulo keeps the index inside a smaller library, so 100 questions give
        // 0, 97, 94, 91 and 88. The question is copied, because the reload below renews the list.
        const Question stored = scope.questionList().state()[size_t(round * 97 % libraryCount)];
        QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::Select, stored);
        draft.description += QStringLiteral(" (edited)");
        draft.textRows.edit(draft.textRows.rows[1].id, QStringLiteral("Another choice"));
        EventLoopMeter meter;
        meter.start();
        // This clock runs across both the save and the reload, while the meter is stopped and
        // started again between them to tell their blocks apart.
        QElapsedTimer t;
        t.start();
        runTask(QuestionEditorSave::save(draft, env.userId, QuestionRowStore::database(env.userId)), 600000);
        const qint64 saved = meter.elapsedNs();
        // Counts the time up to the end of the save as a gap, so that a block reaching right to
        // its end belongs to the save and not to the reload.
        meter.countGapUpTo(saved);
        const qint64 saveOnly = meter.stop();
        meter.start();
        runTask(scope.questionList().reload(), 600000);
        // Read directly after the reload, so that neither the printing nor the bare select below
        // is part of the time.
        best = std::min(best, ms(t));
        const qint64 reloadOnly = meter.stop();
        meter.start();
        std::printf("    round %d: save block %.1f ms, reload block %.1f ms\n", round, double(saveOnly) / 1e6,
                    double(reloadOnly) / 1e6);
        saveBlock = std::max({saveBlock, saveOnly, reloadOnly});
        saveBlock = std::max(saveBlock, keep(meter));
        // The baseline runs once per round and keeps its fastest time as well, so best is compared
        // with best under similar machine load.
        bareBest = std::min(bareBest, bareSelectAndList(dbPath, env.userId, userFolder));
    }
    std::printf("  editor save + list reload:                       %8.1f ms\n", best);
    std::printf("  bare sqlite3 select + folder listing:            %8.1f ms\n", bareBest);
    std::printf("  longest block %.1f ms\n", double(saveBlock) / 1e6);
    benchreport::report(QStringLiteral("editor save + list reload"), best, QStringLiteral("ms"), benchreport::ratioAtMost(2),
                        benchreport::Baseline{QStringLiteral("bare select + folder listing"), bareBest});

    // ---- a picture-select save of 10 pictures of 10 MB ----
    QTemporaryDir work;
    QStringList pictures;
    for (int i = 0; i < 10; ++i)
        pictures << bigFile(work.path() + QStringLiteral("/picture%1.jpg").arg(i), 10 * 1000 * 1000);
    double picturesBest = 1e18;
    double copyBest = 1e18;
    qint64 picturesBlock = 0;
    for (int round = 0; round < 3; ++round) {
        // Without a stored question the draft starts a new one. The pictures are added before the
        // meter and the clock start, so only the save itself is measured.
        QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::SelPic, std::nullopt);
        draft.description = QStringLiteral("Which picture shows the exit?");
        for (const QString &path : pictures)
            runTask(draft.addPicture(path, QFileInfo(path).fileName()), 600000);
        EventLoopMeter meter;
        meter.start();
        QElapsedTimer t;
        t.start();
        runTask(QuestionEditorSave::save(draft, env.userId, QuestionRowStore::database(env.userId)), 600000);
        picturesBest = std::min(picturesBest, ms(t));
        picturesBlock = std::max(picturesBlock, keep(meter));

        // Each round copies into a folder of its own, because QFile::copy refuses to overwrite an
        // existing file and would otherwise do no work from the second round on.
        const QString copies = work.path() + QStringLiteral("/copies%1").arg(round);
        QDir().mkpath(copies);
        QElapsedTimer c;
        c.start();
        for (const QString &path : pictures)
            QFile::copy(path, copies + QLatin1Char('/') + QFileInfo(path).fileName());
        copyBest = std::min(copyBest, ms(c));
        // Removed after the clock has been read, so deleting does not count and the copies of only
        // one round, 100 MB, take up space at a time.
        QDir(copies).removeRecursively();
    }
    std::printf("  picture-select save of 10 x 10 MB:               %8.1f ms\n", picturesBest);
    std::printf("  QFile::copy of the same files:                   %8.1f ms\n", copyBest);
    std::printf("  longest block %.1f ms\n", double(picturesBlock) / 1e6);
    benchreport::report(QStringLiteral("picture-select save of 10 x 10 MB"), picturesBest, QStringLiteral("ms"),
                        benchreport::ratioAtMost(1.3), benchreport::Baseline{QStringLiteral("QFile::copy"), copyBest});

    // ---- a Point editor on a 24-megapixel picture ----
    QImage big(6000, 4000, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is saved and released. The 40 stripes
        // of 150 pixels cover the full width of 6,000, which matters because a new QImage starts
        // with undefined pixels; the hues run from 0 to 351.
        QPainter painter(&big);
        for (int i = 0; i < 40; ++i)
            painter.fillRect(i * 150, 0, 150, 4000, QColor::fromHsv(i * 9, 180, 220));
    }
    Question point;
    // This question is never inserted into the database; the draft is prepared from the object
    // itself and the picture in its folder.
    point.questionId = UuidUtil::newV4UuidString();
    point.type = QStringLiteral("Point");
    point.description = QStringLiteral("Where is the exit?");
    point.userId = env.userId;
    point.imageFileName = QStringLiteral("plan.jpg");
    // The folder has to exist before the save, since QImage::save does not create it.
    QDir().mkpath(env.folderOf(point));
    big.save(env.folderOf(point) + QStringLiteral("/plan.jpg"), "JPG", 90);
    // Frees the decoded image, 6,000 x 4,000 x 4 bytes or 96 MB, before the measurements start.
    big = QImage();
    qint64 pointBlock = 0;
    double pointBest = 1e18;
    for (int round = 0; round < 3; ++round) {
        EventLoopMeter meter;
        meter.start();
        QElapsedTimer t;
        t.start();
        const QuestionEditorDraft draft = runTask(QuestionEditorDraft::prepareAsync(QuestionType::Point, point), 600000);
        pointBest = std::min(pointBest, ms(t));
        // The time keeps the fastest of three rounds but the block keeps the longest, since a
        // single long block already breaks the goal.
        pointBlock = std::max(pointBlock, keep(meter));
        // Prints only when the size differs from the picture written above, which would mean that
        // the timing belongs to some other picture or to none.
        if (draft.picture.size != QSize(6000, 4000))
            std::printf("  the picture read as %dx%d\n", draft.picture.size.width(), draft.picture.size.height());
    }
    std::printf("  Point editor on a 24-megapixel picture: ready in %.1f ms\n", pointBest);
    benchreport::report(QStringLiteral("Point editor on a 24-megapixel picture: longest block"), double(pointBlock) / 1e6,
                        QStringLiteral("ms"), benchreport::atMost(50));

    // The CPU figure is printed for comparison only; the wall-clock figure below is the one held
    // to the limit.
    std::printf("  (the longest block across all on this thread's CPU: %.1f ms)\n", double(overallCpu) / 1e6);
    benchreport::report(QStringLiteral("longest event-loop block across all editors"), double(overallWall) / 1e6,
                        QStringLiteral("ms"), benchreport::atMost(50));
    return 0;
}
