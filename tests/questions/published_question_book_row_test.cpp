/*
 * Checks the published question book as a record, without a database: from the server's JSON into
 * a row and back, the defaults and refusals when a row is read, and the files it names on disk. A
 * question's points travel apart from the question list and are put back on the way out to JSON.
 * The file tests work in a temporary root, with each book in a folder under its user and each
 * question in a folder under its book.
 */
#include "support/run_task.h"
#include "support/temp_home.h"

#include "account/user_bean.h"
#include "questions/published_question_book.h"
#include "questions/question_errors.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "base/stack_trace.h"
#include "base/core_ports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both ids are written out again in the JSON of sample(), and the file tests build their paths
// from them, so they have to be changed together.
const QString bookId = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
const QString questionId = QStringLiteral("1b1b1b1b-1111-4222-8333-444455556666");

PublishedQuestionBookPtr sample()
{
    const Json server = Json::parse(R"({
      "id": "0a0a0a0a-1111-4222-8333-444455556666", "revisionId": 2, "type": "Exam", "originalId": "ORIG",
      "ownerId": "u1", "createTime": "c", "updateTime": "u", "title": "Fire drill", "time": 15,
      "coverFileName": "cover.png", "showResult": true,
      "questions": [{"id": "1b1b1b1b-1111-4222-8333-444455556666", "type": "SelPic", "score": 4,
                     "imageFileName": "q.png", "contentFileName": "clip.mp4",
                     "answers": [{"id": "a1", "imageFileName": "a1.png"}, {"id": "a2"}]}]})");
    // The user is handed in beside the JSON. It has to be the u1 that the file fixture signs in
    // and writes under.
    return PublishedQuestionBook::fromJson(server, QStringLiteral("u1"));
}

TEST(PublishedQuestionBookRow, RoundTripKeepsScoresOutsideTheQuestions)
{
    const auto book = sample();
    ASSERT_TRUE(book);
    book->setAlreadySendResult(2);
    const DbRow row = book->toDBJson();
    EXPECT_EQ(row.keys().front(), QStringLiteral("id"));
    EXPECT_EQ(row.keys().last(), QStringLiteral("additionalValues"));
    EXPECT_FALSE(row.contains(QStringLiteral("creator")));
    // The sample's JSON does not mention isCanSync, yet its row holds 1; a record made without
    // JSON stores 0, as the next test shows.
    EXPECT_EQ(row.value(QStringLiteral("isCanSync")).toInt(), 1);
    EXPECT_TRUE(row.value(QStringLiteral("manualOrder")).isNull());

    const auto back = PublishedQuestionBook::fromDBJson(row);
    // The score of 4 is followed through: it sits in scores under the question's id, the question
    // itself holds 0, and toJson puts the 4 back into the question.
    EXPECT_EQ(back->scores.value(questionId), 4);
    ASSERT_TRUE(back->questions);
    EXPECT_EQ((*back->questions)[0]["score"], 0) << "points live in scores";
    EXPECT_EQ(back->toJson()["questions"][0]["score"], 4);
    EXPECT_EQ(back->alreadySendResult(), 2);
    EXPECT_TRUE(back->showResult());
    EXPECT_EQ(back->userId, QStringLiteral("u1"));
    EXPECT_EQ(back->revisionId, 2);
    EXPECT_EQ(back->time, 15);

    const DbRow only = back->toDBJsonOnlyAdditionalValues();
    EXPECT_EQ(only.keys(), QStringList{QStringLiteral("additionalValues")});
    // The text is matched without a space after the colon, so this also depends on the compact
    // form of the JSON.
    EXPECT_TRUE(only.value(QStringLiteral("additionalValues")).toString().contains(QStringLiteral("\"alreadySendResult\":2")));
}

TEST(PublishedQuestionBookRow, DefaultsAndRefusals)
{
    PublishedQuestionBook empty;
    const DbRow row = empty.toDBJson();
    EXPECT_EQ(row.value(QStringLiteral("isCanSync")).toInt(), 0) << "absent is stored as 0";
    EXPECT_TRUE(row.value(QStringLiteral("additionalValues")).isNull());
    // A record without a question list leaves the column out of the row.
    EXPECT_FALSE(row.contains(QStringLiteral("questions")));

    // A sparse row that can still be read: scores holds an empty object, the three null columns
    // fall back to 1, 15 and false, and the missing questions become an empty list.
    DbRow read;
    read.insert(QStringLiteral("scores"), QStringLiteral("{}"));
    read.insert(QStringLiteral("revisionId"), QVariant());
    read.insert(QStringLiteral("permission"), QVariant());
    read.insert(QStringLiteral("isCanSync"), QVariant());
    const auto back = PublishedQuestionBook::fromDBJson(read);
    EXPECT_EQ(back->revisionId, 1);
    EXPECT_EQ(back->permission, 15);
    EXPECT_EQ(back->isCanSync, false);
    ASSERT_TRUE(back->questions);
    EXPECT_TRUE(back->questions->empty());
    EXPECT_EQ(back->strTime(), QStringLiteral("0"));
    EXPECT_EQ(back->time, 0);

    // Each bad row is a copy of the readable one with a single column changed, so the exception
    // can only come from that column. Null scores are refused although a null revisionId gets a
    // default.
    DbRow nullScores = read;
    nullScores.insert(QStringLiteral("scores"), QVariant());
    EXPECT_THROW(PublishedQuestionBook::fromDBJson(nullScores), RecordReadError);
    DbRow badQuestions = read;
    badQuestions.insert(QStringLiteral("questions"), QStringLiteral("[{"));
    EXPECT_THROW(PublishedQuestionBook::fromDBJson(badQuestions), RecordReadError);
    DbRow badValues = read;
    // This is valid JSON, but a list where an object is needed, so the shape is checked as well as
    // the syntax.
    badValues.insert(QStringLiteral("additionalValues"), QStringLiteral("[]"));
    EXPECT_THROW(PublishedQuestionBook::fromDBJson(badValues), RecordReadError);
}

class PublishedBookFiles : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and the host's initialiser reads
    // root.path(), so the root has to stand first.
    QTemporaryDir root;
    const CoreHost host{{
        .signedInUser =
            [] {
                UserBean user;
                user.userId = QStringLiteral("u1");
                return std::optional<UserBean>(user);
            },
        .publishedRoot = [path = root.path()] { return path; },
    }};
    void write(const QString &relative)
    {
        const QString path = root.path() + QStringLiteral("/u1/") + bookId + QLatin1Char('/') + relative;
        // Opening a file for writing does not create its folders, so they are made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failed ASSERT leaves only this helper; the calling test is marked failed but goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

TEST_F(PublishedBookFiles, ExistsImagesNeedsEveryNamedFile)
{
    const auto book = sample();
    EXPECT_FALSE(book->existsImages());
    write(questionId + QStringLiteral("/clip.mp4"));
    write(questionId + QStringLiteral("/q.png"));
    EXPECT_FALSE(book->existsImages()) << "the answer's picture is missing";
    write(questionId + QStringLiteral("/a1.png"));
    EXPECT_TRUE(book->existsImages());
    // All the question files are there and existsImages is true, yet the cover is still missing:
    // the cover is asked for separately.
    EXPECT_FALSE(book->hasCover());
    write(QStringLiteral("cover.png"));
    EXPECT_TRUE(book->hasCover());

    // A question that names no file never makes it false; a book without a
    // list fails; a file name that climbs out is refused.
    auto plain = PublishedQuestionBook::fromJson(
        Json::parse(R"({"id": "0a0a0a0a-1111-4222-8333-444455556666",
                        "questions": [{"id": "2c2c2c2c-1111-4222-8333-444455556666", "score": 1}]})"),
        QStringLiteral("u1"));
    EXPECT_TRUE(plain->existsImages());
    // An absent list is not the same as an empty one: it makes the call throw instead of
    // answering.
    plain->questions.reset();
    EXPECT_THROW(plain->existsImages(), AppError);
    auto hostile = sample();
    (*hostile->questions)[0]["imageFileName"] = "../../escape.png";
    // Counted from the question's folder, two steps up leave the book's folder and end in that of
    // the user, so the name must throw and not just count as missing.
    EXPECT_THROW(hostile->existsImages(), UnsafePathError);
}

TEST_F(PublishedBookFiles, DeleteFileTakesTheFolderAwayAtOnce)
{
    write(QStringLiteral("cover.png"));
    write(questionId + QStringLiteral("/q.png"));
    const auto book = sample();
    const QString dir = book->baseDirPath();
    // This makes sure the files were written where the book looks for them; otherwise the check
    // after the deletion would pass on a folder that had not existed.
    ASSERT_TRUE(QFileInfo(dir).isDir());
    runTask(book->deleteFile());
    EXPECT_FALSE(QFileInfo::exists(dir));
    // The background deletion clears what was moved aside.
    EXPECT_TRUE(waitUntil([&] { return QDir(root.path() + QStringLiteral("/u1")).isEmpty(); }, 5000));
    runTask(book->deleteFile()); // nothing there: nothing to do
}

} // namespace
