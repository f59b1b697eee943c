// The library's settings against a real books.db: each one is read back
// under the key and in the form the program reads at start.

#include "books/store_fixture.h"

#include "library/library_settings.h"
#include "questions/config_data_manager.h"

namespace {
// The settings cache is the test's core's, fresh with it.
using LibrarySettingsTest = StoreTest;
} // namespace

TEST_F(LibrarySettingsTest, TheListsSettingsAndTheSearchHistoryComeBackAsStored)
{
    runTask(LibrarySettings::storeBookSize(2));
    runTask(LibrarySettings::storeSort(QStringLiteral("Updated")));
    runTask(LibrarySettings::storeAscending(false));
    runTask(LibrarySettings::storeSectionSize(3));
    const SQLIteService::ConfigMap stored = runTask(store().getConfigs(
        {QStringLiteral("bookSize"), QStringLiteral("sort"), QStringLiteral("asc"), QStringLiteral("sectionSize")}));
    const SQLIteService::ConfigMap expected = {{QStringLiteral("bookSize"), QStringLiteral("2")},
                                               {QStringLiteral("sort"), QStringLiteral("Updated")},
                                               {QStringLiteral("asc"), QStringLiteral("false")},
                                               {QStringLiteral("sectionSize"), QStringLiteral("3")}};
    EXPECT_EQ(stored, expected);
    runTask(LibrarySettings::storeAscending(true));
    EXPECT_EQ(runTask(store().getConfig(QStringLiteral("asc")))->value, QStringLiteral("true"));

    const QStringList history = {QStringLiteral("a;b"), QStringLiteral("harbour")};
    runTask(LibrarySettings::storeSearchHistory(history));
    EXPECT_EQ(runTask(LibrarySettings::searchHistory()), history);
    runTask(LibrarySettings::storeSearchHistory({}));
    EXPECT_TRUE(runTask(LibrarySettings::searchHistory()).isEmpty());
}

// The settings page's choices replace the cached ones at once, and none of
// them is taken for missing (which would put all of them back to their
// defaults).
TEST_F(LibrarySettingsTest, PreferencesReplaceTheCachedOnes)
{
    EXPECT_EQ(runTask(ConfigDataManager::instance().getSettings()).value(QStringLiteral("quality")),
              QStringLiteral("high"));
    LibrarySettings::Preferences chosen;
    chosen.direction = QStringLiteral("Vertical");
    chosen.mode = QStringLiteral("Single");
    chosen.creatorName = true;
    chosen.compress = true;
    chosen.quality = QStringLiteral("low");
    chosen.autoDownload = true;
    chosen.defaultTitle = QStringLiteral("gps");
    runTask(LibrarySettings::storePreferences(chosen));

    const SQLIteService::SettingsMap now = runTask(ConfigDataManager::instance().getSettings());
    EXPECT_EQ(now.value(QStringLiteral("userDirection")), QStringLiteral("Vertical"));
    EXPECT_EQ(now.value(QStringLiteral("userMode")), QStringLiteral("Single"));
    EXPECT_EQ(now.value(QStringLiteral("creatorName")), QStringLiteral("true"));
    EXPECT_EQ(now.value(QStringLiteral("compress")), QStringLiteral("true"));
    EXPECT_EQ(now.value(QStringLiteral("quality")), QStringLiteral("low"));
    EXPECT_EQ(now.value(QStringLiteral("autoDownload")), QStringLiteral("true"));
    EXPECT_EQ(runTask(store().getConfig(QStringLiteral("defaultTitle")))->value, QStringLiteral("gps"));
}
