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

class DocumentPreviewRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setClock([this] { return now; });
        ASSERT_TRUE(server.start());
    }

    RawReply get(const QString &documentUrl, const QByteArray &method = "GET")
    {
        const QByteArray target = "/gview?embedded=true&url=" + QUrl::toPercentEncoding(documentUrl);
        return rawRequest(server.port(), method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
                          QByteArray());
    }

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
    EXPECT_TRUE(reply.head.toLower().contains("content-type: text/html; charset=utf-8"));
    // The page runs nothing and loads nothing from elsewhere.
    EXPECT_TRUE(reply.head.contains("Content-Security-Policy: default-src 'none'"));
    const QString page = QString::fromUtf8(reply.bytes);
    EXPECT_TRUE(page.contains(QStringLiteral("Quarterly plan")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;img src=x")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    EXPECT_FALSE(page.contains(QStringLiteral("<img src=x")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>memo.docx</title>")));
}

TEST_F(DocumentPreviewRoute, ShowsTheRenditionBesideTheDocumentAsPictures)
{
    server.putBlob(QStringLiteral("B_book/s/plan.docx"), wordDocument({QStringLiteral("text of the document")}));
    server.putBlob(QStringLiteral("B_book/s/plan.pdf"), pdfWith({QStringLiteral("one"), QStringLiteral("two")}));
    const RawReply reply = get(server.presign(QStringLiteral("B_book/s/plan.docx"), "GET"));
    ASSERT_EQ(reply.status, 200);
    const QString page = QString::fromUtf8(reply.bytes);
    EXPECT_EQ(page.count(QStringLiteral("<img alt=\"\" src=\"data:image/png;base64,")), 2);
    EXPECT_FALSE(page.contains(QStringLiteral("text of the document")));
}

TEST_F(DocumentPreviewRoute, RefusesEveryURLThisServerDidNotIssueForReading)
{
    const QString key = QStringLiteral("B_book/s/memo.docx");
    server.putBlob(key, wordDocument({QStringLiteral("secret")}));
    const QString good = server.presign(key, "GET");
    QUrl forged(good);
    QUrlQuery query(forged);
    query.removeAllQueryItems(QStringLiteral("X-Signature"));
    query.addQueryItem(QStringLiteral("X-Signature"), QStringLiteral("forged"));
    forged.setQuery(query);
    QUrl otherKey(good);
    otherKey.setPath(QStringLiteral("/storage/B_book/s/other.docx"));
    QUrl otherHost(good);
    otherHost.setHost(QStringLiteral("example.com"));
    QUrl apiPort(good);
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
        EXPECT_FALSE(reply.bytes.contains("secret")) << c.what;
    }
    // Only GET.
    EXPECT_EQ(get(good, "POST").status, 405);
    // The good one reads, until it runs out.
    EXPECT_EQ(get(good).status, 200);
    now = now.addSecs(3601);
    EXPECT_EQ(get(good).status, 403);
}

TEST_F(DocumentPreviewRoute, AMissingDocumentOrOneTheAccountMayNotReadIsNotShown)
{
    const QString key = QStringLiteral("B_book/s/memo.docx");
    server.putBlob(key, wordDocument({QStringLiteral("kept")}));
    const QString missing = server.presign(QStringLiteral("B_book/s/none.docx"), "GET");
    EXPECT_EQ(get(missing).status, 404);
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("password1"));
    const QString url = server.presign(key, "GET", ann);
    // No item holds the key and Ann never claimed it: not hers to read.
    EXPECT_EQ(get(url).status, 403);
}

} // namespace document_preview_route_test
