/*
 * Opens studio pages by route name: an unregistered name gives the notice and ends, while a
 * registered one keeps the caller waiting until the page is destroyed.
 */
#include "app/session/studio_routes.h"

#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "base/loading_manager.h"

#include <QPointer>

QString StudioRoutes::questionBookPage() { return QStringLiteral("/questionBook"); }

QCoro::Task<> StudioRoutes::open(QString name)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator->hasRoute(name)) {
        LoadingManager::notAvailable();
        co_return;
    }
    QPointer<QObject> page(navigator->pushNamed(name));
    co_await untilDestroyed(page);
}
