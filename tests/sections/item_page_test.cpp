// The item page offscreen: which children it lays out in each mode, its
// margins, and taps reaching the logic.

#include "sections/section_env.h"

#include "app/sections/item_list_model.h"
#include "app/sections/item_page.h"
#include "app/sections/headline_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QListView>
#include <QTest>

namespace {
using Kind = ItemListModel::Kind;

// "F" file, "H" headline, "|n" insert bar at n, "-" divider.
QStringList layout(const ItemListModel &model)
{
    // Gives one string per child, in order, so a whole page compares against a plain list. Files
    // show as the first letter of their name, so those in one section need different initials, and
    // none may start with H.
    QStringList out;
    for (const auto &c : model.children()) {
        switch (c.kind) {
        case Kind::File:
            out << c.item->file->originalFileName->left(1);
            break;
        case Kind::Headline:
            out << QStringLiteral("H");
            break;
        case Kind::Insert:
            out << QStringLiteral("|%1").arg(c.position);
            break;
        case Kind::Divider:
            out << QStringLiteral("-");
            break;
        }
    }
    return out;
}
} // namespace

TEST(ItemPage, InsertBarsAndDividersByMode)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Layout", 10);
    SectionsPtr empty = env.addSection(book, "Empty", 10);
    SectionsPtr one = env.addSection(book, "One", 10);
    env.addFile(book, one, "A.pdf", "%PDF", 10);
    SectionsPtr mixed = env.addSection(book, "Mixed", 10);
    env.addFile(book, mixed, "A.pdf", "%PDF", 10);
    env.addFile(book, mixed, "B.pdf", "%PDF", 10);
    env.addHeadline(book, mixed, "H", 10);
    env.addFile(book, mixed, "X.pdf", "%PDF", 10, -1); // deleted: not shown, still counted
    env.addFile(book, mixed, "C.pdf", "%PDF", 10);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;

    struct Case {
        SectionsPtr section;
        QStringList edit;
        QStringList normal;
    };
    // Bar numbers are positions in the full item list. In the mixed section A is 0, B 1, H 2, the
    // deleted X 3 and C 4, so the bar between H and C reads |4, not |3, and the last one |5.
    // Neighbouring files A and B get no bar between them, and an empty section still gets |0.
    for (const Case &c : {Case{empty, {"|0"}, {}}, Case{one, {"|0", "A", "|1"}, {"A"}},
                          Case{mixed, {"|0", "A", "B", "|2", "H", "|4", "C", "|5"}, {"A", "B", "-", "H", "C"}}}) {
        env.openSection(c.section);
        ItemModel model;
        ItemListModel list(&model);
        list.reload();
        EXPECT_EQ(layout(list), c.normal) << c.section->title->toStdString();
        model.logic().edit();
        list.reload();
        EXPECT_EQ(layout(list), c.edit) << c.section->title->toStdString();
        // Without edit permission: no insert bars.
        book->permission = 1;
        // Edit mode is still on here, so the bars can vanish through the permission alone.
        list.reload();
        EXPECT_EQ(layout(list).filter(QStringLiteral("|")).size(), 0);
        // The three cases share this book, and the next one expects its bars again.
        book->permission = 15;
    }
}

TEST(ItemPage, MarginsCentreTheTilesOnNarrowPages)
{
    // Both narrow pages keep room for two tiles plus 16.2: 500 - 2 * 61.9 = 376.2 = 2 * 180 +
    // 16.2, and 380 - 2 * 11.9 = 356.2 = 2 * 170 + 16.2. The wide page gets a margin of 36.
    EXPECT_NEAR(ItemPage::sideMargin(500, 180), 61.9, 1e-9);
    EXPECT_NEAR(ItemPage::sideMargin(380, 170), 11.9, 1e-9);
    EXPECT_EQ(ItemPage::sideMargin(800, 180), 36);
}

TEST(ItemPage, TapsSelectInEditModeAndTheErrorPageWhenTheBookGoes)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Page", 10);
    SectionsPtr s = env.addSection(book, "S", 10);
    env.addFile(book, s, "A.pdf", "%PDF", 10);
    env.addFile(book, s, "B.pdf", "%PDF", 10);
    env.storeLocal(book);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    env.openSection(s);
    auto *model = new ItemModel;
    ItemPage page(model);
    // As a child of the page, the model is deleted by the base class destructor, after ItemPage's
    // own members are gone.
    model->setParent(&page);
    page.resize(800, 600);
    page.show();
    QApplication::processEvents();
    model->logic().edit();
    // Lets pending layout work finish, so the row rectangle asked for below includes the insert
    // bar.
    QApplication::processEvents();
    // The first child is the insert bar; the second is file A.
    const QRect a = page.listView()->visualRect(page.listModel()->index(1));
    // visualRect() is in viewport coordinates, and the viewport is the widget that takes a list
    // view's mouse events.
    QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, a.center());
    QApplication::processEvents();
    // Stops the test here if nothing was selected, before selection[0] is read.
    ASSERT_EQ(model->selection.size(), 1u);
    EXPECT_EQ(model->selection[0]->file->originalFileName, "A.pdf");

    // ownBookId still names the book, but the list no longer holds it. The model is refreshed
    // first, then the page is rebuilt from it.
    env.host().ownBooks.clear();
    model->refresh();
    page.rebuild();
    EXPECT_TRUE(page.showsError());
}

TEST(HeadlineDialog, DoneWritesTheRecordCancelLeavesIt)
{
    TempHome home;
    Headline::Args args;
    args.headlineTitle = QStringLiteral("Old");
    // Mixes both foreign line endings: "\r\n" must count as one break and a lone "\r" as one too,
    // giving three lines.
    args.headlineDescription = QStringLiteral("one\r\ntwo\rthree");
    HeadlinePtr headline = Headline::create(args);
    {
        HeadlineDialog dialog(headline);
        EXPECT_EQ(dialog.color(), "black"); // none stored: black chosen
        EXPECT_EQ(dialog.descriptionField()->toPlainText(), "one\ntwo\nthree");
        dialog.titleField()->setText(" ");
        dialog.chooseColor("teal");
        dialog.cancelButton()->click();
        EXPECT_EQ(headline->headlineTitle, "Old"); // nothing copied before Done
        EXPECT_FALSE(headline->headlineColor.has_value());
    }
    HeadlineDialog dialog(headline);
    dialog.titleField()->setText(" ");
    // save() returns a task, which has to run to its end before the result and the record can be
    // checked.
    runTask(dialog.save());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(headline->headlineTitle, " "); // a single space is a title
    // The teal picked in the cancelled dialog has left no trace, and the preselected black is now
    // stored although nobody chose it.
    EXPECT_EQ(headline->headlineColor, "black");
    EXPECT_EQ(headline->headlineDescription, "one\ntwo\nthree");
}
