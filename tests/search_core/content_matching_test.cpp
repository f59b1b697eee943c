#include "tools_fixture.h"

#include "search/file_content_matching.h"
#include "base/formats/html_entities.h"
#include "base/async.h"
#include "base/search_text.h"

#include <QBuffer>

using namespace tools_test;

namespace {
QByteArray wordXml(const QStringList &paragraphs)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"w\"><w:body>";
    for (const QString &p : paragraphs)
        xml += "<w:p><w:r><w:t>" + p.toUtf8() + "</w:t></w:r></w:p>";
    return xml + "</w:body></w:document>";
}

QByteArray slideXml(const QString &text)
{
    return "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><a:t>" + text.toUtf8() + "</a:t></p:sld>";
}

QByteArray docx(const QStringList &paragraphs)
{
    return zipOf({{QStringLiteral("[Content_Types].xml"), "<Types/>"}, {QStringLiteral("word/document.xml"), wordXml(paragraphs)}});
}
} // namespace

class ContentMatchingTest : public ToolsTest {
protected:
    bool matches(const FilePtr &file, const QString &text)
    {
        return runTask(FileContentMatching::isFileMatching(SearchFileObject{pathOf(file), file, text}));
    }
};

// Each Office format is read as its parts join: Word paragraphs with
// nothing between them, slides and sheets with a space after each, the
// shared strings of a workbook last; character references are decoded.
TEST_F(ContentMatchingTest, OfficeDocumentsMatchByTheirText)
{
    const FilePtr word = addFile(QStringLiteral("letter.docx"), QStringLiteral("Word"),
                                 docx({QStringLiteral("Hello"), QStringLiteral("World"), QStringLiteral("R&amp;amp;D budget")}));
    const FilePtr slides = addFile(QStringLiteral("deck.pptx"), QStringLiteral("PPT"),
                                   zipOf({{QStringLiteral("ppt/slides/slide1.xml"), slideXml(QStringLiteral("Alpha"))},
                                          {QStringLiteral("ppt/slides/slide2.xml"), slideXml(QStringLiteral("Beta"))},
                                          {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), "<r>Gamma</r>"}}));
    const FilePtr sheet = addFile(QStringLiteral("figures.xlsx"), QStringLiteral("Excel"),
                                  zipOf({{QStringLiteral("xl/worksheets/sheet1.xml"), "<sheetData><c><v>12345</v></c></sheetData>"},
                                         {QStringLiteral("xl/sharedStrings.xml"), "<sst><si><t>Quarterly totals</t></si></sst>"}}));
    store();

    struct Case {
        FilePtr file;
        const char *text;
        bool expected;
    };
    const Case cases[] = {
        {word, "lowo", true},          {word, "R&D", true},           {word, "hello world", false},
        {slides, "alpha beta", true},  {slides, "alphabeta", false},  {slides, "gamma", false},
        {sheet, "12345", true},        {sheet, "QUARTERLY", true},    {sheet, "annual", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(matches(c.file, QString::fromUtf8(c.text)), c.expected);
    }

    // Nothing was unpacked or written beside the documents.
    for (const FilePtr &file : {word, slides, sheet}) {
        const QStringList beside = QFileInfo(pathOf(file)).dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_EQ(beside, QStringList{*file->originalFileName});
    }
}

// A document is read once: the next search reads its cache; two searches
// at the same moment share one read.
TEST_F(ContentMatchingTest, ADocumentIsReadOnceAndSharedBySimultaneousSearches)
{
    const FilePtr word = addFile(QStringLiteral("minutes.docx"), QStringLiteral("Word"), docx({QStringLiteral("Minutes of the board")}));
    store();
    const int before = FileContentMatching::officeExtractions();
    bool first = false, second = false;
    int done = 0;
    const auto ask = [](FilePtr file, QString path, bool *out, int *count) -> QCoro::Task<> {
        const bool found = co_await FileContentMatching::isTextInFile(QStringLiteral("board"), file, path);
        *out = found;
        ++*count;
    };
    fireAndForget(ask(word, pathOf(word), &first, &done));
    fireAndForget(ask(word, pathOf(word), &second, &done));
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(FileContentMatching::officeExtractions(), before + 1);
    EXPECT_TRUE(matches(word, QStringLiteral("MINUTES OF")));
    EXPECT_EQ(FileContentMatching::officeExtractions(), before + 1);
}

// Name and title match before content; a file not on the machine never
// matches; an upper-case extension is not read; bad archives and texts
// count as no match.
TEST_F(ContentMatchingTest, NamesTitlesAndWhatIsNotRead)
{
    const FilePtr named = addFile(QStringLiteral("annual_report.pdf"), QStringLiteral("PDF"), QByteArray("not a pdf"));
    const FilePtr titled = addFile(QStringLiteral("a.txt"), QStringLiteral("Text"), QByteArray("plain"), QStringLiteral("Ｆｅｒｒｙ plan"));
    const FilePtr absent = addFile(QStringLiteral("report.txt"), QStringLiteral("Text"), std::nullopt);
    const FilePtr capital = addFile(QStringLiteral("MINUTES.DOCX"), QStringLiteral("Word"), docx({QStringLiteral("Secret agenda")}));
    const FilePtr corrupt = addFile(QStringLiteral("broken.docx"), QStringLiteral("Word"), QByteArray("PK\x03\x04 broken"));
    const FilePtr latin1 = addFile(QStringLiteral("old.txt"), QStringLiteral("Text"), QByteArray("caf\xe9 menu"));
    const FilePtr text = addFile(QStringLiteral("notes.txt"), QStringLiteral("Text"), QString::fromUtf8("Café Über alles").toUtf8());
    store();

    EXPECT_TRUE(matches(named, QStringLiteral("REPORT")));
    EXPECT_TRUE(matches(titled, QStringLiteral("ferry")));
    EXPECT_FALSE(matches(absent, QStringLiteral("report")));
    EXPECT_FALSE(matches(capital, QStringLiteral("agenda")));
    EXPECT_TRUE(matches(capital, QStringLiteral("minutes")));
    EXPECT_FALSE(matches(corrupt, QStringLiteral("anything")));
    EXPECT_FALSE(matches(latin1, QStringLiteral("menu")));
    EXPECT_TRUE(matches(text, QStringLiteral("über")));
    // A plain text file is read directly and gets no cache.
    EXPECT_FALSE(QFileInfo::exists(cacheOf(text)));
}

// A part that unpacks past the cap is not read whole: the document counts as
// not matching, nothing else breaks.
TEST_F(ContentMatchingTest, APartPastTheSizeCapIsNotRead)
{
    QByteArray huge = "<w:document><w:t>";
    huge += QByteArray(int(FileContentMatching::maxPartSize) + 1024, 'a');
    huge += "needle</w:t></w:document>";
    const FilePtr bomb = addFile(QStringLiteral("bomb.docx"), QStringLiteral("Word"),
                                 zipOf({{QStringLiteral("word/document.xml"), huge}}));
    store();
    EXPECT_FALSE(matches(bomb, QStringLiteral("needle")));
    ASSERT_TRUE(cacheEntry(bomb));
    EXPECT_TRUE(cacheEntry(bomb)->failed);
}

// Text is searched a window at a time: a match across the edge of two
// windows is found whatever falls on the edge (a split UTF-8 sequence, a
// combining accent, full-width letters), pages are counted by their breaks,
// and a text that is not UTF-8 after a match still counts as unreadable.
TEST(StreamSearch, MatchesAcrossWindowEdges)
{
    const struct {
        QByteArray content;
        const char *text;
        qint64 window;
        bool folded;
        std::optional<SearchText::Found> expected;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz", "nopqr", 16, false, SearchText::Found{true, 0}},
        {"xxxxxxxxxxxxxxHARBOURxxxxxxxxxxxxx", "harbour", 16, false, SearchText::Found{true, 0}},
        {QString::fromUtf8("aaaaaaaaaaaaaaaéé").toUtf8(), "éé", 16, false, SearchText::Found{true, 0}},
        {QString::fromUtf8("aaaaaaaaaaaacafe\u0301 bar").toUtf8(), "café", 16, false, SearchText::Found{true, 0}},
        {QString::fromUtf8("aaaaaaaaaaaaaaＡＢＣ").toUtf8(), "abc", 16, false, SearchText::Found{true, 0}},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabcd", "abce", 16, false, SearchText::Found{false, 0}},
        {"menu aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xe9 b", "menu", 16, false, std::nullopt},
        {"page one\fpage two\fpage three harbour", "harbour", 16, true, SearchText::Found{true, 2}},
        {"page one\fpage tw\fharbour", "harbour", 16, true, SearchText::Found{true, 2}},
        {"harbour\f\f", "harbour", 16, true, SearchText::Found{true, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content.toStdString() + " / " + c.text);
        QByteArray bytes = c.content;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const std::optional<SearchText::Found> found = SearchText::findInStream(buffer, QString::fromUtf8(c.text), c.folded, c.window);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->found, c.expected->found);
            EXPECT_EQ(found->page, c.expected->page);
        }
    }
}

// A plain text file larger than one window is found by a word that lies
// across the first window's edge.
TEST_F(ContentMatchingTest, ALargeTextFileIsSearchedAcrossItsWindows)
{
    QByteArray content(int(SearchText::streamWindow) - 3, 'a');
    content += " Lighthouse ";
    content += QByteArray(int(SearchText::streamWindow), 'b');
    const FilePtr text = addFile(QStringLiteral("big.txt"), QStringLiteral("Text"), content);
    store();
    EXPECT_TRUE(matches(text, QStringLiteral("LIGHTHOUSE")));
    EXPECT_FALSE(matches(text, QStringLiteral("lighthouses")));
}

// Character references are decoded in one pass: named, decimal and
// hexadecimal ones; what names no character, has no ";" within reach or is
// not plain digits stays as it stands, and what a reference yields is not
// read again.
TEST(HtmlCharacterReferences, DecodedOnceAndOnlyWhenWellFormed)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"R&amp;D &lt;b&gt; &quot;q&quot; &apos;", "R&D <b> \"q\" '"},
        {"caf&#233; &#xE9;&#Xe9; &#128512;", "café éé 😀"},
        {"&amp;lt; stays &lt;", "&lt; stays <"},
        {"&amp", "&amp"},
        {"&", "&"},
        {"a &", "a &"},
        {"&&amp;;", "&&;"},
        {"& amp; &;", "& amp; &;"},
        {"&unknown; &AMP;", "&unknown; &AMP;"},
        {"&#0; &#xD800; &#x110000; &#4294967361; &#99999999999;", "&#0; &#xD800; &#x110000; &#4294967361; &#99999999999;"},
        {"&#; &#x; &#xG1; &#12a; &# 65; &#+65; &#x0x41; &#-65;", "&#; &#x; &#xG1; &#12a; &# 65; &#+65; &#x0x41; &#-65;"},
        {"&#x10FFFF;", "\xf4\x8f\xbf\xbf"},
        {"&#0000065; &#00000000065;", "A &#00000000065;"},
        {"&ampersand-without-end; x", "&ampersand-without-end; x"},
        // The names of HTML 4 beyond the common few, as old archives read them.
        {"caf&eacute; &Omega; &hearts;", "caf\u00e9 \u03a9 \u2665"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeHtmlEntities(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }

    // Megabytes of "&" with no ";" after them (what an Office part holding
    // "a &amp; " over and over reads as) and of references, in one pass each.
    const QString bare = QStringLiteral("a & ").repeated(1 << 20);
    EXPECT_EQ(decodeHtmlEntities(bare), bare);
    EXPECT_EQ(decodeHtmlEntities(QStringLiteral("a &amp; ").repeated(1 << 19)),
              QStringLiteral("a & ").repeated(1 << 19));
    const QString lastOnly = QStringLiteral("&").repeated(1 << 20) + QStringLiteral("amp;");
    EXPECT_EQ(decodeHtmlEntities(lastOnly), QStringLiteral("&").repeated(1 << 20));
}
