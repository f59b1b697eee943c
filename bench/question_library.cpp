// The question library of one user with 5,000 questions, each with a
// picture in its folder:
//  - the studio's reload (QuestionDatabase::getQuestions plus the listing of
//    every question's folder) beside a bare sqlite3 select of the same rows
//    plus the same listing (goal: within 2x);
//  - importing 1,000 questions from an old book archive (every supported
//    type, a third of them with pictures) beside bare sqlite3 inserts of
//    1,000 rows in one transaction plus `unzip -q` of the archive (goal:
//    within 3x), and the longest block of the event loop during the import
//    (goal: never above 50 ms).
//
// FOLVANEX_BENCH_QUESTIONS and FOLVANEX_BENCH_IMPORT change the two sizes.

#include "report.h"
#include "bench_core.h"
#include "bare_baselines.h"
#include "loop_watch.h"
#include "support/old_archive_env.h"

#include "archives/questions_import_util.h"
#include "base/format_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

using A = OldQuestionArchive::Answer;

// Returns the time runQuietly reports, which main adds to the insert time. The -q option
// suppresses unzip's list of files, so printing it does not slow the baseline down.
double unzipQuietly(const QString &archive, const QString &folder)
{
    return runQuietly(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), folder});
}

// A library of `count` questions of the user, each with a picture in its
// folder, stored in one transaction.
void fillLibrary(OldArchiveEnv &env, int count)
{
    // Encoded once and written for every question, so the library differs in rows and file names
    // but not in picture content.
    const QByteArray picture = OldArchiveEnv::png(64, 48);
    std::vector<Question> questions;
    questions.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Question q;
        q.questionId = UuidUtil::newV4UuidString();
        q.type = QStringLiteral("SelPic");
        q.description = QStringLiteral("Question %1: which picture shows the exit?").arg(i);
        q.userId = env.userId;
        // The picture carries the question's id as its name, and the file below is opened under
        // this same field.
        q.imageFileName = *q.questionId + QStringLiteral(".png");
        q.imageUpdateTime = FormatUtil::getTimeFormat();
        std::vector<Answer> answers;
        for (int a = 0; a < 3; ++a) {
            Answer answer;
            answer.id = UuidUtil::newV4UuidString();
            answer.value = QStringLiteral("Choice %1").arg(a);
            answer.correct = a == 0;
            answers.push_back(answer);
        }
        q.answers = answers;
        // The folder is derived from the question, so its id and user have to be set before this
        // call.
        const QString folder = env.folderOf(q);
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + *q.imageFileName);
        file.open(QIODevice::WriteOnly);
        file.write(picture);
        // Moved last, because the folder and the file name above are still read from the question.
        questions.push_back(std::move(q));
    }
    runTask(QuestionDatabase(env.userId).insertQuestions(std::move(questions)), 600000);
}

// Runs through six question types in turn. Remainders 1 and 2 use pictures, which makes a third of
// the whole: 334 of 1,000 questions. The returned path serves the unzip baseline, while the
// importer is given the folder and the file name.
QString writeImportArchive(OldArchiveEnv &env, int count)
{
    OldQuestionArchive archive(QStringLiteral("Bench"));
    // The hue rises by 17 per picture and ends at 323, inside the range of 0 to 359 that QColor
    // accepts, so the 20 pictures all differ in colour.
    for (int i = 0; i < 20; ++i)
        archive.addAttachment(QStringLiteral("p%1.png").arg(i), OldArchiveEnv::png(120, 90, QColor::fromHsv(i * 17, 200, 200)));
    auto pair = [](const char *name, const QString &text) { return QPair<QString, QString>(QString::fromUtf8(name), text); };
    for (int i = 0; i < count; ++i) {
        // Wraps at 20, the number of attachments added above, so each name refers to a picture in
        // the archive: question 25 uses p5.png. Raise both numbers together.
        const QString picture = QStringLiteral("p%1.png").arg(i % 20);
        QByteArray xml;
        switch (i % 6) {
        case 0:
            // A wrong answer simply has no "correct" entry; only the right one carries "1".
            xml = OldQuestionArchive::questionXml(QStringLiteral("Select"), QStringLiteral("<p>Question %1</p>").arg(i),
                                                  {A{pair("value", QStringLiteral("Yes")), pair("correct", QStringLiteral("1"))},
                                                   A{pair("value", QStringLiteral("No"))}});
            break;
        case 1:
            // The picture is passed as the last argument and so belongs to the question itself.
            // The coordinate 60,45 is the middle of the 120 x 90 attachments.
            xml = OldQuestionArchive::questionXml(
                QStringLiteral("Point"), QStringLiteral("Where %1?").arg(i),
                {A{pair("coordinate", QStringLiteral("60,45")), pair("title", QStringLiteral("Here")), pair("correct", QStringLiteral("1"))}},
                picture);
            break;
        case 2:
            // Here the pictures belong to the answers, so no picture is passed for the question.
            // Both answers can name the same file, as question 20 does with p0.png.
            xml = OldQuestionArchive::questionXml(
                QStringLiteral("SelPic"), QStringLiteral("Pick %1").arg(i),
                {A{pair("image", picture), pair("correct", QStringLiteral("1"))}, A{pair("image", QStringLiteral("p0.png"))}});
            break;
        case 3:
            // The order values run against the sequence of the answers, 2 before 1, so the
            // importer gets pairs that are not already sorted. The Order questions below do the
            // same.
            xml = OldQuestionArchive::questionXml(
                QStringLiteral("Connect"), QStringLiteral("Pairs %1").arg(i),
                {A{pair("left", QStringLiteral("a")), pair("right", QStringLiteral("b")), pair("order", QStringLiteral("2"))},
                 A{pair("left", QStringLiteral("c")), pair("right", QStringLiteral("d")), pair("order", QStringLiteral("1"))}});
            break;
        case 4:
            xml = OldQuestionArchive::questionXml(
                QStringLiteral("FillBlank"), QStringLiteral("Fill [blank] %1").arg(i), {A{pair("value", QStringLiteral("in"))}});
            break;
        // Takes the remaining case, remainder 5, so xml is set for every question.
        default:
            xml = OldQuestionArchive::questionXml(
                QStringLiteral("Order"), QStringLiteral("Sort %1").arg(i),
                {A{pair("value", QStringLiteral("x")), pair("order", QStringLiteral("2"))},
                 A{pair("value", QStringLiteral("y")), pair("order", QStringLiteral("1"))}});
        }
        archive.addQuestion(xml);
    }
    // The file name has to match the one main passes to importQuestionsFromFVZ.
    return env.write(archive, QStringLiteral("Bench.fvz"));
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since the platform plugin is loaded then; a value
    // from the caller's environment wins over offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    BenchCore core;
    const int libraryCount = qEnvironmentVariableIsSet("FOLVANEX_BENCH_QUESTIONS")
        ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_QUESTIONS")
        : 5000;
    const int importCount = qEnvironmentVariableIsSet("FOLVANEX_BENCH_IMPORT")
        ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_IMPORT")
        : 1000;
    OldArchiveEnv env;
    const QString userFolder = QuestionDirs::questionsDir().path() + QLatin1Char('/') + env.userId;

    std::printf("Question library of %d questions with pictures\n", libraryCount);
    fillLibrary(env, libraryCount);

    // ---- reload ----
    const QString dbPath = QuestionDatabase(env.userId).databasePath();
    double best = 1e18;
    double bareBest = 1e18;
    // Both sides keep the fastest of five rounds, which dampens the effect of cold caches and of
    // other load on the machine.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const std::vector<Question> questions = runTask(QuestionDatabase(env.userId).getQuestions(env.userId));
        // Collecting the ids is part of the measured time, because the folder listing needs them
        // and the clock is still running.
        std::vector<QString> ids;
        ids.reserve(questions.size());
        // The id is optional and is read without a check; fillLibrary gives one to each question
        // it stores.
        for (const Question &q : questions)
            ids.push_back(*q.questionId);
        listFolders(userFolder, ids);
        best = std::min(best, ms(t));
        // Runs after the reload's time has been read, against the same database and folders, so
        // the two figures cover the same rows.
        bareBest = std::min(bareBest, bareSelectAndList(dbPath, env.userId, userFolder));
    }
    std::printf("  studio reload (getQuestions + folder listing):  %8.1f ms\n", best);
    std::printf("  bare sqlite3 select + folder listing:           %8.1f ms\n", bareBest);
    benchreport::report(QStringLiteral("studio reload"), best, QStringLiteral("ms"), benchreport::ratioAtMost(2),
                        benchreport::Baseline{QStringLiteral("bare select + folder listing"), bareBest});

    // ---- import ----
    std::printf("Import of %d questions from an old book archive\n", importCount);
    // Built before the watch and the clock start, so that writing the archive is not counted as
    // import time.
    const QString archive = writeImportArchive(env, importCount);
    std::printf("  archive: %.1f MB\n", double(QFileInfo(archive).size()) / 1e6);
    // Started before the clock and stopped right after the time is read, so it covers the whole
    // import but not the baselines below, which would otherwise show up as blocks.
    LoopWatch watch;
    watch.start();
    QElapsedTimer t;
    t.start();
    // Folder and file name are passed separately, and the folder is given with its closing slash.
    const int imported = runTask(QuestionsImportUtil::importQuestionsFromFVZ(env.out + QLatin1Char('/'), QStringLiteral("Bench.fvz")), 600000);
    const double importMs = ms(t);
    const qint64 longest = watch.stop();

    // A temporary folder of its own, deleted when main returns. Unzipping into a new subfolder
    // means unzip finds no existing file to ask about.
    QTemporaryDir bare;
    const double unzipMs = unzipQuietly(archive, bare.path() + QStringLiteral("/unzipped"));
    // Inserts as many rows as the archive has questions, not as many as were imported, so the
    // baseline does not shrink when the import skips some.
    const double insertMs = bareInserts(bare.path() + QStringLiteral("/bare.db"), importCount);
    std::printf("  imported %d questions in                        %8.1f ms\n", imported, importMs);
    std::printf("  bare sqlite3 inserts (one transaction):          %8.1f ms\n", insertMs);
    std::printf("  unzip -q:                                        %8.1f ms\n", unzipMs);
    // The two baselines are added as if run one after the other: inserts of 20 ms and an unzip of
    // 30 ms give 50 ms, which allows the import 150 ms.
    benchreport::report(QStringLiteral("import from an old book archive"), importMs, QStringLiteral("ms"),
                        benchreport::ratioAtMost(3),
                        benchreport::Baseline{QStringLiteral("bare inserts + unzip -q"), insertMs + unzipMs});
    // The watch's result is reported as milliseconds without conversion, so it is compared with 50
    // directly.
    benchreport::report(QStringLiteral("import from an old book archive: longest event-loop block"), double(longest),
                        QStringLiteral("ms"), benchreport::atMost(50));
    // The details are printed only if the watch recorded gaps, so there is something for
    // worstGaps() to list.
    if (!watch.gaps.empty())
        std::printf("  worst: %s\n", qPrintable(watch.worstGaps()));
    return 0;
}
