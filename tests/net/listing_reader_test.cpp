// The repository listing read straight off the wire (book texts left in the
// body until read) must read every listing exactly as the general reader
// does, and refuse every text the general reader refuses.

#include "net/api_service.h"
#include "net/listing_reader.h"
#include "net/repository_items.h"

#include <gtest/gtest.h>

namespace {

// The text as a joined reply body has it (room to spare beyond its end), or
// without that room (the reader then reads a copy).
QByteArray bodyOf(const std::string &text, bool padded)
{
    QByteArray body;
    if (padded)
        body.reserve(qsizetype(text.size()) + 64);
    body.append(text.data(), qsizetype(text.size()));
    return body;
}

// Each record in its server form, with the fields the form leaves out.
std::vector<std::string> forms(const std::vector<ResponseBookBean> &items)
{
    std::vector<std::string> out;
    for (const ResponseBookBean &item : items) {
        Json form = item.toJson();
        form["accessCode"] = item.metadata && item.metadata->accessCode ? Json(toStd(*item.metadata->accessCode))
                                                                          : Json(nullptr);
        out.push_back(form.dump());
    }
    return out;
}

std::string listingText(const std::string &items)
{
    return R"({"code":200,"date":"2026-01-01T00:00:00.000000Z","message":"success","response":[)" + items + "]}";
}

std::string itemText(const std::string &uuid, const std::string &metadataLiteral)
{
    return R"({"uuid":")" + uuid + R"(","deleted":false,"permission":15,"baseRevision":3,"metatype":1,)"
        + R"("ownerId":"owner","createTime":"2024-01-01T00:00:00.000000Z","updateTime":"2024-01-02T03:04:05.678000Z",)"
        + R"("metadata":)" + metadataLiteral + "}";
}

// A book text as a JSON string literal.
std::string literalOf(const QString &uuid, const std::string &title)
{
    Json book = Json::parse(bookItem(uuid, QStringLiteral("owner")).metadata.toStdString());
    book["title"] = title;
    return Json(book.dump()).dump();
}

} // namespace

TEST(ListingReader, ReadsEveryListingAsTheGeneralReaderDoes)
{
    const std::string plain = literalOf(QStringLiteral("A"), "Plain");
    // Escapes of every kind inside the book text, a pair of surrogates and
    // UTF-8 as it is.
    const std::string escaped = literalOf(QStringLiteral("B"), "say \"hi\" \\ \n\t \x01 caf\xc3\xa9 \xf0\x9f\x93\x9a");
    // Escapes of the book text's own JSON, and of the literal around it.
    std::string asciiEscaped = literalOf(QStringLiteral("C"), "TITLE");
    asciiEscaped.replace(asciiEscaped.find("TITLE"), 5, R"(\\u0042ook \\ud83d\\udcda \/ \u00e9)");
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"plain", listingText(itemText("A", plain) + "," + itemText("B", escaped) + "," + itemText("C", asciiEscaped))},
        {"white space between every token",
         " {\n \"code\" : 200 ,\r\n\t\"response\" : [ " + itemText("A", plain) + " , " + itemText("B", escaped)
             + " ] , \"message\" : \"success\" } \n"},
        {"a repeated text: the last one counts",
         listingText(R"({"uuid":"A","deleted":false,"permission":15,"baseRevision":3,"metadata":null,"metadata":)"
                     + plain + "}")},
        {"a text replaced by null", listingText(R"({"uuid":"A","deleted":false,"permission":15,"baseRevision":3,"metadata":)"
                                                + plain + R"(,"metadata":null})")},
        {"a repeated list: the last one counts",
         R"({"code":200,"response":[)" + itemText("A", plain) + R"(],"response":[)" + itemText("B", escaped) + "]}"},
        {"a list replaced by null", R"({"code":200,"response":[)" + itemText("A", plain) + R"(],"response":null})"},
        {"deleted, hidden and odd items",
         listingText(R"({"uuid":"D","deleted":true,"permission":15,"metatype":1},{"uuid":"H","deleted":false,"permission":0},)"
                     R"([1,2],{"uuid":"N","deleted":false,"permission":15,"metadata":5},)" + itemText("A", "\"{not json\""))},
        {"an empty list", listingText("")},
    };
    for (const auto &c : cases) {
        const Json tree = Json::parse(c.text);
        Json envelope = tree;
        envelope.erase("response");
        for (const bool padded : {true, false}) {
            ListingReader reader;
            const Json read = reader.read(bodyOf(c.text, padded));
            const bool list = tree.contains("response") && tree["response"].is_array();
            EXPECT_EQ(reader.hasList(), list) << c.name;
            EXPECT_EQ(read.dump(), (list ? envelope : tree).dump()) << c.name;
            if (!list)
                continue;
            const auto expected = ApiService::parseRepositoryItems(tree["response"], nullptr);
            ASSERT_TRUE(expected) << c.name;
            EXPECT_EQ(forms(ApiService::parseRepositoryItems(reader.items(), nullptr)), forms(*expected))
                << c.name << (padded ? " (padded)" : "");
        }
    }
}

TEST(ListingReader, RefusesEveryTextTheGeneralReaderRefuses)
{
    const std::string good = listingText(itemText("A", literalOf(QStringLiteral("A"), "A")) + ","
                                         + itemText("B", literalOf(QStringLiteral("B"), "B")));
    std::string deep = "1";
    for (int i = 0; i < JsonText::maxDepth + 2; ++i)
        deep = "[" + deep + "]";
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"cut inside a book text", good.substr(0, good.size() / 2)},
        {"cut before the last brace", good.substr(0, good.size() - 1)},
        {"cut after the list", good.substr(0, good.rfind(']') + 1)},
        {"something after the envelope", good + " {}"},
        {"a comma missing between items", listingText(itemText("A", "\"{}\"") + itemText("B", "\"{}\""))},
        {"a bad escape in a book text", listingText(itemText("A", R"("{\"title\":\"\x\"}")"))},
        {"a lone low surrogate in a book text", listingText(itemText("A", R"("\udc00")"))},
        {"a high surrogate without its pair", listingText(itemText("A", R"("\ud83d x")"))},
        {"a short unicode escape", listingText(itemText("A", R"("\u12")"))},
        {"a raw control character in a book text", listingText(itemText("A", "\"a\x01b\""))},
        {"invalid UTF-8 in a book text", listingText(itemText("A", "\"a\xff\xfe\""))},
        {"nested too deeply", R"({"code":200,"response":[{"uuid":"A","children":)" + deep + "}]}"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        EXPECT_THROW(JsonText::parse(c.text), JsonParseError) << c.name << " (the general reader)";
        for (const bool padded : {true, false}) {
            ListingReader reader;
            EXPECT_THROW(reader.read(bodyOf(c.text, padded)), JsonParseError) << c.name;
        }
    }
}

TEST(ListingReader, BookTextsAtAKnownRevisionAreNotRead)
{
    // The same item twice: the second names a revision the index holds, so
    // its (unreadable) book text is left alone and the item is still listed.
    const std::string text = listingText(itemText("A", literalOf(QStringLiteral("A"), "A")) + ","
                                         + R"({"uuid":"K","deleted":false,"permission":3,"baseRevision":7,"metadata":"{not json"},)"
                                         + R"({"uuid":"Q","deleted":false,"permission":3,"baseRevision":7,"metatype":2,"metadata":"{not json"})");
    ListingReader reader;
    reader.read(bodyOf(text, true));
    ApiService::KnownRevisions known{{QStringLiteral("A"), 2}, {QStringLiteral("K"), 7}, {QStringLiteral("Q"), 7}};
    const auto items = ApiService::parseRepositoryItems(reader.items(), nullptr, known);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].metadata);
    EXPECT_FALSE(items[0].knownRevision);
    EXPECT_EQ(items[1].uuid, QStringLiteral("K"));
    EXPECT_TRUE(items[1].knownRevision);
    EXPECT_FALSE(items[1].metadata);
    EXPECT_EQ(items[1].permission, 3);
    EXPECT_EQ(items[1].baseRevision, 7);
    // Question books are not in the book index: always read (this one is
    // unreadable, so only its id is kept).
    EXPECT_EQ(items[2].uuid, QStringLiteral("Q"));
    EXPECT_FALSE(items[2].knownRevision);
    EXPECT_FALSE(items[2].questionBook);
}
