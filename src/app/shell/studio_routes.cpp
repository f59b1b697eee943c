/*
 * Binds the question book page's route name to a builder and opens routes by name; install() must
 * run before open(), which otherwise shows a notice instead of the page.
 */
#include "app/shell/studio_routes.h"

#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/shell/state_scope.h"
#include "app/studio/question_book_page.h"
#include "util/loading_manager.h"

#include <QPointer>

QString StudioRoutes::questionBookPage() { return QStringLiteral("/questionBook"); }

QCoro::Task<> StudioRoutes::open(QString name)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator->hasRoute(name)) {
        LoadingManager::notAvailable();
        co_return;
    }
    // The page can be deleted during the wait, so a guarded pointer holds it.
    QPointer<QObject> page(navigator->pushNamed(name));
    co_await untilDestroyed(page);
}

void StudioRoutes::install(Navigator &navigator, StateScope &scope)
{
    QPointer<StateScope> guard(&scope);
    navigator.registerRoute(questionBookPage(), [guard]() -> QWidget * {
        if (!guard)
            return nullptr;
        return new QuestionBookPage(*guard);
    });
}
