/*
 * Keeps the settings dialog's edits apart from the stored settings until they are saved. The
 * constructor takes the workgroup tabs from the global configuration, and load() reads the rest
 * and emits changed(). The choose methods keep direction and mode compatible. save() takes a
 * snapshot of the fields, stores it, and then updates the preview service and the running
 * configuration.
 */
#include "app/account/settings_model.h"

#include "app/kit/thumbnails/document_preview_service.h"
#include "app/session/global_config.h"
#include "questions/config_data_manager.h"
#include "books/store/sqlite_service.h"
#include "library/library_settings.h"
#include "l10n/app_localizations.h"
#include "base/file_util.h"
#include "account/user_cache.h"
#include "base/format_util.h"

#include <QPointer>

#include <stdexcept>

SettingsModel::SettingsModel(QObject *parent) : QObject(parent)
{
    if (GlobalConfig::exists())
        tabs = GlobalConfig::getInitilazedInstance().workgroupTabs;
}

// The model may be destroyed while the settings are being read, so a weak pointer is checked
// before any field is set.
QCoro::Task<> SettingsModel::load()
{
    QPointer<SettingsModel> self(this);
    const SQLIteService::SettingsMap settings = co_await ConfigDataManager::instance().getSettings();
    if (!self)
        co_return;
    // Only the exact text "true" switches a setting on; any other text reads as off.
    autoDownload = settings.value(QStringLiteral("autoDownload")) == QLatin1String("true");
    creatorName = settings.value(QStringLiteral("creatorName")) == QLatin1String("true");
    compress = settings.value(QStringLiteral("compress")) == QLatin1String("true");
    userDirection = settings.value(QStringLiteral("userDirection"));
    userMode = settings.value(QStringLiteral("userMode"));
    quality = settings.value(QStringLiteral("quality"));
    previewService = DocumentPreviewService::address();
    if (GlobalConfig::exists()) {
        defaultTitle = GlobalConfig::getInitilazedInstance().defaultTitle;
        ignoreTabs = GlobalConfig::getInitilazedInstance().ignoreTabs;
    }
    loaded = true;
    emit changed();
}

// Vertical scrolling does not go with single pages, so the mode gives way: from "Horizontal" and
// "Single" this leads to "Vertical" and "Multiple".
void SettingsModel::chooseVertical()
{
    userDirection = QStringLiteral("Vertical");
    if (userMode == QLatin1String("Single"))
        userMode = QStringLiteral("Multiple");
    emit changed();
}

void SettingsModel::chooseHorizontal()
{
    userDirection = QStringLiteral("Horizontal");
    emit changed();
}

// The counterpart of chooseVertical(): the latest choice wins, so from "Vertical" and "Multiple"
// this leads to "Horizontal" and "Single".
void SettingsModel::chooseSingle()
{
    userMode = QStringLiteral("Single");
    if (userDirection == QLatin1String("Vertical"))
        userDirection = QStringLiteral("Horizontal");
    emit changed();
}

void SettingsModel::chooseMultiple()
{
    userMode = QStringLiteral("Multiple");
    emit changed();
}

// Takes both lists from the configuration again, the order and the hidden tabs, and leaves the
// other edits alone.
void SettingsModel::resetTabs()
{
    if (GlobalConfig::exists()) {
        ignoreTabs = GlobalConfig::getInitilazedInstance().ignoreTabs;
        tabs = GlobalConfig::getInitilazedInstance().workgroupTabs;
    }
    emit changed();
}

// Without a cache folder the size counts as 0.
QString SettingsModel::cacheSize()
{
    const auto folder = UserCache::cacheFiles();
    return FormatUtil::getSizeFormat(folder ? FileUtil::getFileSize(*folder) : 0);
}

QCoro::Task<> SettingsModel::clearCache()
{
    if (const auto folder = UserCache::cacheFiles())
        co_await FileUtil::deleteDirectory(*folder);
}

bool SettingsModel::previewServiceValid() const { return DocumentPreviewService::normalised(previewService).has_value(); }

// Callers check previewServiceValid() first; an address that cannot be normalised throws here
// before anything is stored.
QCoro::Task<> SettingsModel::save()
{
    QPointer<SettingsModel> self(this);
    const std::optional<QString> service = DocumentPreviewService::normalised(previewService);
    if (!service)
        throw std::invalid_argument("The preview service must be an http or https address.");
    // The values are copied before the wait, so the stored preferences do not depend on the model
    // living on.
    LibrarySettings::Preferences chosen;
    chosen.direction = userDirection;
    chosen.mode = userMode;
    chosen.creatorName = creatorName;
    chosen.compress = compress;
    chosen.quality = quality;
    chosen.autoDownload = autoDownload;
    chosen.defaultTitle = defaultTitle;
    chosen.previewService = *service;
    co_await LibrarySettings::storePreferences(std::move(chosen));
    // Live at once: the viewer and the tiles read it.
    DocumentPreviewService::setAddress(*service);
    // The tabs and the live values are read from the model's fields, so they are handed over only
    // if it still exists. They follow the store, so a write that throws leaves the configuration
    // as it was.
    if (!self || !GlobalConfig::exists())
        co_return;
    GlobalConfig &config = GlobalConfig::getInitilazedInstance();
    config.setTabs(tabs, ignoreTabs);
    config.autoDownload = autoDownload;
    config.defaultTitle = defaultTitle;
    config.setShowCreator(creatorName);
}

// The order is that of the dialog's menu. The values are compared with case, so "Time" keeps its
// capital letter.
QStringList SettingsModel::defaultTitleValues()
{
    return {QStringLiteral("filename"), QStringLiteral("untitled"), QStringLiteral("gps"), QStringLiteral("Time")};
}

// Gives the translated text for a stored value. An unknown value gives an empty string, as in the
// three label methods below.
QString SettingsModel::defaultTitleLabel(const QString &value)
{
    if (value == QLatin1String("filename"))
        return tr("File Name");
    if (value == QLatin1String("untitled"))
        return tr("Untitled");
    if (value == QLatin1String("gps"))
        return tr("GPS Position");
    if (value == QLatin1String("Time"))
        return tr("Time");
    return QString();
}

QString SettingsModel::directionLabel(const QString &value)
{
    if (value == QLatin1String("Vertical"))
        return tr("Vertical");
    if (value == QLatin1String("Horizontal"))
        return tr("Horizontal");
    return QString();
}

QString SettingsModel::modeLabel(const QString &value)
{
    if (value == QLatin1String("Single"))
        return tr("Single Page");
    if (value == QLatin1String("Multiple"))
        return tr("Multiple Page");
    return QString();
}

QString SettingsModel::qualityLabel(const QString &value)
{
    if (value == QLatin1String("low"))
        return tr("Low");
    if (value == QLatin1String("medium"))
        return tr("Medium");
    if (value == QLatin1String("high"))
        return tr("High");
    return QString();
}
