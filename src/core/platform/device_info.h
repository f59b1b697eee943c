#pragma once

#include "base/live_instance.h"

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
// loadDeviceId port reaches it, since the store lies above this layer). The
// program's start-up owns the one that is current (see LiveInstance); a test
// makes its own, with the platform it wants.
class DeviceInfo : public LiveInstance<DeviceInfo> {
public:
    // Starts reading the device information from the platform without
    // waiting; values() is empty until it has answered.
    explicit DeviceInfo(std::shared_ptr<DeviceInfoPlugin> plugin = std::make_shared<SystemDeviceInfoPlugin>());

    // The one that lives now, or null.
    static DeviceInfo *instance() { return live(); }
    // Sets the device id from the book store (which creates it when missing),
    // through the core's loadDeviceId port; throws AppError when it is empty.
    QCoro::Task<> loadDeviceId();
    // The device id the live one loaded ("" before, or when none lives).
    static QString deviceId();

    // "numberOfCores", "computerName" and "systemMemoryInMegabytes"; or the
    // single entry "Error:" when the platform failed; empty until read.
    QVariantMap values() const { return *_values; }

private:
    // Fills `into` with the platform's answer, unless its owner went first.
    static QCoro::Task<> collect(std::shared_ptr<DeviceInfoPlugin> plugin, std::weak_ptr<QVariantMap> into);
    std::shared_ptr<QVariantMap> _values = std::make_shared<QVariantMap>();
    QString _deviceId;
};
