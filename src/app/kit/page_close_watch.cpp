#include "app/kit/page_close_watch.h"

#include <QCoroSignal>

#include <memory>

QCoro::Task<> untilDestroyed(QPointer<QObject> object)
{
    if (!object)
        co_return;
    auto watch = std::make_shared<PageCloseWatch>();
    QObject::connect(object.data(), &QObject::destroyed, watch.get(), &PageCloseWatch::closed);
    co_await qCoro(watch.get(), &PageCloseWatch::closed);
}
