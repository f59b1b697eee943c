#include "account/record_context.h"

#include "base/core_ports.h"
#include "platform/device_info.h"

#include <QSysInfo>

QString RecordContext::platformInfo()
{
    if (const auto &f = CoreHost::ports().platformInfo)
        return f();
    // The server knows this client by the "windows/" platform name.
    return QStringLiteral("windows/") + QSysInfo::productVersion() + QStringLiteral("/Unknown (Unknown)");
}

std::optional<QString> RecordContext::languageCode()
{
    if (const auto &f = CoreHost::ports().languageCode)
        return f();
    return std::nullopt;
}

std::optional<QString> RecordContext::deviceId()
{
    if (const auto &f = CoreHost::ports().deviceId)
        return f();
    // Without a port, the id that start-up loaded from books.db.
    const QString loaded = DeviceInfo::deviceId();
    if (!loaded.isEmpty())
        return loaded;
    return std::nullopt;
}

QString RecordContext::publishedRoot()
{
    if (const auto &f = CoreHost::ports().publishedRoot)
        return f();
    return QString();
}
