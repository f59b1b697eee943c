/*
 * Exercises the book list through logic(): loading, workgroup tabs, sorting, sizing, reordering
 * and selecting. A load fills global() and model->allBooks; showBooks() derives model->books from
 * them for the tab named in global().tabName, and sort() orders those by global().sort and
 * global().asc. Tests therefore store their books or prepare the fake server first, load, and only
 * then look at the model. Chosen settings are also written to Config rows, but not before the call
 * returns, so the tests let the event loop run before they read a row.
 */
#include "booklist_fixture.h"

#include "books/book_folder_tree.h"

#include <QDir>
#include <QFile>

namespace {
const QString wgA = QStringLiteral("WG-A");
const QString wgB = QStringLiteral("WG-B");
} // namespace

TEST_F(BookListTest, SynchronisingLoadShowsTheServersLibraryAndWorkgroupTabs)
{
    // Both books are put on the server without being stored locally, so whatever the list shows
    // has come through the synchronisation.
    BookPtr own = env->makeBook(QStringLiteral("Own"), 10);
    env->addSection(own, QStringLiteral("S"), 10);
    env->serverPut(own);
    BookPtr shared = env->makeBook(QStringLiteral("Shared"), 20, env->otherId);
    env->addSection(shared, QStringLiteral("S"), 20);
    env->serverPut(shared, env->otherId);
    env->repo.share(*shared->id, env->userId, SyncRepository::kRead);
    env->server.putWorkgroup(workgroup(wgA, QStringLiteral("bob@example.com"), {*shared->id}));
    env->server.putWorkgroup(workgroup(wgB, QStringLiteral("bob@example.com"), {}, QStringLiteral("invited")));

    int shows = 0;
    // The counter lives on this test's stack: the connection ends with it.
    QObject scope;
    QObject::connect(LoadingManager::instance(), &LoadingManager::overlayShown, &scope, [&] { ++shows; });
    // A QCoro task starts running when it is called, not when it is awaited, so this load is
    // already under way when the next one is asked for.
    QCoro::Task<> first = logic().getBookList();
    // A second load while one runs neither starts nor queues.
    runTask(logic().getBookList());
    // The refused second load must not clear the flag that belongs to the first.
    EXPECT_TRUE(logic().busy);
    runTask(std::move(first));
    EXPECT_FALSE(logic().busy);
    // One overlay for two calls: the refused load does not show its own.
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(LoadingManager::count(), 0);

    EXPECT_EQ(model->allBooks.size(), 2u);
    EXPECT_EQ(model->books.size(), 2u);
    QStringList titles = shownTitles();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Own"), QStringLiteral("Shared")}));
    ASSERT_EQ(global().books.size(), 2u);
    // The list and the navigation share the same records.
    for (const auto &entry : model->allBooks) {
        // The static cast is right only because this list holds no question books.
        const BookPtr book = std::static_pointer_cast<NormalBookWrapper>(entry)->book;
        // Compares pointers, so an equal copy of the book would not pass.
        EXPECT_TRUE(std::find(global().books.begin(), global().books.end(), book) != global().books.end());
    }
    // Only the workgroup the user is an accepted member of becomes a tab.
    ASSERT_EQ(global().workgroupTabs.size(), 1u);
    EXPECT_EQ(global().workgroupTabs[0].workgroupId, wgA);
}

TEST_F(BookListTest, AWorkgroupTabKeepsItsGroupsNameOfflineToo)
{
    // Bob keeps two groups; the tabs tell them apart by name.
    Json walk = workgroup(wgA, QStringLiteral("bob@example.com"), {});
    // Only this group is given a name here; the tab of the other is expected to show the owner's
    // address.
    walk["name"] = "Walk Team";
    env->server.putWorkgroup(walk);
    env->server.putWorkgroup(workgroup(wgB, QStringLiteral("bob@example.com"), {}));
    runTask(logic().getBookList());
    // Keyed by group id, so the order in which the tabs arrive does not matter.
    const auto titles = [&] {
        QMap<QString, QString> out;
        for (const ManagedUserGroup &tab : global().workgroupTabs)
            out[tab.workgroupId.value_or(QString())] = tab.title();
        return out;
    };
    const QMap<QString, QString> expected{{wgA, QStringLiteral("Walk Team")}, {wgB, QStringLiteral("bob@example.com")}};
    EXPECT_EQ(titles(), expected);

    // With the listing refused, the stored tabs still carry the names.
    FolvanexServer::Fault fault;
    fault.status = 500;
    // More than one refusal, so that a repeated request does not get a normal answer.
    fault.times = 5;
    env->server.addFault(QStringLiteral("/api/listWorkgroup"), fault);
    // Emptied so that the names can come only from the tabs the first load stored.
    global().workgroupTabs.clear();
    runTask(logic().getBookList());
    EXPECT_EQ(titles(), expected);
}

TEST_F(BookListTest, FailedWorkgroupListingKeepsStoredTabsAndStillLoads)
{
    storedBook(QStringLiteral("Local"), 1);
    ManagedUserGroup tab(QStringLiteral("bob@example.com"), wgA);
    tab.sharedBooks = {QStringLiteral("X")};
    // Put into the database and not into global(), so the tab found after the load must have been
    // read from there.
    runTask(SQLIteService::getInstance().updateTabs({tab}));
    FolvanexServer::Fault fault;
    fault.status = 500;
    fault.times = 5;
    env->server.addFault(QStringLiteral("/api/listWorkgroup"), fault);
    runTask(logic().getBookList());
    ASSERT_EQ(global().workgroupTabs.size(), 1u);
    EXPECT_EQ(global().workgroupTabs[0].workgroupId, wgA);
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("Local")});
    EXPECT_FALSE(logic().busy);
}

TEST_F(BookListTest, WorkgroupTabShowsItsBooksInTabOrderWithPlaceholders)
{
    BookPtr b1 = storedBook(QStringLiteral("One"), 1);
    BookPtr b2 = storedBook(QStringLiteral("Two"), 2);
    const QString missing = QStringLiteral("0F0E0D0C-0000-4000-8000-000000000001");
    ManagedUserGroup hidden(QStringLiteral("carl@example.com"), wgB);
    ManagedUserGroup tab(QStringLiteral("bob@example.com"), wgA);
    // The reverse of the order in which the books were made, with the unknown id between them, so
    // neither store order nor appending the placeholder at the end would pass.
    tab.sharedBooks = {*b2->id, missing, *b1->id};
    // The hidden tab stands first on purpose: counting it would put WG-A at 2 instead of 1.
    global().workgroupTabs = {hidden, tab};
    global().ignoreTabs = {wgB};
    global().tabName = wgA;
    // No synchronisation, so the tabs set by hand above stay as they are.
    runTask(logic().getBookListWithoutSync());

    // The hidden tab is not counted: the tab bar shows "All", then WG-A.
    EXPECT_EQ(model->tabIndex, 1);
    EXPECT_EQ(shownIds(), (QStringList{*b2->id, missing, *b1->id}));
    // Stored books are the entries of the whole list themselves.
    EXPECT_TRUE(std::find(model->allBooks.begin(), model->allBooks.end(), model->books[0]) != model->allBooks.end());
    const BookWrapperPtr placeholder = model->books[1];
    ASSERT_TRUE(isPlaceholder(placeholder));
    const BookPtr ghost = std::static_pointer_cast<NormalBookWrapper>(placeholder)->book;
    // The placeholder knows only its id. No permission and all three flags off mark it as a book
    // that nothing can be done with.
    EXPECT_EQ(ghost->permission, 0);
    EXPECT_FALSE(ghost->download);
    EXPECT_FALSE(ghost->isCanSync);
    EXPECT_FALSE(ghost->isCanExport);

    // "Manually" keeps the tab's order in either direction.
    global().sort = QStringLiteral("Manually");
    for (bool asc : {true, false}) {
        global().asc = asc;
        logic().sort();
        EXPECT_EQ(shownIds(), (QStringList{*b2->id, missing, *b1->id}));
    }

    // Unhiding WG-B moves WG-A to position 2; "all" shows everything.
    global().ignoreTabs.clear();
    // showBooks() works from what is already loaded; changing the tab or the hidden tabs needs no
    // new load.
    logic().showBooks();
    EXPECT_EQ(model->tabIndex, 2);
    global().tabName = QStringLiteral("all");
    logic().showBooks();
    EXPECT_EQ(model->tabIndex, 0);
    // Two and not three: placeholders are made for a tab's view and are not part of the whole
    // list.
    EXPECT_EQ(model->books.size(), 2u);
    // A hidden selected tab falls back to "All" too.
    global().tabName = wgA;
    global().ignoreTabs = {wgA};
    logic().showBooks();
    EXPECT_EQ(model->tabIndex, 0);
    EXPECT_EQ(model->books.size(), 2u);
}

TEST_F(BookListTest, PlaceholderGetsNoActionAndIsNeverStoredSentOrDeleted)
{
    EditBottomModel bar;
    model->setBottomModel(&bar);
    const QString missing = QStringLiteral("0F0E0D0C-0000-4000-8000-000000000002");
    ManagedUserGroup tab(QStringLiteral("bob@example.com"), wgA);
    tab.sharedBooks = {missing};
    global().workgroupTabs = {tab};
    global().tabName = wgA;
    runTask(logic().getBookListWithoutSync());
    ASSERT_EQ(model->books.size(), 1u);
    const BookWrapperPtr placeholder = model->books[0];
    const BookPtr ghost = std::static_pointer_cast<NormalBookWrapper>(placeholder)->book;

    logic().edit();
    // Selecting follows edit(), which starts the selection; the bar's flags are worked out again
    // for what is selected.
    runTask(logic().select(placeholder));
    EXPECT_TRUE(bar.info);
    EXPECT_FALSE(bar.edit);
    EXPECT_FALSE(bar.copy);
    EXPECT_FALSE(bar.export_);
    EXPECT_FALSE(bar.delete_);
    EXPECT_FALSE(bar.canShare);

    // Compared as a difference, so uploads made earlier do not disturb the check.
    const int uploadsBefore = env->server.requests(QStringLiteral("/api/uploadRepositoryItem")).size();
    // Each of these three calls has to leave the placeholder alone by itself; none of them relies
    // on the bar having hidden its button.
    runTask(logic().saveBook(ghost));
    logic().deleteBooks({placeholder});
    logic().download(ghost);
    // Lets started requests finish; otherwise a wrong upload could arrive after the check.
    env->settle();
    EXPECT_EQ(runTask(SQLIteService::getInstance().getBookBean(missing)), nullptr);
    EXPECT_EQ(env->server.requests(QStringLiteral("/api/uploadRepositoryItem")).size(), uploadsBefore);
    EXPECT_FALSE(ghost->download);
    EXPECT_TRUE(env->localBooks().empty());
}

TEST_F(BookListTest, EverySortKeyInBothDirectionsTiesKeepTheirOrder)
{
    // Titles, manual orders, times and folder sizes chosen so each key gives
    // its own order; B and D tie on every numeric key but size.
    struct Spec {
        QString title;
        int order;
        int created;
        int updated;
        int bytes;
    };
    const std::vector<Spec> specs = {
        {QStringLiteral("b"), 2, 30, 10, 300},
        {QStringLiteral("B"), 1, 10, 20, 100},
        {QStringLiteral("a"), 3, 20, 30, 200},
        {QStringLiteral("D"), 1, 10, 20, 400},
    };
    for (const Spec &s : specs) {
        BookPtr book = env->makeBook(s.title, s.updated);
        // Overrides the creation time, so that sorting by creation and by update can give
        // different orders.
        book->createTime = SyncEnv::t(s.created);
        book->manualOrder = s.order;
        env->storeLocal(book);
        // The size key measures the book's folder on disk, so each book gets a real file there.
        // 100, 200, 300 and 400 bytes belong to B, a, b and D, hence "BabD".
        const QString folder = *BookFolderTree::bookFolder(*book->id);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/blob"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(s.bytes, 'x'));
    }
    runTask(logic().getBookListWithoutSync());
    // Going back to store order before each sort matters for ties: otherwise equal books would
    // keep the order left by the previous case, and the result would depend on the order of the
    // cases.
    auto sorted = [&](const QString &key, bool asc) {
        global().sort = key;
        global().asc = asc;
        logic().showBooks(); // store order again, then sort
        logic().sort();
        return shownTitles().join(QString());
    };
    // Read before the first sort, as the order that ties and an unknown key must keep.
    const QString storeOrder = shownTitles().join(QString());
    struct Case {
        const char *key;
        bool asc;
    };
    // Equal keys keep the order they had (store order: B and D by id).
    const QString bd = storeOrder.indexOf(QLatin1Char('B')) < storeOrder.indexOf(QLatin1Char('D'))
                           ? QStringLiteral("BD")
                           : QStringLiteral("DB");
    // Descending is not ascending read backwards. The manual orders are 1 for B and D, 2 for b and
    // 3 for a: ascending gives the pair, then b, then a; descending gives a, b and then the pair,
    // still in store order. By name, capitals come first because their character codes are lower.
    const std::vector<std::pair<Case, QString>> cases = {
        {{"Name", true}, QStringLiteral("BDab")},     // by character codes
        {{"Name", false}, QStringLiteral("baDB")},
        {{"Manually", true}, bd + QStringLiteral("ba")},
        {{"Manually", false}, QStringLiteral("ab") + bd},
        {{"BookCreation", true}, bd + QStringLiteral("ab")},
        {{"BookCreation", false}, QStringLiteral("ba") + bd},
        {{"Updated", true}, QStringLiteral("b") + bd + QStringLiteral("a")},
        {{"Updated", false}, QStringLiteral("a") + bd + QStringLiteral("b")},
        {{"BookSize", true}, QStringLiteral("BabD")},
        {{"BookSize", false}, QStringLiteral("DbaB")},
        {{"Nonsense", true}, storeOrder},
    };
    for (const auto &[c, expected] : cases)
        EXPECT_EQ(sorted(QString::fromLatin1(c.key), c.asc), expected) << c.key << " asc=" << c.asc;
}

TEST_F(BookListTest, UnparseableTimesSortFirstWithoutBreakingTheSort)
{
    // Every third book gets a time that cannot be parsed: 0, 3, up to 39, which makes 14 of the
    // 40. A comparison that answered inconsistently for them would break the strict order a sort
    // depends on.
    for (int i = 0; i < 40; ++i) {
        BookPtr book = env->makeBook(QString::number(i), i);
        if (i % 3 == 0)
            book->updateTime = QStringLiteral("not a time");
        env->storeLocal(book);
    }
    runTask(logic().getBookListWithoutSync());
    global().sort = QStringLiteral("Updated");
    global().asc = true;
    logic().sort();
    // Has to hold before the loop below, which indexes the first 14 titles.
    ASSERT_EQ(model->books.size(), 40u);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(shownTitles()[i].toInt() % 3, 0);
}

// The chosen order is kept in the Config rows, which start-up reads: it is
// still the order after a restart.
TEST_F(BookListTest, ResortFlipsOrStartsAscendingAndIsKept)
{
    QSignalSpy spy(model.get(), &BasePageModel::changed);
    global().sort = QStringLiteral("Name");
    global().asc = true;
    // The same key again flips the direction, here from ascending to descending.
    logic().resort(QStringLiteral("Name"));
    EXPECT_FALSE(global().asc);
    // The row is written on a later turn of the event loop, not inside resort().
    QCoreApplication::processEvents();
    EXPECT_EQ(configRow(QStringLiteral("asc")), QStringLiteral("false"));
    // Another key starts ascending, although the direction was descending just before.
    logic().resort(QStringLiteral("Updated"));
    EXPECT_EQ(global().sort, QStringLiteral("Updated"));
    EXPECT_TRUE(global().asc);
    // One redraw for each resort(), not one each for the key and the direction.
    EXPECT_EQ(spy.count(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(configRow(QStringLiteral("sort")), QStringLiteral("Updated"));
    EXPECT_EQ(configRow(QStringLiteral("asc")), QStringLiteral("true"));
}

TEST_F(BookListTest, ResizeFollowsWidthShortestSideAndSizeStep)
{
    struct Case {
        bool grid;
        double width, shortest;
        int step;
        // The -1 in the list rows is not an expected value: the check below uses the 7 set
        // beforehand instead.
        int maxBookSize;
        double bookWidth;
        int columns;
    };
    // 315 and 316, like 413 and 414, lie on either side of a limit where maxBookSize goes up by
    // one; 600 and 601 do the same for the list's second column. In the first row two books of 366
    // with a gap of 24 take 756 of the 1000, while a third would need 1146, so there are two
    // columns.
    const std::vector<Case> cases = {
        {true, 1000, 800, 3, 3, 366, 2},
        {true, 1000, 500, 3, 1, 366, 2},
        {true, 1000, 500, 0, 1, 171, 5},
        {true, 315, 600, 3, 1, 210, 1},
        {true, 316, 600, 3, 2, 268, 1},
        {true, 413, 600, 3, 2, 268, 1},
        {true, 414, 600, 3, 3, 366, 1},
        {true, 414, 600, 1, 3, 210, 1},
        {true, 365, 400, 3, 1, 268, 1},
        {true, 100, 400, 3, 1, 268, 1}, // never fewer than one column
        {false, 1000, 601, 3, -1, (1000 - 96 - 16) / 2.0, 2},
        {false, 1000, 600, 3, -1, 1000 - 96, 1},
    };
    for (const Case &c : cases) {
        model->gridView = c.grid;
        model->maxBookSize = 7; // to see that the list view keeps it
        global().bookSize = c.step;
        logic().resize(c.width, c.shortest);
        EXPECT_EQ(model->maxBookSize, c.grid ? c.maxBookSize : 7) << c.width << "x" << c.shortest;
        EXPECT_DOUBLE_EQ(model->bookWidth, c.bookWidth) << c.width << "x" << c.shortest;
        EXPECT_EQ(model->columns, c.columns) << c.width << "x" << c.shortest;
        EXPECT_DOUBLE_EQ(model->spacing, c.grid ? 24 : 16);
        // List rows have a fixed height of 68, so their ratio follows the width: 444 wide gives
        // about 6.5.
        EXPECT_DOUBLE_EQ(model->aspectRatio, c.grid ? 4.0 / 3.0 : c.bookWidth / 68);
    }
    // Width 0 changes nothing but the width.
    model->bookWidth = 5;
    // The 5 is a marker that no table or formula here would give, so finding it again shows that
    // the width was not worked out anew.
    logic().resize(0, 800);
    EXPECT_EQ(model->width, 0);
    EXPECT_EQ(model->bookWidth, 5);
}

TEST_F(BookListTest, SizeStepIsStoredAndMetricsFollowAtOnce)
{
    // With 2 as the largest step, 3 is refused as too large and -1 as too small, and the step
    // stays at 1.
    model->maxBookSize = 2;
    global().bookSize = 1;
    logic().reSetWidth(3);
    logic().reSetWidth(-1);
    EXPECT_EQ(global().bookSize, 1);
    EXPECT_EQ(model->fontSize(), 17);
    logic().reSetWidth(2);
    EXPECT_EQ(global().bookSize, 2);
    EXPECT_EQ(model->fontSize(), 22);
    EXPECT_EQ(model->padding(), 20);
    EXPECT_EQ(model->questionHeight(), 22);
    // The global changes at once but the row follows later, so it is polled for.
    EXPECT_TRUE(waitUntil([&] { return configRow(QStringLiteral("bookSize")) == QStringLiteral("2"); }));
    // A bad stored step cannot index outside the tables.
    global().bookSize = 9;
    EXPECT_EQ(model->fontSize(), 22);
    global().bookSize = 0;
    model->setCurrentState(0);
    EXPECT_EQ(model->questionPadding(), 6);
}

TEST_F(BookListTest, ReorderRenumbersDragsAndStoresManualOrder)
{
    for (int i = 0; i < 3; ++i) {
        BookPtr book = env->makeBook(QStringLiteral("T%1").arg(i), i);
        // Starting at 10 makes the renumbering visible: the stored orders must end up counting
        // from 0.
        book->manualOrder = 10 + i;
        env->storeLocal(book);
    }
    runTask(logic().getBookListWithoutSync());
    global().sort = QStringLiteral("Manually");
    logic().sort();
    const QStringList start = shownTitles();
    logic().reorder();
    EXPECT_TRUE(model->isReorder());
    // The second number is the place the book has after the move: T0, T1, T2 moved by (0, 2) would
    // become T1, T2, T0.
    logic().moveBook(0, 2);
    logic().reorderDone();
    EXPECT_TRUE(model->isNormal());
    const QStringList expected = {start[1], start[2], start[0]};
    EXPECT_EQ(shownTitles(), expected);
    // Finishing a drag also stores "Manually", ascending, as the chosen order, so the arrangement
    // is still the one shown after a restart.
    EXPECT_TRUE(waitUntil([&] { return configRow(QStringLiteral("sort")) == QStringLiteral("Manually"); }));
    EXPECT_EQ(configRow(QStringLiteral("asc")), QStringLiteral("true"));
    // The stored order is the shown one, from 0.
    model = makeBookModel();
    // A fresh model remembers nothing of the drag, so the order checked below can come only from
    // the database. Its logic needs the services set again before it can load.
    logic().services = coreOperations();
    runTask(logic().getBookListWithoutSync());
    logic().sort();
    EXPECT_EQ(shownTitles(), expected);
    EXPECT_EQ(std::static_pointer_cast<NormalBookWrapper>(model->books[0])->book->manualOrder, 0);
}

TEST_F(BookListTest, TabReorderStoresTheTabsOrderNotTheBooks)
{
    BookPtr b1 = storedBook(QStringLiteral("One"), 1);
    BookPtr b2 = storedBook(QStringLiteral("Two"), 2);
    ManagedUserGroup tab(QStringLiteral("bob@example.com"), wgA);
    tab.sharedBooks = {*b1->id, *b2->id};
    // The tab is stored as well as set in global(), because finishing the drag has to change both.
    runTask(SQLIteService::getInstance().updateTabs({tab}));
    global().workgroupTabs = {tab};
    global().tabName = wgA;
    runTask(logic().getBookListWithoutSync());
    logic().reorder();
    logic().moveBook(1, 0);
    logic().tabReorderDone();
    EXPECT_EQ(global().workgroupTabs[0].sharedBooks, (QStringList{*b2->id, *b1->id}));
    // The write finishes after tabReorderDone() returns. Asking for exactly one tab also catches a
    // second row added instead of the first being updated.
    EXPECT_TRUE(waitUntil([&] {
        const auto tabs = runTask(SQLIteService::getInstance().getTabs());
        return tabs.size() == 1 && tabs[0].sharedBooks == QStringList{*b2->id, *b1->id};
    }));
}

TEST_F(BookListTest, SelectionFlagsFollowPermissionsAndDownloads)
{
    EditBottomModel bar;
    model->setBottomModel(&bar);
    BookPtr full = storedBook(QStringLiteral("Full"), 1);
    BookPtr readOnly = storedBook(QStringLiteral("Read"), 2);
    DbRow notDownloaded;
    notDownloaded.insert(QStringLiteral("download"), 0);
    // Changes just the column named in the row; the book keeps its full permission.
    runTask(SQLIteService::getInstance().updateBookWithValues(*full->id, notDownloaded));
    DbRow readOnlyRow;
    readOnlyRow.insert(QStringLiteral("permission"), 1);
    runTask(SQLIteService::getInstance().updateBookWithValues(*readOnly->id, readOnlyRow));
    auto question = std::make_shared<PublishedQuestionBook>();
    question->id = QStringLiteral("Q1");
    question->userId = env->userId;
    question->owner = env->userId;
    // Answers only for the book's own user, so a load that asks for several users would still list
    // it once. The pointer is captured by value, as the function stays in the services and runs
    // later.
    logic().services.loadQuestionBooks = [question](QString user) -> QCoro::Task<std::vector<PublishedQuestionBookPtr>> {
        if (user == question->userId)
            co_return std::vector<PublishedQuestionBookPtr>{question};
        co_return {};
    };
    runTask(logic().getBookListWithoutSync());
    ASSERT_EQ(model->books.size(), 3u);
    EXPECT_TRUE(model->books.back()->isQuestionBook());

    logic().edit();
    runTask(logic().select(shown(*full->id)));
    // Full permission but not downloaded: delete, info, share.
    EXPECT_TRUE(bar.delete_);
    EXPECT_TRUE(bar.info);
    EXPECT_TRUE(bar.canShare);
    // Editing, copying and exporting need the book's files on this machine, which is why a book
    // that is not downloaded offers none of them.
    EXPECT_FALSE(bar.edit);
    EXPECT_FALSE(bar.copy);
    EXPECT_FALSE(bar.export_);
    runTask(logic().select(shown(QStringLiteral("Q1"))));
    // The flags hold for the whole selection: both books may be deleted, so delete stays, while
    // info and sharing go.
    EXPECT_TRUE(bar.delete_);
    EXPECT_FALSE(bar.info);
    EXPECT_FALSE(bar.canShare);
    EXPECT_EQ(model->appBarModel.selectedCount, 2);
    // Selecting a selected entry takes it out again, so after these lines only the read-only book
    // is left.
    runTask(logic().select(shown(QStringLiteral("Q1"))));
    runTask(logic().select(shown(*full->id)));
    runTask(logic().select(shown(*readOnly->id)));
    EXPECT_FALSE(bar.delete_);
    EXPECT_FALSE(bar.canShare);
    EXPECT_TRUE(bar.info);
    logic().selectAll();
    EXPECT_TRUE(model->isAllSelect());
    EXPECT_TRUE(model->getAppBarModel().allSelected);
    // With everything selected already, selectAll() clears the selection.
    logic().selectAll();
    EXPECT_TRUE(model->selectedBooks.empty());
    logic().save();
    EXPECT_TRUE(model->isNormal());
}

TEST_F(BookListTest, ModelRedrawsOnlyWhileAliveAndRemovesByIdAlways)
{
    // Nothing is loaded yet: an empty list counts as wholly selected.
    EXPECT_TRUE(model->isAllSelect());
    QSignalSpy spy(model.get(), &BasePageModel::changed);
    model->removeBook(QStringLiteral("nothing"));
    // Removing an unknown id still redraws once.
    EXPECT_EQ(spy.count(), 1);
    BookPtr b = storedBook(QStringLiteral("One"), 1);
    runTask(logic().getBookListWithoutSync());
    BookWrapperItemDataController::controllerFor(*model, *b->id);
    // No book has this id, so clearUnusedControllers() must drop this controller and keep the
    // other.
    BookWrapperItemDataController::controllerFor(*model, QStringLiteral("gone"));
    model->clearUnusedControllers();
    EXPECT_EQ(model->controllers.size(), 1u);
    model->selectedBooks.push_back(model->books[0]);
    spy.clear();
    model->removeBook(*b->id);
    EXPECT_TRUE(model->books.empty());
    EXPECT_TRUE(model->selectedBooks.empty());
    EXPECT_TRUE(model->controllers.empty());
    // removeBook() clears the shown list, the selection and the controller, but leaves the whole
    // list alone; a later showBooks() works from that one.
    EXPECT_EQ(model->allBooks.size(), 1u);
    EXPECT_EQ(spy.count(), 1);
    model->dispose();
    model->refresh();
    // After dispose() a refresh is silently ignored, so the count stays at the one from
    // removeBook().
    EXPECT_EQ(spy.count(), 1);
}
