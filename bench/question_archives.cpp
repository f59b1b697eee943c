// A question studio of 10,000 questions, each with a picture, in 50 question
// books of 200 questions (each book with its cover and its own copies of
// the pictures):
//  - the question archive of all 10,000 questions imported by a second
//    account on the same machine (new ids, pictures copied) beside bare
//    sqlite3 inserts of 10,000 rows in one transaction plus `unzip -q` of
//    the same archive (goal: within 3x);
//  - the question-book archive of the 50 books exported beside `zip -r -q`
//    over the 50 book folders (goal: within 1.5x);
//  - that question-book archive imported by the second account (every book
//    a copy of someone else's, with its questions and pictures), timed
//    beside `unzip -q` of it, with no ratio goal;
//  - the import choices (Copy, then Overwrite) applied to the conflicts of
//    4 questions holding 200 MB of media between them (FOLVANEX_BENCH_MEDIA_MB);
//  - the longest block of the event loop in each (goal: never above 50 ms).
//
// FOLVANEX_BENCH_QUESTIONS and FOLVANEX_BENCH_BOOKS change the two sizes.

#include "report.h"
#include "bench_core.h"
#include "bare_baselines.h"
#include "loop_watch.h"
#include "archives/question_archive_env.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The signed-in user's library of `count` Point questions, each with its
// own picture, stored in one transaction.
std::vector<Question> fillLibrary(QuestionArchiveEnv &env, int count)
{
    std::vector<Question> questions;
    questions.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Question q = question_fixtures::sample(QuestionType::Point, env.current());
        q.description = QStringLiteral("Question %1: where is the exit?").arg(i);
        q.imageFileName = *q.questionId + QStringLiteral(".png");
        fixtures::writeFile(env.libraryFolder(env.current(), q) + QLatin1Char('/') + *q.imageFileName,
                            fixtures::png(96, 64, QColor::fromHsv(i % 360, 200, 200)));
        questions.push_back(std::move(q));
    }
    return runTask(QuestionDatabase(env.current()).insertQuestions(std::move(questions), false), 600000);
}

// Books of `perBook` questions each, with a cover and the book's copies of
// the pictures.
std::vector<QuestionBook> fillBooks(QuestionArchiveEnv &env, const std::vector<Question> &questions, int books)
{
    std::vector<QuestionBook> out;
    const size_t perBook = questions.size() / size_t(std::max(books, 1));
    for (int b = 0; b < books; ++b) {
        const auto first = questions.begin() + std::ptrdiff_t(size_t(b) * perBook);
        const std::vector<Question> part(first, first + std::ptrdiff_t(perBook));
        out.push_back(env.addBook(QStringLiteral("Book %1").arg(b), part));
        const QString folder = QuestionDirs::questionBookDirPath(env.current(), *out.back().id);
        for (const Question &q : part)
            QFile::copy(env.libraryFolder(env.current(), q) + QLatin1Char('/') + *q.imageFileName,
                        QuestionDirs::bookQuestionDirPath(folder, *q.questionId) + QLatin1Char('/') + *q.imageFileName);
    }
    return out;
}

void verdict(const char *what, double value, const char *baselineName, double baseline, double goal)
{
    benchreport::report(QString::fromUtf8(what), value, QStringLiteral("ms"), benchreport::ratioAtMost(goal),
                        benchreport::Baseline{QString::fromUtf8(baselineName), baseline});
}

void loopVerdict(const char *what, LoopWatch &watch, qint64 longest)
{
    benchreport::report(QStringLiteral("longest event-loop block, %1").arg(QString::fromUtf8(what)), double(longest),
                        QStringLiteral("ms"), benchreport::atMost(50));
    std::printf("  (%lld ms of it UI-thread CPU%s%s)\n", watch.longestCpuMs(), watch.gaps.empty() ? "" : "; worst: ",
                qPrintable(watch.worstGaps()));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    BenchCore core;
    const int count = qEnvironmentVariableIsSet("FOLVANEX_BENCH_QUESTIONS")
        ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_QUESTIONS")
        : 10000;
    const int bookCount = qEnvironmentVariableIsSet("FOLVANEX_BENCH_BOOKS") ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_BOOKS")
                                                                           : 50;
    QuestionArchiveEnv env;
    std::printf("Question studio of %d questions with pictures in %d question books\n", count, bookCount);
    const std::vector<Question> library = fillLibrary(env, count);
    const std::vector<QuestionBook> books = fillBooks(env, library, bookCount);

    // ---- question archive import by another account ----
    const QString qbz = env.exportQuestions(library, {});
    std::printf("Question archive of %d questions: %.1f MB\n", count, double(QFileInfo(qbz).size()) / 1e6);
    env.signIn(env.bob);
    LoopWatch watch;
    watch.start();
    QElapsedTimer t;
    t.start();
    const ImportQuestionsFromQBZResult imported = runTask(
        QuestionsImportUtil::importQuestionsFromQBZ(env.out + QLatin1Char('/'), QFileInfo(qbz).fileName(), {}), 600000);
    const double importMs = ms(t);
    qint64 longest = watch.stop();
    runTask(imported.deleteUnZipDirectory(), 600000);

    QTemporaryDir bare;
    const double unzipMs = runQuietly(QStringLiteral("unzip"), {QStringLiteral("-q"), qbz, QStringLiteral("-d"), bare.path() + QStringLiteral("/unzipped")});
    const double insertMs = bareInserts(bare.path() + QStringLiteral("/bare.db"), count);
    std::printf("  imported %d questions in                        %8.1f ms\n", imported.importCount(), importMs);
    std::printf("  bare sqlite3 inserts (one transaction):          %8.1f ms\n", insertMs);
    std::printf("  unzip -q:                                        %8.1f ms\n", unzipMs);
    verdict("question archive import", importMs, "bare inserts + unzip -q", insertMs + unzipMs, 3.0);
    loopVerdict("question archive import", watch, longest);

    // ---- question-book archive export ----
    env.signIn(env.alice);
    std::printf("Question-book archive of %d books\n", bookCount);
    watch.start();
    t.start();
    const QString fqz = runTask(QuestionsImportUtil::writeFQZ(env.out, books), 600000);
    const double exportMs = ms(t);
    longest = watch.stop();
    QStringList folders;
    for (const QuestionBook &b : books)
        folders << QFileInfo(QuestionDirs::questionBookDirPath(env.alice, *b.id)).fileName();
    QStringList zipArguments{QStringLiteral("-r"), QStringLiteral("-q"), bare.path() + QStringLiteral("/books.zip")};
    zipArguments += folders;
    const double zipMs = runQuietly(QStringLiteral("zip"), zipArguments, QuestionDirs::userQuestionsPath(env.alice));
    std::printf("  archive: %.1f MB, zip's: %.1f MB\n", double(QFileInfo(fqz).size()) / 1e6,
                double(QFileInfo(bare.path() + QStringLiteral("/books.zip")).size()) / 1e6);
    std::printf("  exported in                                      %8.1f ms\n", exportMs);
    std::printf("  zip -r -q over the book folders:                 %8.1f ms\n", zipMs);
    verdict("question-book archive export", exportMs, "zip -r -q", zipMs, 1.5);
    loopVerdict("question-book archive export", watch, longest);

    // ---- that archive imported by the second account ----
    env.signIn(env.bob);
    std::printf("Question-book archive of %d books imported by another account\n", bookCount);
    watch.start();
    t.start();
    const ImportQuestionBookFromFQZResult booksIn = env.importBooks(fqz);
    const double booksInMs = ms(t);
    longest = watch.stop();
    runTask(booksIn.deleteUnZipDirectory(), 600000);
    const double unzipBooksMs = runQuietly(QStringLiteral("unzip"), {QStringLiteral("-q"), fqz, QStringLiteral("-d"),
                                                                      bare.path() + QStringLiteral("/books")});
    std::printf("  imported %zu books, %zu questions in             %8.1f ms\n", booksIn.importedBooks.size(),
                booksIn.importedQuestions.size(), booksInMs);
    std::printf("  unzip -q:                                        %8.1f ms\n", unzipBooksMs);
    loopVerdict("question-book archive import", watch, longest);

    // ---- import choices applied to questions with large media ----
    const qint64 mediaMb = qEnvironmentVariableIsSet("FOLVANEX_BENCH_MEDIA_MB")
        ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_MEDIA_MB")
        : 200;
    constexpr int mediaQuestions = 4;
    env.signIn(env.alice);
    std::vector<Question> clips;
    for (int i = 0; i < mediaQuestions; ++i) {
        Question q = env.addQuestion(QuestionType::FreeText);
        // Noise, as a compressed video is: the archive holds it at full size.
        QByteArray video(mediaMb * 1024 * 1024 / mediaQuestions / 4 * 4, Qt::Uninitialized);
        QRandomGenerator(quint32(i + 1)).fillRange(reinterpret_cast<quint32 *>(video.data()), video.size() / 4);
        fixtures::writeFile(env.libraryFolder(env.alice, q) + QLatin1Char('/') + *q.contentFileName, video);
        clips.push_back(q);
    }
    const QString mediaArchive = env.exportQuestions(clips, {});
    std::printf("Import choices over %d questions with %lld MB of media\n", mediaQuestions, mediaMb);
    for (const ImportBookExecState choice : {ImportBookExecState::Copy, ImportBookExecState::Overwrite}) {
        ImportQuestionsFromQBZResult conflicts = env.importQuestions(mediaArchive);
        ImportChoices::setAll(conflicts, choice);
        watch.start();
        t.start();
        const ImportQuestionsFromDialogResult applied =
            runTask(QuestionsImportUtil::importQuestionsFromDialog(conflicts.getDuplicatedQuestion()), 600000);
        const double applyMs = ms(t);
        longest = watch.stop();
        runTask(conflicts.deleteUnZipDirectory(), 600000);
        std::printf("  %s: %d copied, %d overwritten, %d failed in       %8.1f ms\n",
                    choice == ImportBookExecState::Copy ? "copy     " : "overwrite", applied.loadedCount,
                    applied.updatedCount, applied.failedCount, applyMs);
        loopVerdict(choice == ImportBookExecState::Copy ? "import choice copy" : "import choice overwrite", watch, longest);
    }
    return 0;
}
