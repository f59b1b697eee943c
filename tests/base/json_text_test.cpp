// The one reader of JSON from outside: what it accepts must read exactly as
// nlohmann's own reader did (key order, 1 against 1.0, unsigned integers), and
// nesting past the limit is refused before any value is built.

#include "base/records/record_json.h"
#include "base/json.h"

#include <gtest/gtest.h>

namespace {
// `open` repeated `times` times, `inner`, then `close` as often.
std::string nested(int times, const std::string &open = "[", const std::string &close = "]",
                   const std::string &inner = std::string())
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < times; ++i)
        text += close;
    return text;
}
} // namespace

TEST(JsonText, ReadsLikeNlohmannsReader)
{
    const std::string texts[] = {
        R"({"z":1,"a":1.0,"m":[true,false,null],"n":-3,"u":18446744073709551615,"e":1e3,"s":"\u00e9\n\"x\""})",
        R"([{"b":{"c":[]}},{},"",0,-0.0,123456789012])",
        R"({"k":1,"k":2,"j":3})",            // a repeated key: first place, last value
        "\xEF\xBB\xBF{\"bom\":true}",          // a byte-order mark is skipped
        R"({"big":123456789012345678901234567890})", // past 64 bits: a real number
        "  \"text\"  ",
        "42",
    };
    for (const std::string &text : texts) {
        const Json ours = JsonText::parse(text);
        const Json theirs = Json::parse(text);
        EXPECT_EQ(ours.dump(), theirs.dump()) << text;
        EXPECT_EQ(ours, theirs) << text;
    }
    const Json numbers = JsonText::parse(R"({"i":1,"f":1.0,"n":-1})");
    EXPECT_TRUE(numbers["i"].is_number_unsigned());
    EXPECT_TRUE(numbers["f"].is_number_float());
    EXPECT_TRUE(numbers["n"].is_number_integer());
    EXPECT_EQ(numbers.dump(), R"({"i":1,"f":1.0,"n":-1})");
}

TEST(JsonText, RefusesInvalidTextAndNestingPastTheLimit)
{
    const int limit = JsonText::maxDepth;
    const struct {
        const char *name;
        std::string text;
        bool accepted;
        bool tooDeep;
    } cases[] = {
        {"arrays at the limit", nested(limit), true, false},
        {"objects at the limit", nested(limit, "{\"a\":", "}", "0"), true, false},
        // Past the limit (arrays may go one level further).
        {"arrays past", nested(limit + 2), false, true},
        {"objects one past", nested(limit + 1, "{\"a\":", "}", "0"), false, true},
        {"mixed past", nested(limit / 2 + 1, "[{\"k\":", "}]", "0"), false, true},
        {"80,000 levels", nested(80000), false, true},
        {"80,000 levels, unclosed", std::string(80000, '['), false, true},
        {"80,000 levels after invalid text", "[01," + nested(80000) + "]", false, true},
        {"brackets inside a string do not count", "[\"" + std::string(80000, '[') + "\\\"]\"]", true, false},
        {"empty", "", false, false},
        {"truncated", R"({"a":[1,2)", false, false},
        {"trailing comma", "[1,2,]", false, false},
        {"two values", "{} {}", false, false},
        {"invalid UTF-8", "[\"\xC3\x28\"]", false, false},
    };
    for (const auto &c : cases) {
        QString error;
        const std::optional<Json> value = JsonText::tryParse(c.text, &error);
        ASSERT_EQ(bool(value), c.accepted) << c.name << ": " << error.toStdString();
        if (c.accepted) {
            EXPECT_EQ(value->dump(), Json::parse(c.text).dump()) << c.name;
            continue;
        }
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(error.contains(QStringLiteral("nested deeper than 256 levels")), c.tooDeep)
            << c.name << ": " << error.toStdString();
        EXPECT_THROW(JsonText::parse(c.text), JsonParseError) << c.name;
    }
    // Record readers go through it too, and report the reason.
    try {
        RecordJson::parse(QString::fromStdString(nested(80000)));
        ADD_FAILURE() << "a record text nested 80,000 levels was read";
    } catch (const RecordReadError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nested deeper"))) << e.message().toStdString();
    }
}

TEST(JsonText, NestingScanSkipsStringsAndEscapes)
{
    EXPECT_FALSE(JsonText::nestsDeeperThan("[[[]]]", 3));
    EXPECT_TRUE(JsonText::nestsDeeperThan("[[[[]]]]", 3));
    EXPECT_TRUE(JsonText::nestsDeeperThan("[{\"a\":[{}]}]", 3));
    EXPECT_FALSE(JsonText::nestsDeeperThan(R"(["[[[[", "\"[[[["])", 3));
    EXPECT_FALSE(JsonText::nestsDeeperThan("[][][][][]", 1));
}
