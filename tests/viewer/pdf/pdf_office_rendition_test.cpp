#include "pdf_fixture.h"
#include "viewer/viewer_fixtures.h"

#include "app/viewer/file_viewer.h"
#include "app/viewer/pdf/pdf_page_view.h"
#include "app/viewer/pdf/pdf_viewer_page.h"
#include "server/demo_media.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

// The real PDF page inside the viewer: a Word document whose PDF rendition
// lies beside it is read through that rendition, vertically, whatever the
// user's direction; the next PDF item opens after it.
TEST(PdfOfficeRendition, AWordDocumentShowsItsPdfRenditionVertically)
{
    TempHome home;
    const FileOrWebSection word = viewer_test::localItem(QStringLiteral("plan.docx"), QStringLiteral("Word"),
                                                         QStringLiteral("Plan"),
                                                         DemoMedia::docx({QStringLiteral("Site plan")}));
    const QString document = viewer_test::bookPathOf(word.file);
    const QString rendition = document.left(document.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".pdf");
    PdfFixture::write(rendition, 3);
    const FileOrWebSection pdf = viewer_test::localItem(QStringLiteral("doc.pdf"), QStringLiteral("PDF"),
                                                        QStringLiteral("Manual"), QByteArray());
    PdfFixture::write(viewer_test::bookPathOf(pdf.file), 2);

    FileViewer viewer({word, pdf}, 0);
    viewer.resize(800, 600);
    viewer.show();
    PdfViewerPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = dynamic_cast<PdfViewerPage *>(viewer.currentPage());
        return page && page->view()->pageCount() > 0;
    }));
    EXPECT_EQ(page->path(), rendition);
    EXPECT_EQ(page->view()->pageCount(), 3);
    EXPECT_TRUE(page->view()->isVertical());
    EXPECT_FALSE(page->showsError());
}
