// The question studio over a library of 5,000 questions: the page opened
// until every card is listed and painted, the longest event-loop stall
// meanwhile, frame times of a scroll through the whole list page by page,
// a mark flipped and a search typed, each with the time until painted.
// Goal: frames under 16 ms at the 95th percentile, the event loop never
// blocked more than 50 ms.

#include "report.h"
#include "scroll_frames.h"
#include "bench_core.h"
#include "loop_watch.h"

#include "app/session/state_scope.h"
#include "app/studio/library/question_list_model.h"
#include "app/studio/library/question_list_view.h"
#include "app/studio/home/questions_home_page.h"
#include "app/studio/library/questions_tab.h"
#include "account/user_bean.h"
#include "questions/question.h"
#include "account/record_context.h"
#include "questions/question_dirs.h"
#include "questions/question_database.h"
#include "base/format_util.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

template <typename T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    auto drive = [&]() -> QCoro::Task<> {
        value.emplace(co_await std::move(task));
        loop.quit();
    };
    auto running = drive();
    if (!value)
        loop.exec();
    return std::move(*value);
}

void finishVoid(QCoro::Task<> task)
{
    bool done = false;
    QEventLoop loop;
    auto drive = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = drive();
    if (!done)
        loop.exec();
}

using benchframes::percentile;

template <typename Pred>
void until(Pred pred)
{
    while (!pred())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchCore core;
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    finishVoid(QuestionDirs::init());
    UserBean user;
    user.userId = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
    core.user = user;

    const QStringList types{"FillBlank", "Order", "Point", "Connect", "SelPic", "Select", "FreeText", "Scale", "Selective"};
    std::vector<Question> questions;
    for (int i = 0; i < 5000; ++i) {
        Question q;
        q.questionId = UuidUtil::newV4UuidString();
        q.type = types[i % types.size()];
        q.description = QStringLiteral("Question %1: which of the following statements about the safety rules of "
                                       "the workshop is right? Read them all first.")
                            .arg(i)
                            .left(40 + (i * 7) % 80);
        q.userId = user.userId;
        questions.push_back(std::move(q));
    }
    QuestionDatabase database;
    finish(database.insertQuestions(std::move(questions)));

    StateHolderBase global;
    StateScope scope;
    LoopWatch watch;
    watch.start();
    QElapsedTimer open;
    open.start();
    QuestionsHomePage page(scope, &global, StudioPorts{});
    page.resize(420, 800);
    page.show();
    QuestionsTab *tab = page.questionsTab();
    until([&] { return tab->listModel()->rowCount() == 5000; });
    QuestionListView *view = tab->listView();
    view->viewport()->repaint();
    const double listed = open.nsecsElapsed() / 1e6;
    // The batched layout goes on between events: wait until it ends.
    until([&] { return view->verticalScrollBar()->maximum() > 0; });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 openStall = watch.stop();

    watch.start();
    std::vector<double> frames;
    QScrollBar *bar = view->verticalScrollBar();
    QElapsedTimer t;
    for (int value = 0; value <= bar->maximum(); value += view->viewport()->height()) {
        t.start();
        bar->setValue(value);
        view->viewport()->repaint();
        frames.push_back(t.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    const qint64 scrollStall = watch.stop();

    watch.start();
    t.start();
    scope.questionList().toggle(*scope.questionList().state()[2500].questionId);
    QApplication::processEvents();
    view->viewport()->repaint();
    const double toggle = t.nsecsElapsed() / 1e6;
    t.start();
    scope._questionListFilter.set(QStringLiteral("Question 4"));
    QApplication::processEvents();
    view->viewport()->repaint();
    const double search = t.nsecsElapsed() / 1e6;
    const int shown = tab->listModel()->rowCount();
    const qint64 editStall = watch.stop();

    // The studio opened again: the page is made anew each time it is
    // opened from the menu, over the lists of the root scope. The first
    // opening above is also the process's first text, picture and network
    // client: loading the font database, the image format plugins and the
    // TLS backend is most of its stall, which the program pays at start-up
    // while the book list shows, before the studio can be opened.
    scope._questionListFilter.set(QString());
    page.hide();
    QApplication::processEvents();
    // The menu's switch notifies the global model (the lists reload when a
    // reload is due; the settling below covers it).
    watch.start();
    QElapsedTimer reopen;
    reopen.start();
    emit global.changed();
    auto *again = new QuestionsHomePage(scope, &global, StudioPorts{});
    again->resize(420, 800);
    again->show();
    QuestionsTab *againTab = again->questionsTab();
    until([&] { return againTab->listModel()->rowCount() == 5000; });
    againTab->listView()->viewport()->repaint();
    const double relisted = reopen.nsecsElapsed() / 1e6;
    settle.start();
    while (settle.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 reopenStall = watch.stop();
    delete again;

    std::printf("5,000 questions listed and painted in %.1f ms; longest event-loop stall while opening %lld ms "
                "(the process's first page: font database, image plugins and TLS backend loaded meanwhile)\n",
                listed, static_cast<long long>(openStall));
    std::printf("opened again (the page made anew): listed and painted in %.1f ms; longest stall %lld ms\n", relisted,
                static_cast<long long>(reopenStall));
    std::printf("scroll: %zu pages, p50 %.2f ms, p95 %.2f ms, max %.2f ms; longest stall %lld ms\n", frames.size(),
                percentile(frames, 0.5), percentile(frames, 0.95), percentile(frames, 1.0),
                static_cast<long long>(scrollStall));
    std::printf("a mark flipped: %.2f ms; a search typed (%d shown): %.2f ms; longest stall %lld ms\n", toggle,
                shown, search, static_cast<long long>(editStall));
    benchreport::report(QStringLiteral("scroll frames p95"), percentile(frames, 0.95), QStringLiteral("ms"),
                        benchreport::below(16));
    const struct {
        const char *what;
        qint64 stall;
    } stalls[] = {{"first opening", openStall}, {"opened again", reopenStall}, {"scroll", scrollStall},
                  {"a mark flipped and a search typed", editStall}};
    for (const auto &s : stalls)
        benchreport::report(QStringLiteral("longest event-loop stall, %1").arg(QString::fromUtf8(s.what)), double(s.stall),
                            QStringLiteral("ms"), benchreport::atMost(50));
    return 0;
}
