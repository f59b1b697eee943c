/*
 * Supplies the question book runner with its surroundings and opens its start page. context()
 * gathers the ports; they are then passed to one of the two open functions, which differ in the
 * preview flag alone and complete when the page is destroyed. User and version are looked up when
 * their port is called, so a later sign-in is seen, and both have a fallback for running without a
 * configuration.
 */
#include "app/shell/wiring/question_book_wiring.h"

#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/runner/question_book_start_page.h"
#include "app/session/global_config.h"
#include "app/session/state_scope.h"
#include "app/shell/wiring/media_widget_wiring.h"
#include "net/api_service.h"
#include "runner/result_data_handler.h"
#include "runner/result_sender.h"
#include "sync/question_book_sync.h"
#include "sync/synchronization_service.h"
#include "runner/random_pick.h"

#include <QPointer>
#include <QRandomGenerator>

void installQuestionBookSync() { QuestionBookSync::install(SynchronizationService::getInstance()); }

namespace runner_wiring {

QCoro::Task<ResultSender::Report> sendResult(Json request, PublishedQuestionBookPtr book, QString userId)
{
    // The sender lives in this coroutine's frame, which is why send() is awaited here: returning
    // its task directly would destroy the sender before the work is done.
    ResultSender sender(ApiService::_getInstance());
    const ResultSender::Report report = co_await sender.send(std::move(request), std::move(book), std::move(userId));
    co_return report;
}

QCoro::Task<> openStartPage(RunnerPorts context, bool preview)
{
    // Copied out first, because the context is moved into the page while the close handler still
    // needs the navigator.
    QPointer<Navigator> navigator = context.navigator;
    if (!navigator || !context.scope)
        co_return;
    QWidget *page = navigator->pushBuilt(
        [&]() -> QWidget * {
            auto *start = new QuestionBookStartPage(std::move(context), preview);
            QPointer<QWidget> shown(start);
            QObject::connect(start, &QuestionBookStartPage::closeRequested, start, [navigator, shown] {
                // A close request from a page that is not on top is ignored, since pop() would
                // take away the page above it.
                if (navigator && shown && navigator->currentPage() == shown)
                    navigator->pop();
            });
            return start;
        },
        QStringLiteral("/questionBookStart"));
    QPointer<QObject> watched(page);
    co_await untilDestroyed(watched);
}

} // namespace runner_wiring

RunnerPorts RunnerWiring::context(StateScope &scope, Navigator *navigator)
{
    RunnerPorts context;
    context.scope = &scope;
    context.navigator = navigator;
    context.pauses = std::make_shared<ResultDataHandler>();
    context.sendResult = [](Json request, PublishedQuestionBookPtr book, QString userId) {
        return runner_wiring::sendResult(std::move(request), std::move(book), std::move(userId));
    };
    context.newRandom = [] {
        auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
        // Both ends are included: upper 5 gives 0 to 5, as bounded(6) excludes 6, and upper 0 or
        // less gives 0 without a draw. Copies of the picker share the generator and so continue
        // one sequence.
        return RandomPick([generator](int upper) { return upper <= 0 ? 0 : int(generator->bounded(upper + 1)); });
    };
    context.userId = [] {
        if (GlobalConfig::exists()) {
            const std::optional<UserBean> &user = GlobalConfig::getInitilazedInstance().user();
            // A missing or empty id is treated like no user and ends in the "-1" below.
            if (user && user->userId && !user->userId->isEmpty())
                return *user->userId;
        }
        return QStringLiteral("-1");
    };
    context.environment = [] {
        if (GlobalConfig::exists()) {
            const PackageInfo info = GlobalConfig::getInitilazedInstance().appInfo.packageInfo();
            return UserEnvironment::current(info.version, info.buildNumber);
        }
        return UserEnvironment::current(AppInfo::builtVersion(), AppInfo::builtNumber());
    };
    context.media = MediaWidgetWiring::port();
    return context;
}

QCoro::Task<> RunnerWiring::openPublishedStartPage(RunnerPorts context)
{
    co_await runner_wiring::openStartPage(std::move(context), false);
}

QCoro::Task<> RunnerWiring::openPreviewStartPage(RunnerPorts context)
{
    co_await runner_wiring::openStartPage(std::move(context), true);
}
