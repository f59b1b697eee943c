/*
 * Logs each damage report, then stores the latest one under a lock and announces it.
 */
#include "sqlite/store_alerts.h"

#include "base/log.h"

void StoreAlerts::report(const QString &file, const QString &copy, const QString &message)
{
    Log::writeString(message);
    StoreAlerts *alerts = live();
    if (!alerts)
        return;
    {
        QMutexLocker lock(&alerts->_mutex);
        alerts->_last = Damage{file, copy, message};
    }
    // Emitted with the lock released, since a directly connected slot may call lastDamage(), which
    // takes the same non-recursive mutex.
    emit alerts->damaged(file, copy, message);
}

std::optional<StoreAlerts::Damage> StoreAlerts::lastDamage() const
{
    QMutexLocker lock(&_mutex);
    return _last;
}
