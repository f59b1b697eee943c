#include "account/record_context.h"

#include "platform/device_info.h"

#include <QMutex>
#include <QSysInfo>

namespace {
struct Providers {
    std::function<QString()> platformInfo;
    std::function<std::optional<QString>()> languageCode;
    std::function<std::optional<QString>()> deviceId;
    std::function<QString()> publishedRoot;
};

QMutex &mutex()
{
    static QMutex m;
    return m;
}

Providers &providers()
{
    static Providers p;
    return p;
}

// Not one of the application's providers: reset() leaves it.
std::function<QString()> &publishedRootFallback()
{
    static std::function<QString()> f;
    return f;
}

template <class F>
F current(F Providers::*member)
{
    QMutexLocker lock(&mutex());
    return providers().*member;
}
} // namespace

QString RecordContext::platformInfo()
{
    if (auto f = current(&Providers::platformInfo))
        return f();
    // The server knows this client by the "windows/" platform name.
    return QStringLiteral("windows/") + QSysInfo::productVersion() + QStringLiteral("/Unknown (Unknown)");
}

std::optional<QString> RecordContext::languageCode()
{
    if (auto f = current(&Providers::languageCode))
        return f();
    return std::nullopt;
}

std::optional<QString> RecordContext::deviceId()
{
    if (auto f = current(&Providers::deviceId))
        return f();
    // Without a provider, the id that start-up loaded from books.db.
    const QString loaded = DeviceInfo::deviceId();
    if (!loaded.isEmpty())
        return loaded;
    return std::nullopt;
}

QString RecordContext::publishedRoot()
{
    if (auto f = current(&Providers::publishedRoot))
        return f();
    // Without a provider of its own, the published folder of the question
    // tree once start-up has set it up.
    std::function<QString()> fallback;
    {
        QMutexLocker lock(&mutex());
        fallback = publishedRootFallback();
    }
    return fallback ? fallback() : QString();
}

void RecordContext::setPublishedRootFallback(std::function<QString()> fallback)
{
    QMutexLocker lock(&mutex());
    publishedRootFallback() = std::move(fallback);
}

void RecordContext::setPublishedRootProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&mutex());
    providers().publishedRoot = std::move(provider);
}

void RecordContext::setPlatformInfoProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&mutex());
    providers().platformInfo = std::move(provider);
}

void RecordContext::setLanguageCodeProvider(std::function<std::optional<QString>()> provider)
{
    QMutexLocker lock(&mutex());
    providers().languageCode = std::move(provider);
}

void RecordContext::setDeviceIdProvider(std::function<std::optional<QString>()> provider)
{
    QMutexLocker lock(&mutex());
    providers().deviceId = std::move(provider);
}

void RecordContext::reset()
{
    {
        QMutexLocker lock(&mutex());
        providers() = Providers();
    }
    resetSignedInUser();
}
