/*
 * Checks how books, sections, attachments, files and headlines convert to and from two forms:
 * server JSON (fromJson, toJson) and database rows (fromDBJson, toDBJson). The JSON form is one
 * nested tree, read from the book down, while a row holds one record without its children. The two
 * forms differ in key names and in fallback values, so the tests pin both, along with the exact
 * key order. fullBookJson hands out a fresh valid tree that tests read as it is or alter first.
 * The last tests cover getters that fill in the record they read, and create functions that take
 * the creator's name from the signed-in user, which a CoreHost has to supply beforehand.
 */
#include "account/user_bean.h"
#include "books/book.h"
#include "account/record_context.h"
#include "base/records/record_times.h"
#include "support/temp_home.h"
#include "base/path_safety.h"
#include "base/core_ports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Returns the keys of an object in the order it stores them. The result is a vector and not a set
// because the callers compare position as well as presence: moving a key in toJson fails a test
// even if its value is unchanged.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> out;
    for (const auto &[k, v] : j.items())
        out.push_back(k);
    return out;
}

// Fallback for a missing createTime in both forms, and for updateTime in rows and in attachments.
const QString kEpoch = QStringLiteral("1970-01-01T00:00:00.000000Z");
// Fallback for a missing updateTime, used only when a book or section is read from the server
// form.
const QString k2020 = QStringLiteral("2020-01-01T00:00:00.000000Z");

// Builds one book with one section and two attachments, the first carrying a file and the second a
// headline. The tree has only keys that toJson writes back, so it can be compared whole after a
// round trip. Keys that are read but not written, such as permission or manualOrder, would break
// that comparison if added here.
Json fullBookJson()
{
    // webUrl null and isWebSection false belong together: toJson works out the flag from webUrl,
    // so changing one alone makes the round trip differ.
    return Json::parse(R"({
      "accessCode": "AC", "createTime": "2024-01-01T00:00:00.000000Z", "updateTime": "2024-01-02T00:00:00.000000Z",
      "reorderUpdateTime": "2024-01-03T00:00:00.000000Z", "title": "T", "bookDescription": "D",
      "id": "11111111-1111-4111-8111-111111111111", "coverUpdateTime": null, "isCanSync": false, "isCanExport": true,
      "defaultCover": "DefaultCover3", "creator_firstName": "Ann", "creator_lastName": "Lee", "ownerId": "o1",
      "sections": [{
        "bookTitle": "T", "id": "S1", "title": "Sec", "sectionDescription": "", "createTime": "c", "updateTime": "u",
        "reorderUpdateTime": "r", "creator_firstName": "Ann", "creator_lastName": "Lee", "bookMarkText": "bm",
        "bookMarkColor": "red", "webUrl": null, "isWebSection": false,
        "attachments": [
          {"bookId": "B", "id": "A1", "sectionTitle": "Sec", "sectionId": "S1", "createTime": "c", "updateTime": "u",
           "creator_firstName": "Ann", "creator_lastName": "Lee",
           "file": {"originalFileName": "a.pdf", "previewTitle": "a.pdf", "sectionId": "S1", "fileSize": "1.0KB",
                    "bookId": "B", "id": "A1", "attachmentPath": "B_book/S1_section/A1_file/",
                    "fileUpdateTime": "f", "title": "a", "attachmentType": "PDF"}},
          {"bookId": "B", "id": "A2", "sectionTitle": "Sec", "sectionId": "S1", "createTime": "c", "updateTime": "u",
           "creator_firstName": "Ann", "creator_lastName": "Lee",
           "headline": {"headlineDescription": "hd", "id": "A2", "headlineColor": null, "headlineTitle": "H",
                        "bookId": "B", "sectionId": "S1"}}],
        "bookId": "B"}]
    })");
}

TEST(BookServerForm, RoundTripKeepsEveryWrittenKey)
{
    Json in = fullBookJson();
    const BookPtr book = Book::fromJson(in);
    ASSERT_TRUE(book);
    in["ownerId"] = nullptr; // written, but never read from the server form
    EXPECT_EQ(book->toJson(), in);
    // The list also fixes the order, and it shows that unset values such as coverUpdateTime are
    // written as null and not dropped.
    EXPECT_EQ(keysOf(book->toJson()),
              (std::vector<std::string>{"accessCode", "createTime", "updateTime", "reorderUpdateTime", "title",
                                        "bookDescription", "id", "coverUpdateTime", "isCanSync", "isCanExport",
                                        "defaultCover", "creator_firstName", "creator_lastName", "ownerId",
                                        "sections"}));
    // ownerId is written but not read back from the server form.
    EXPECT_FALSE(book->ownerId);
    ASSERT_EQ(book->sections->size(), 1u);
    const SectionsPtr &s = book->sections->front();
    ASSERT_EQ(s->attachments.size(), 2u);
    EXPECT_TRUE(s->attachments[0]->file);
    // The JSON has no isUploaded key. Reading a file from the server form sets it to true by
    // itself, while md5 stays unset.
    EXPECT_TRUE(s->attachments[0]->file->isUploaded.value_or(false));
    EXPECT_FALSE(s->attachments[0]->file->md5);
    EXPECT_TRUE(s->attachments[1]->headline);
}

TEST(BookServerForm, MissingValuesTakeTheirDefaults)
{
    // Each level holds as little as possible, so nearly every value checked below is a fallback.
    // The two names passed to fromJson stand in for missing creator names and are handed down to
    // sections and attachments.
    const Json in = Json::parse(R"({"sections": [{"attachments": [{"file": {"originalFileName": "x.pdf"}}]}]})");
    const BookPtr book = Book::fromJson(in, QStringLiteral("First"), QStringLiteral("Last"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->createTime, kEpoch);
    EXPECT_EQ(book->updateTime, k2020);
    // Absent flags read as true here, whereas a null isCanSync in a database row reads as false.
    EXPECT_TRUE(book->isCanSync);
    EXPECT_TRUE(book->isCanExport);
    EXPECT_TRUE(book->download);
    EXPECT_EQ(book->newBook, 0);
    EXPECT_EQ(book->permission, 15);
    EXPECT_FALSE(book->mapView);
    EXPECT_EQ(book->creatorFirstName, QStringLiteral("First"));
    EXPECT_EQ(book->creatorLastName, QStringLiteral("Last"));

    const SectionsPtr s = book->sections->at(0);
    EXPECT_EQ(s->createTime, kEpoch);
    EXPECT_EQ(s->updateTime, k2020);
    EXPECT_EQ(s->creatorFirstName, QStringLiteral("First"));
    EXPECT_EQ(s->status, 0);

    const AttachmentsPtr a = s->attachments.at(0);
    EXPECT_EQ(a->createTime, kEpoch);
    EXPECT_EQ(a->updateTime, kEpoch); // items never get the 2020 value
    EXPECT_EQ(a->creatorLastName, QStringLiteral("Last"));
    EXPECT_EQ(a->status, 0);
    // No type was given, so it is taken from the file name: x.pdf gives PDF.
    EXPECT_EQ(a->file->attachmentType, QStringLiteral("PDF"));

    // Read-only keys are taken when present.
    const BookPtr withRowKeys =
        Book::fromJson(Json::parse(R"({"userId": "u", "manualOrder": 4, "permission": 1, "ownerId": "o"})"));
    ASSERT_TRUE(withRowKeys);
    EXPECT_EQ(withRowKeys->userId, QStringLiteral("u"));
    EXPECT_EQ(withRowKeys->manualOrder, 4);
    EXPECT_EQ(withRowKeys->permission, 1);
    // userId is accepted from the server form but ownerId is dropped even when present, so a
    // caller that needs an owner must set it after parsing.
    EXPECT_FALSE(withRowKeys->ownerId);
}

// Null sections and an empty list are different states for a book. With null, toJson leaves the
// key out altogether. A section has no such null state: missing attachments become an empty list,
// which is written as an array.
TEST(BookServerForm, SectionsNullStaysNullAndIsNotWritten)
{
    const BookPtr book = Book::fromJson(Json::parse(R"({"title": "t", "sections": null})"));
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->sections);
    EXPECT_FALSE(book->toJson().contains("sections"));
    EXPECT_FALSE(book->toJson().contains("mapView"));

    const SectionsPtr s = Sections::fromJson(Json::parse(R"({"title": "s"})"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->attachments.empty());
    EXPECT_TRUE(s->toJson()["attachments"].is_array());
}

// defaultCover is the lenient field: a number or boolean is turned into its text, so 3 becomes
// "3". Other text fields, such as title, reject the same input, as the next test shows.
TEST(BookServerForm, DefaultCoverTakesAnyValueAsText)
{
    struct Case {
        const char *json;
        std::optional<QString> expected;
    } cases[] = {
        {R"({"defaultCover": "DefaultCover1"})", QStringLiteral("DefaultCover1")},
        {R"({"defaultCover": 3})", QStringLiteral("3")},
        {R"({"defaultCover": true})", QStringLiteral("true")},
        {R"({"defaultCover": null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case &c : cases) {
        const BookPtr book = Book::fromJson(Json::parse(c.json));
        ASSERT_TRUE(book) << c.json;
        EXPECT_EQ(book->defaultCover, c.expected) << c.json;
    }
}

// Each case puts one bad value into an otherwise valid tree, so a failure can only come from that
// value. A fault as deep as a file's fileSize still yields no book at all, not a book with a part
// missing.
TEST(BookServerForm, WrongTypeAnywhereFailsTheWholeTree)
{
    struct Case {
        const char *where;
        Json::json_pointer pointer;
        // 1.0 is refused for manualOrder although it is a whole number, because the JSON type has
        // to be an integer.
        Json value;
    } cases[] = {
        {"book title number", Json::json_pointer("/title"), 5},
        {"book isCanSync text", Json::json_pointer("/isCanSync"), "true"},
        {"book sections object", Json::json_pointer("/sections"), Json::object()},
        {"book manualOrder real", Json::json_pointer("/manualOrder"), 1.0},
        {"book permission text", Json::json_pointer("/permission"), "15"},
        {"book mapView without id", Json::json_pointer("/mapView"), Json::parse(R"({"items": []})")},
        {"section as text", Json::json_pointer("/sections/0"), "S"},
        {"section webUrl bool", Json::json_pointer("/sections/0/webUrl"), false},
        {"section attachments object", Json::json_pointer("/sections/0/attachments"), Json::object()},
        {"item status text", Json::json_pointer("/sections/0/attachments/0/status"), "1"},
        {"item file text", Json::json_pointer("/sections/0/attachments/0/file"), "f"},
        {"file size number", Json::json_pointer("/sections/0/attachments/0/file/fileSize"), 1024},
        {"headline title number", Json::json_pointer("/sections/0/attachments/1/headline/headlineTitle"), 1},
    };
    for (const Case &c : cases) {
        Json in = fullBookJson();
        // Assigning through the pointer replaces the value, or adds the key where the fixture
        // lacks it, as with /permission or an attachment's /status.
        in[c.pointer] = c.value;
        QString error;
        EXPECT_FALSE(Book::fromJson(in, std::nullopt, std::nullopt, &error)) << c.where;
        EXPECT_FALSE(error.isEmpty()) << c.where;
    }
    // The error argument may be left out, and a top level that is not an object is refused as
    // well.
    EXPECT_FALSE(Book::fromJson(Json::array()));
}

// Only the integer 3 in modifyState gives status -1. Other values give 0, and text such as "3" is
// not an error here, unlike wrong types in other fields.
TEST(SectionServerForm, ModifyStateAndWebSection)
{
    struct Case {
        const char *json;
        int status;
    } cases[] = {
        {R"({"modifyState": 3})", -1}, {R"({"modifyState": 2})", 0}, {R"({"modifyState": "3"})", 0},
        {R"({"modifyState": null})", 0}, {R"({})", 0},
    };
    for (const Case &c : cases) {
        const SectionsPtr s = Sections::fromJson(Json::parse(c.json));
        ASSERT_TRUE(s) << c.json;
        EXPECT_EQ(s->status, c.status) << c.json;
    }

    Sections web;
    web.webUrl = QString(QLatin1String(""));
    // The flag depends on whether webUrl is set, not on what it contains.
    EXPECT_EQ(web.toJson()["isWebSection"], true);
    EXPECT_EQ(web.toJson()["sectionDescription"], ""); // null written as empty text
    Sections plain;
    EXPECT_EQ(plain.toJson()["isWebSection"], false);
    EXPECT_TRUE(plain.toJson()["webUrl"].is_null());
    EXPECT_EQ(keysOf(plain.toJson()),
              (std::vector<std::string>{"bookTitle", "id", "title", "sectionDescription", "createTime", "updateTime",
                                        "reorderUpdateTime", "creator_firstName", "creator_lastName", "bookMarkText",
                                        "bookMarkColor", "webUrl", "isWebSection", "attachments", "bookId"}));
}

// A type that is given wins over the file name: a.pdf marked Image stays Image. Only when there is
// none does the extension decide, and a name without an extension leaves the type unset and does
// not fail the parse.
TEST(FileServerForm, AttachmentTypeLookupAndKeys)
{
    struct Case {
        const char *json;
        std::optional<QString> type;
    } cases[] = {
        {R"({"originalFileName": "a.pdf", "attachmentType": ""})", QStringLiteral("PDF")},
        {R"({"originalFileName": "a.pdf", "attachmentType": null})", QStringLiteral("PDF")},
        {R"({"originalFileName": "a.pdf", "attachmentType": "Image"})", QStringLiteral("Image")},
        {R"({"originalFileName": "noextension", "attachmentType": ""})", std::nullopt},
    };
    for (const Case &c : cases) {
        const FilePtr f = File::fromJson(Json::parse(c.json));
        ASSERT_TRUE(f) << c.json;
        EXPECT_EQ(f->attachmentType, c.type) << c.json;
        EXPECT_EQ(f->isUploaded, true);
    }
    File f;
    // Both fields are set on purpose, to show that toJson leaves them out. They are kept only in
    // the row form.
    f.md5 = "abc";
    f.isUploaded = true;
    EXPECT_EQ(keysOf(f.toJson()),
              (std::vector<std::string>{"originalFileName", "previewTitle", "sectionId", "fileSize", "bookId", "id",
                                        "attachmentPath", "fileUpdateTime", "title", "attachmentType"}));
    EXPECT_EQ(keysOf(Headline().toJson()), (std::vector<std::string>{"headlineDescription", "id", "headlineColor",
                                                                      "headlineTitle", "bookId", "sectionId"}));
    // With neither a file nor a headline, those two keys are left out, while the plain fields are
    // written even when unset.
    Attachments a;
    EXPECT_EQ(keysOf(a.toJson()), (std::vector<std::string>{"bookId", "id", "sectionTitle", "sectionId", "createTime",
                                                             "updateTime", "creator_firstName", "creator_lastName"}));
}

// Rows use creatorFirstName where the server form uses creator_firstName, and they hold flags as
// the integers 0 and 1.
TEST(BookRows, BookRowOrderAndDefaults)
{
    Book book;
    book.id = "B";
    EXPECT_EQ(book.toDBJson().keys(),
              QStringList({"userId", "isCanSync", "isCanExport", "download", "newBook", "createTime", "updateTime",
                           "reorderUpdateTime", "title", "bookDescription", "id", "coverUpdateTime", "accessCode",
                           "defaultCover", "creatorFirstName", "creatorLastName", "ownerId", "permission"}));
    book.manualOrder = 3;
    // manualOrder appears only when set, and then sits between ownerId (index 16) and permission,
    // which moves from 17 to 18. Code that relies on column positions has to allow for this.
    EXPECT_EQ(book.toDBJson().keys().indexOf("manualOrder"), 17);
    EXPECT_EQ(book.toDBJson().value("isCanSync"), QVariant(1));

    // Only 1 is true; nulls take their defaults.
    const BookPtr read = Book::fromDBJson(DbRow{{"isCanSync", QVariant()}, {"isCanExport", 1}, {"download", 0},
                                                {"newBook", QVariant()}, {"bookDescription", QVariant()},
                                                {"permission", QVariant()}, {"manualOrder", QVariant()}});
    EXPECT_FALSE(read->isCanSync);
    EXPECT_TRUE(read->isCanExport);
    EXPECT_FALSE(read->download);
    EXPECT_EQ(read->newBook, 0);
    EXPECT_EQ(read->bookDescription, QString(""));
    EXPECT_EQ(read->permission, 15);
    EXPECT_FALSE(read->manualOrder);
    EXPECT_EQ(read->createTime, kEpoch);
    // A row without updateTime falls back to 1970, not to the 2020 value that the server form
    // uses.
    EXPECT_EQ(read->updateTime, kEpoch);
    // A row has no sections, so the book starts with an empty list and not null. Its toJson would
    // therefore write the key.
    ASSERT_TRUE(read->sections);
    EXPECT_TRUE(read->sections->empty());
}

TEST(BookRows, RoundTripsOfEveryRecord)
{
    const BookPtr book = Book::fromJson(fullBookJson());
    ASSERT_TRUE(book);
    book->userId = "u";
    book->ownerId = "o";
    book->newBook = 2;
    book->manualOrder = 1;
    book->download = false;
    // The rows are compared, not the books, because the sections do not survive the trip through a
    // row.
    EXPECT_EQ(Book::fromDBJson(book->toDBJson())->toDBJson(), book->toDBJson());

    const SectionsPtr s = book->sections->at(0);
    s->webUrl = "https://example.org";
    s->status = 1;
    const DbRow sRow = s->toDBJson();
    // webUrl is stored under the column name url, and the last name comes before the first name
    // here, the reverse of the book and attachment rows.
    EXPECT_EQ(sRow.keys(),
              QStringList({"bookTitle", "id", "title", "sectionDescription", "bookId", "manualOrder", "createTime",
                           "updateTime", "reorderUpdateTime", "creatorLastName", "creatorFirstName", "bookMarkText",
                           "bookMarkColor", "url", "status"}));
    EXPECT_EQ(Sections::fromDBJson(sRow)->webUrl, s->webUrl);
    EXPECT_EQ(Sections::fromDBJson(sRow)->toDBJson(), sRow);

    const AttachmentsPtr a = s->attachments.at(0);
    EXPECT_EQ(a->toDBJson().keys(), QStringList({"bookId", "id", "sectionTitle", "sectionId", "manualOrder",
                                                 "createTime", "updateTime", "creatorFirstName", "creatorLastName",
                                                 "status"}));
    EXPECT_EQ(Attachments::fromDBJson(a->toDBJson())->toDBJson(), a->toDBJson());
    // The attachment row does not include its file or headline. They have rows of their own and
    // must be joined again by the caller.
    EXPECT_FALSE(Attachments::fromDBJson(a->toDBJson())->file);

    const FilePtr f = a->file;
    // An unset md5 would be left out of the row, so it is filled in to make the comparison cover
    // that column too.
    f->md5 = "d41d8cd98f00b204e9800998ecf8427e";
    // The pointers are dereferenced to compare contents, since fromDBJson returns a new object.
    EXPECT_EQ(*File::fromDBJson(f->toDBJson()), *f);
    const HeadlinePtr h = s->attachments.at(1)->headline;
    EXPECT_EQ(*Headline::fromDBJson(h->toDBJson()), *h);
}

TEST(BookRows, NullFieldsLeftOutOrZeroed)
{
    File f;
    EXPECT_FALSE(f.toDBJson().contains("md5"));
    // An unset isUploaded is stored as 0, so after one round trip unset and false can no longer be
    // told apart.
    EXPECT_EQ(f.toDBJson().value("isUploaded"), QVariant(0));
    // Only 1 counts as true, so 2 reads as false.
    EXPECT_EQ(File::fromDBJson(DbRow{{"isUploaded", 2}})->isUploaded, false);
    EXPECT_EQ(File::fromDBJson(DbRow{{"isUploaded", 1}})->isUploaded, true);

    const SectionsPtr s = Sections::fromDBJson(DbRow{{"status", QVariant()}});
    EXPECT_EQ(s->status, 0);
    EXPECT_EQ(s->createTime, kEpoch);
    // A section's manualOrder is always a column, null included.
    EXPECT_TRUE(Sections().toDBJson().contains("manualOrder"));
}

// title() is not a plain read: on an unset title it stores empty text in the record, and later
// output then has "" where it had null. titleValue() looks at the field without changing it, so
// use that one to test for a missing title.
TEST(BookGetters, TitleDescriptionCoverAndText)
{
    TempHome home;
    Book book;
    EXPECT_FALSE(book.titleValue());
    EXPECT_EQ(book.title(), QString(""));
    ASSERT_TRUE(book.titleValue()); // left in the record
    EXPECT_EQ(book.toJson()["title"], "");

    book.id = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
    book.setTitle(QStringLiteral("T"));
    const QString cover = FileUtil::appSupportPath + "/AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE_book/Cover.png";
    EXPECT_EQ(book.cover(), cover);
    EXPECT_EQ(book.toString(), "T:null:" + cover + ":AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    // cover() builds the path from the id whether or not the file exists. hasCover() looks on
    // disk, so it turns true only once the file has been made.
    EXPECT_FALSE(book.hasCover());
    // Opening a file for writing does not create its parent folders, so the book's folder has to
    // be made first.
    QDir().mkpath(QFileInfo(cover).absolutePath());
    QFile file(cover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(book.hasCover());
    EXPECT_EQ(book.description(), QString(""));
    EXPECT_EQ(book.bookDescription, QString(""));

    // An id from outside that is not a UUID names no path.
    book.id = "../../etc";
    // The id would become part of a path, so cover() checks it first and returns an empty path for
    // "../../etc", which would otherwise lead out of the support folder.
    EXPECT_TRUE(book.cover().isEmpty());
    EXPECT_FALSE(book.hasCover());

    Sections s;
    s.title = "S";
    // An unset manualOrder is printed as the word null.
    EXPECT_EQ(s.toString(), "S null");
    s.manualOrder = 2;
    EXPECT_EQ(s.toString(), "S 2");
}

TEST(BookConstructors, NewRecordsTakeTheSignedInUser)
{
    UserBean user;
    user.userId = "u1";
    user.firstName = "Ann";
    user.lastName = "Lee";
    // The lambda keeps its own copy of user. The host is a named variable so that it lasts through
    // the create calls below.
    const CoreHost host({.signedInUser = [user] { return std::optional<UserBean>(user); }});

    const BookPtr book = Book::create(Book::Args{.subtitle = QStringLiteral("sub"), .title = QStringLiteral("t"),
                                                 .userId = QStringLiteral("u1")});
    EXPECT_TRUE(PathSafety::isUuid(*book->id));
    // Generated ids are UUIDs in upper case.
    EXPECT_EQ(*book->id, book->id->toUpper());
    EXPECT_EQ(book->ownerId, QStringLiteral("u1"));
    EXPECT_EQ(book->bookDescription, QStringLiteral("sub"));
    EXPECT_EQ(book->creatorFirstName, QStringLiteral("Ann"));
    // The three times must be equal, so create has to read the clock once and share the value.
    // Separate readings could differ in the microseconds.
    EXPECT_EQ(book->createTime, book->updateTime);
    EXPECT_EQ(book->createTime, book->reorderUpdateTime);
    ASSERT_TRUE(book->sections);
    EXPECT_TRUE(book->sections->empty());
    EXPECT_EQ(book->permission, 15);

    const BookPtr given = Book::create(Book::Args{.id = QStringLiteral("X"), .updateTime = QStringLiteral("u")});
    // An id that is passed in is kept as it is, without a UUID check. Such a book can exist, but
    // cover() gives it no path.
    EXPECT_EQ(given->id, QStringLiteral("X"));
    EXPECT_EQ(given->updateTime, QStringLiteral("u"));

    // needId = false leaves the id unset for a caller that will assign one. By default an id is
    // generated.
    EXPECT_FALSE(Sections::create(Sections::Args{.needId = false})->id);
    EXPECT_TRUE(Sections::create()->id);
    EXPECT_EQ(Sections::create()->creatorLastName, QStringLiteral("Lee"));
    // A newly created attachment starts with status 1, while one read from the server form without
    // a status gets 0.
    EXPECT_EQ(Attachments::create()->status, 1);
    EXPECT_EQ(Attachments::create()->creatorFirstName, QStringLiteral("Ann"));
    EXPECT_EQ(File::create(File::Args{.id = QStringLiteral("F")})->id, QStringLiteral("F"));
    EXPECT_TRUE(Headline::create()->id);
}

} // namespace
