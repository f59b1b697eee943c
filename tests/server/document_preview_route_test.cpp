// The local server's online document preview ("/gview"): a page of a stored
// document, only for a storage URL the same server issued and that still
// reads that document; the document's text is escaped into the page.

#include "support/office_document.h"
#include "support/raw_http.h"
#include "support/text_pdf.h"
#include "server/folvanex_server.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace document_preview_route_test {

// Stores documents straight into a running server, signs storage URLs for them and requests the
// preview over a raw HTTP connection, so status, headers and page are checked as a client receives
// them. The fixture is built anew for each test, so no blob, account or clock change carries over.
// Signing and the later check of the URL both depend on the server's clock, which reads a field
// the tests can move. The tests go from a plain page and refusals to exact layout, and end with
// documents too large to show whole.
class DocumentPreviewRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the field at each call instead of copying it, so a test that changes
        // now moves the server's time at once. It is set before start, so no request is served on
        // another clock.
        server.setClock([this] { return now; });
        ASSERT_TRUE(server.start());
    }

    RawReply get(const QString &documentUrl, const QByteArray &method = "GET")
    {
        // The signed URL has its own ? and & characters. Percent-encoding keeps them inside the
        // url parameter; unencoded, the signature would be split off as a parameter of the preview
        // route. An empty URL leaves "url=" with no value, which the 400 case below relies on.
        const QByteArray target = "/gview?embedded=true&url=" + QUrl::toPercentEncoding(documentUrl);
        return rawRequest(server.port(), method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
                          QByteArray());
    }

    // The page of a stored document.
    QString pageOf(const QString &key, const QByteArray &bytes)
    {
        server.putBlob(key, bytes);
        const RawReply reply = get(server.presign(key, "GET"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
        // void functions. After a failure the caller still gets the body, and its own checks run
        // on that.
        EXPECT_EQ(reply.status, 200) << key.toStdString();
        return QString::fromUtf8(reply.bytes);
    }

    // Declared before the server so that it is built first and destroyed last: the server's clock
    // reads it through the fixture for as long as the server lives.
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);
    FolvanexServer server;
};

TEST_F(DocumentPreviewRoute, ShowsTheDocumentsTextEscaped)
{
    const QString key = QStringLiteral("BOOK-1_book/sec/memo.docx");
    server.putBlob(key, wordDocument({QStringLiteral("Quarterly plan"),
                                      QStringLiteral("<script>alert(1)</script> & <img src=x onerror=alert(2)>")}));
    const RawReply reply = get(server.presign(key, "GET"));
    ASSERT_EQ(reply.status, 200) << reply.bytes.toStdString();
    // Header names have no fixed case in HTTP, so the head is lowered before the comparison.
    EXPECT_TRUE(reply.head.toLower().contains("content-type: text/html; charset=utf-8"));
    // The page runs nothing and loads nothing from elsewhere.
    EXPECT_TRUE(reply.head.contains("Content-Security-Policy: default-src 'none'"));
    const QString page = QString::fromUtf8(reply.bytes);
    EXPECT_TRUE(page.contains(QStringLiteral("Quarterly plan")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;img src=x")));
    // No script tag may appear anywhere, so this also fails if the page's own template ever gains
    // one.
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    EXPECT_FALSE(page.contains(QStringLiteral("<img src=x")));
    // The title is the last segment of the key, without the folders before it.
    EXPECT_TRUE(page.contains(QStringLiteral("<title>memo.docx</title>")));
}

TEST_F(DocumentPreviewRoute, ShowsTheRenditionBesideTheDocumentAsPictures)
{
    server.putBlob(QStringLiteral("B_book/s/plan.docx"), wordDocument({QStringLiteral("text of the document")}));
    // Same folder and base name as the .docx, differing only in the extension: that is what ties
    // the PDF to the document. Only the .docx is requested below.
    server.putBlob(QStringLiteral("B_book/s/plan.pdf"), pdfWith({QStringLiteral("one"), QStringLiteral("two")}));
    const RawReply reply = get(server.presign(QStringLiteral("B_book/s/plan.docx"), "GET"));
    ASSERT_EQ(reply.status, 200);
    const QString page = QString::fromUtf8(reply.bytes);
    // Two texts went into the PDF and two pictures are expected, embedded as data URLs so that the
    // page needs no further request. The next check shows that the pictures replace the extracted
    // text and are not added to it.
    EXPECT_EQ(page.count(QStringLiteral("<img alt=\"\" src=\"data:image/png;base64,")), 2);
    EXPECT_FALSE(page.contains(QStringLiteral("text of the document")));
}

TEST_F(DocumentPreviewRoute, RefusesEveryURLThisServerDidNotIssueForReading)
{
    const QString key = QStringLiteral("B_book/s/memo.docx");
    server.putBlob(key, wordDocument({QStringLiteral("secret")}));
    // Each altered URL below starts from this one and changes a single part, so a refusal can be
    // put down to that part. The same URL is read successfully at the end, which shows that the
    // refusals don't come from a bad starting point.
    const QString good = server.presign(key, "GET");
    QUrl forged(good);
    QUrlQuery query(forged);
    // addQueryItem appends even when the name exists, so the real signature has to be removed
    // first; otherwise the URL would carry both.
    query.removeAllQueryItems(QStringLiteral("X-Signature"));
    query.addQueryItem(QStringLiteral("X-Signature"), QStringLiteral("forged"));
    forged.setQuery(query);
    QUrl otherKey(good);
    // Nothing is stored under other.docx, yet 403 is expected and not 404: a bad signature must
    // not reveal whether a key exists.
    otherKey.setPath(QStringLiteral("/storage/B_book/s/other.docx"));
    QUrl otherHost(good);
    otherHost.setHost(QStringLiteral("example.com"));
    QUrl apiPort(good);
    // The signed URL names a different port from the one that answers the preview route. If the
    // two were equal, this would be the good URL again and the case would fail with 200.
    apiPort.setPort(server.port());
    const struct {
        const char *what;
        QString url;
        int status;
    } cases[] = {
        {"a forged signature", forged.toString(), 403},
        {"a signature of another key", otherKey.toString(), 403},
        {"another host", otherHost.toString(), 403},
        {"the API port", apiPort.toString(), 403},
        {"an upload URL", server.presign(key, "PUT"), 403},
        {"a local file", QStringLiteral("file:///etc/passwd"), 403},
        {"no document", QString(), 400},
    };
    for (const auto &c : cases) {
        const RawReply reply = get(c.url);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // The stored text is the marker: a refusal must not carry it in its body, whatever the
        // status.
        EXPECT_FALSE(reply.bytes.contains("secret")) << c.what;
    }
    // Only GET.
    EXPECT_EQ(get(good, "POST").status, 405);
    // The good one reads, until it runs out.
    EXPECT_EQ(get(good).status, 200);
    // Moves the clock to one second past an hour after signing. The URL is unchanged, so only its
    // age can turn the 200 above into a 403.
    now = now.addSecs(3601);
    EXPECT_EQ(get(good).status, 403);
}

TEST_F(DocumentPreviewRoute, AMissingDocumentOrOneTheAccountMayNotReadIsNotShown)
{
    const QString key = QStringLiteral("B_book/s/memo.docx");
    server.putBlob(key, wordDocument({QStringLiteral("kept")}));
    // Signing doesn't require the key to exist, so this signature is valid and the request gets as
    // far as the lookup, hence 404.
    const QString missing = server.presign(QStringLiteral("B_book/s/none.docx"), "GET");
    EXPECT_EQ(get(missing).status, 404);
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("password1"));
    // The third argument signs for an account. The signature is valid and the document exists, so
    // the 403 comes from the account's own rights, checked when the URL is used.
    const QString url = server.presign(key, "GET", ann);
    // No item holds the key and Ann never claimed it: not hers to read.
    EXPECT_EQ(get(url).status, 403);
}

namespace {
// Shared by two tests: the layout test requires that it is absent, the size test that it closes
// the page.
const QString cutNotice = QStringLiteral("<p class=\"cut\">This preview shows only the beginning of the document.</p>");

QByteArray slide(const QByteArray &paragraphs)
{
    return "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><p:cSld><p:spTree><p:sp><p:txBody>" + paragraphs
        + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}
} // namespace

// A document is shown as its reader sees it: Word's paragraphs one by one
// (a tab and a line break inside one kept, a text box once), each slide's
// paragraphs with a rule between slides in their numbered order, and a sheet
// as a table whose cells stand in their columns with shared strings (their
// phonetic guide left out), inline strings, numbers and truths in place.
TEST_F(DocumentPreviewRoute, ShowsParagraphsSlidesAndSheetsAsTheyAreLaidOut)
{
    // Traps for a simple text search: the w:tab inside w:tabs defines a tab stop and must add no
    // character before "Minutes"; the empty w:p yields no paragraph; and the text box stands in
    // both Choice and Fallback, of which one may be shown.
    const QByteArray word =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"urn:w\" xmlns:mc=\"urn:mc\"><w:body>"
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
        "<w:r><w:t>Minutes</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>This document</w:t></w:r><w:r><w:t xml:space=\"preserve\"> records</w:t><w:tab/>"
        "<w:t>the board</w:t><w:br/><w:t>decisions</w:t></w:r></w:p><w:p/>"
        "<w:p><w:r><mc:AlternateContent><mc:Choice><w:drawing><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>"
        "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r>"
        "</w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"
        "</w:body></w:document>";
    // Row 2 has no B2, so an empty cell must keep 90 in the third column. C2 shows its stored
    // value and not its formula, the boolean 1 becomes TRUE, and row 3, whose only cell is empty,
    // adds no table row.
    const QByteArray sheet =
        "<worksheet xmlns=\"urn:s\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"C2\"><f>SUM(1,89)</f><v>90</v></c>"
        "<c r=\"D2\" t=\"inlineStr\"><is><t>ok &amp; done</t></is></c><c r=\"E2\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"/></row>"
        "</sheetData></worksheet>";
    // Cells refer to these entries by position from zero. Entry 2 is split into the runs "An" and
    // "n", which must join to "Ann" without the rPh text.
    const QByteArray strings = "<sst xmlns=\"urn:s\"><si><t>Name</t></si><si><t>Score</t></si>"
                               "<si><r><t>An</t></r><r><t>n</t></r><rPh><t>\xe3\x82\xa2\xe3\x83\xb3</t></rPh></si></sst>";
    // The shown text is one unbroken string, so it checks order and separators as well as content.
    // The slides are listed as 10, 1, 2 and must appear as 1, 2, 10, which neither this order nor
    // sorting by name (1, 10, 2) would give. The .rels part lies below the slides folder but is no
    // slide.
    const struct {
        const char *key;
        QByteArray bytes;
        QString shown;
        QStringList absent;
    } cases[] = {
        {"B_book/s/minutes.docx", zipOf({{QStringLiteral("word/document.xml"), word}}),
         QStringLiteral("<p>Minutes</p><p>This document records\tthe board\ndecisions</p><p>Boxed</p>"),
         {QStringLiteral("MinutesThis"), QStringLiteral("Boxed</p><p>Boxed")}},
        {"B_book/s/deck.pptx",
         zipOf({{QStringLiteral("ppt/slides/slide10.xml"), slide("<a:p><a:r><a:t>Ten</a:t></a:r></a:p>")},
                {QStringLiteral("ppt/slides/slide1.xml"),
                 slide("<a:p><a:pPr><a:tabLst><a:tab pos=\"1\"/></a:tabLst></a:pPr><a:r><a:t>Agenda</a:t></a:r></a:p>"
                       "<a:p><a:r><a:t>First </a:t></a:r><a:r><a:t>item</a:t></a:r><a:br/><a:r><a:t>Second</a:t></a:r></a:p>")},
                {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), "<Relationships><r><t>Hidden</t></r></Relationships>"},
                {QStringLiteral("ppt/slides/slide2.xml"), slide("<a:p><a:r><a:t>Two</a:t></a:r></a:p>")}}),
         QStringLiteral("<p>Agenda</p><p>First item\nSecond</p><hr><p>Two</p><hr><p>Ten</p>"),
         {QStringLiteral("Hidden")}},
        {"B_book/s/scores.xlsx",
         zipOf({{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}, {QStringLiteral("xl/sharedStrings.xml"), strings}}),
         QStringLiteral("<table><tr><td>Name</td><td>Score</td></tr>"
                        "<tr><td>Ann</td><td></td><td>90</td><td>ok &amp; done</td><td>TRUE</td></tr></table>"),
         {QString::fromUtf8("\xe3\x82\xa2\xe3\x83\xb3"), QStringLiteral("SUM")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString page = pageOf(QString::fromLatin1(c.key), c.bytes);
        EXPECT_TRUE(page.contains(c.shown)) << page.toStdString();
        for (const QString &absent : c.absent)
            EXPECT_FALSE(page.contains(absent)) << absent.toStdString();
        EXPECT_FALSE(page.contains(cutNotice));
    }
}

// Whatever a document expands to, one page reads a bounded part of it: its
// beginning is shown and the page says that it is cut.
TEST_F(DocumentPreviewRoute, ADocumentPastWhatOnePageReadsShowsItsBeginningAndSaysSo)
{
    // Rows are added until the sheet passes 20 MiB, and the workbook holds it twice. Column B
    // repeats the row number, so the expected rows 1 and 2 prove that the start is kept.
    QByteArray rows;
    for (int r = 1; rows.size() < 20 * 1024 * 1024; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"s\"><v>0</v></c><c r=\"B"
            + QByteArray::number(r) + "\"><v>" + QByteArray::number(r) + "</v></c></row>";
    const QByteArray bigSheet = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    QByteArray manyStrings = "<sst>";
    while (manyStrings.size() < 10 * 1024 * 1024)
        manyStrings += "<si><t>Total</t></si>";
    manyStrings += "</sst>";
    // Here the load is the number of parts, 10050, each of them tiny.
    std::vector<std::pair<QString, QByteArray>> slides;
    for (int i = 1; i <= 10050; ++i)
        slides.emplace_back(QStringLiteral("ppt/slides/slide%1.xml").arg(i),
                            slide("<a:p><a:r><a:t>s" + QByteArray::number(i) + "</a:t></a:r></a:p>"));
    // The first case has 400000 repeats of 8 bytes, 3200000 in all. Unescaped they halve, but
    // escaping them into the page doubles them again, so shown whole they would exceed the 3145728
    // characters allowed below.
    const struct {
        const char *key;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        // What a part holding "a &amp; " over and over says, to the end of
        // the text kept.
        {"B_book/s/ampersands.docx",
         zipOf({{QStringLiteral("word/document.xml"),
                 "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t xml:space=\"preserve\">"
                     + QByteArray("a &amp; ").repeated(400000) + "</w:t></w:r></w:p></w:body></w:document>"}}),
         QStringLiteral("<p>a &amp; a &amp; a")},
        {"B_book/s/sheets.xlsx",
         zipOf({{QStringLiteral("xl/worksheets/sheet1.xml"), bigSheet},
                {QStringLiteral("xl/worksheets/sheet2.xml"), bigSheet},
                {QStringLiteral("xl/sharedStrings.xml"), manyStrings}}),
         QStringLiteral("<tr><td>Total</td><td>1</td></tr><tr><td>Total</td><td>2</td></tr>")},
        {"B_book/s/slides.pptx", zipOf(slides), QStringLiteral("<p>s1</p><hr><p>s2</p>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString page = pageOf(QString::fromLatin1(c.key), c.bytes);
        EXPECT_TRUE(page.contains(c.shown));
        // The notice must come last inside main with the closing tags intact, so cutting the text
        // can't leave the page's own markup unfinished.
        EXPECT_TRUE(page.endsWith(cutNotice + QStringLiteral("</main></body></html>")));
        EXPECT_LT(page.size(), 3 * 1024 * 1024);
    }
}

} // namespace document_preview_route_test
