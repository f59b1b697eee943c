/*
 * Checks how a published question book is read from JSON, written back and given a folder on disk.
 * The first two tests go through fromJson and toJson; the third sets up a book by hand and tries
 * its setters. Scores, the file extension and the values kept in additionalValues are derived from
 * the JSON, so they are checked apart from the plain fields. The folder path depends on the ports
 * of the CoreHost alive at that moment.
 */
#include "account/user_bean.h"
#include "questions/published_question_book.h"
#include "account/record_context.h"
#include "base/core_ports.h"

#include <gtest/gtest.h>

namespace {

// Lists the keys in iteration order, so a test can ask which one comes first.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> out;
    for (const auto &[k, v] : j.items())
        out.push_back(k);
    return out;
}

TEST(PublishedQuestionBookForm, DefaultsOfTheServerForm)
{
    const auto b = PublishedQuestionBook::fromJson(Json::parse(R"({"id": "q", "ownerId": "o"})"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->revisionId, 1);
    EXPECT_EQ(b->isCanSync, true);
    EXPECT_EQ(b->permission, 15);
    EXPECT_EQ(b->userId, QStringLiteral("-1"));
    EXPECT_EQ(b->owner, QStringLiteral("o"));
    EXPECT_FALSE(b->questions);
    EXPECT_FALSE(b->showResult());
    EXPECT_EQ(b->creatorLastName(), QString(""));
    EXPECT_FALSE(b->coverFileName());
    EXPECT_TRUE(b->additionalValues.contains("coverFileName")); // stored as null
    EXPECT_EQ(b->alreadySendResult(), 0);
    EXPECT_FALSE(b->baseRevision());
    EXPECT_FALSE(b->toJson().contains("questions"));

    // The second argument becomes userId; the call above leaves it out and gets "-1".
    const auto forUser = PublishedQuestionBook::fromJson(Json::parse(R"({"id": "q"})"), QStringLiteral("u1"));
    EXPECT_EQ(forUser->userId, QStringLiteral("u1"));
}

TEST(PublishedQuestionBookForm, QuestionsCarryTheirScores)
{
    const Json in = Json::parse(R"({
      "id": "q", "revisionId": 3, "type": "Exam", "metaType": 2, "originalId": "orig", "ownerId": "o",
      "createTime": "c", "updateTime": "u", "title": "T", "time": 10, "coverUpdateTime": null,
      "coverFileName": "cover.jpg", "showResult": true, "limitToOneResponse": false,
      "creator_lastName": "Lee", "creator_firstName": "Ann", "defaultCover": null,
      "questions": [{"id": "a", "score": 5, "type": "Select"}, {"id": "b", "score": 0}]})");
    const auto b = PublishedQuestionBook::fromJson(in);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->scores.value("a"), 5);
    EXPECT_EQ(b->fileExtention, QStringLiteral(".jpg"));
    EXPECT_TRUE(b->isExam());
    EXPECT_EQ(b->toJson(), in);
    EXPECT_EQ(keysOf(b->toJson()).front(), "id");

    // toJson takes a question's score from the scores map, so changing the map alone turns b's 0
    // into 2.
    b->scores.insert("b", 2);
    EXPECT_EQ(b->toJson()["questions"][1]["score"], 2);

    // One bad part rejects the whole book: a question without score or id, questions as an object,
    // or a field of the wrong JSON type.
    for (const char *bad : {R"({"questions": [{"id": "a"}]})", R"({"questions": [{"score": 1}]})",
                            R"({"questions": {}})", R"({"revisionId": "3"})", R"({"title": 1})"}) {
        EXPECT_FALSE(PublishedQuestionBook::fromJson(Json::parse(bad))) << bad;
    }
}

TEST(PublishedQuestionBookForm, AdditionalValuesAndFolder)
{
    PublishedQuestionBook b;
    b.setAlreadySendResult(2);
    b.setBaseRevision(7);
    EXPECT_EQ(b.alreadySendResult(), 2);
    EXPECT_EQ(b.baseRevision(), 7);
    b.setFileExtention("x.PNG"); // case-sensitive: unchanged
    EXPECT_EQ(b.fileExtention, QStringLiteral(".png"));
    b.setFileExtention("x.jpg");
    EXPECT_EQ(b.fileExtention, QStringLiteral(".jpg"));

    b.id = "0a0a0a0a-1111-4222-8333-444455556666";
    std::optional<CoreHost> host(std::in_place);
    EXPECT_EQ(b.baseDirPath(), QString()); // no published root yet
    const auto root = [] { return QStringLiteral("/root/published"); };
    // emplace destroys the old host before it builds the next. With a root but no signed-in user,
    // the user folder is "-1".
    host.emplace(CorePorts{.publishedRoot = root});
    EXPECT_EQ(b.baseDirPath(), QStringLiteral("/root/published/-1/0a0a0a0a-1111-4222-8333-444455556666"));
    UserBean user;
    user.userId = "u7";
    host.emplace(CorePorts{.signedInUser = [user] { return std::optional<UserBean>(user); }, .publishedRoot = root});
    EXPECT_EQ(b.baseDirPath(), QStringLiteral("/root/published/u7/0a0a0a0a-1111-4222-8333-444455556666"));
    // An id that would climb out of the user's folder yields an empty path.
    b.id = "../x";
    EXPECT_EQ(b.baseDirPath(), QString());
}

} // namespace
