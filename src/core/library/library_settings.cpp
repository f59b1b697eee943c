/*
 * Stores the library's settings as text and reads them back through the one SQLite store. Single
 * settings are turned into text here and go through putSetting, which writes one Config row for
 * each key. The search history and the tab order have store calls of their own. Only
 * storePreferences also resets the settings that ConfigDataManager holds, and it does so after its
 * last row.
 */
#include "library/library_settings.h"

#include "account/managed_user_group.h"
#include "books/store/db_config_entry.h"
#include "books/store/sqlite_service.h"
#include "questions/config_data_manager.h"

namespace {
SQLIteService &settingsStore() { return SQLIteService::getInstance(); }

QString onOff(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// Key and value are taken by value, so they live in the coroutine's frame and callers can return
// the task without awaiting it themselves.
QCoro::Task<> putSetting(QString key, QString value) { co_await settingsStore().insertConfig(DBConfigEntry(key, value)); }
} // namespace

QCoro::Task<LibrarySettings::Values> LibrarySettings::read(QStringList keys)
{
    Values values = co_await settingsStore().getConfigs(std::move(keys));
    co_return values;
}

QCoro::Task<> LibrarySettings::storeDefaultTitle(QString title)
{
    return putSetting(QStringLiteral("defaultTitle"), std::move(title));
}

QCoro::Task<> LibrarySettings::storeTabName(QString name) { return putSetting(QStringLiteral("tabName"), std::move(name)); }

QCoro::Task<> LibrarySettings::storeBookSize(int step) { return putSetting(QStringLiteral("bookSize"), QString::number(step)); }

QCoro::Task<> LibrarySettings::storeSort(QString key) { return putSetting(QStringLiteral("sort"), std::move(key)); }

// The direction is stored as a word: ascending gives "true", descending "false".
QCoro::Task<> LibrarySettings::storeAscending(bool ascending) { return putSetting(QStringLiteral("asc"), onOff(ascending)); }

QCoro::Task<> LibrarySettings::storeSectionSize(int size)
{
    return putSetting(QStringLiteral("sectionSize"), QString::number(size));
}

QCoro::Task<QStringList> LibrarySettings::searchHistory()
{
    QStringList history = co_await settingsStore().getSearchHistory();
    co_return history;
}

QCoro::Task<> LibrarySettings::storeSearchHistory(QStringList history)
{
    co_await settingsStore().setSearchHistory(std::move(history));
}

QCoro::Task<> LibrarySettings::storeTabOrder(ManagedUserGroup tab) { co_await settingsStore().updateTab(std::move(tab)); }

QCoro::Task<> LibrarySettings::storePreferences(Preferences preferences)
{
    // Switches become the same "true" and "false" texts as elsewhere. The defaultTitle row is the
    // one storeDefaultTitle writes, so the later of the two calls decides its value.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("userDirection"), preferences.direction},
        {QStringLiteral("userMode"), preferences.mode},
        {QStringLiteral("creatorName"), onOff(preferences.creatorName)},
        {QStringLiteral("compress"), onOff(preferences.compress)},
        {QStringLiteral("quality"), preferences.quality},
        {QStringLiteral("autoDownload"), onOff(preferences.autoDownload)},
        {QStringLiteral("defaultTitle"), preferences.defaultTitle},
        {QStringLiteral("previewService"), preferences.previewService},
    };
    // The rows are written one after another, each awaited before the next; a write that throws
    // ends the loop with the earlier rows already stored.
    for (const auto &[key, value] : rows)
        co_await putSetting(key, value);
    // Read afresh from now on (a read that came meanwhile cached the old
    // values).
    ConfigDataManager::instance().resetSettings();
}
