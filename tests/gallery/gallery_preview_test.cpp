// The screen gallery of the read-only item preview the map view opens: a
// section with headlines and files of several kinds, the first file tile
// holding the keyboard focus.

#include "gallery/gallery_fixture.h"

#include "app/sections/items/item_preview_page.h"

#include <QListView>

namespace {
// The preview shows a file's title: its name without the extension.
void previewFile(const SectionsPtr &s, const QString &name, const QString &type)
{
    galleryFileItem(s, name, type, true, name.section(QLatin1Char('.'), 0, 0));
}

SectionsPtr previewSection()
{
    Sections::Args args;
    args.bookId = QStringLiteral("GALLERY-BOOK");
    args.title = sampleText("Site induction", "現場の入場教育");
    SectionsPtr s = Sections::create(args);
    galleryHeadlineItem(s, sampleText("Before you start", "始める前に"),
                        sampleText("Wear the badge at all times.\r\nSign in at the gate.",
                            "常に入館証を着用してください。\r\nゲートで受付をしてください。"),
                        QStringLiteral("blue"));
    previewFile(s, sampleText("Induction.pdf", "入場教育.pdf"), QStringLiteral("PDF"));
    previewFile(s, sampleText("Site map.png", "現場地図.png"), QStringLiteral("Image"));
    previewFile(s, sampleText("Walkthrough.mp4", "現場案内.mp4"), QStringLiteral("Video"));
    galleryHeadlineItem(s, sampleText("Checklists", "チェックリスト"),
                        sampleText("Fill in before each shift.", "各シフトの前に記入してください。"), QStringLiteral("green"));
    previewFile(s, sampleText("Daily checks.xlsx", "日次点検.xlsx"), QStringLiteral("Excel"));
    previewFile(s, sampleText("Permit form.docx", "作業許可書.docx"), QStringLiteral("Word"));
    return s;
}
} // namespace

using GalleryPreview = GallerySectionHostTest;

TEST_F(GalleryPreview, ItemPreviewPage)
{
    shootHost(QStringLiteral("item-preview-page"), [](Navigator *nav) {
        auto *page = new ItemPreviewPage(std::make_shared<SectionHost>(), sampleText("Safety manual 2026", "安全マニュアル 2026"), previewSection());
        nav->push(page, QStringLiteral("/itemPreview"));
        QApplication::processEvents();
        page->listView()->setFocus(Qt::TabFocusReason);
    });
}
