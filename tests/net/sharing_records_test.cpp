// The sharing records' wire forms: what the server sends, what goes back,
// and damaged replies that must fail the read rather than read as "nothing
// shared".

#include "net/records/sharing_book.h"

#include <gtest/gtest.h>

namespace {

// Returns the keys in the order the object yields them, so comparing the result with a vector
// checks the order of the fields as well as which ones are written.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> out;
    for (const auto &[k, v] : j.items())
        out.push_back(k);
    return out;
}

} // namespace

TEST(SharingRecords, UserReadAsUsernameWrittenAsUserName)
{
    // A missing permission reads as 1. On writing, an unset enabled becomes null, while an unset
    // profileImage is left out; the full record further down shows that key once it has a value.
    const auto user = SharingUsers::fromJson(Json::parse(R"({"username": "bob@x"})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->permission, 1);
    EXPECT_EQ(user->toJson().dump(), R"({"enabled":null,"userName":"bob@x","permission":1})");

    // Written and read back, the name is lost: the two spellings differ.
    EXPECT_FALSE(SharingUsers::fromJson(user->toJson())->userName);

    const auto full = SharingUsers::fromJson(
        Json::parse(R"({"enabled": true, "username": "c", "permission": 6, "profileImage": "AAAA"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->permission, 6);
    EXPECT_EQ(keysOf(full->toJson()), (std::vector<std::string>{"enabled", "userName", "permission", "profileImage"}));
}

TEST(SharingRecords, GroupFormAndIdentity)
{
    const auto group = SharedGroups::fromJson(Json::parse(R"({"groupId": "G1", "groupName": null})"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->permission, 1);
    EXPECT_EQ(group->toJson().dump(),
              R"({"enabled":null,"groupId":"G1","groupName":null,"permission":1,"isWorkgroup":null})");

    // Equality passes over permission and groupName, so a group whose rights or name changed still
    // counts as the same entry.
    SharedGroups other = *group;
    other.permission = 7;
    other.groupName = "renamed";
    EXPECT_EQ(other, *group);

    SharingUsers a, b;
    a.userName = "Ann@x";
    b.userName = "ann@x";
    EXPECT_FALSE(a == b); // letter case counts
    // std::erase removes by the same ==, so a user spelled with another letter case takes nothing
    // out and the size stays 1.
    std::vector<SharingUsers> list{a};
    std::erase(list, b);
    EXPECT_EQ(list.size(), 1u);
}

TEST(SharingRecords, BookGoldenForms)
{
    // Unset fields of the book are written as null, but sharedUsers and sharedGroups are left out
    // until they are set. The title never reaches the output, even when it has a value.
    SharingBook empty(QStringLiteral("ann@x"), {}, QStringLiteral("B1"));
    empty.title = "never written";
    EXPECT_EQ(empty.toJson().dump(),
              R"({"uuid":"B1","owner":"ann@x","enableAccessCode":null,"accessCode":null,"accessCodePermission":null,)"
              R"("permission":null,"enableSharingDuration":null,"sharingBeginsAt":null,"sharingEndsAt":null,)"
              R"("accessCodeExpiresAt":null,"accessCodeSharableTo":null})");
    EXPECT_FALSE(empty.isShare());

    // Fifteen keys are read and thirteen written: title and description are taken from the server
    // but not sent back.
    const auto read = SharingBook::fromJson(Json::parse(R"({
        "uuid": "B2", "owner": "ann@x", "title": "T", "description": "D", "enableAccessCode": true,
        "accessCode": "ABCD2345", "accessCodePermission": 3, "permission": 15, "enableSharingDuration": true,
        "sharingBeginsAt": "2026-01-02T03:04:05.678000Z", "sharingEndsAt": "2026-02-02T03:04:05.678000Z",
        "accessCodeExpiresAt": null, "accessCodeSharableTo": "all",
        "sharedUsers": [{"username": "bob@x", "permission": 3}], "sharedGroups": [{"groupId": "G"}]})"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isShare());
    EXPECT_EQ(read->title, QStringLiteral("T"));
    EXPECT_EQ(keysOf(read->toJson()),
              (std::vector<std::string>{"uuid", "owner", "enableAccessCode", "accessCode", "accessCodePermission",
                                        "permission", "enableSharingDuration", "sharingBeginsAt", "sharingEndsAt",
                                        "accessCodeExpiresAt", "accessCodeSharableTo", "sharedUsers", "sharedGroups"}));
    EXPECT_EQ(read->toJson()["sharedUsers"][0]["userName"], "bob@x");

    SharingBook byCode;
    byCode.accessCode = "";
    EXPECT_FALSE(byCode.isShare());
    // An access code alone makes the book a share; no user or group is needed.
    byCode.accessCode = "X";
    EXPECT_TRUE(byCode.isShare());
}

TEST(SharingRecords, HostileRepliesFailTheRead)
{
    // Each text is valid JSON, so the failure must come from fromJson and not from the parser.
    // 9223372036854775808 is one more than a signed 64-bit number can hold, and 1.0 is refused
    // because it is not written as an integer. One bad entry in a list fails the whole book.
    const char *hostile[] = {
        R"({"sharedUsers": {"username": "a"}})",
        R"({"sharedUsers": ["a"]})",
        R"({"sharedGroups": "G"})",
        R"({"sharedUsers": [{"username": "a", "permission": "6"}]})",
        R"({"sharedUsers": [{"username": "a", "permission": 9223372036854775808}]})",
        R"({"sharedUsers": [{"username": "a", "permission": -1}]})",
        R"({"sharedUsers": [{"username": "a", "permission": 1.0}]})",
        R"({"sharedGroups": [{"groupId": null}]})",
        R"({"sharedGroups": [{"groupName": "no id"}]})",
        R"({"sharingBeginsAt": "garbage"})",
        R"({"sharingEndsAt": "2026-13-40T00:00:00.000000Z"})",
        R"({"accessCodePermission": -1})",
        R"({"enableAccessCode": "yes"})",
        R"(["not an object"])",
    };
    for (const char *text : hostile) {
        QString error;
        EXPECT_FALSE(SharingBook::fromJson(Json::parse(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // Absent and null are no fault.
    EXPECT_TRUE(SharingBook::fromJson(Json::parse(R"({"sharedUsers": null, "sharingBeginsAt": null})")));
}

TEST(SharingRecords, PermissionPresses)
{
    Permission p;
    EXPECT_EQ(p.permission, 1);
    // A press toggles its bit: edit takes 1 to 3, duplicate takes 3 to 7, and edit again takes 7
    // back to 5. Pressing view changes nothing, so 5 stays 5.
    const std::vector<std::pair<qint64, qint64>> steps{
        {Permission::edit, 3}, {Permission::duplicate, 7}, {Permission::edit, 5}, {Permission::view, 5}};
    for (const auto &[bit, expected] : steps) {
        p.press(bit);
        EXPECT_EQ(p.permission, expected);
    }
    // View cannot be switched on by a press either: 6 lacks that bit and keeps lacking it.
    Permission noView(6);
    noView.press(Permission::view);
    EXPECT_EQ(noView.permission, 6);
    EXPECT_FALSE(noView.has(Permission::view));
    // 9 is 8 + 1, and edit adds 2 to make 11.
    Permission high(9);
    high.press(Permission::edit);
    EXPECT_EQ(high.permission, 11); // bit 8 untouched
}
