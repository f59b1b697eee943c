// An Office document without its PDF rendition, opened in the viewer through
// the online document preview that the local server offers ("/gview"): the
// real web page, the real server, the document's text on the page.

#include "viewer_fixtures.h"

#include "sync/sync_env.h"

#include "app/kit/thumbnails/document_preview_service.h"
#include "app/viewer/file_viewer.h"
#include "app/viewer/web/web_viewer_page.h"
#include "support/office_document.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace viewer_test;

namespace office_preview_test {

struct ServiceAt {
    explicit ServiceAt(const QString &address) { DocumentPreviewService::setAddress(address); }
    ~ServiceAt() { DocumentPreviewService::setAddress(QString()); }
};

TEST(OfficePreview, AnAddedDocumentOpensThroughTheLocalServersPreview)
{
    SyncEnv env;
    const ServiceAt service(env.server.baseUrl());
    const FileOrWebSection memo = localItem(QStringLiteral("memo.docx"), QStringLiteral("Word"), QStringLiteral("Memo"),
                                            wordDocument({QStringLiteral("Minutes of the <b>meeting</b> & more")}));
    const FilePtr file = memo.file;
    // The user added it and it went up with the book.
    env.repo.putBook(env.userId, Json{{"id", file->bookId->toStdString()}, {"title", "Book"}});
    env.server.putBlob(FolvanexServer::storageKey(*file->attachmentPath, QStringLiteral("memo.docx")),
                       wordDocument({QStringLiteral("Minutes of the <b>meeting</b> & more")}));

    FileViewer viewer({memo}, 0, FileViewer::Options{});
    viewer.resize(800, 600);
    viewer.show();
    WebViewerPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = viewer.findChild<WebViewerPage *>()) != nullptr; }, 20000));
    QWebEnginePage *engine = page->webView()->page();
    // Kept by the callbacks: one may come after the wait.
    const auto text = std::make_shared<QString>();
    ASSERT_TRUE(waitUntil([&] {
        engine->toPlainText([text](const QString &t) { *text = t; });
        return text->contains(QStringLiteral("Minutes of the <b>meeting</b> & more"));
    }, 30000)) << text->toStdString();
    // Through the service's page for the document's signed address.
    const QUrl shown = engine->url();
    EXPECT_EQ(shown.path(), QStringLiteral("/gview"));
    EXPECT_EQ(shown.port(), env.server.port());
    const QUrlQuery query(shown);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("embedded")), QStringLiteral("true"));
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).contains(QStringLiteral("/storage/")));
    EXPECT_EQ(env.server.requestCount(QStringLiteral("/gview")), 1);
}

} // namespace office_preview_test
