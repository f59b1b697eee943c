/*
 * Checks how repository records are read from and written to JSON and database rows. The reading
 * tests start from a valid item, change single fields, and look at the parsed record or the
 * refusal. The writing tests compare key lists or the exact text, so the order and presence of
 * keys count as well as the values. The upload tests also depend on a device id and on book files
 * on disk, so they run on a fixture that provides a core host and a temporary home.
 */
#include "net/records/book_request_bean.h"
#include "net/records/book_upload_request.h"
#include "net/records/file_download_request.h"
#include "net/records/file_upload_request.h"
#include "net/records/response_book_bean.h"
#include "books/response_book_db_bean.h"
#include "net/records/url_bean.h"
#include "account/user_bean.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "support/temp_home.h"
#include "base/core_ports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Keys come out in the order the object holds them. The expected lists are not alphabetical, so
// these comparisons rely on Json keeping insertion order.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> out;
    for (const auto &[k, v] : j.items())
        out.push_back(k);
    return out;
}

// Serves as the item's uuid, as the book's own id and, with "_book" added, as the name of the
// book's folder.
const char *kBookId = "0F0F0F0F-1111-4222-8333-444455556666";

// The metadata is dumped to a string because an item carries its book as text. `extra` is applied
// last, so it can add a field such as metatype or replace one: passing a null "metadata"
// overwrites the dumped text.
Json item(const Json &metadata, const Json &extra = Json::object())
{
    // metatype, children and accessCode are left out on purpose, so the tests can see how a reader
    // treats their absence.
    Json j = {{"uuid", kBookId},          {"deleted", false},   {"createTime", "c"}, {"updateTime", "u"},
              {"ownerId", "o"},           {"permission", 15},   {"baseRevision", 4},
              {"metadata", metadata.dump()}};
    for (const auto &[k, v] : extra.items())
        j[k] = v;
    return j;
}

UserBean signedIn()
{
    UserBean u;
    u.userId = "u1";
    u.firstName = "Ann";
    u.lastName = "Lee";
    return u;
}

TEST(ResponseBookBeanForm, MetatypeChoosesBookOrQuestionBook)
{
    const UserBean user = signedIn();
    // The owner is "o" while the signed-in user is "u1", so the check on userId shows that it
    // comes from the user passed in and not from the item.
    const Json qbook = {{"id", "q1"}, {"title", "Quiz"}, {"ownerId", "o"}};
    const auto q = ResponseBookBean::fromJson(item(qbook, {{"metatype", 2}}), &user);
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->metadata);
    ASSERT_TRUE(q->questionBook);
    EXPECT_EQ(q->questionBook->userId, QStringLiteral("u1"));
    EXPECT_EQ(q->questionBook->title(), QStringLiteral("Quiz"));

    const Json book = {{"id", kBookId}, {"title", "B"}, {"accessCode", "FROM-METADATA"}, {"sections", Json::array()}};
    // Just 2 selects a question book here; 1, the unknown 7 and null are all read as a book.
    for (const Json &metatype : {Json(1), Json(7), Json(nullptr)}) {
        Json extra = {{"metatype", metatype}};
        const auto b = ResponseBookBean::fromJson(item(book, extra), &user);
        ASSERT_TRUE(b) << metatype.dump();
        ASSERT_TRUE(b->metadata);
        EXPECT_FALSE(b->questionBook);
        EXPECT_EQ(b->metadata->creatorFirstName, QStringLiteral("Ann"));
        // The item's access code replaces the metadata's, absent included.
        EXPECT_FALSE(b->metadata->accessCode);
    }
    // The item's "X9" replaces "FROM-METADATA". Without a user there is no name to fill in, so the
    // creator stays unset.
    const auto withCode = ResponseBookBean::fromJson(item(book, {{"accessCode", "X9"}}), nullptr);
    ASSERT_TRUE(withCode);
    EXPECT_EQ(withCode->metadata->accessCode, QStringLiteral("X9"));
    EXPECT_FALSE(withCode->metadata->creatorFirstName);
}

TEST(ResponseBookBeanForm, ChildrenAndFailures)
{
    const Json book = {{"id", kBookId}};
    const auto noChildren = ResponseBookBean::fromJson(item(book), nullptr);
    ASSERT_TRUE(noChildren);
    // A missing children field is read as an empty list, not as an unset one.
    ASSERT_TRUE(noChildren->children);
    EXPECT_TRUE(noChildren->children->isEmpty());
    const auto children = ResponseBookBean::fromJson(item(book, {{"children", {"a", "b"}}}), nullptr);
    ASSERT_TRUE(children);
    EXPECT_EQ(children->children, QStringList({"a", "b"}));
    EXPECT_EQ(children->baseRevision, 4);

    // Each row spoils one thing: metadata that is null, an object or unparsable text, a permission
    // given as a string, a child that is not a string, a numeric title in either kind of book, and
    // a question holding nothing but an id. One wrong field is enough to refuse the whole item.
    const Json bad[] = {
        item(book, {{"metadata", nullptr}}),       item(book, {{"metadata", Json::object()}}),
        item(book, {{"metadata", "{broken"}}),     item(book, {{"permission", "15"}}),
        item(book, {{"children", {1}}}),           item(Json{{"title", 3}}),
        item(Json{{"title", 3}}, {{"metatype", 2}}), item(Json{{"questions", {{{"id", "q"}}}}}, {{"metatype", 2}}),
    };
    for (const Json &j : bad) {
        // Declared inside the loop so that a message left by an earlier row cannot satisfy the
        // check for this one.
        QString error;
        EXPECT_FALSE(ResponseBookBean::fromJson(j, nullptr, &error)) << j.dump();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ResponseBookBeanForm, ConstructorAndToJson)
{
    // Built directly, the record leaves children unset, whereas reading an item without them gives
    // an empty list.
    const ResponseBookBean deleted(true, QStringLiteral("U"), ResponseBookBean::Args{.baseRevision = 2});
    EXPECT_FALSE(deleted.children);
    EXPECT_FALSE(deleted.metatype);
    const Json j = deleted.toJson();
    // Unset fields such as children and metatype still get their keys, so the form has the same
    // shape for a deleted item.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"uuid", "deleted", "createTime", "updateTime", "ownerId",
                                                   "children", "metatype", "metadata", "permission", "baseRevision"}));
    EXPECT_TRUE(j["metadata"].is_null());
    EXPECT_EQ(j["baseRevision"], 2);

    const auto read = ResponseBookBean::fromJson(item(Json{{"id", kBookId}, {"title", "T"}}), nullptr);
    ASSERT_TRUE(read);
    // The book is written as a nested object although it was read from text. The two forms are not
    // interchangeable: fromJson refuses an item whose metadata is an object.
    EXPECT_EQ(read->toJson()["metadata"]["title"], "T");
}

TEST(ResponseBookDBBeanForm, JsonAndRowForms)
{
    const auto b = ResponseBookDBBean::fromJson(
        Json::parse(R"({"uuid": "U", "deleted": true, "createTime": "c", "updateTime": "u", "ownerId": "o",
                        "baseRevision": 9, "userId": "ignored"})"));
    ASSERT_TRUE(b);
    // A userId in the incoming JSON is ignored; the caller sets it afterwards, as done below for
    // the row form.
    EXPECT_FALSE(b->userId);
    EXPECT_EQ(keysOf(b->toJson()),
              (std::vector<std::string>{"uuid", "deleted", "createTime", "updateTime", "ownerId", "baseRevision"}));
    ResponseBookDBBean withUser = *b;
    withUser.userId = "u1";
    // The row form adds userId and stores `deleted` as an integer. Reading the row back must give
    // an equal record, so no field may be lost on the way.
    const DbRow row = withUser.toDBJson();
    EXPECT_EQ(row.keys(),
              QStringList({"uuid", "deleted", "createTime", "updateTime", "ownerId", "userId", "baseRevision"}));
    EXPECT_EQ(row.value("deleted"), QVariant(1));
    EXPECT_EQ(ResponseBookDBBean::fromDBJson(row), withUser);

    ResponseBookDBBean unknown;
    EXPECT_EQ(unknown.toDBJson().value("deleted"), QVariant(0)); // null deleted writes 0
    EXPECT_TRUE(unknown.toDBJson().contains("baseRevision"));
    // A null column reads as false, which matches the 0 written for an unset value.
    EXPECT_EQ(ResponseBookDBBean::fromDBJson(DbRow{{"deleted", QVariant()}}).deleted, false);
    // A fractional revision is refused, not cut down to 1.
    EXPECT_FALSE(ResponseBookDBBean::fromJson(Json::parse(R"({"baseRevision": 1.5})")));
}

class UploadRequests : public ::testing::Test {
protected:
    // Supplies the device id that each request writes as deviceId. Being declared first, it is
    // constructed before the temporary home and destroyed after it.
    const CoreHost host{{.deviceId = [] { return std::optional<QString>(QStringLiteral("dev")); }}};
    TempHome home;
};

TEST_F(UploadRequests, BookSummaryFromMetadataAndFolder)
{
    // The sections are empty objects because the summary just counts them, and the null
    // description must come out as an empty string.
    Json book = {{"id", kBookId}, {"title", "Title"}, {"bookDescription", nullptr}, {"sections", {Json::object(), Json::object()}}};
    // The request holds the book as text; toJson takes the title, description and section count
    // from it.
    const BookUploadRequest request(false, QString::fromStdString(book.dump()), QStringLiteral("t"),
                                    QString::fromLatin1(kBookId), BookUploadRequest::Args{});
    Json j = request.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"uuid", "deviceId", "deleted", "updateTime", "metadata", "metatype",
                                                   "baseRevision", "bookSize", "bookTitle", "numOfSections",
                                                   "bookDesc"}));
    EXPECT_EQ(j["deviceId"], "dev");
    EXPECT_EQ(j["metatype"], 1);
    EXPECT_EQ(j["baseRevision"], 0);
    EXPECT_EQ(j["bookSize"], 0); // no folder yet
    EXPECT_EQ(j["bookTitle"], "Title");
    EXPECT_EQ(j["numOfSections"], 2);
    EXPECT_EQ(j["bookDesc"], "");

    // The folder's total size, files in sub-folders included.
    const QString folder = FileUtil::appSupportPath + "/" + kBookId + "_book/S_section/F_file";
    QDir().mkpath(folder);
    QFile f(folder + "/a.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300, 'x'));
    // Closing writes the buffered bytes to disk, so the size measured below includes them.
    f.close();
    QFile c(FileUtil::appSupportPath + "/" + kBookId + "_book/Cover.png");
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(QByteArray(12, 'y'));
    c.close();
    // 300 bytes in the nested folder and 12 for the cover make 312. The same request gave 0 before
    // the files existed, so the folder is measured at each toJson call and not when the request is
    // built.
    EXPECT_EQ(request.toJson()["bookSize"], 312);

    // Without a section list the count is null, which keeps "unknown" apart from a book with 0
    // sections.
    book.erase("sections");
    const BookUploadRequest noSections(false, QString::fromStdString(book.dump()), std::nullopt, std::nullopt,
                                       BookUploadRequest::Args{.baseRevision = 5});
    j = noSections.toJson();
    EXPECT_TRUE(j["numOfSections"].is_null());
    EXPECT_EQ(j["baseRevision"], 5);
    EXPECT_FALSE(j.contains("revisionId"));
}

TEST_F(UploadRequests, QuestionBookAndDeletionForms)
{
    const Json qbook = {{"id", "q1"}, {"title", "Quiz"}};
    // A question book's summary has no bookDesc key, and its section count is null. The revisionId
    // key appears because a value is given here; the book requests above, which set none, do not
    // have it.
    const BookUploadRequest q(false, QString::fromStdString(qbook.dump()), QStringLiteral("t"), QStringLiteral("q1"),
                              BookUploadRequest::Args{.metatype = 2, .revisionId = 3, .baseRevision = 1});
    Json j = q.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"uuid", "deviceId", "deleted", "updateTime", "metadata", "metatype",
                                                   "baseRevision", "bookSize", "bookTitle", "numOfSections",
                                                   "revisionId"}));
    EXPECT_EQ(j["bookTitle"], "Quiz");
    EXPECT_TRUE(j["numOfSections"].is_null());
    EXPECT_EQ(j["revisionId"], 3);

    // A deletion of an item without a local book carries the item's JSON.
    const ResponseBookBean gone(true, QStringLiteral("U"));
    // The text is the item's own JSON, not a book. It has no title at its top level and there is
    // no folder for "U", so the summary is still written, with an empty title and size 0.
    const BookUploadRequest del(true, RecordJson::dump(gone.toJson()), std::nullopt, QStringLiteral("U"),
                                BookUploadRequest::Args{});
    j = del.toJson();
    EXPECT_EQ(j["deleted"], true);
    EXPECT_EQ(j["bookSize"], 0);
    EXPECT_EQ(j["bookTitle"], "");

    // With no metadata text at all the summary keys are left out entirely, not written as null.
    const BookUploadRequest noMeta(true, std::nullopt, std::nullopt, QStringLiteral("U"), BookUploadRequest::Args{});
    EXPECT_EQ(keysOf(noMeta.toJson()), (std::vector<std::string>{"uuid", "deviceId", "deleted", "updateTime",
                                                                 "metadata", "metatype", "baseRevision"}));

    // An unset list gives an empty object with no "items" key.
    ItemsWrapper wrapper;
    EXPECT_EQ(wrapper.toJson(), Json::object());
    wrapper.items = std::vector<BookUploadRequest>{noMeta};
    EXPECT_EQ(wrapper.toJson()["items"].size(), 1u);
}

// From "B1_book/S_section/F_file/" the id is the part before "_book", which is B1. A bare "B1" is
// used as it stands, and in the row with both a path and a stored id the stored "X" is the result.
// With neither, there is no id.
TEST(TransferRequests, RepoItemUuidFromPathOrStored)
{
    struct Case {
        std::optional<QString> path;
        std::optional<QString> stored;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("B1_book/S_section/F_file/"), std::nullopt, QStringLiteral("B1")},
        {QStringLiteral("B1"), std::nullopt, QStringLiteral("B1")}, // a cover: the bare book id
        {QStringLiteral("B1_book"), QStringLiteral("X"), QStringLiteral("X")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Both request types run through the same table because a file must belong to the same
        // item whichever way it travels.
        EXPECT_EQ(FileDownloadRequest(c.path, QStringLiteral("n"), c.stored).repoItemUUID(), c.expected);
        EXPECT_EQ(FileUploadRequest(c.path, QStringLiteral("n"), std::nullopt, c.stored).repoItemUUID(), c.expected);
    }
    const FileDownloadRequest cover(QStringLiteral("B1"), QStringLiteral("Cover.png"));
    // No stored id is passed, so the "B1" in repoItemUUID is derived from the path. The unset
    // forOrganization is still written, as null.
    EXPECT_EQ(cover.toJson().dump(),
              R"({"filePath":"B1","fileName":"Cover.png","forOrganization":null,"repoItemUUID":"B1"})");
    const FileUploadRequest up(QStringLiteral("B1"), QStringLiteral("Cover.png"), QStringLiteral("image/png"));
    EXPECT_EQ(up.toJson().dump(), R"({"filePath":"B1","fileName":"Cover.png","mimeType":"image/png","repoItemUUID":"B1"})");
}

TEST(SmallRepositoryRecords, RequestAndUrl)
{
    // A default request still writes both keys, with null for `since` and an empty array for
    // `uuids`.
    EXPECT_EQ(BookRequestBean().toJson().dump(), R"({"since":null,"uuids":[]})");
    EXPECT_EQ(BookRequestBean(QStringLiteral("t"), {QStringLiteral("a")}).toJson().dump(),
              R"({"since":"t","uuids":["a"]})");
    const auto url = UrlBean::fromJson(Json::parse(R"({"url": "https://x/y?sig=1"})"));
    ASSERT_TRUE(url);
    // The query string has to come back unchanged, since a signed URL stops working when its
    // parameters are altered.
    EXPECT_EQ(url->toJson().dump(), R"({"url":"https://x/y?sig=1"})");
    // A url of the wrong type gives no record at all, not one with an empty address.
    EXPECT_FALSE(UrlBean::fromJson(Json::parse(R"({"url": 1})")));
}

} // namespace
