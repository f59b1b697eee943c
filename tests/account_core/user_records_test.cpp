/*
 * Fixes how account records travel: from server JSON into a user, organization, group or small
 * reply record, from a user into the request that is sent, and between a user and its database
 * row. Reading is all or nothing, so a wrong type gives an empty result; undecodable play lists
 * inside property are the exception tested here. The request mixes the record's own fields with
 * platform, language and device id taken from the host that is in force, which the fixture sets up
 * before each test body. Request and row carry different fields, so a new field has to be
 * considered for both.
 */
#include "net/records/access_code_bean.h"
#include "net/records/background_file.h"
#include "account/groups.h"
#include "net/records/message_response_bean.h"
#include "account/organization.h"
#include "account/user_bean.h"
#include "account/record_context.h"
#include "support/temp_home.h"
#include "base/core_ports.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Returns the keys in the order the object iterates them, which lets the tests compare the order
// of the written fields and not just their presence.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> out;
    for (const auto &[k, v] : j.items())
        out.push_back(k);
    return out;
}

// Gives the user tests fixed answers for platform, locale and device id, since toJson() is handed
// none of the three and asks the host for them.
class UserRecords : public ::testing::Test {
protected:
    const CoreHost host{{
        .platformInfo = [] { return QStringLiteral("windows/10/1.2.3 (45)"); },
        .languageCode = [] { return std::optional<QString>(QStringLiteral("ja")); },
        .deviceId = [] { return std::optional<QString>(QStringLiteral("dev-1")); },
    }};
};

TEST_F(UserRecords, FromJsonReadsServerUserWithDefaults)
{
    const Json j = Json::parse(R"({
        "userId": "u1", "userName": "a@b.c", "firstName": "Ann", "lastName": "Lee",
        "orgId": "o1", "orgName": "Org", "language": "en", "profileImage": "AAA",
        "clientCertificateEnabled": true,
        "groups": [{"groupId": "g1", "gropuName": "G"}],
        "accessCodes": ["c1", "c2"], "excludedDefaultBooks": ["help"],
        "unknown": 5, "url": "https://ignored", "ignoreTabs": ["x"]
    })");
    const auto user = UserBean::fromJson(j);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId, QStringLiteral("u1"));
    EXPECT_EQ(user->language, QStringLiteral("en"));
    EXPECT_EQ(user->pwNeedsChanged, false); // missing reads as false
    EXPECT_FALSE(user->verified.has_value()); // missing stays null
    EXPECT_EQ(user->clientCertificateEnabled, true);
    ASSERT_TRUE(user->groups);
    ASSERT_EQ(user->groups->size(), 1u);
    // The key gropuName has to match the JSON letter for letter; respelling it on one side would
    // leave the group's name unread.
    EXPECT_EQ(user->groups->front().gropuName, QStringLiteral("G"));
    EXPECT_EQ(user->accessCodes, QStringList({"c1", "c2"}));
    EXPECT_EQ(user->excludedDefaultBooks, QStringList({"help"}));
    // Keys the server form does not carry are not kept.
    EXPECT_FALSE(user->url);
    EXPECT_FALSE(user->ignoreTabs);
    EXPECT_FALSE(user->property);
    EXPECT_FALSE(user->playlists);
}

TEST_F(UserRecords, FromJsonNullsAreLikeMissing)
{
    const auto user = UserBean::fromJson(
        Json::parse(R"({"userId": null, "verified": null, "pwNeedsChanged": null, "groups": null, "property": null})"));
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->userId);
    // After a null, verified stays unset while pwNeedsChanged becomes false, so an unknown state
    // can be told from a plain no for the first but not for the second.
    EXPECT_FALSE(user->verified);
    EXPECT_EQ(user->pwNeedsChanged, false);
    EXPECT_FALSE(user->groups);
    EXPECT_FALSE(user->property);
}

TEST_F(UserRecords, WrongTypeFailsTheWholeRead)
{
    // The wrong types sit at different depths: a plain field, a field inside a group, an element
    // of a list, and a top level that is an array instead of an object.
    const char *cases[] = {
        R"({"userId": 5})",
        R"({"verified": "yes"})",
        R"({"pwNeedsChanged": 1})",
        R"({"groups": {"groupId": "g"}})",
        R"({"groups": [{"groupId": 3}]})",
        R"({"groups": ["g"]})",
        R"({"accessCodes": "c1"})",
        R"({"accessCodes": ["c1", 2]})",
        R"({"excludedDefaultBooks": [null]})",
        R"({"property": "text"})",
        R"([1, 2])",
    };
    for (const char *text : cases) {
        // A new error text for each case, so a message left by the case before cannot satisfy the
        // check below.
        QString error;
        EXPECT_FALSE(UserBean::fromJson(Json::parse(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST_F(UserRecords, PropertyPlaylistsAreDecodedOrDroppedAlone)
{
    // playlists is JSON text held as a string inside property, so it is decoded a second time: the
    // outer object yields theme, and the inner text yields a map from B1 to its play list.
    const Json good = {{"userName", "a"},
                       {"property",
                        {{"theme", "dark"},
                         {"playlists", R"({"B1": {"repeatPlay": true, "sameDuration": null, "items": {"F1": 5}}})"}}}};
    const auto user = UserBean::fromJson(good);
    ASSERT_TRUE(user);
    ASSERT_TRUE(user->property);
    EXPECT_EQ((*user->property)["theme"], "dark");
    ASSERT_TRUE(user->playlists);
    ASSERT_TRUE(user->playlists->contains("B1"));
    EXPECT_TRUE(user->playlists->value("B1").repeatPlay);
    EXPECT_EQ(user->playlists->value("B1").items.value("F1"), 5);

    // Undecodable play lists: the rest of the record is read, property kept.
    for (const Json &bad : {Json("{not json"), Json(R"({"B1": {"items": {}}})"), Json(42)}) {
        // The three bad values fail at different points: the first is not JSON at all, the second
        // is a list without repeatPlay, and the third is a number where text is expected.
        Json j = {{"userName", "a"}, {"property", {{"playlists", bad}}}};
        const auto u = UserBean::fromJson(j);
        ASSERT_TRUE(u) << bad.dump();
        EXPECT_TRUE(u->property);
        EXPECT_FALSE(u->playlists) << bad.dump();
        EXPECT_EQ(u->userName, QStringLiteral("a"));
    }
}

TEST_F(UserRecords, ToJsonOfSignInRequestHasExactlyFiveKeys)
{
    // Two fields are set, yet five keys come out, because platform, language and device id are
    // added from the host to whatever the record holds.
    const UserBean user(UserBean::Args{.password = QStringLiteral("pw"), .userName = QStringLiteral("a@b.c")});
    const Json j = user.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"userName", "password", "platform", "language", "deviceId"}));
    EXPECT_EQ(j["platform"], "Folvane X windows/10/1.2.3 (45)");
    EXPECT_EQ(j["language"], "ja");
    EXPECT_EQ(j["deviceId"], "dev-1");
}

TEST_F(UserRecords, ToJsonWritesEverySetFieldInOrder)
{
    // The request fields are assigned in the reverse of the written order, so the expected key
    // order can come only from toJson() itself.
    UserBean user;
    user.accessToken = "at";
    user.idToken = "it";
    user.excludedDefaultBooks = QStringList{"help"};
    user.accessCodes = QStringList{"c"};
    user.groups = std::vector<Groups>{Groups{"g", std::nullopt}};
    user.newPassword = "np";
    user.clientCertificateEnabled = false;
    user.profileImage = "img";
    user.digitalNumber = "123";
    user.orgName = "on";
    user.orgId = "oi";
    user.lastName = "l";
    user.firstName = "f";
    user.password = "p";
    user.userName = "n";
    user.userId = "u";
    user.language = "fr";            // never sent
    user.url = "https://x";          // row form only
    user.ignoreTabs = QStringList{"t"}; // row form only
    user.verified = true;            // not in the request
    const Json j = user.toJson();
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{"userId", "userName", "password", "firstName", "lastName", "orgId", "orgName",
                                        "digitalNumber", "profileImage", "clientCertificateEnabled", "newPassword",
                                        "groups", "accessCodes", "excludedDefaultBooks", "idToken", "accessToken",
                                        "platform", "language", "deviceId"}));
    EXPECT_EQ(j["language"], "ja"); // the locale's, not the field
    // A flag set to false is still a set field and is written; an unset one would leave no key.
    EXPECT_EQ(j["clientCertificateEnabled"], false);
    // Inside a group an unset name is written as null, unlike the user's own unset fields, which
    // are left out.
    EXPECT_EQ(j["groups"], Json::parse(R"([{"groupId": "g", "gropuName": null}])"));
}

TEST_F(UserRecords, ToJsonWithoutLocaleOrDeviceIdWritesNulls)
{
    // A host without callbacks takes over from the fixture's. Language and device id then turn to
    // null but keep their keys, so the request has the same three trailing keys with or without an
    // answer.
    const CoreHost none;
    const Json j = UserBean().toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"platform", "language", "deviceId"}));
    EXPECT_TRUE(j["language"].is_null());
    EXPECT_TRUE(j["deviceId"].is_null());
    EXPECT_TRUE(QString::fromStdString(j["platform"]).startsWith("Folvane X windows/"));
}

TEST_F(UserRecords, RowFormHoldsOnlySetColumns)
{
    UserBean only;
    only.userId = "u1";
    only.ignoreTabs = QStringList{"w1", "w2"};
    // Unset columns are left out of the row instead of being stored as null, and the ignored tabs
    // are joined with commas into a single text.
    const DbRow row = only.toDBJson();
    EXPECT_EQ(row.keys(), QStringList({"userId", "ignoreTabs"}));
    EXPECT_EQ(row.value("ignoreTabs").toString(), QStringLiteral("w1,w2"));

    UserBean full;
    full.userId = "u1";
    full.userName = "n";
    full.firstName = "f";
    full.lastName = "l";
    full.url = "https://s";
    full.profileImage = "img";
    full.ignoreTabs = QStringList{"a"};
    full.password = "secret"; // never in the row
    full.accessToken = "tok";
    const DbRow fullRow = full.toDBJson();
    EXPECT_EQ(fullRow.keys(),
              QStringList({"userId", "userName", "firstName", "lastName", "url", "profileImage", "ignoreTabs"}));

    UserBean back = UserBean::fromDBJson(fullRow);
    EXPECT_EQ(back.url, full.url);
    EXPECT_EQ(back.ignoreTabs, full.ignoreTabs);
    EXPECT_FALSE(back.password);

    // userId is always written, null included.
    EXPECT_EQ(UserBean().toDBJson().keys(), QStringList({"userId"}));
    EXPECT_TRUE(UserBean().toDBJson().isNull("userId"));
}

TEST_F(UserRecords, RowIgnoreTabsNullEmptyAndList)
{
    // One column holds three states: null is an unset list, empty text is an empty list, and "a,b"
    // is two entries. Splitting empty text in the plain Qt way would give one empty entry, so that
    // case needs its own handling.
    EXPECT_FALSE(UserBean::fromDBJson(DbRow{{"userId", "u"}, {"ignoreTabs", QVariant()}}).ignoreTabs);
    EXPECT_EQ(UserBean::fromDBJson(DbRow{{"ignoreTabs", QString("")}}).ignoreTabs, QStringList());
    EXPECT_EQ(UserBean::fromDBJson(DbRow{{"ignoreTabs", QString("a,b")}}).ignoreTabs, QStringList({"a", "b"}));
    UserBean empty;
    // An empty list must not be written as null, or the round trip would turn it into an unset
    // one.
    empty.ignoreTabs = QStringList();
    EXPECT_EQ(UserBean::fromDBJson(empty.toDBJson()).ignoreTabs, QStringList());
}

TEST_F(UserRecords, SetAccessCodeCreatesAndDeduplicates)
{
    UserBean user;
    // The first code creates the list from an unset field. Adding A1 again changes nothing, so B2
    // ends up second, in the order of first use.
    user.setAccessCode("A1");
    EXPECT_EQ(user.accessCodes, QStringList({"A1"}));
    user.setAccessCode("A1");
    user.setAccessCode("B2");
    EXPECT_EQ(user.accessCodes, QStringList({"A1", "B2"}));
}

TEST_F(UserRecords, GuestIsOneSharedRecord)
{
    EXPECT_EQ(UserBean::guest(), UserBean::guest());
    EXPECT_EQ(UserBean::guest()->userId, QStringLiteral("-1"));
    // Nobody is signed in by this test, and the context then reports the guest's id, not an empty
    // text.
    EXPECT_EQ(RecordContext::signedInUserId(), QStringLiteral("-1"));
}

TEST(OrganizationAndGroups, Forms)
{
    const auto org = Organization::fromJson(Json::parse(R"({"type": "school", "orgName": "N", "orgId": null})"));
    ASSERT_TRUE(org);
    EXPECT_EQ(org->type, QStringLiteral("school"));
    // orgId was null on reading and leaves no key on writing, whereas Groups writes both of its
    // keys even when they are null.
    EXPECT_EQ(org->toJson(), Json::parse(R"({"type": "school", "orgName": "N"})"));
    EXPECT_FALSE(Organization::fromJson(Json::parse(R"({"orgId": 7})")));

    const auto g = Groups::fromJson(Json::parse(R"({"groupId": "g1", "gropuName": "Team"})"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->toJson().dump(), R"({"groupId":"g1","gropuName":"Team"})");
    EXPECT_EQ(Groups().toJson().dump(), R"({"groupId":null,"gropuName":null})");
    EXPECT_FALSE(Groups::fromJson(Json::parse(R"({"gropuName": true})")));
}

TEST(SmallServerRecords, AccessCodeBean)
{
    const auto none = AccessCodeBean::fromJson(Json::parse(R"({"code": "X1"})"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->usedBy.isEmpty());
    EXPECT_EQ(none->toJson().dump(), R"({"code":"X1","usedBy":[]})");
    // usedBy reads as an empty list whether it is missing or null, and is written as an empty
    // array in both cases. code keeps its null, so the two fields treat null differently.
    const auto nullUsers = AccessCodeBean::fromJson(Json::parse(R"({"code": null, "usedBy": null})"));
    ASSERT_TRUE(nullUsers);
    EXPECT_EQ(nullUsers->toJson().dump(), R"({"code":null,"usedBy":[]})");
    const auto two = AccessCodeBean::fromJson(Json::parse(R"({"code": "X", "usedBy": ["a", "b"]})"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->usedBy.size(), 2);
    EXPECT_FALSE(AccessCodeBean::fromJson(Json::parse(R"({"code": 1})")));
    EXPECT_FALSE(AccessCodeBean::fromJson(Json::parse(R"({"usedBy": [1]})")));
}

TEST(SmallServerRecords, MessageResponseBean)
{
    const auto missing = MessageResponseBean::fromJson(Json::object());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->code);
    // A reply without a code does not count as a success, so an empty object from the server is
    // readable but not good news.
    EXPECT_FALSE(missing->isSuccess());
    EXPECT_EQ(missing->toJson().dump(), R"({"code":null,"date":null,"message":null})");
    const auto ok = MessageResponseBean::fromJson(Json::parse(R"({"message": "m", "date": "d", "code": 200})"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isSuccess());
    // The keys come out as code, date, message although the input had them the other way round.
    EXPECT_EQ(ok->toJson().dump(), R"({"code":200,"date":"d","message":"m"})");
    EXPECT_FALSE(MessageResponseBean::fromJson(Json::parse(R"({"code": "200"})")));
    // 200.0 equals 200 in value but is a JSON float, and code has to be an integer.
    EXPECT_FALSE(MessageResponseBean::fromJson(Json::parse(R"({"code": 200.0})")));
}

TEST(SmallServerRecords, BackgroundFile)
{
    // Without a path the result is present and holds a null image. That differs from the missing
    // file at the end, which gives no result at all and fills the error text.
    EXPECT_EQ(BackgroundFile().toJson()->dump(), R"({"image":null})");

    TempHome home;
    const QString path = home.path() + "/bg.png";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
    // QFile buffers what is written, so without closing it BackgroundFile might read an empty
    // file.
    f.close();
    const auto json = BackgroundFile(path).toJson();
    ASSERT_TRUE(json);
    // Eight bytes make no complete picture, yet they are accepted; what counts is that the file's
    // bytes, line breaks included, arrive unchanged in the base64 text.
    EXPECT_EQ((*json)["image"], QByteArray("\x89PNG\r\n\x1a\n", 8).toBase64().toStdString());

    QString error;
    EXPECT_FALSE(BackgroundFile(home.path() + "/missing.png").toJson(&error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
