#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>

// What the platform tells about this machine.
struct DeviceDetails {
    int numberOfCores = 0;
    QString computerName;
    qint64 systemMemoryInMegabytes = 0;
};

// The platform's device-information interface. Throws when the platform
// cannot answer.
class DeviceInfoPlugin {
public:
    virtual ~DeviceInfoPlugin() = default;
    virtual QCoro::Task<DeviceDetails> deviceInfo() = 0;
};

// Reads the details from the running system (cores, host name, memory).
class SystemDeviceInfoPlugin : public DeviceInfoPlugin {
public:
    QCoro::Task<DeviceDetails> deviceInfo() override;
};

// The device information collected at start and the device id of this
// installation (kept in books.db, which the book store reads: the core's
// loadDeviceId port reaches it, since the store lies above this layer).
class DeviceInfo {
public:
    // Creates the one instance with an empty map and starts reading the
    // device information without waiting.
    static void init();
    // The instance, or null before init.
    static DeviceInfo *instance();
    // Sets the device id from the book store (which creates it when missing),
    // through the core's loadDeviceId port; throws AppError when it is empty.
    static QCoro::Task<> loadDeviceId();
    // The device id loaded at start ("" before).
    static QString deviceId();
    // The platform interface, created on first use.
    static DeviceInfoPlugin &deviceInfoPlugin();
    static void setDeviceInfoPluginForTesting(std::unique_ptr<DeviceInfoPlugin> plugin);
    static void resetForTesting();

    // "numberOfCores", "computerName" and "systemMemoryInMegabytes"; or the
    // single entry "Error:" when the platform failed; empty until read.
    QVariantMap values() const { return _values; }

private:
    QCoro::Task<> _init();
    QVariantMap _values;
};
