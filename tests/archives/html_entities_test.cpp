#include "base/formats/html_entities.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *input;
    const char *decoded;
    const char *xml;
};

TEST(OldArchiveEntities, ReferencesWithinReachAreReadAndTheRestIsText)
{
    const Case cases[] = {
        {"caf&eacute;", "caf\u00e9", "caf\u00e9"},
        {"&#233;&#xE9;", "\u00e9\u00e9", "&#233;&#xE9;"},
        {"a &amp; b", "a & b", "a &amp; b"},
        {"R&D", "R&D", "R&amp;D"},
        {"ends with &", "ends with &", "ends with &amp;"},
        {"&unknown;", "&unknown;", "&amp;unknown;"},
        // The ";" lies past the longest name: no reference.
        {"&abcdefghijklmn;", "&abcdefghijklmn;", "&amp;abcdefghijklmn;"},
        {"&#1114112;", "&#1114112;", "&amp;#1114112;"},
        // Only plain digits make a number, as the search reads it: no sign,
        // space or "0x", which a strict XML parser would refuse too.
        {"&#+65; &# 65; &#x0x41; &#0;", "&#+65; &# 65; &#x0x41; &#0;", "&amp;#+65; &amp;# 65; &amp;#x0x41; &amp;#0;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(decodeHtmlEntities(QString::fromUtf8(c.input)), QString::fromUtf8(c.decoded));
        EXPECT_EQ(htmlToXmlMarkup(QString::fromUtf8(c.input)), QString::fromUtf8(c.xml));
    }
}

// Text full of ampersands with no ";" after them is read in one pass: a
// search for the ";" to the end of the text at each "&" makes this take
// minutes instead of milliseconds (the suite's time limit catches it).
TEST(OldArchiveEntities, AmpersandsWithoutSemicolonsCostOnePass)
{
    const QString text = QStringLiteral("a & ").repeated(400000) + QStringLiteral("&amp;");
    const QString decoded = decodeHtmlEntities(text);
    EXPECT_EQ(decoded.size(), text.size() - 4);
    EXPECT_TRUE(decoded.endsWith(QLatin1String(" &")));
    const QString xml = htmlToXmlMarkup(text);
    EXPECT_TRUE(xml.startsWith(QLatin1String("a &amp; a &amp; ")));
    EXPECT_TRUE(xml.endsWith(QLatin1String("a &amp; &amp;")));
}

} // namespace
