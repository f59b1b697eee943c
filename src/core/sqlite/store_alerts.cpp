#include "sqlite/store_alerts.h"

#include "base/log.h"

#include <QCoreApplication>
#include <QMutex>

namespace {
QMutex mutex;
std::optional<StoreAlerts::Damage> last;
} // namespace

StoreAlerts *StoreAlerts::instance()
{
    static StoreAlerts *object = [] {
        auto *alerts = new StoreAlerts();
        if (QCoreApplication::instance())
            alerts->moveToThread(QCoreApplication::instance()->thread());
        return alerts;
    }();
    return object;
}

void StoreAlerts::report(const QString &file, const QString &copy, const QString &message)
{
    {
        QMutexLocker lock(&mutex);
        last = Damage{file, copy, message};
    }
    Log::writeString(message);
    emit instance()->damaged(file, copy, message);
}

std::optional<StoreAlerts::Damage> StoreAlerts::lastDamage()
{
    QMutexLocker lock(&mutex);
    return last;
}

void StoreAlerts::resetForTest()
{
    QMutexLocker lock(&mutex);
    last.reset();
}
