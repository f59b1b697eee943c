/*
 * Pins down two stored forms: a database row that keeps its columns in insert order, and a play
 * list that goes to JSON and back without losing nulls, integers or item order. Reading is strict
 * about shapes and gives an empty result on a bad one, while overlong durations are cut to a day
 * instead of being refused.
 */
#include "base/records/db_row.h"
#include "account/storage_play_list.h"

#include <gtest/gtest.h>

namespace {

TEST(DbRowMap, KeepsFirstInsertOrderAndTellsNullFromAbsent)
{
    DbRow row{{"b", 1}, {"a", QVariant()}};
    row.insert("c", "x");
    row.insert("b", 2); // replaced in place
    EXPECT_EQ(row.keys(), QStringList({"b", "a", "c"}));
    EXPECT_EQ(row.value("b").toInt(), 2);
    EXPECT_TRUE(row.contains("a"));
    EXPECT_TRUE(row.isNull("a"));
    // isNull() is true for an absent column as well, so contains() is what tells a stored null
    // from a missing key.
    EXPECT_TRUE(row.isNull("missing"));
    EXPECT_FALSE(row.contains("missing"));
    EXPECT_TRUE(row.remove("a"));
    EXPECT_EQ(row.keys(), QStringList({"b", "c"}));
}

TEST(StoragePlayListForm, RoundTripKeepsNullAndIntegers)
{
    StoragePlayList list;
    list.repeatPlay = true;
    // F2 goes in before F1, so an output with sorted keys would fail the comparison of the dumped
    // text.
    list.items.insert("F2", 7);
    list.items.insert("F1", 3);
    EXPECT_EQ(list.toJson().dump(), R"({"repeatPlay":true,"sameDuration":null,"items":{"F2":7,"F1":3}})");
    auto back = StoragePlayList::fromJson(list.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
    EXPECT_FALSE(back->sameDuration);

    list.sameDuration = 10;
    back = StoragePlayList::fromJson(list.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sameDuration, 10);
    EXPECT_EQ(back->items.keys(), QStringList({"F2", "F1"}));
}

TEST(StoragePlayListForm, MissingSameDurationIsNullAndBadShapesFail)
{
    const auto ok = StoragePlayList::fromJson(Json::parse(R"({"repeatPlay": false, "items": {}})"));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->sameDuration);

    // repeatPlay and items are required and typed: the number 1 is no boolean, and 2.0 is refused
    // because a float does not count as an integer even when it is whole.
    const char *bad[] = {
        R"({"items": {}})",
        R"({"repeatPlay": null, "items": {}})",
        R"({"repeatPlay": 1, "items": {}})",
        R"({"repeatPlay": true})",
        R"({"repeatPlay": true, "items": []})",
        R"({"repeatPlay": true, "items": {"a": "5"}})",
        R"({"repeatPlay": true, "items": {"a": 5.5}})",
        R"({"repeatPlay": true, "items": {}, "sameDuration": 2.0})",
        R"("text")",
    };
    for (const char *text : bad)
        EXPECT_FALSE(StoragePlayList::fromJson(Json::parse(text))) << text;
}

// Stored durations beyond a day (however large) read as a day; the rest is
// kept as stored.
TEST(StoragePlayListForm, DurationsAreBoundedToADay)
{
    // 3000000000 exceeds a signed 32-bit integer, so the bound has to be applied before the value
    // is narrowed.
    const auto list = StoragePlayList::fromJson(Json::parse(
        R"({"repeatPlay": true, "sameDuration": 3000000000,
            "items": {"a": 2147484, "b": 99999999999, "c": 7, "d": 0, "e": 86400}})"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->sameDuration, StoragePlayList::longestSeconds);
    EXPECT_EQ(*list->items.find("a"), StoragePlayList::longestSeconds);
    EXPECT_EQ(*list->items.find("b"), StoragePlayList::longestSeconds);
    EXPECT_EQ(*list->items.find("c"), 7);
    EXPECT_EQ(*list->items.find("d"), 0);
    EXPECT_EQ(*list->items.find("e"), 86400);
    // boundSeconds() lifts 0 and negatives to 1, whereas reading keeps the stored 0 of item d.
    EXPECT_EQ(StoragePlayList::boundSeconds(-5), 1);
    EXPECT_EQ(StoragePlayList::boundSeconds(0), 1);
}

TEST(StoragePlayListForm, MapTextFailsAsAWhole)
{
    StoragePlayListMap map;
    StoragePlayList a;
    a.items.insert("S1", 4);
    map.insert("B1", a);
    map.insert("B2", StoragePlayList());
    const QString text = StoragePlayList::mapToJsonText(map);
    const auto back = StoragePlayList::mapFromJsonText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, map);

    // B2 lacks its required keys, and that rejects the good B1 too.
    QString error;
    EXPECT_FALSE(StoragePlayList::mapFromJsonText(R"({"B1": {"repeatPlay": true, "items": {}}, "B2": {}})", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(StoragePlayList::mapFromJsonText("not json"));
    EXPECT_FALSE(StoragePlayList::mapFromJsonText("[]"));
}

} // namespace
