// The book page and the book dialog offscreen, against the loopback server
// and a real books.db: the width and sort rules of the title bar, the size
// row, the tabs, the empty texts, the add menu, the edit bar's actions and
// live reordering.
#include "booklist_fixture.h"

#include "app/booklist/book_dialog.h"
#include "app/booklist/book_list_model.h"
#include "app/booklist/book_model_keeper.h"
#include "app/kit/navigator.h"
#include "app/booklist/book_page.h"
#include "app/booklist/info_dialog.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"
#include "app/session/global_logic.h"
#include "app/session/global_model.h"
#include "app/sections/section_host.h"
#include "books/store/operation.h"
#include "app/booklist/book_delete_dialog.h"
#include "app/booklist/book_list_view.h"
#include "app/booklist/book_tile_delegate.h"
#include "books/book_folder_tree.h"
#include "app/kit/common_app_bar.h"
#include "app/kit/edit_bottom_model.h"
#include "app/kit/controls/custom_slider.h"
#include "app/kit/controls/tabs.h"
#include "platform/file_picker.h"
#include "base/async.h"
#include "base/file_util.h"
#include "server/json_text.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QImage>

#include <algorithm>
#include <memory>

namespace {
// Answers the file and folder dialogs with what the test sets.
class ScriptedPicker : public FilePicker {
public:
    std::optional<QList<PickedFile>> files;
    std::optional<QString> folder;
    std::optional<QStringList> lastExtensions;
    QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(std::optional<QStringList> extensions, bool) override
    {
        lastExtensions = extensions;
        // A copy: a task returning a member by name would move it out.
        const std::optional<QList<PickedFile>> answer = files;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> getDirectoryPath() override
    {
        const std::optional<QString> answer = folder;
        co_return answer;
    }
};

template <typename T>
T *topDialogOf(Navigator *nav)
{
    return nav->topDialog() ? qobject_cast<T *>(nav->topDialog()) : nullptr;
}

// Every text shown in the top dialog.
QStringList dialogTexts(Navigator *nav)
{
    QStringList texts;
    if (QDialog *dialog = nav->topDialog())
        for (QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
    return texts;
}
} // namespace

class BookPageTest : public BookListTest {
protected:
    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;
    BookPage *page = nullptr;
    std::unique_ptr<ScriptedPicker> picker = std::make_unique<ScriptedPicker>();
    QStringList toasts;
    QStringList errors;
    std::unique_ptr<QObject> toastScope;

    void SetUp() override
    {
        BookListTest::SetUp();
        toastScope = std::make_unique<QObject>();
        QObject::connect(LoadingManager::instance(), &LoadingManager::plainToast, toastScope.get(),
                         [this](const QString &text) { toasts << text; });
        QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast, toastScope.get(),
                         [this](const QString &text, int) { errors << text; });
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(1000, 800);
        page = new BookPage(model.get());
        nav->push(page, Navigator::homeRoute());
        nav->show();
        QApplication::processEvents();
    }

    // Started actions; each must end before the environment goes, since an
    // action may still be sending a book to the server.
    std::vector<std::shared_ptr<bool>> running;
    void start(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        running.push_back(done);
        fireAndForget([](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), done));
    }

    void TearDown() override
    {
        // A dialog still open is dismissed so its action can end.
        for (int i = 0; i < 5 && nav && nav->topDialog(); ++i) {
            nav->topDialog()->reject();
            QApplication::processEvents();
        }
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(running.begin(), running.end(), [](const auto &done) { return *done; });
        }));
        navigator.reset();
        toastScope.reset();
        BookListTest::TearDown();
    }

    // The book dialog opened over the page for `book`; `result` is set once
    // its task ends (to none after Cancel).
    struct OpenedBookDialog {
        BookDialog *dialog = nullptr;
        std::optional<BookPtr> result;
    };
    std::shared_ptr<OpenedBookDialog> openBookDialog(BookPtr book)
    {
        auto opened = std::make_shared<OpenedBookDialog>();
        fireAndForget([](BookPtr given, std::shared_ptr<OpenedBookDialog> out) -> QCoro::Task<> {
            const BookPtr answer = co_await BookDialog::open(given);
            out->result = answer;
        }(std::move(book), opened));
        waitUntil([&] { return topDialogOf<BookDialog>(nav) != nullptr; });
        opened->dialog = topDialogOf<BookDialog>(nav);
        return opened;
    }

    void setWidth(int width)
    {
        nav->resize(width, 800);
        QApplication::processEvents();
    }

    // Stores books and shows them.
    std::vector<BookPtr> load(const QStringList &titles)
    {
        std::vector<BookPtr> books;
        int time = 1;
        for (const QString &title : titles)
            books.push_back(storedBook(title, time++));
        runTask(logic().getBookListWithoutSync());
        QApplication::processEvents();
        return books;
    }

    void selectInEditMode(const std::vector<BookWrapperPtr> &entries)
    {
        logic().edit();
        for (const BookWrapperPtr &entry : entries)
            runTask(logic().select(entry));
        QApplication::processEvents();
    }

    QPoint tileCentre(int row) const
    {
        BookListView *view = page->listView();
        return view->visualRect(view->rows().index(row)).center();
    }
};

TEST_F(BookPageTest, ActionsFollowTheWidthAndTheSortKey)
{
    struct Case {
        int width;
        QString sort;
        bool icons;   // bookmarks and edit
        bool reorder; // the reorder icon
        bool overflow;
        bool reorderEntry; // "Reorder Mode" in the overflow menu
    };
    const std::vector<Case> cases = {
        {600, "Manually", false, false, true, true}, {601, "Manually", true, true, false, true},
        {600, "Name", false, false, true, false},    {601, "Name", true, false, false, false},
        {1000, "Updated", true, false, false, false},
    };
    for (const Case &c : cases) {
        global().sort = c.sort;
        setWidth(c.width);
        model->refresh();
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.width).arg(c.sort).toStdString());
        EXPECT_EQ(page->width(), c.width);
        EXPECT_EQ(page->actionShown(page->bookmarksButton()), c.icons);
        EXPECT_EQ(page->actionShown(page->editButton()), c.icons);
        EXPECT_EQ(page->actionShown(page->reorderButton()), c.reorder);
        EXPECT_EQ(page->actionShown(page->overflowButton()), c.overflow);
        EXPECT_EQ(page->popupValues().contains("Reorder"), c.reorderEntry);
        for (QToolButton *always : {page->refreshButton(), page->sortButton(), page->viewButton(), page->searchButton()})
            EXPECT_TRUE(page->actionShown(always));
    }
    // "Reorder" from the overflow menu is refused without the manual order.
    load({"A"});
    global().sort = QStringLiteral("Name");
    page->onPopup(QStringLiteral("Reorder"));
    EXPECT_TRUE(model->isNormal());
}

TEST_F(BookPageTest, EmptyListTextsEditAndTabs)
{
    // Until the stored books have been read, an empty list says nothing: a
    // restart would otherwise greet a full library with the first-book text.
    model->refresh();
    QApplication::processEvents();
    EXPECT_FALSE(page->showsEmptyList());
    EXPECT_FALSE(page->emptyText()->isVisible());

    // Nothing to edit: Edit from the icon or the menu stays in normal mode.
    runTask(logic().getBookListWithoutSync());
    page->onEdit();
    page->onPopup(QStringLiteral("Edit"));
    EXPECT_TRUE(model->isNormal());
    EXPECT_TRUE(page->showsEmptyList());
    EXPECT_TRUE(page->emptyText()->text().startsWith(QStringLiteral("Click the \"+\" button")));

    // Tabs: "All", the own workgroup, a hidden one left out, another owner's.
    ManagedUserGroup own(QStringLiteral("ann@example.com"), QStringLiteral("ann@example.com"));
    ManagedUserGroup hidden(QStringLiteral("carl@example.com"), QStringLiteral("W-HIDDEN"));
    ManagedUserGroup other(QStringLiteral("bob@example.com"), QStringLiteral("W-BOB"));
    global().workgroupTabs = {own, hidden, other};
    global().ignoreTabs = {QStringLiteral("W-HIDDEN")};
    EXPECT_EQ(page->getTabs(), (QStringList{"All", "Home Workgroup", "bob@example.com"}));
    EXPECT_EQ(page->tabKeys(), (QStringList{"all", "ann@example.com", "W-BOB"}));

    // A workgroup tab with no books has its own empty text.
    model->refresh();
    page->tapTab(2);
    EXPECT_EQ(global().tabName, QStringLiteral("W-BOB"));
    EXPECT_EQ(model->tabIndex, 2);
    EXPECT_EQ(page->emptyText()->text(), QStringLiteral("The book list is empty."));
    EXPECT_TRUE(waitUntil([&] { return configRow(QStringLiteral("tabName")) == QStringLiteral("W-BOB"); }));

    // The tab is hidden meanwhile: an index at or beyond the count starts at 0.
    global().ignoreTabs = {QStringLiteral("W-HIDDEN"), QStringLiteral("W-BOB")};
    model->refresh();
    EXPECT_EQ(page->tabBar()->tabs().size(), 2);
    EXPECT_EQ(page->tabController()->index(), 0);

    // Two groups of one owner by their own names; one without a name (or a
    // blank one) by its owner.
    ManagedUser bob;
    bob.userName = QStringLiteral("bob@example.com");
    ManagedUserGroup walk(QStringLiteral("Walk Team"), QStringLiteral("W-WALK"));
    ManagedUserGroup run(QStringLiteral("Run Team"), QStringLiteral("W-RUN"));
    ManagedUserGroup unnamed(std::nullopt, QStringLiteral("W-OLD"));
    ManagedUserGroup blank(QStringLiteral(" "), QStringLiteral("W-BLANK"));
    for (ManagedUserGroup *g : {&walk, &run, &unnamed, &blank})
        g->owner = bob;
    global().workgroupTabs = {walk, run, unnamed, blank};
    global().ignoreTabs.clear();
    EXPECT_EQ(page->getTabs(), (QStringList{"All", "Walk Team", "Run Team", "bob@example.com", "bob@example.com"}));
}

TEST_F(BookPageTest, WallpaperFromTheUsersFolderAndNothingWhenUndecodable)
{
    load({"A"});
    EXPECT_FALSE(page->hasWallpaper());
    const QString path = QDir(FileUtil::appSupportPath).filePath(env->userId + QStringLiteral("/background.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile bad(path);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture at all");
    }
    model->refresh();
    EXPECT_FALSE(page->hasWallpaper());
    EXPECT_FALSE(page->showsEmptyList());
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path, "PNG"));
    // A different size and time: read again on the next build.
    {
        QFile touched(path);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    model->refresh();
    EXPECT_TRUE(page->hasWallpaper());
    QFile::remove(path);
    model->refresh();
    EXPECT_FALSE(page->hasWallpaper());

    // A user id that would climb out of the folder reads nothing.
    const QString outside = QDir(FileUtil::appSupportPath).filePath(QStringLiteral("../escape/background.png"));
    QDir().mkpath(QFileInfo(outside).absolutePath());
    ASSERT_TRUE(picture.save(outside, "PNG"));
    UserBean climbing = *global().user();
    climbing.userId = QStringLiteral("../escape");
    global().assignUser(climbing);
    model->refresh();
    EXPECT_FALSE(page->hasWallpaper());
    QFile::remove(outside);
}

TEST_F(BookPageTest, SizeRowOnlyInEditModeWithTheGridOnWideEnoughWindows)
{
    load({"A", "B"});
    struct Case {
        bool edit;
        bool grid;
        int width;
        int rowHeight;
        bool controls;
    };
    const std::vector<Case> cases = {
        {false, true, 1000, 18, false}, {true, true, 1000, 48, true}, {true, false, 1000, 18, false},
        {true, true, 413, 48, false},   {true, true, 414, 48, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("edit %1 grid %2 width %3").arg(c.edit).arg(c.grid).arg(c.width).toStdString());
        setWidth(c.width);
        model->gridView = c.grid;
        if (c.edit)
            logic().edit();
        else
            logic().save();
        QApplication::processEvents();
        EXPECT_EQ(page->sizeRow()->height(), c.rowHeight);
        EXPECT_EQ(page->sizeRow()->findChild<QPushButton *>(QStringLiteral("sizePlus"))->isVisibleTo(page), c.controls);
    }
    // "−" and "+" step the stored size within 0..maxBookSize.
    setWidth(1000);
    model->gridView = true;
    logic().edit();
    QApplication::processEvents();
    ASSERT_EQ(model->maxBookSize, 3);
    global().bookSize = 3;
    model->refresh();
    auto *plus = page->sizeRow()->findChild<QPushButton *>(QStringLiteral("sizePlus"));
    auto *minus = page->sizeRow()->findChild<QPushButton *>(QStringLiteral("sizeMinus"));
    plus->click();
    EXPECT_EQ(global().bookSize, 3);
    minus->click();
    EXPECT_EQ(global().bookSize, 2);
    EXPECT_TRUE(waitUntil([&] { return configRow(QStringLiteral("bookSize")) == QStringLiteral("2"); }));
    ASSERT_TRUE(page->sizeSlider());
    EXPECT_EQ(page->sizeSlider()->maximumValue(), 3);
    EXPECT_EQ(std::lround(page->sizeSlider()->doubleValue()), 2);
    page->sizeSlider()->setFocus();
    QTest::keyClick(page->sizeSlider(), Qt::Key_Left);
    EXPECT_EQ(global().bookSize, 1);
}

TEST_F(BookPageTest, ExportAfterACancelledFolderChoiceSaysWrongPath)
{
    load({"A"});
    selectInEditMode({model->books[0]});
    picker->folder.reset();
    runTask(page->onAction(3));
    EXPECT_TRUE(model->isNormal());
    EXPECT_TRUE(model->selectedBooks.empty());
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.back(), QStringLiteral("Saved In : \"Wrong Path\""));
}

// A book that could not be written is reported as an error, not as the
// folder it was saved in.
TEST_F(BookPageTest, AFailedExportIsAnErrorNotASavedInFolder)
{
    load({"A"});
    QTemporaryDir folder;
    picker->folder = folder.path();
    model->logic().services.writeArchive = [](BookPtr, QString) -> QCoro::Task<bool> { co_return false; };
    selectInEditMode({model->books[0]});
    runTask(page->onAction(3));
    EXPECT_TRUE(std::none_of(toasts.begin(), toasts.end(),
                             [](const QString &t) { return t.startsWith(QStringLiteral("Saved In")); }))
        << toasts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("A"))) << errors.front().toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Each round of edit mode starts with the bar's actions off: nothing is
// selected yet, whatever the last round had selected.
TEST_F(BookPageTest, EditBarStartsEachRoundWithNothingEnabled)
{
    load({"A", "B"});
    selectInEditMode({model->books[0]});
    EditBottomModel *bar = model->bottomModel();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->info);
    logic().save();
    logic().edit();
    QApplication::processEvents();
    ASSERT_TRUE(model->bottomModel());
    for (int code : {1, 2, 3, 4, 5, 6})
        EXPECT_FALSE(model->bottomModel()->flag(code)) << code;
}

TEST_F(BookPageTest, ImportKeepsOnlyLowerCaseArchivesAndOtherwiseAlerts)
{
    struct Case {
        QString name;
        bool kept;
    };
    const std::vector<Case> cases = {{"a.fvx", true},  {"b.fvz", true},     {"c.FVX", false},
                                     {"d.Fvz", false}, {"e.fvx.zip", false}, {"f.tar.fvz", true}};
    for (const Case &c : cases)
        EXPECT_EQ(BookPage::importable({"/tmp/" + c.name}).size(), c.kept ? 1 : 0) << c.name.toStdString();

    QStringList imported;
    page->dialogs().importFiles = [&](QStringList paths) -> QCoro::Task<> {
        imported = paths;
        co_return;
    };
    // Only capitals: the alert, and no import.
    picker->files = QList<PickedFile>{{"c.FVX", "/tmp/c.FVX"}};
    start(page->onMenuItemTap(QStringLiteral("import")));
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() != nullptr; }));
    EXPECT_EQ(picker->lastExtensions, (QStringList{"fvz", "fvx"}));
    EXPECT_TRUE(dialogTexts(nav).contains(QStringLiteral("Please pick a QBZ or FQZ or FVZ or FVX file")));
    nav->topDialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() == nullptr; }));
    EXPECT_TRUE(imported.isEmpty());
    // A cancelled picker alerts the same way.
    picker->files.reset();
    start(page->onMenuItemTap(QStringLiteral("import")));
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() != nullptr; }));
    nav->topDialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() == nullptr; }));
    // A mixed pick goes on with the acceptable files only.
    picker->files = QList<PickedFile>{{"a.fvx", "/tmp/a.fvx"}, {"c.FVX", "/tmp/c.FVX"}};
    runTask(page->onMenuItemTap(QStringLiteral("import")));
    EXPECT_EQ(imported, QStringList{"/tmp/a.fvx"});
}

TEST_F(BookPageTest, DeleteOnlyAfterTheDialogSaysServer)
{
    load({"Keep", "Gone"});
    const BookWrapperPtr gone = shown(shownIds()[shownTitles().indexOf("Gone")]);
    const QString id = entryIdOf(*gone);

    // Cancelled: nothing deleted, and the page is back in normal mode.
    selectInEditMode({gone});
    start(page->onAction(5));
    ASSERT_TRUE(waitUntil([&] { return topDialogOf<BookDeleteDialog>(nav) != nullptr; }));
    EXPECT_TRUE(model->isNormal());
    EXPECT_TRUE(model->selectedBooks.empty());
    topDialogOf<BookDeleteDialog>(nav)->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() == nullptr; }));
    EXPECT_TRUE(env->local(id));
    EXPECT_TRUE(shown(id));

    // Confirmed with the word: deleted here and in the store.
    selectInEditMode({shown(id)});
    start(page->onAction(5));
    ASSERT_TRUE(waitUntil([&] { return topDialogOf<BookDeleteDialog>(nav) != nullptr; }));
    auto *dialog = topDialogOf<BookDeleteDialog>(nav);
    dialog->field()->setText(QStringLiteral("Delete"));
    dialog->deleteButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !shown(id); }));
    EXPECT_TRUE(waitUntil([&] { return !env->local(id); }));
    EXPECT_EQ(shownTitles(), QStringList{"Keep"});
}

TEST_F(BookPageTest, EditorCancelledLeavesNormalModeAndDoneStoresTheBook)
{
    const std::vector<BookPtr> books = load({"Draft"});
    const BookPtr book = books[0];
    selectInEditMode({model->books[0]});
    start(page->onAction(1));
    ASSERT_TRUE(waitUntil([&] { return topDialogOf<BookDialog>(nav) != nullptr; }));
    EXPECT_TRUE(model->isNormal());
    auto *dialog = topDialogOf<BookDialog>(nav);
    dialog->titleField()->setText(QStringLiteral("Typed"));
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() == nullptr; }));
    EXPECT_EQ(env->local(*book->id)->title(), QStringLiteral("Draft"));
    EXPECT_EQ(std::static_pointer_cast<NormalBookWrapper>(model->books[0])->book->title(), QStringLiteral("Draft"));

    selectInEditMode({model->books[0]});
    start(page->onAction(1));
    ASSERT_TRUE(waitUntil([&] { return topDialogOf<BookDialog>(nav) != nullptr; }));
    dialog = topDialogOf<BookDialog>(nav);
    dialog->titleField()->setText(QStringLiteral("Final"));
    dialog->doneButton()->click();
    EXPECT_TRUE(waitUntil([&] { return env->local(*book->id)->title() == QStringLiteral("Final"); }));
}

TEST_F(BookPageTest, InfoOnAQuestionBookSavesThroughTheQuestionBookPath)
{
    auto question = std::make_shared<PublishedQuestionBook>();
    question->id = QStringLiteral("Q-1");
    question->setTitle(QStringLiteral("Exam"));
    question->userId = env->userId;
    question->owner = env->userId;
    logic().services.loadQuestionBooks = [question](QString) -> QCoro::Task<std::vector<PublishedQuestionBookPtr>> {
        co_return std::vector<PublishedQuestionBookPtr>{question};
    };
    std::vector<PublishedQuestionBookPtr> saved;
    logic().services.saveQuestionBook = [&](PublishedQuestionBookPtr book) -> QCoro::Task<bool> {
        saved.push_back(book);
        co_return true;
    };
    load({"Plain"});
    BookWrapperPtr seen;
    const auto ownInfoDialog = page->dialogs().infoDialog;
    page->dialogs().infoDialog = [&](BookWrapperPtr entry) -> QCoro::Task<BookWrapperPtr> {
        seen = entry;
        co_return entry;
    };
    selectInEditMode({shown(QStringLiteral("Q-1"))});
    runTask(page->onAction(4));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->isQuestionBook());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], question);
    EXPECT_TRUE(model->isNormal());

    // The default hook is the information dialog: Cancel stores nothing,
    // Done stores the question book.
    page->dialogs().infoDialog = ownInfoDialog;
    for (const bool done : {false, true}) {
        selectInEditMode({shown(QStringLiteral("Q-1"))});
        start(page->onAction(4));
        InfoDialog *info = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (info = topDialogOf<InfoDialog>(nav)) != nullptr; }));
        (done ? info->doneButton() : info->cancelButton())->click();
        ASSERT_TRUE(waitUntil([&] { return !topDialogOf<InfoDialog>(nav); }));
        QTest::qWait(20);
        EXPECT_EQ(saved.size(), done ? 2u : 1u);
    }
    EXPECT_EQ(saved.back(), question);

    // Sharing asks the quick share handed over for that entry; left without
    // an answer it changes nothing.
    QStringList shared;
    page->dialogs().quickShare = [&shared](QString id) -> QCoro::Task<std::optional<Json>> {
        shared << id;
        co_return std::nullopt;
    };
    selectInEditMode({shown(QStringLiteral("Q-1"))});
    runTask(page->onAction(6));
    EXPECT_EQ(shared, QStringList{QStringLiteral("Q-1")});
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(BookPageTest, DraggedOrderIsStoredOnDoneAndDroppedOnCancel)
{
    global().sort = QStringLiteral("Manually");
    global().asc = true;
    load({"A", "B", "C"});
    const QStringList before = shownTitles();
    ASSERT_EQ(before.size(), 3);
    const QString x0 = before[0], x1 = before[1], x2 = before[2];
    BookListView *view = page->listView();

    auto drag = [&](int from, int to) {
        QWidget *port = view->viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, tileCentre(from));
        for (const QPoint &at : {tileCentre(from) + QPoint(20, 0), tileCentre(to)}) {
            QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
        }
        QTest::mouseRelease(port, Qt::LeftButton, {}, tileCentre(to));
        QApplication::processEvents();
    };

    // Outside reorder mode a drag moves nothing.
    drag(0, 2);
    EXPECT_EQ(shownTitles(), before);

    // Cancel: the stored order comes back at the next build.
    logic().reorder();
    drag(0, 2);
    EXPECT_EQ(shownTitles(), (QStringList{x1, x2, x0}));
    page->appBar()->leadingButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(model->isNormal());
    EXPECT_EQ(shownTitles(), before);

    // Done: the dragged order is the stored manual order.
    logic().reorder();
    drag(2, 0);
    EXPECT_EQ(shownTitles(), (QStringList{x2, x0, x1}));
    page->appBar()->doneButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(model->isNormal());
    EXPECT_EQ(shownTitles(), (QStringList{x2, x0, x1}));
    for (int i = 0; i < 3; ++i) {
        const QString id = shownIds()[i];
        EXPECT_TRUE(waitUntil([&] { return env->local(id)->manualOrder == i; })) << i;
    }
    // The keyboard moves the focused tile too.
    logic().reorder();
    view->setFocus();
    view->setCurrentIndex(view->rows().index(0));
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(shownTitles(), (QStringList{x0, x2, x1}));
    EXPECT_EQ(BookListView::edgeScrollSpeed(0), 5);
    EXPECT_EQ(BookListView::edgeScrollSpeed(1500), 15);
}

// ---------------------------------------------------------------- dialog

TEST_F(BookPageTest, CreatingABookGivesARandomDefaultCoverAndStoresIt)
{
    start(page->onMenuItemTap(QStringLiteral("create")));
    ASSERT_TRUE(waitUntil([&] { return topDialogOf<BookDialog>(nav) != nullptr; }));
    auto *dialog = topDialogOf<BookDialog>(nav);
    const BookPtr book = dialog->state().book;
    const QString id = book->id.value_or(QString());
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(dialog->state().defaultCover);
    EXPECT_TRUE(BookDialogState::defaultCovers.contains(*dialog->state().defaultCover));
    EXPECT_EQ(dialog->preview()->shownDefaultCover(), *dialog->state().defaultCover);
    EXPECT_EQ(dialog->preview()->shownTitle(), QString());

    // An empty title: the alert over the dialog, which stays open.
    dialog->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return nav->dialogCount() == 2; }));
    EXPECT_TRUE(dialogTexts(nav).contains(QStringLiteral("Title can not be empty!")));
    nav->topDialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return nav->dialogCount() == 1; }));

    dialog->titleField()->setText(QStringLiteral("Fresh"));
    EXPECT_EQ(dialog->preview()->shownTitle(), QStringLiteral("Fresh"));
    dialog->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shown(id) != nullptr; }));
    EXPECT_EQ(book->title(), QStringLiteral("Fresh"));
    EXPECT_FALSE(book->coverUpdateTime);
    EXPECT_TRUE(book->createTime && book->updateTime);
    EXPECT_TRUE(waitUntil([&] { return env->local(id) != nullptr; }));
}

TEST_F(BookPageTest, BookDialogCancelAndPictureThenDefaultCover)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("p.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(png));
    const BookPtr book = load({"Edited"})[0];
    book->bookDescription = QStringLiteral("Old");

    // Cancel after typing: the book is as it was.
    {
        const auto opened = openBookDialog(book);
        auto *dialog = opened->dialog;
        ASSERT_TRUE(dialog);
        dialog->titleField()->setText(QStringLiteral("Other"));
        dialog->descriptionField()->setText(QStringLiteral("Changed"));
        dialog->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return opened->result.has_value(); }));
        EXPECT_FALSE(*opened->result);
        EXPECT_EQ(book->title(), QStringLiteral("Edited"));
        EXPECT_EQ(book->bookDescription, QStringLiteral("Old"));
    }
    // A picked file that is no picture: "Done" says so, the dialog stays
    // open and the book keeps its cover.
    {
        const QString bad = dir.filePath(QStringLiteral("bad.png"));
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture here");
        file.close();
        picker->files = QList<PickedFile>{{"bad.png", bad}};
        const auto opened = openBookDialog(book);
        auto *dialog = opened->dialog;
        ASSERT_TRUE(dialog);
        runTask(dialog->pickAlbum());
        dialog->doneButton()->click();
        ASSERT_TRUE(waitUntil([&] { return nav->dialogCount() == 2; }));
        EXPECT_TRUE(dialogTexts(nav).contains(QStringLiteral("The picture could not be used as a cover.")));
        nav->topDialog()->reject();
        ASSERT_TRUE(waitUntil([&] { return nav->dialogCount() == 1; }));
        EXPECT_FALSE(opened->result.has_value());
        EXPECT_FALSE(book->coverUpdateTime);
        EXPECT_FALSE(QFileInfo::exists(book->cover()));
        dialog->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return opened->result.has_value(); }));
        EXPECT_FALSE(*opened->result);
    }
    // A picked picture, then a default cover from the grid: the default wins
    // and the picture is not written.
    picker->files = QList<PickedFile>{{"p.png", png}};
    const auto opened = openBookDialog(book);
    auto *dialog = opened->dialog;
    ASSERT_TRUE(dialog);
    runTask(dialog->pickAlbum());
    ASSERT_TRUE(dialog->preview()->shownFile());
    EXPECT_EQ(dialog->preview()->shownFile()->path, png);
    dialog->showCoverGrid();
    EXPECT_TRUE(dialog->onCoverGrid());
    dialog->coverButtons()[6]->click();
    EXPECT_EQ(dialog->state().selectedCover, QStringLiteral("DefaultCover7"));
    dialog->gridDoneButton()->click();
    EXPECT_FALSE(dialog->onCoverGrid());
    EXPECT_EQ(dialog->preview()->shownDefaultCover(), QStringLiteral("DefaultCover7"));
    dialog->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return opened->result.has_value(); }));
    ASSERT_EQ(*opened->result, book);
    EXPECT_EQ(book->defaultCover, QStringLiteral("DefaultCover7"));
    EXPECT_FALSE(book->coverUpdateTime);
    EXPECT_FALSE(QFileInfo::exists(book->cover()));
}

TEST(UpdateFileImageTest, EqualOnlyWithTheSamePathAndTime)
{
    const UpdateFileImage a{"/x/Cover.png", QStringLiteral("t1")};
    const UpdateFileImage b{"/x/Cover.png", QStringLiteral("t2")};
    const UpdateFileImage c{"/x/Cover.png", QStringLiteral("t1")};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(qHash(a), qHash(c));
    EXPECT_NE(qHash(a), qHash(b));
}

TEST_F(BookPageTest, GridShowsAllItsColumnsCentred)
{
    struct Case {
        int step;
        int width;
    };
    // Step 0 at widths that leave the counted columns (7 of 171 + 24) only a
    // few pixels beside them, and the wider steps at ordinary widths.
    const Case cases[] = {{1, 601}, {1, 1000}, {0, 1373}, {0, 1380}, {0, 1390}, {0, 1000}, {2, 1200}};
    load({"A", "B", "C", "D", "E", "F", "G", "H", "I"});
    for (const Case &c : cases) {
        global().bookSize = c.step;
        setWidth(c.width);
        BookListView *view = page->listView();
        const int width = c.width;
        SCOPED_TRACE(width);
        SCOPED_TRACE(c.step);
        ASSERT_GE(model->columns, 2);
        const int last = model->columns - 1;
        // The whole first row is side by side, the next tile below it.
        EXPECT_EQ(view->visualRect(view->rows().index(last)).top(), view->visualRect(view->rows().index(0)).top());
        EXPECT_GT(view->visualRect(view->rows().index(last + 1)).top(), view->visualRect(view->rows().index(0)).top());
        const int left = view->viewport()->geometry().left();
        const int right = view->width() - view->viewport()->geometry().left() - model->columns * view->gridSize().width();
        EXPECT_NEAR(left, right, 2);
        // The tiles keep their width, and some room between them.
        EXPECT_GE(view->gridSize().width(), int(model->bookWidth) + 16);
    }
}

// The scan action acts on what the scanner read, pressed with the mouse: an
// access-code link of the server adds its code and sends the user record, a
// join link asks to join through the server's join route only, anything else
// is said and sends nothing.
TEST_F(BookPageTest, ScannedTextAddsACodeJoinsAWorkgroupOrIsRefused)
{
    FolvanexServer &server = env->server;
    const QString base = server.baseUrl();
    server.putWorkgroup(Json{{"workgroupId", "W-OPEN"},
                             {"owner", {{"userName", "bob@example.com"}, {"role", "owner"}, {"state", "accepted"}}},
                             {"isPublic", true},
                             {"members", Json::array()},
                             {"sharedBooks", Json::array()}});
    std::optional<QString> scanned;
    int scans = 0;
    page->dialogs().scanner = [&]() -> QCoro::Task<std::optional<QString>> {
        ++scans;
        const std::optional<QString> text = scanned;
        co_return text;
    };
    const auto press = [&](const QString &text) {
        scanned = text;
        const int before = scans;
        errors.clear();
        toasts.clear();
        server.clearRequests();
        QTest::mouseClick(page->scanButton(), Qt::LeftButton);
        // Every outcome is said (an error or a toast); a success then
        // reloads the list.
        EXPECT_TRUE(waitUntil([&] { return scans > before && (!errors.isEmpty() || !toasts.isEmpty()) && !logic().busy; }));
        env->settle();
    };
    const auto heldCodes = [&] { return server.user(env->userId)->accessCodes; };

    struct Refused {
        QString text;
        QString error;
    };
    const QString neither = QStringLiteral("This QR code holds neither an access code nor a workgroup link.");
    const std::vector<Refused> refused = {
        {QStringLiteral("hello"), neither},
        // The right path on another server, another path on this one, a
        // code with more than a plain code in it.
        {QStringLiteral("http://other.test/app-accesscode?code=ABCD-EFGH-IJKL"), neither},
        {base + QStringLiteral("/api/deleteUser?code=ABCD-EFGH-IJKL"), neither},
        {base + QStringLiteral("/app-accesscode?code=AB%22%2C%22x"), neither},
        // A join link of another host is never requested.
        {QStringLiteral("http://other.test:9/join/workgroup?id=W-OPEN&name=bob%40example.com"),
         QStringLiteral("This link is not a workgroup link of the current server.")},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.text.toStdString());
        press(c.text);
        EXPECT_EQ(errors, QStringList{c.error});
        EXPECT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), 0);
        EXPECT_EQ(server.requestCount(QStringLiteral("/join/workgroup")), 0);
        EXPECT_TRUE(heldCodes().isEmpty());
    }

    // The server refuses the change: the account keeps its codes.
    server.addFault(QStringLiteral("/api/modifyUser"), FolvanexServer::Fault{.status = 500});
    press(base + QStringLiteral("/app-accesscode?code=ABCD-EFGH-IJKL"));
    EXPECT_TRUE(waitUntil([&] { return errors.contains(QStringLiteral("The access code could not be added.")); }))
        << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(global().user()->accessCodes.value_or(QStringList()).contains(QStringLiteral("ABCD-EFGH-IJKL")));
    server.clearFaults();

    // The program's own QR link: the code is sent with the user name.
    press(base + QStringLiteral("/app-accesscode?code=ABCD-EFGH-IJKL"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(heldCodes(), QStringList{QStringLiteral("ABCD-EFGH-IJKL")});
    EXPECT_EQ(global().user()->accessCodes, QStringList{QStringLiteral("ABCD-EFGH-IJKL")});
    const std::optional<FolvanexServer::Request> sent = server.lastRequest(QStringLiteral("/api/modifyUser"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(jsonText(sent->json(), "userName"), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(toasts.contains(QStringLiteral("The access code was added.")));
    // The same code again sends nothing.
    press(base + QStringLiteral("/app-accesscode?code=ABCD-EFGH-IJKL"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), 0);
    EXPECT_TRUE(toasts.contains(QStringLiteral("This access code is already in your account.")));

    // The workgroup's join link: the user asks to join it.
    press(base + QStringLiteral("/join/workgroup?id=W-OPEN&name=bob%40example.com"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(server.requestCount(QStringLiteral("/join/workgroup")), 1);
    bool joining = false;
    for (const Json &group : server.workgroups())
        if (jsonText(group, "workgroupId") == QLatin1String("W-OPEN"))
            for (const Json &member : group["members"])
                joining = joining || (jsonText(member, "userName") == QLatin1String("ann@example.com")
                                      && jsonText(member, "state") == QLatin1String("joining"));
    EXPECT_TRUE(joining);
}

// The marks at a tile's top left ("Read Only" beside a ring or a NEW pill)
// are scaled down with the tile: at every size step of the page the "Read
// Only" pill, as the view paints it, ends clear of the download button.
// Where the pill is drawn is found from the pixels: the tile painted with
// and without it.
TEST_F(BookPageTest, ReadOnlyStaysClearOfTheDownloadButtonAtEverySize)
{
    setWidth(1400);
    BookPtr b = storedBook(QStringLiteral("R"), 1, 2, true);
    runTask(logic().getBookListWithoutSync());
    QApplication::processEvents();
    const BookWrapperPtr entry = shown(*b->id);
    ASSERT_TRUE(entry);
    const BookPtr listed = std::static_pointer_cast<NormalBookWrapper>(entry)->book;
    listed->download = true;
    listed->newBook = 2;
    BookListView *view = page->listView();
    // The columns of the tile's top band where the painted pixels differ
    // with "Read Only" and without it.
    auto readOnlyColumns = [&](const QRect &cell, const QRect &band) {
        auto shot = [&](int permission) {
            listed->permission = permission;
            view->viewport()->repaint();
            return view->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage with = shot(1), without = shot(0);
        const QRect rows = band.translated(-cell.topLeft());
        int left = with.width(), right = -1;
        for (int y = std::max(0, rows.top()); y <= std::min(with.height() - 1, rows.bottom()); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair{left + cell.left(), right + cell.left()};
    };
    ASSERT_EQ(model->maxBookSize, 3);
    std::vector<int> widths;
    for (const bool ring : {false, true}) {
        if (ring) {
            const FilePtr first = listed->sections->front()->attachments.front()->file;
            QFile::remove(*BookFolderTree::filePath(*first->attachmentPath, *first->originalFileName));
        }
        for (int step = 0; step <= model->maxBookSize; ++step) {
            logic().reSetWidth(step);
            QApplication::processEvents();
            const QRect cell = view->visualRect(view->rows().index(view->rows().rowOf(*b->id)));
            const QRect button = view->tiles().downloadButtonRect(cell, entry);
            ASSERT_FALSE(button.isEmpty());
            if (!ring)
                widths.push_back(cell.width());
            const auto [left, right] = readOnlyColumns(cell, button);
            ASSERT_GE(right, left) << "step " << step << ": no \"Read Only\" drawn";
            EXPECT_LT(right, button.left()) << "step " << step << (ring ? " with ring" : " with NEW");
        }
    }
    // The steps did give the tile other sizes.
    EXPECT_LT(widths.front(), widths.back());
}
