#include "platform/device_info.h"

#include "base/async.h"
#include "base/core_ports.h"
#include "base/stack_trace.h"

#include <QSysInfo>
#include <QThread>

#include <unistd.h>

namespace {
struct State {
    std::unique_ptr<DeviceInfo> instance;
    std::unique_ptr<DeviceInfoPlugin> plugin;
    QString deviceId;
    int generation = 0;
};

State &state()
{
    static State s;
    return s;
}
} // namespace

QCoro::Task<DeviceDetails> SystemDeviceInfoPlugin::deviceInfo()
{
    DeviceDetails details;
    details.numberOfCores = QThread::idealThreadCount();
    details.computerName = QSysInfo::machineHostName();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0 || details.numberOfCores <= 0)
        throw AppError(QStringLiteral("the system reports no memory size"));
    details.systemMemoryInMegabytes = qint64(pages) * qint64(pageSize) / (1024 * 1024);
    co_return details;
}

void DeviceInfo::init()
{
    State &s = state();
    if (s.instance)
        return;
    s.instance.reset(new DeviceInfo);
    fireAndForget(s.instance->_init());
}

DeviceInfo *DeviceInfo::instance() { return state().instance.get(); }

DeviceInfoPlugin &DeviceInfo::deviceInfoPlugin()
{
    State &s = state();
    if (!s.plugin)
        s.plugin = std::make_unique<SystemDeviceInfoPlugin>();
    return *s.plugin;
}

void DeviceInfo::setDeviceInfoPluginForTesting(std::unique_ptr<DeviceInfoPlugin> plugin)
{
    state().plugin = std::move(plugin);
}

void DeviceInfo::resetForTesting()
{
    State &s = state();
    ++s.generation;
    s.instance.reset();
    s.plugin.reset();
    s.deviceId.clear();
}

QCoro::Task<> DeviceInfo::_init()
{
    const int generation = state().generation;
    QVariantMap values;
    try {
        const DeviceDetails details = co_await deviceInfoPlugin().deviceInfo();
        values.insert(QStringLiteral("numberOfCores"), details.numberOfCores);
        values.insert(QStringLiteral("computerName"), details.computerName);
        values.insert(QStringLiteral("systemMemoryInMegabytes"), details.systemMemoryInMegabytes);
    } catch (const std::exception &) {
        values = {{QStringLiteral("Error:"), QStringLiteral("Failed to get platform version.")}};
    }
    // The instance may have been replaced while the platform answered.
    if (state().generation == generation && state().instance.get() == this)
        _values = values;
}

QCoro::Task<> DeviceInfo::loadDeviceId()
{
    const auto loader = CoreHost::ports().loadDeviceId;
    if (!loader)
        throw AppError(QStringLiteral("DeviceInfo has no device id loader: the core's ports name none"));
    state().deviceId = co_await loader();
}

QString DeviceInfo::deviceId() { return state().deviceId; }
