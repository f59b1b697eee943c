/*
 * Checks the store's key and value rows and the typed accessors built on them. The accessors for
 * coordinator data, click counters, search history and the device id are called first, and the raw
 * row is then often read with getConfig, which pins the key names and stored texts as well as the
 * returned values. Steps inside a test build on the rows left by earlier steps, so their order
 * matters. Several cases separate a missing row, a row without a value and a row with unusable
 * text, since the store treats these differently.
 */
#include "store_fixture.h"
#include "base/path_safety.h"

namespace {

using ConfigRowsTest = StoreTest;

// The order counts: the keys returned by getSetting are compared with this list as a sequence.
const QStringList kSettingKeys = {"userDirection", "userMode", "creatorName", "compress", "quality", "autoDownload"};

TEST_F(ConfigRowsTest, GeneralOperations)
{
    runTask(store().insertConfig(DBConfigEntry("sort", "Manually")));
    runTask(store().insertConfig(DBConfigEntry("sort", "Name"))); // replaces
    EXPECT_EQ(runTask(store().getConfig("sort")), DBConfigEntry("sort", "Name"));
    runTask(store().updateConfig(DBConfigEntry("sort", "Updated")));
    runTask(store().updateConfig(DBConfigEntry("absent", "x"))); // no row, no effect
    EXPECT_FALSE(runTask(store().getConfig("absent")));
    runTask(store().insertConfig(DBConfigEntry("asc", std::nullopt)));

    // A missing key is left out of the map, while a key stored without a value is present with an
    // empty optional. Three keys asked for thus give two entries.
    const auto map = runTask(store().getConfigs({"sort", "asc", "missing"}));
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value("sort"), std::optional<QString>("Updated"));
    EXPECT_TRUE(map.contains("asc"));
    EXPECT_FALSE(map.value("asc").has_value());

    // Deletion goes by the key alone. The entry passed here has no value, yet it removes the row
    // that holds "Updated".
    runTask(store().deleteConfig(DBConfigEntry("sort", std::nullopt)));
    EXPECT_FALSE(runTask(store().getConfig("sort")));
    EXPECT_TRUE(runTask(store().getConfigs({"coordinatorUserIdKey", "coordinatorUrlKey"})).isEmpty());
}

TEST_F(ConfigRowsTest, SettingsDefaultsAreWrittenOnANewDatabase)
{
    const auto settings = runTask(store().getSetting());
    EXPECT_EQ(settings.keys(), kSettingKeys);
    EXPECT_EQ(settings.value("userDirection"), "Horizontal");
    EXPECT_EQ(settings.value("userMode"), "Multiple");
    EXPECT_EQ(settings.value("quality"), "high");
    // Reading the rows directly shows that getSetting stored the defaults and did not merely
    // return them.
    const auto stored = runTask(store().getConfigs(kSettingKeys));
    EXPECT_EQ(stored.size(), 6);
    EXPECT_EQ(stored.value("creatorName"), std::optional<QString>("false"));
}

TEST_F(ConfigRowsTest, StoredSettingsAreReturnedOnlyWhenAllSixExist)
{
    // This first call writes all six rows, so replacing one of them afterwards still leaves a
    // complete set that is returned as stored.
    runTask(store().getSetting());
    runTask(store().insertConfig(DBConfigEntry("quality", "low")));
    EXPECT_EQ(runTask(store().getSetting()).value("quality"), "low");

    // Five of six: all go back to their defaults.
    runTask(store().deleteConfig(DBConfigEntry("compress", std::nullopt)));
    // One missing row resets the rest, so the stored "low" is lost as well. The next two checks
    // show that the rows themselves were rewritten.
    EXPECT_EQ(runTask(store().getSetting()).value("quality"), "high");
    EXPECT_EQ(runTask(store().getConfig("quality"))->value, "high");
    EXPECT_EQ(runTask(store().getConfigs(kSettingKeys)).size(), 6);

    // A present setting without a value fails the call.
    runTask(store().insertConfig(DBConfigEntry("userMode", std::nullopt)));
    // A row without a value still counts as present, so the settings are not reset to defaults as
    // they were for the deleted row.
    EXPECT_THROW(runTask(store().getSetting()), AppError);
}

TEST_F(ConfigRowsTest, CoordinatorKeys)
{
    // With no row stored, the URL reads as an empty text and not as an error.
    EXPECT_EQ(runTask(store().getCoordinatorUrl()), "");
    runTask(store().setCoordinatorUrl("https://example.test"));
    EXPECT_EQ(runTask(store().getCoordinatorUrl()), "https://example.test");
    runTask(store().setCoordinatorUrl("https://other.test"));
    EXPECT_EQ(runTask(store().getCoordinatorUrl()), "https://other.test");
    runTask(store().deleteCoordinatorUrl());
    EXPECT_EQ(runTask(store().getCoordinatorUrl()), "");

    runTask(store().setCoordinatorUserId(uid(7)));
    EXPECT_EQ(runTask(store().getCoordinatorUserId()), uid(7));
    runTask(store().deleteCoordinatorUserId());
    // The row is looked up directly, because a getter may give a default and so hide whether the
    // row is gone.
    EXPECT_FALSE(runTask(store().getConfig("coordinatorUserIdKey")));

    EXPECT_EQ(runTask(store().getCoordinatorLastAPICall()), 0);
    // This number does not fit in 32 bits, so it comes back intact only if it is stored and parsed
    // as a 64-bit integer.
    runTask(store().setCoordinatorLastAPICall(1714550400123));
    EXPECT_EQ(runTask(store().getCoordinatorLastAPICall()), 1714550400123);
    runTask(store().deleteCoordinatorLastAPICall());
    EXPECT_FALSE(runTask(store().getConfig("coordinatorLastAPICallKey")));
}

TEST_F(ConfigRowsTest, ClickCountersAndSearchHistory)
{
    // The first increment finds no row and counts from zero, giving "1".
    runTask(store().incrementUserBookClick());
    EXPECT_EQ(runTask(store().getConfig("userBookClick"))->value, "1");
    runTask(store().incrementUserBookClick());
    EXPECT_EQ(runTask(store().getConfig("userBookClick"))->value, "2");
    runTask(store().resetUserBookClick());
    // A reset stores "0" and keeps the row.
    EXPECT_EQ(runTask(store().getConfig("userBookClick"))->value, "0");
    // The section counter has its own row, so the book clicks above have not changed it.
    EXPECT_EQ(runTask(store().getUserSectionClick()), 0);
    runTask(store().incrementUserSectionClick());
    EXPECT_EQ(runTask(store().getUserSectionClick()), 1);

    // A value that is not a decimal integer fails the read (and the
    // increment built on it) instead of counting from nonsense.
    runTask(store().insertConfig(DBConfigEntry("userSectionClick", "many")));
    EXPECT_THROW(runTask(store().getUserSectionClick()), AppError);
    EXPECT_THROW(runTask(store().incrementUserSectionClick()), AppError);
    // The whole text must be a number; the leading 12 is not enough.
    runTask(store().insertConfig(DBConfigEntry("coordinatorLastAPICallKey", "12x")));
    EXPECT_THROW(runTask(store().getCoordinatorLastAPICall()), AppError);

    runTask(store().setSearchHistory({"alpha", "be;ta"}));
    // A ";" inside an entry is escaped, so the entry comes back whole.
    EXPECT_EQ(runTask(store().getConfig("userSearchHistory"))->value, "alpha;be\\;ta");
    EXPECT_EQ(runTask(store().getSearchHistory()), QStringList({"alpha", "be;ta"}));
    // An empty history is stored as a row with an empty text, not by deleting the row.
    runTask(store().setSearchHistory({}));
    EXPECT_EQ(runTask(store().getConfig("userSearchHistory"))->value, "");
}

TEST_F(ConfigRowsTest, DeviceIdIsMadeOnceAndReplacedWhenUnusable)
{
    const QString id = runTask(store().getDeviceId());
    EXPECT_TRUE(PathSafety::isUuid(id));
    EXPECT_EQ(id, id.toLower());
    // In the 8-4-4-4-12 layout of a UUID, index 14 is the first character of the third group,
    // which holds the version: 8 + 1 + 4 + 1 = 14. Version 4 is the random kind.
    EXPECT_EQ(id.at(14), QLatin1Char('4'));
    EXPECT_EQ(runTask(store().getDeviceId()), id);

    // The first value is a well-formed UUID but has a 5 at index 14, so it is replaced for its
    // version and not for its shape. The second is empty.
    for (const char *unusable : {"e129f27c-5103-5c5c-844b-cdf0a15e160d", ""}) {
        runTask(store().insertConfig(DBConfigEntry("deviceID", QString::fromLatin1(unusable))));
        const QString fresh = runTask(store().getDeviceId());
        EXPECT_TRUE(PathSafety::isUuid(fresh)) << unusable;
        EXPECT_NE(fresh, id);
        // The replacement must also be stored, or each later call would give another id.
        EXPECT_EQ(runTask(store().getConfig("deviceID"))->value, fresh);
    }
}

} // namespace
