// Running a question book. Prints, each beside its baseline and goal:
// - one Next (answer stored, run advanced, next answer page built) in a book
//   of 1,000 questions beside one in a book of 10 (goal: within 1.5x);
// - the result record of 500 answers (built from the answer states) with its
//   JSON text and Base64 beside a bare nlohmann::ordered_json of the same
//   content built and dumped (goal: within 3x);
// - storing the pause record of a 1,000-answer run beside writing the same
//   text with QSettings directly (goal: within 2x);
// - preparing a run of 30 Point questions with 24-megapixel pictures beside
//   reading the 30 sizes from the file headers with QImageReader (goal:
//   within 1.2x);
// - the longest event-loop block while a published run starts, moves through
//   every question and finishes with its result sent to the loopback server
//   (goal: 50 ms).

#include "report.h"
#include "event_loop_meter.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "server/folvanex_server.h"
#include "server/sync_repository.h"

#include "app/kit/navigator.h"
#include "app/runner/abstract_exec_question_page.h"
#include "app/runner/choice_row.h"
#include "app/runner/exec_answer_pages.h"
#include "app/runner/exec_questions_page.h"
#include "app/runner/question_book_start_page.h"
#include "app/runner/run_logic.h"
#include "app/session/state_scope.h"
#include "net/api_service.h"
#include "questions/published_question_book_database.h"
#include "questions/question_dirs.h"
#include "runner/exec_question_model.h"
#include "runner/result_data_handler.h"
#include "runner/result_sender.h"
#include "base/format_util.h"
#include "base/sp_util.h"
#include "runner/random_pick.h"
#include "runner/answer_states/selection_result.h"

#include <memory>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSettings>
#include <QToolButton>

#include <cstdio>

namespace {

// Works from nanoseconds because QElapsedTimer::elapsed() gives whole milliseconds: a step of
// 1,500,000 ns comes out as 1.5 here instead of 1, and one of 0.4 ms does not vanish to 0.
double msOf(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The id comes from the index, so the same ids (a0, a1 and so on) return in every question. The
// result section relies on this when it marks "a0" as picked.
Answer option(int i, bool right)
{
    Answer a;
    a.id = QStringLiteral("a%1").arg(i);
    a.value = QStringLiteral("Option %1").arg(i);
    a.correct = right;
    return a;
}

// Each call draws a new question id, so no two questions of a book share a key in the score map.
// Only option a0 is right, which makes picking a0 the right answer throughout.
Question selectQuestion(int n)
{
    Question q;
    q.questionId = FormatUtil::getUUID().toLower();
    q.type = QStringLiteral("Select");
    q.description = QStringLiteral("Question %1: which of these is right?").arg(n);
    q.answers = std::vector<Answer>{option(0, true), option(1, false), option(2, false), option(3, false)};
    q.score = 1;
    return q;
}

// Builds the book in memory only; the published run stores it itself. The score map is keyed by
// the ids the questions drew, so each entry is inserted straight after its question is made, while
// that id is at hand.
PublishedQuestionBookPtr bookOf(int count, const QString &userId)
{
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = FormatUtil::getUUID().toLower();
    book->userId = userId;
    book->owner = userId;
    book->type = QStringLiteral("Exam");
    book->setTitle(QStringLiteral("Bench %1").arg(count));
    std::vector<Question> questions;
    for (int i = 0; i < count; ++i) {
        questions.push_back(selectQuestion(i));
        book->scores.insert(*questions.back().questionId, 1);
    }
    book->setQuestionRecords(questions);
    return book;
}

// Always picks the middle: an upper of 4 gives 2, an upper of 1 gives 0. For any positive upper
// the pick stays below it, and since nothing is drawn by chance, repeated runs over one book get
// the same picks.
RandomPick fixedRandom()
{
    return [](int upper) { return upper / 2; };
}

// Mean time of one Next on the run page over `steps` questions.
double nextMs(const PublishedQuestionBookPtr &book, int steps, Navigator *nav)
{
    // Scope and context are declared before the page, so they are destroyed after it; the context
    // holds plain pointers, and the page must not outlive what they point to.
    StateScope scope;
    RunnerPorts context;
    context.scope = &scope;
    context.navigator = nav;
    auto model = std::make_shared<ExecQuestionModel>(book, fixedRandom());
    model->initQuestionsNow();
    // The model must be in the scope before the page is built, since the constructor is handed
    // only the context.
    scope.currentExecQuestionModel.set(model);
    ExecQuestionsPage page(context);
    page.resize(800, 700);
    page.show();
    // Lets the first layout and painting happen before any clock starts, so that the cost of
    // showing the window is not charged to the first Next.
    QApplication::processEvents();
    double total = 0;
    for (int i = 0; i < steps; ++i) {
        // Fetched anew in each step because Next puts another answer page in place of the last.
        // With 9 steps in a book of 10 the run stops on the last question, so no step measures the
        // finish of a run.
        auto *select = qobject_cast<ExecSelectQuestionsPage *>(page.answerPage());
        if (!select)
            break;
        QElapsedTimer clock;
        clock.start();
        // Emits the row's signal directly instead of sending a mouse event. It falls inside the
        // clock, so taking in the answer is part of the measured Next.
        emit select->rows()[0]->clicked();
        select->nextButton()->click();
        // Next may complete in the event loop, so the time runs until another answer page is in
        // place. The old pointer is only compared, never followed, so it does not matter whether
        // that page has been deleted by then.
        waitUntil([&] { return page.answerPage() != select; }, 5000);
        total += msOf(clock);
    }
    return total / steps;
}

} // namespace

// The sections share one application, home, server and navigator, and each keeps its own objects
// in a block so they are gone before the next begins. The exit code is 1 only when the setup or
// the work itself failed; a missed goal shows in the printed lines and leaves the code at 0.
int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. A value already set is kept, so the bench can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempHome home;
    TestCore core;
    runTask(QuestionDirs::init());
    // Declared before the server thread, and so destroyed after it: the server is given this
    // repository in the start callback and may use it for as long as it runs.
    SyncRepository repo;
    ServerThread serverThread;
    QString userId;
    QByteArray cookie;
    // The callback fills userId and cookie through references. Everything below needs them, so
    // they are read only after start() has reported success.
    if (!serverThread.start([&](FolvanexServer &server) {
            repo.install(server);
            userId = server.addUser("ann@example.com", "pw", "Ann", "Lee");
            cookie = server.issueCookie(userId);
            server.setRecordBodies(false);
        })) {
        std::fprintf(stderr, "test server did not start\n");
        return 1;
    }
    signInClient(core, userId, cookie, serverThread.server().baseUrl(), 600000);
    auto navigator = std::make_unique<Navigator>();
    Navigator *nav = navigator.get();
    nav->resize(800, 700);

    // ---- one Next, 10 against 1,000 questions ----
    {
        // Warm the page's code and styles first.
        nextMs(bookOf(10, userId), 9, nav);
        // Both sizes take nine steps, so the length of the book is the only difference between the
        // figures. With 2 ms for the small book, 3 ms for the large one is a ratio of 1.5 and just
        // meets the goal.
        const double small = nextMs(bookOf(10, userId), 9, nav);
        const double large = nextMs(bookOf(1000, userId), 9, nav);
        benchreport::report(QStringLiteral("one Next in a book of 1,000 questions"), large, QStringLiteral("ms"),
                            benchreport::ratioAtMost(1.5), benchreport::Baseline{QStringLiteral("in a book of 10"), small});
    }

    // ---- the result record of 500 answers ----
    {
        const PublishedQuestionBookPtr book = bookOf(500, userId);
        const int rounds = 20;
        double recordMs = 0, bareMs = 0;
        for (int round = 0; round < rounds; ++round) {
            // Each round needs a new model because the loop below runs it to its end. The book is
            // shared by all rounds.
            ExecQuestionModel model(book, fixedRandom());
            model.initQuestionsNow();
            // Writes the answers straight into the states instead of going through pages, which
            // are not what this section measures. The cast result is used without a check because
            // every question of bookOf is a Select one.
            for (const auto &[id, state] : model.results->entries())
                std::dynamic_pointer_cast<SelectionResult>(state)->resluts[QStringLiteral("a0")] = true;
            // A negative currentIndex marks the end of the run. The record is asked for only then,
            // and the clock starts after this loop, so advancing costs the figure nothing.
            while (model.currentIndex >= 0)
                model.advance();
            QElapsedTimer clock;
            clock.start();
            const QuestionBookResult &record = model.getQuestionBookResult(userId, UserEnvironment::current("1", "2"));
            const Json request = ResultSender::createRequest(model, record);
            recordMs += msOf(clock);
            // The same content built as an ordered_json from its plain values
            // and dumped.
            QElapsedTimer bare;
            bare.start();
            // Dumps the very record built above, so both sides of the ratio cover the same
            // answers.
            const std::string text = record.toJson().dump();
            bareMs += msOf(bare);
            // An empty request or text ends the bench before a figure is printed for work that was
            // not done.
            if (request.empty() || text.empty())
                return 1;
        }
        benchreport::report(QStringLiteral("result record of 500 answers with JSON and Base64"), recordMs / rounds,
                            QStringLiteral("ms"), benchreport::ratioAtMost(3),
                            benchreport::Baseline{QStringLiteral("bare ordered_json dump"), bareMs / rounds});
    }

    // ---- the pause record of a 1,000-answer run ----
    {
        const PublishedQuestionBookPtr book = bookOf(1000, userId);
        ExecQuestionModel model(book, fixedRandom());
        model.initQuestionsNow();
        ResultDataHandler store;
        // The store's start-up is awaited before the first clock, or the first round would carry
        // it.
        runTask(store.waitForInit());
        const int rounds = 20;
        double storeMs = 0, bareMs = 0;
        // The prefix keeps the baseline's entry apart from any entry stored under the plain book
        // id.
        const QString bareKey = QStringLiteral("bare-") + *book->id;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            // The pause record is built inside the clock, so the figure covers building and
            // storing. The baseline's text is made before its clock starts and stands for the
            // writing alone.
            runTask(store.addData(userId, model.pauseRecord()));
            storeMs += msOf(clock);
            const QString text = QString::fromStdString(model.pauseRecord().toJson().dump());
            QSettings settings(SPUtil::storePath(), QSettings::IniFormat);
            QElapsedTimer bare;
            bare.start();
            settings.setValue(bareKey, text);
            // setValue() changes only the copy in memory; sync() writes the file. Without it the
            // baseline would leave out the disk work that the store is compared with.
            settings.sync();
            bareMs += msOf(bare);
        }
        benchreport::report(QStringLiteral("pause record of a 1,000-answer run"), storeMs / rounds, QStringLiteral("ms"),
                            benchreport::ratioAtMost(2),
                            benchreport::Baseline{QStringLiteral("the same text with QSettings"), bareMs / rounds});
    }

    // ---- 30 Point pictures of 24 megapixels ----
    {
        auto book = std::make_shared<PublishedQuestionBook>();
        book->id = FormatUtil::getUUID().toLower();
        book->userId = userId;
        book->type = QStringLiteral("Exam");
        // 6000 x 4000 is 24,000,000 pixels, at 4 bytes each 96 MB once decoded. Decoding even one
        // of the 30 pictures while preparing would therefore stand out clearly against reading the
        // headers. The picture is encoded once and the same bytes are written 30 times.
        QImage picture(6000, 4000, QImage::Format_RGB32);
        picture.fill(QColor(0x3f, 0x5b, 0x66));
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "JPEG", 80);
        }
        std::vector<Question> questions;
        QStringList paths;
        for (int i = 0; i < 30; ++i) {
            Question q;
            q.questionId = FormatUtil::getUUID().toLower();
            q.type = QStringLiteral("Point");
            q.imageFileName = QStringLiteral("plan.jpg");
            Answer pin;
            pin.id = QStringLiteral("p1");
            pin.x = 0.5;
            pin.y = 0.5;
            pin.correct = true;
            q.answers = std::vector<Answer>{pin};
            // Each question has a directory of its own, so 30 files can share one name without
            // overwriting each other. The path is taken here because the question is moved into
            // the vector further down.
            const QString path = book->baseDirPath() + QLatin1Char('/') + *q.questionId + QStringLiteral("/plan.jpg");
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
                return 1;
            f.close();
            paths << path;
            questions.push_back(std::move(q));
        }
        book->setQuestionRecords(questions);
        const int rounds = 10;
        double initMs = 0, headerMs = 0;
        for (int round = 0; round < rounds; ++round) {
            ExecQuestionModel model(book, fixedRandom());
            QElapsedTimer clock;
            clock.start();
            // Only the preparation is timed; the new model of each round is constructed before the
            // clock starts, so no round finds sizes left by an earlier one.
            runTask(model.initQuestions());
            initMs += msOf(clock);
            // Fewer than 30 sizes would mean that less work was timed than the baseline does, so
            // the bench stops.
            if (model.pinQuestionImageSizeMap->size() != 30)
                return 1;
            QElapsedTimer bare;
            bare.start();
            int found = 0;
            // QImageReader::size() takes a JPEG's size from its header without decoding the
            // pixels. An unreadable file gives an invalid size and adds 0, so a count of 30 proves
            // that each header was read.
            for (const QString &path : paths)
                found += QImageReader(path).size().isValid() ? 1 : 0;
            headerMs += msOf(bare);
            if (found != 30)
                return 1;
        }
        benchreport::report(QStringLiteral("preparing 30 Point questions with 24 MP pictures"), initMs / rounds,
                            QStringLiteral("ms"), benchreport::ratioAtMost(1.2),
                            benchreport::Baseline{QStringLiteral("header-only sizes"), headerMs / rounds});
    }

    // ---- a published run from start to the sent result ----
    {
        const PublishedQuestionBookPtr book = bookOf(200, userId);
        // The same book goes into the local database and, under the same id, into the server's
        // repository below.
        runTask(PublishedQuestionBookDatabase().insert(*book, true));
        SyncRepository::Item item;
        item.uuid = *book->id;
        item.metatype = 2;
        item.metadata = book->toJson().dump();
        item.baseRevision = 1;
        item.ownerId = userId;
        item.createTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        item.updateTime = item.createTime;
        item.changedAt = QDateTime::currentDateTimeUtc();
        // Put through the server's own thread, which is where the repository is used once the
        // server is running.
        serverThread.run([&](FolvanexServer &) { repo.putItem(item); });

        StateScope scope;
        // Unlike in nextMs, the scope gets the book and no model: the run is started from the
        // start page's button, as a user would do it.
        scope.currentPublishedQuestionBookProvider.set(book);
        RunnerPorts context;
        context.scope = &scope;
        context.navigator = nav;
        context.pauses = std::make_shared<ResultDataHandler>();
        context.newRandom = [] { return fixedRandom(); };
        context.userId = [userId] { return userId; };
        // The lambda captures nothing and takes its arguments by value, so all it needs lives in
        // the coroutine's frame while it is suspended. Awaiting here, instead of returning the
        // task of send(), keeps the local sender alive until the sending is over.
        context.sendResult = [](Json request, PublishedQuestionBookPtr b, QString user) -> QCoro::Task<ResultSender::Report> {
            ResultSender sender(ApiService::_getInstance());
            const ResultSender::Report report = co_await sender.send(std::move(request), std::move(b), std::move(user));
            co_return report;
        };
        auto *start = new QuestionBookStartPage(context, false);
        nav->push(start);
        nav->show();
        // The button is clicked below and must exist and be enabled by then. Waiting before the
        // meter starts also keeps the page's loading out of the Start phase.
        waitUntil([&] { return start->startButton() && start->startButton()->isEnabled(); }, 10000);
        // The longest block of each phase: Start, the Nexts, the finish.
        QElapsedTimer clock;
        // Runs on across all three phases, the two 20 ms waits included, and gives the total in
        // the printed summary.
        clock.start();
        EventLoopMeter startMeter;
        startMeter.start();
        start->startButton()->click();
        ExecQuestionsPage *run = nullptr;
        // The condition assigns run on each poll and holds once the current page is a question
        // page. On a timeout run stays null, and the code below checks for that before using it.
        waitUntil([&] { return (run = qobject_cast<ExecQuestionsPage *>(nav->currentPage())) != nullptr; }, 10000);
        // This condition never holds, so the call just runs the event loop for 20 ms. Work queued
        // by the page change is then counted in the Start phase and not in the Nexts.
        waitUntil([] { return false; }, 20);
        // The stretch since the last tick has no later tick to close it, so it is added by hand
        // before stop() returns the longest gap.
        startMeter.countGapUpTo(startMeter.elapsedNs());
        const qint64 startBlock = startMeter.stop();
        EventLoopMeter nextMeter;
        nextMeter.start();
        int steps = 0;
        while (run && !run->resultScreen()) {
            auto *select = qobject_cast<ExecSelectQuestionsPage *>(run->answerPage());
            if (!select)
                break;
            emit select->rows()[0]->clicked();
            select->nextButton()->click();
            // The last Next brings the result screen instead of another answer page, so either one
            // ends the wait.
            waitUntil([&] { return run->answerPage() != select || run->resultScreen(); }, 5000);
            ++steps;
        }
        waitUntil([] { return false; }, 20);
        nextMeter.countGapUpTo(nextMeter.elapsedNs());
        const qint64 nextBlock = nextMeter.stop();
        EventLoopMeter finishMeter;
        finishMeter.start();
        if (run && run->doneButton())
            run->doneButton()->click();
        // The finish phase lasts until the navigator is back on the start page, recognised by the
        // pointer kept from the push.
        waitUntil([&] { return nav->currentPage() == start; }, 20000);
        finishMeter.countGapUpTo(finishMeter.elapsedNs());
        const qint64 finishBlock = finishMeter.stop();
        // Printed for the reader and not judged: the CPU figures help to tell a block caused by
        // the program from time spent waiting for a core, and the request count shows whether the
        // result reached the server.
        std::printf("a published run of %d questions from Start to the sent result: %lld ms; longest blocks in this "
                    "thread's own CPU time %.1f, %.1f and %.1f ms (a loaded machine adds waiting for a core to the "
                    "wall-clock blocks); results on the server: %d\n",
                    steps, (long long)clock.elapsed(), startMeter.longestCpuGap() / 1e6, nextMeter.longestCpuGap() / 1e6,
                    finishMeter.longestCpuGap() / 1e6,
                    serverThread.server().requestCount(QStringLiteral("/api/saveQAEXResult")));
        // Each phase is judged by itself, so a miss points to the phase that caused it. The blocks
        // are in nanoseconds: 50,000,000 becomes 50 ms, which still meets the goal.
        benchreport::report(QStringLiteral("published run: longest event-loop block at Start"), startBlock / 1e6,
                            QStringLiteral("ms"), benchreport::atMost(50));
        benchreport::report(QStringLiteral("published run: longest event-loop block over the Nexts"), nextBlock / 1e6,
                            QStringLiteral("ms"), benchreport::atMost(50));
        benchreport::report(QStringLiteral("published run: longest event-loop block at the finish"), finishBlock / 1e6,
                            QStringLiteral("ms"), benchreport::atMost(50));
    }
    // Widgets must be destroyed while the QApplication still exists; here the core and the server
    // thread are still there too.
    navigator.reset();
    return 0;
}
