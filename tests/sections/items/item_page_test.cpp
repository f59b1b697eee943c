// The item page offscreen: which children it lays out in each mode, its
// margins, and taps reaching the logic.

#include "sections/section_env.h"

#include "app/sections/items/item_list_model.h"
#include "app/sections/items/item_page.h"
#include "app/sections/headline_dialog.h"
#include "support/fake_picker.h"
#include "app/kit/common_app_bar.h"
#include "app/kit/edit_bottom_page.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
using Kind = ItemListModel::Kind;

// "F" file, "H" headline, "|n" insert bar at n, "-" divider.
QStringList layout(const ItemListModel &model)
{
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
// Clicks the child at `row` (an insert bar, in edit mode) and, once its menu
// is open, runs `whileOpen` and chooses entry `entry` (0 "Add Headline",
// 1 "Import File").
void chooseOnInsertBar(ItemPage &page, int row, int entry, const std::function<void()> &whileOpen = {})
{
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || chosen)
            return;
        chosen = true;
        if (whileOpen)
            whileOpen();
        menu->setActiveAction(menu->actions().at(entry));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start(10);
    const QRect bar = page.listView()->visualRect(page.listModel()->index(row));
    QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, bar.center());
    EXPECT_TRUE(chosen);
}

// An item page in edit mode over a stored section "F0 H1 F2".
struct EditPage {
    SectionsPtr section;
    ItemModel *model;
    ItemPage page;
    explicit EditPage(SectionEnv &env) : section(open(env)), model(new ItemModel(env.sections)), page(model)
    {
        model->setParent(&page);
        page.resize(800, 600);
        page.show();
        QApplication::processEvents();
        model->logic().edit();
        QApplication::processEvents();
    }
    static SectionsPtr open(SectionEnv &env)
    {
        BookPtr book = env.makeBook("Bars", 10);
        SectionsPtr s = env.addSection(book, "S", 10);
        env.addFile(book, s, "F0.pdf", "%PDF-0", 10);
        env.addHeadline(book, s, "H1", 10);
        env.addFile(book, s, "F2.pdf", "%PDF-2", 10);
        env.storeLocal(book);
        env.host().ownBooks = {book};
        env.host().ownBookId = book->id;
        env.openSection(s);
        return s;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto &item : section->attachments) {
            QString name = item->file ? item->file->originalFileName->section(QLatin1Char('.'), 0, 0)
                                      : *item->headline->headlineTitle;
            out << name + (item->status == -1 ? QStringLiteral("(x)") : QString());
        }
        return out;
    }
};
} // namespace

// The menu runs its own event loop: the page may be rebuilt under it (an
// upload's reload), and the entry chosen still adds at the bar's place.
TEST(ItemPage, InsertBarAddsAtItsPlaceWhenThePageIsRebuiltUnderItsMenu)
{
    SectionEnv env;
    EditPage edit(env);
    // Rows: |0 F0 |1 H1 |2 F2 |3.
    ASSERT_EQ(layout(*edit.page.listModel()), QStringList({"|0", "F", "|1", "H", "|2", "F", "|3"}));
    env.host().itemDialogs.headlineDialog = [](HeadlinePtr made) -> QCoro::Task<HeadlinePtr> {
        made->headlineTitle = QStringLiteral("New");
        co_return made;
    };
    chooseOnInsertBar(edit.page, 2, 0, [&] {
        // H1 is deleted meanwhile: the rows become |0 F0 F2 |3.
        edit.section->attachments[1]->status = -1;
        edit.model->refresh();
    });
    ASSERT_TRUE(waitUntil([&] { return edit.section->attachments.size() == 4; }));
    EXPECT_EQ(edit.names(), QStringList({"F0", "New", "H1(x)", "F2"}));
}

TEST(ItemPage, ImportFileAddsThePickedFileAtTheBarsPlace)
{
    SectionEnv env;
    FakePicker picker;
    EditPage edit(env);
    const QString path = env.outsideFile("picked/note.txt", "a note");
    picker.answer = QList<PickedFile>{{QStringLiteral("note.txt"), path}};
    chooseOnInsertBar(edit.page, 4, 1); // the bar before F2
    const bool added = waitUntil([&] { return edit.section->attachments.size() == 4; });
    ASSERT_TRUE(added);
    EXPECT_EQ(picker.asked, 1);
    EXPECT_EQ(edit.names(), QStringList({"F0", "H1", "note", "F2"}));
    const File &file = *edit.section->attachments[2]->file;
    EXPECT_EQ(SyncEnv::readLocal(file), "a note");
    env.expectItemOrder(edit.section);
}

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
    for (const Case &c : {Case{empty, {"|0"}, {}}, Case{one, {"|0", "A", "|1"}, {"A"}},
                          Case{mixed, {"|0", "A", "B", "|2", "H", "|4", "C", "|5"}, {"A", "B", "-", "H", "C"}}}) {
        env.openSection(c.section);
        ItemModel model(env.sections);
        ItemListModel list(&model);
        list.reload();
        EXPECT_EQ(layout(list), c.normal) << c.section->title->toStdString();
        model.logic().edit();
        list.reload();
        EXPECT_EQ(layout(list), c.edit) << c.section->title->toStdString();
        // Without edit permission: no insert bars.
        book->permission = 1;
        list.reload();
        EXPECT_EQ(layout(list).filter(QStringLiteral("|")).size(), 0);
        book->permission = 15;
    }
}

TEST(ItemPage, MarginsCentreTheTilesOnNarrowPages)
{
    EXPECT_NEAR(ItemPage::sideMargin(500, 180), 61.9, 1e-9);
    EXPECT_NEAR(ItemPage::sideMargin(380, 170), 11.9, 1e-9);
    EXPECT_EQ(ItemPage::sideMargin(800, 180), 36);
}

TEST(ItemPage, TapsSelectInEditModeAndTheErrorPageWhenTheBookGoes)
{
    SectionEnv env;
    EditPage edit(env);
    // The first child is the insert bar; the second is file F0.
    const QRect f0 = edit.page.listView()->visualRect(edit.page.listModel()->index(1));
    QTest::mouseClick(edit.page.listView()->viewport(), Qt::LeftButton, {}, f0.center());
    QApplication::processEvents();
    ASSERT_EQ(edit.model->selection.size(), 1u);
    EXPECT_EQ(edit.model->selection[0]->file->originalFileName, "F0.pdf");

    env.host().ownBooks.clear();
    edit.model->refresh();
    edit.page.rebuild();
    EXPECT_TRUE(edit.page.showsError());
}

TEST(HeadlineDialog, DoneWritesTheRecordCancelLeavesIt)
{
    TempHome home;
    Headline::Args args;
    args.headlineTitle = QStringLiteral("Old");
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
    runTask(dialog.save());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(headline->headlineTitle, " "); // a single space is a title
    EXPECT_EQ(headline->headlineColor, "black");
    EXPECT_EQ(headline->headlineDescription, "one\ntwo\nthree");
}

// On narrow pages two tiles stand side by side where the page has room for
// them (180 wide from 400 up, half the page less 40 below), centred.
TEST(ItemPage, TwoTilesARowOnNarrowPages)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Narrow", 10);
    SectionsPtr s = env.addSection(book, "S", 10);
    for (const char *name : {"A.pdf", "B.pdf", "C.pdf"})
        env.addFile(book, s, name, "%PDF-1", 10);
    env.storeLocal(book);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    env.openSection(s);
    auto *model = new ItemModel(env.sections);
    ItemPage page(model);
    model->setParent(&page);
    page.show();
    for (int width : {500, 380, 420}) {
        SCOPED_TRACE(width);
        page.resize(width, 700);
        QApplication::processEvents();
        QListView *view = page.listView();
        const QRect first = view->visualRect(page.listModel()->index(0));
        const QRect second = view->visualRect(page.listModel()->index(1));
        const QRect third = view->visualRect(page.listModel()->index(2));
        EXPECT_EQ(second.top(), first.top()) << "the second tile beside the first";
        EXPECT_GT(third.top(), first.top());
        // The pair is centred on the page.
        const int left = first.left() + view->viewport()->mapTo(&page, QPoint(0, 0)).x();
        const int right = width - (second.right() + 1 + view->viewport()->mapTo(&page, QPoint(0, 0)).x());
        EXPECT_NEAR(left, right, view->verticalScrollBar()->sizeHint().width() + 4);
    }
}

// A second round of edit mode starts from nothing selected, and so does its
// bar: nothing of the last round's selection is offered.
TEST(ItemPage, TheEditBarComesBackWithNothingOffered)
{
    SectionEnv env;
    EditPage edit(env);
    const int f0 = 1; // rows: |0 F0 |1 H1 |2 F2 |3
    const QRect tile = edit.page.listView()->visualRect(edit.page.listModel()->index(f0));
    QTest::mouseClick(edit.page.listView()->viewport(), Qt::LeftButton, {}, tile.center());
    QApplication::processEvents();
    ASSERT_EQ(edit.model->selection.size(), 1u);
    ASSERT_TRUE(edit.page.editBar()->bottomModel()->delete_);
    QTest::mouseClick(edit.page.appBar()->doneButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_FALSE(edit.model->isEdit());

    QTest::mouseClick(edit.page.editButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(edit.model->isEdit());
    EXPECT_TRUE(edit.model->selection.empty());
    EditBottomModel *bar = edit.page.editBar()->bottomModel();
    for (int code : {EditBottomModel::EditCode, EditBottomModel::CopyCode, EditBottomModel::ExportCode,
                     EditBottomModel::InfoCode, EditBottomModel::DeleteCode})
        EXPECT_FALSE(bar->flag(code)) << code;
    QTest::mouseClick(edit.page.editBar()->button(EditBottomModel::InfoCode), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(edit.model->isEdit());
}
