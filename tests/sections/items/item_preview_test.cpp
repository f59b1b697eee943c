// The read-only preview of a section's items and the map view's way of
// opening a section: which page each kind of section opens, what the
// preview lays out, the viewer list its taps and Enter hand over, and that
// it offers no editing.

#include "sections/section_env.h"

#include "app/kit/navigator.h"
#include "app/sections/items/item_list_model.h"
#include "app/sections/items/item_preview_page.h"
#include "app/kit/edit_bottom_page.h"
#include "base/async.h"

#include <QListView>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {
using Kind = ItemListModel::Kind;

// What the viewer was asked to show.
struct ViewerCall {
    std::vector<FileOrWebSection> items;
    int initial = -1;
};

// Points the host's viewer at a list of calls; the viewer "closes" at once.
std::vector<ViewerCall> &recordViewer(SectionEnv &env)
{
    static std::vector<ViewerCall> calls;
    calls.clear();
    env.host().openViewer = [](BookPtr, std::vector<FileOrWebSection> items, int initial) -> QCoro::Task<> {
        calls.push_back({std::move(items), initial});
        co_return;
    };
    return calls;
}

// "F<name>" file tile, "H<title>" headline row, "-" divider.
QStringList layout(const ItemListModel &model)
{
    QStringList out;
    for (const auto &c : model.children()) {
        if (c.kind == Kind::File)
            out << QStringLiteral("F") + c.item->file->originalFileName->section(QLatin1Char('.'), 0, 0);
        else if (c.kind == Kind::Headline)
            out << QStringLiteral("H") + c.item->headline->headlineTitle.value_or(QString());
        else if (c.kind == Kind::Divider)
            out << QStringLiteral("-");
        else
            out << QStringLiteral("insert bar");
    }
    return out;
}

QStringList fileNames(const std::vector<FileOrWebSection> &items)
{
    QStringList out;
    for (const auto &page : items)
        out << (page.isFile ? page.file->originalFileName.value_or(QString()) : page.url.value_or(QString()));
    return out;
}

// A section built from a pattern: "h" headline, "f" file, "x" deleted file,
// "e" an entry holding neither; names count up from 0 (H0, f1.pdf, ...).
SectionsPtr sectionOf(SectionEnv &env, const BookPtr &book, const QString &title, const QString &pattern)
{
    SectionsPtr s = env.addSection(book, title, 10);
    int n = 0;
    for (QChar c : pattern) {
        const QString name = QStringLiteral("%1").arg(n++);
        if (c == 'h')
            env.addHeadline(book, s, QStringLiteral("H") + name, 10);
        else if (c == 'f' || c == 'x')
            env.addFile(book, s, QStringLiteral("f") + name + QStringLiteral(".pdf"), "%PDF", 10, c == 'x' ? -1 : 0);
        else
            env.appendItem(book, s, FormatUtil::getUUID(), nullptr, nullptr, 10, 0);
    }
    return s;
}
} // namespace

TEST(ItemPreview, MapViewOpensTheViewerOrThePreview)
{
    SectionEnv env;
    auto &calls = recordViewer(env);
    BookPtr book = env.makeBook("Atlas", 10);
    SectionsPtr web = env.addSection(book, "Web", 10);
    web->webUrl = QStringLiteral("https://example.org/a");
    SectionsPtr single = sectionOf(env, book, "Single", "f");
    SectionsPtr two = sectionOf(env, book, "Two", "ff");
    SectionsPtr headlineOnly = sectionOf(env, book, "Headline", "h");
    SectionsPtr withDeleted = sectionOf(env, book, "Deleted", "fx");
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    auto navigator = std::make_unique<Navigator>();
    Navigator *nav = navigator.get();
    nav->resize(800, 600);
    nav->push(new QWidget, Navigator::homeRoute());
    // The preview as the shell's wiring opens it.
    env.host().openSectionPreview = ItemPreviewPage::opener(env.sections);
    SectionModel model(env.sections);

    // The web section and the single file open the viewer over one page.
    runTask(model.logic().mapView(web));
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].items.size(), 1u);
    EXPECT_FALSE(calls[0].items[0].isFile);
    EXPECT_EQ(calls[0].items[0].url, "https://example.org/a");
    EXPECT_EQ(calls[0].items[0].title, "Web");
    EXPECT_EQ(calls[0].initial, 0);
    runTask(model.logic().mapView(single));
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[1].items.size(), 1u);
    EXPECT_TRUE(calls[1].items[0].isFile);
    EXPECT_EQ(calls[1].items[0].file, single->attachments[0]->file);
    EXPECT_EQ(nav->routeCount(), 1);

    // Anything else: the preview, pushed and awaited until it is closed. A
    // single file beside a deleted one is not a single-entry section.
    for (const SectionsPtr &other : {two, headlineOnly, withDeleted}) {
        SCOPED_TRACE(other->title->toStdString());
        bool done = false;
        auto open = [](SectionLogic &logic, SectionsPtr s, bool &flag) -> QCoro::Task<> {
            co_await logic.mapView(s);
            flag = true;
        };
        fireAndForget(open(model.logic(), other, done));
        QApplication::processEvents();
        auto *page = qobject_cast<ItemPreviewPage *>(nav->currentPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title, "Atlas");
        EXPECT_EQ(page->section, other);
        EXPECT_FALSE(done);
        QPointer<ItemPreviewPage> alive(page);
        page->findChild<QToolButton *>(QStringLiteral("previewClose"))->click();
        EXPECT_EQ(nav->routeCount(), 1);
        EXPECT_FALSE(done);
        // The navigator deletes the popped route (the page's layer) later,
        // once the test body has returned to the event loop; do it here.
        ASSERT_TRUE(alive && alive->parentWidget());
        delete alive->parentWidget();
        EXPECT_FALSE(alive);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(nav->routeCount(), 1);
    }
    EXPECT_EQ(calls.size(), 2u);

    // A book without a title gives the preview an empty one.
    book->setTitle(std::nullopt);
    fireAndForget(model.logic().mapView(two));
    QApplication::processEvents();
    auto *page = qobject_cast<ItemPreviewPage *>(nav->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "");
    navigator.reset();
}

TEST(ItemPreview, LaysOutTheSectionAsItStandsWithDividersBeforeLaterHeadlines)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Layout", 10);
    struct Case {
        QString pattern;
        QStringList shown;
    };
    // The section's own order, unsorted; a divider before each headline that
    // is not the list's first entry (deleted entries count).
    for (const Case &c : {Case{"hfh", {"HH0", "Ff1", "-", "HH2"}}, Case{"xhf", {"-", "HH1", "Ff2"}},
                          Case{"fhhf", {"Ff0", "-", "HH1", "-", "HH2", "Ff3"}}, Case{"fef", {"Ff0", "Ff2"}},
                          Case{"hh", {"HH0", "-", "HH1"}}, Case{"", {}}}) {
        SCOPED_TRACE(c.pattern.toStdString());
        SectionsPtr s = sectionOf(env, book, "S", c.pattern);
        if (s->attachments.size() > 1)
            s->attachments.front()->manualOrder = 99; // not sorted by order
        ItemPreviewPage page(env.sections, QStringLiteral("Layout"), s);
        EXPECT_EQ(layout(*page.listModel()), c.shown);
    }

    struct Width {
        int width;
        double tile;
    };
    for (const Width &w : {Width{500, 180}, Width{380, 170}, Width{800, 180}})
        EXPECT_EQ(ItemPreviewPage::itemWidthFor(w.width), w.tile) << w.width;
}

TEST(ItemPreview, TapsOpenTheViewerOverThisBuildsFilesAndNothingIsEditable)
{
    SectionEnv env;
    auto &calls = recordViewer(env);
    BookPtr book = env.makeBook("Taps", 10);
    SectionsPtr s = sectionOf(env, book, "S", "hfxhff");
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    ItemPreviewPage page(env.sections, QStringLiteral("Taps"), s);
    page.resize(800, 600);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(fileNames(page.viewerItems()), QStringList({"f1.pdf", "f4.pdf", "f5.pdf"}));

    // No editing: no edit bar, no insert bars, no check marks, no selection.
    EXPECT_EQ(page.findChild<EditBottomPage *>(), nullptr);
    EXPECT_FALSE(page.listModel()->isEdit());
    EXPECT_FALSE(page.listModel()->canEdit());
    for (const auto &child : page.listModel()->children())
        EXPECT_NE(child.kind, Kind::Insert);

    auto rowOf = [&](const QString &name) {
        for (int row = 0; row < page.listModel()->rowCount(); ++row) {
            const auto *c = page.listModel()->child(row);
            if (c->kind == Kind::File && c->item->file->originalFileName == name)
                return row;
        }
        return -1;
    };
    // The second of the three files: the viewer gets all three, in order,
    // starting at that file's own record.
    const QRect second = page.listView()->visualRect(page.listModel()->index(rowOf("f4.pdf")));
    QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, second.center());
    QApplication::processEvents();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(fileNames(calls[0].items), QStringList({"f1.pdf", "f4.pdf", "f5.pdf"}));
    EXPECT_EQ(calls[0].initial, 1);
    EXPECT_EQ(calls[0].items[1].file, s->attachments[4]->file);

    // A headline row takes no taps.
    const QRect headline = page.listView()->visualRect(page.listModel()->index(0));
    QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, headline.center());
    QApplication::processEvents();
    EXPECT_EQ(calls.size(), 1u);

    // The next build takes the section as it is then: a file whose content
    // is missing here is still offered (the viewer fetches it).
    QFile::remove(*BookFolderTree::filePath(*s->attachments[1]->file->attachmentPath,
                                            *s->attachments[1]->file->originalFileName));
    s->attachments[5]->status = -1;
    page.rebuild();
    EXPECT_EQ(fileNames(page.viewerItems()), QStringList({"f1.pdf", "f4.pdf"}));
}

TEST(ItemPreview, KeyboardFocusMarksOneTileAndEnterOpensIt)
{
    SectionEnv env;
    auto &calls = recordViewer(env);
    BookPtr book = env.makeBook("Keys", 10);
    SectionsPtr s = sectionOf(env, book, "S", "fhff");
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    QWidget window;
    window.resize(800, 600);
    auto *page = new ItemPreviewPage(env.sections, QStringLiteral("Keys"), s, &window);
    page->resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    page->listView()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(page->listView()->hasFocus());
    ASSERT_EQ(page->focusedItem(), s->attachments[0]); // the first file tile takes the mark
    QTest::keyClick(page->listView(), Qt::Key_Down);   // past the headline row to the next file
    QApplication::processEvents();
    ASSERT_NE(page->focusedItem(), nullptr);
    EXPECT_EQ(page->focusedItem(), s->attachments[2]);

    QTest::keyClick(page->listView(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].initial, 1);
    EXPECT_EQ(calls[0].items[1].file, s->attachments[2]->file);

    // Other keys are left to the list; leaving the list removes the mark.
    page->listView()->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(page->focusedItem(), nullptr);
}
