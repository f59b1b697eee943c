// The screen gallery of the read-only item preview the map view opens: a
// section with headlines and files of several kinds, the first file tile
// holding the keyboard focus.

#include "gallery/gallery_fixture.h"

#include "app/model/section_host.h"
#include "app/page/item/item_preview_page.h"
#include "db/book_folder_tree.h"
#include "model/attachments.h"
#include "model/file.h"
#include "model/headline.h"
#include "model/sections.h"
#include "support/temp_home.h"
#include "util/format_util.h"

#include <QListView>

namespace {
void addFile(const SectionsPtr &s, const QString &name, const QString &type)
{
    File::Args args;
    args.id = FormatUtil::getUUID();
    args.bookId = s->bookId;
    args.sectionId = s->id;
    args.originalFileName = name;
    args.title = name.section(QLatin1Char('.'), 0, 0);
    args.attachmentType = type;
    args.isUploaded = true;
    args.attachmentPath = BookFolderTree::attachmentPath(s->bookId.value_or(QStringLiteral("B")), *s->id, *args.id);
    Attachments::Args item;
    item.id = args.id;
    item.file = File::create(args);
    s->attachments.push_back(Attachments::create(item));
}

void addHeadline(const SectionsPtr &s, const QString &title, const QString &text, const QString &colour)
{
    Headline::Args args;
    args.headlineTitle = title;
    args.headlineDescription = text;
    HeadlinePtr h = Headline::create(args);
    h->headlineColor = colour;
    Attachments::Args item;
    item.id = h->id;
    item.headline = h;
    s->attachments.push_back(Attachments::create(item));
}

SectionsPtr previewSection()
{
    Sections::Args args;
    args.bookId = QStringLiteral("GALLERY-BOOK");
    args.title = tr2("Site induction", "現場の入場教育");
    SectionsPtr s = Sections::create(args);
    addHeadline(s, tr2("Before you start", "始める前に"),
                tr2("Wear the badge at all times.\r\nSign in at the gate.", "常に入館証を着用してください。\r\nゲートで受付をしてください。"),
                QStringLiteral("blue"));
    addFile(s, tr2("Induction.pdf", "入場教育.pdf"), QStringLiteral("PDF"));
    addFile(s, tr2("Site map.png", "現場地図.png"), QStringLiteral("Image"));
    addFile(s, tr2("Walkthrough.mp4", "現場案内.mp4"), QStringLiteral("Video"));
    addHeadline(s, tr2("Checklists", "チェックリスト"), tr2("Fill in before each shift.", "各シフトの前に記入してください。"),
                QStringLiteral("green"));
    addFile(s, tr2("Daily checks.xlsx", "日次点検.xlsx"), QStringLiteral("Excel"));
    addFile(s, tr2("Permit form.docx", "作業許可書.docx"), QStringLiteral("Word"));
    return s;
}
} // namespace

class GalleryPreview : public GalleryTest {
protected:
    TempHome home;
    void TearDown() override
    {
        GalleryTest::TearDown();
        SectionHost::resetForTests();
    }
};

TEST_F(GalleryPreview, ItemPreviewPage)
{
    shootHost(QStringLiteral("item-preview-page"), [](Navigator *nav) {
        auto *page = new ItemPreviewPage(tr2("Safety manual 2026", "安全マニュアル 2026"), previewSection());
        nav->push(page, QStringLiteral("/itemPreview"));
        QApplication::processEvents();
        page->listView()->setFocus(Qt::TabFocusReason);
    });
}
