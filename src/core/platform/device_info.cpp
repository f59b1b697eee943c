/*
 * Gathers facts about the machine into a map and loads the device id separately. The constructor
 * starts collect() without waiting for it, so the map may be filled only later. deviceId() reads
 * what loadDeviceId() stored in the live instance, so the load has to finish first.
 */
#include "platform/device_info.h"

#include "base/async.h"
#include "base/core_ports.h"
#include "base/stack_trace.h"

#include <QSysInfo>
#include <QThread>

#include <unistd.h>

QCoro::Task<DeviceDetails> SystemDeviceInfoPlugin::deviceInfo()
{
    DeviceDetails details;
    details.numberOfCores = QThread::idealThreadCount();
    details.computerName = QSysInfo::machineHostName();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell, which must not reach the product below.
    if (pages <= 0 || pageSize <= 0 || details.numberOfCores <= 0)
        throw AppError(QStringLiteral("the system reports no memory size"));
    // Widened to 64 bits before multiplying: 4194304 pages of 4096 bytes give 16384.
    details.systemMemoryInMegabytes = qint64(pages) * qint64(pageSize) / (1024 * 1024);
    co_return details;
}

DeviceInfo::DeviceInfo(std::shared_ptr<DeviceInfoPlugin> plugin)
{
    fireAndForget(collect(std::move(plugin), _values));
}

QCoro::Task<> DeviceInfo::collect(std::shared_ptr<DeviceInfoPlugin> plugin, std::weak_ptr<QVariantMap> into)
{
    QVariantMap values;
    try {
        const DeviceDetails details = co_await plugin->deviceInfo();
        values.insert(QStringLiteral("numberOfCores"), details.numberOfCores);
        values.insert(QStringLiteral("computerName"), details.computerName);
        values.insert(QStringLiteral("systemMemoryInMegabytes"), details.systemMemoryInMegabytes);
    } catch (const std::exception &) {
        values = {{QStringLiteral("Error:"), QStringLiteral("Failed to get platform version.")}};
    }
    // Held weakly across the wait: if the map's owner has gone by now, the result is dropped.
    if (const std::shared_ptr<QVariantMap> target = into.lock())
        *target = values;
}

QCoro::Task<> DeviceInfo::loadDeviceId()
{
    const auto loader = CoreHost::ports().loadDeviceId;
    if (!loader)
        throw AppError(QStringLiteral("DeviceInfo has no device id loader: the core's ports name none"));
    _deviceId = co_await loader();
}

QString DeviceInfo::deviceId()
{
    const DeviceInfo *info = live();
    return info ? info->_deviceId : QString();
}
