/*
 * Checks the operation log from both ends: the JSON form of a single record, and the Log table
 * behind the store's calls to log, list and delete. A listing hands back its rows together with a
 * maxId, and deletion takes that id, so rows logged in between are kept.
 */
#include "store_fixture.h"

namespace {

using OperationLogTest = StoreTest;

TEST(OperationRecord, JsonFormHasEveryKeyAndThePlatform)
{
    // A name of nullopt still gets its key, with null as the value, so the size stays at five.
    const Json json = Operation("OPEN", "2024-05-01T10:20:30Z", "B1", std::nullopt).toJson();
    ASSERT_EQ(json.size(), 5u);
    auto it = json.begin();
    for (const char *key : {"operation", "operationTime", "targetId", "targetName", "platform"})
        EXPECT_EQ((it++).key(), key);
    EXPECT_TRUE(json.contains("targetName"));
    EXPECT_TRUE(json["targetName"].is_null());
    const QString platform = fromStd(json["platform"].get<std::string>());
    EXPECT_TRUE(platform.startsWith("FVX ")) << platform.toStdString();
    EXPECT_TRUE(platform.contains(" / win / Windows "));

    // A row read from the table carries an id as well, which must not hinder reading. A targetId
    // that is a number yields no record and fills in the error text.
    Json row = json;
    row["id"] = 4;
    EXPECT_EQ(Operation::fromJson(row), Operation("OPEN", "2024-05-01T10:20:30Z", "B1", std::nullopt));
    row["targetId"] = 5;
    QString error;
    EXPECT_FALSE(Operation::fromJson(row, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(OperationLogTest, RowsStoredAfterAListingSurviveItsDeletion)
{
    const OperationListing empty = runTask(store().listLogOperation());
    EXPECT_TRUE(empty.operations.isEmpty());

    runTask(store().logOperation(Operation("OPEN", "t1", "B1", "Book one")));
    runTask(store().logOperation(Operation("CLOSE", "t2", "B1+S1", "Book one\tSection")));
    const OperationListing listed = runTask(store().listLogOperation());
    ASSERT_EQ(listed.operations.size(), 2);
    EXPECT_EQ(listed.operations[0].operation, "OPEN");
    EXPECT_EQ(listed.operations[1].targetName, "Book one\tSection");
    EXPECT_TRUE(db().queryValue("SELECT platform FROM Log")->toString().startsWith("FVX "));

    // Logged after the listing, so its id lies above maxId and the deletion has to pass it by.
    runTask(store().logOperation(Operation("OPEN", "t3", "B2", "")));
    runTask(store().deleteOperations(listed.maxId));
    const OperationListing rest = runTask(store().listLogOperation());
    ASSERT_EQ(rest.operations.size(), 1);
    EXPECT_EQ(rest.operations[0].targetId, "B2");
    EXPECT_EQ(rest.operations[0].targetName, "");

    // A row of the wrong type fails the listing, it does not crash it.
    db().execute("INSERT INTO Log (operation, targetId) VALUES ('OPEN', x'00ff')");
    EXPECT_THROW(runTask(store().listLogOperation()), AppError);
}

} // namespace
