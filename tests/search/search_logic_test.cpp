#include "search_fixture.h"

#include "search/file_content_matching.h"
#include "support/text_pdf.h"

#include <QSemaphore>

namespace {
QStringList bookTitles(const std::vector<BookPtr> &list)
{
    QStringList out;
    for (const BookPtr &b : list)
        out << b->title();
    out.sort();
    return out;
}
QStringList sectionTitles(const std::vector<SectionsPtr> &list)
{
    QStringList out;
    for (const SectionsPtr &s : list)
        out << s->title.value_or(QString());
    out.sort();
    return out;
}
} // namespace

// Books and sections are found as every search compares: "%" and "_" are
// plain characters, case folds beyond ASCII, full-width letters match.
TEST_F(SearchTest, BookAndSectionQueriesCompareLikeTheFileSearch)
{
    addBook(QStringLiteral("Growth 100%"), QStringLiteral("Yearly figures"));
    addBook(QStringLiteral("Growth 1000"));
    addBook(QStringLiteral("file_names"));
    addBook(QStringLiteral("fileXnames"));
    addBook(QStringLiteral("ÜBERSICHT"));
    BookPtr kana = addBook(QStringLiteral("Ｒｅｐｏｒｔ 報告"));
    SectionsPtr withHeadline = addSection(kana, QStringLiteral("Chapter one"));
    addHeadline(withHeadline, QStringLiteral("Lighthouse keepers"));
    addHeadline(withHeadline, QStringLiteral("Lighthouse lamps"));
    addSection(kana, QStringLiteral("50% off"));
    store();
    SQLIteService &db = SQLIteService::getInstance();

    struct Case {
        const char *text;
        QStringList books;
    };
    const Case cases[] = {
        {"100%", {QStringLiteral("Growth 100%")}},
        {"_", {QStringLiteral("file_names")}},
        {"übersicht", {QStringLiteral("ÜBERSICHT")}},
        {"report", {QStringLiteral("Ｒｅｐｏｒｔ 報告")}},
        {"YEARLY", {QStringLiteral("Growth 100%")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bookTitles(runTask(db.getBooksBySearch(QString::fromUtf8(c.text)))), c.books);
    }
    // A section found through two of its headlines is listed once.
    EXPECT_EQ(sectionTitles(runTask(db.getSectionsBySearch(QStringLiteral("LIGHTHOUSE")))), QStringList{QStringLiteral("Chapter one")});
    EXPECT_EQ(sectionTitles(runTask(db.getSectionsBySearch(QStringLiteral("0%")))), QStringList{QStringLiteral("50% off")});
}

// A newer search replaces the older one: none of the older search's
// answers shows under the new text, and the counters end at zero.
TEST_F(SearchTest, ANewerSearchSupersedesAnOlderOne)
{
    BookPtr book = addBook(QStringLiteral("Notes"));
    SectionsPtr section = addSection(book, QStringLiteral("Texts"));
    // Matched by content, so the checks read files (off the event loop) and
    // the first search is still under way when the second starts.
    for (int i = 0; i < 40; ++i)
        addFile(section, QStringLiteral("note%1.txt").arg(i), QStringLiteral("Text"), QByteArray("apples and pears"));
    addFile(section, QStringLiteral("tree.txt"), QStringLiteral("Text"), QByteArray("a cherry tree"));
    store();

    SearchPageModel model({});
    SearchLogic logic(&model);
    // The first search is left running; the second starts at once.
    fireAndForget(logic.startSearch(QStringLiteral("apple")));
    runTask(logic.startSearch(QStringLiteral("cherry")));
    ASSERT_TRUE(waitUntil([&] { return model.fileSearchDone; }, 30000));
    // Whatever the first search still had under way has ended by now.
    QTest::qWait(100);
    EXPECT_EQ(model.searchText, QStringLiteral("cherry"));
    EXPECT_EQ(titles(model.files), QStringList{QStringLiteral("tree.txt")});
    EXPECT_EQ(model.pendingScans, 0);
    EXPECT_EQ(model.filesLeft, 0);
    EXPECT_EQ(model.history, (QStringList{QStringLiteral("cherry"), QStringLiteral("apple")}));

    searchAndWait(logic, model, QStringLiteral("apple"));
    EXPECT_EQ(model.files.size(), 40u);
    EXPECT_EQ(model.history, (QStringList{QStringLiteral("apple"), QStringLiteral("cherry")}));
}

// Files of items or sections deleted here and not yet uploaded are never
// shown; a file found by name shows even when its content does not match.
TEST_F(SearchTest, DeletedItemsAreNotResults)
{
    BookPtr book = addBook(QStringLiteral("Book"));
    SectionsPtr live = addSection(book, QStringLiteral("Live"));
    SectionsPtr gone = addSection(book, QStringLiteral("Gone"), -1);
    addFile(live, QStringLiteral("budget.txt"), QStringLiteral("Text"), QByteArray("nothing here"));
    addFile(live, QStringLiteral("old budget.txt"), QStringLiteral("Text"), QByteArray("x"), -1);
    addFile(gone, QStringLiteral("budget copy.txt"), QStringLiteral("Text"), QByteArray("x"));
    store();

    SearchPageModel model({});
    SearchLogic logic(&model);
    searchAndWait(logic, model, QStringLiteral("budget"));
    EXPECT_EQ(titles(model.files), QStringList{QStringLiteral("budget.txt")});
}

// Sections deleted here (and not yet uploaded) are no results, nor are
// sections found only through a deleted item or headline; a tapped result
// whose section was deleted meanwhile opens nothing, and deleted items
// neither preview nor count as the section's single file.
TEST_F(SearchTest, DeletedSectionsItemsAndHeadlinesAreNotResults)
{
    BookPtr book = addBook(QStringLiteral("Book"));
    addSection(book, QStringLiteral("Harbour live"));
    SectionsPtr gone = addSection(book, QStringLiteral("Harbour gone"), -1);
    addFile(gone, QStringLiteral("gone.txt"), QStringLiteral("Text"), QByteArray("x"));
    SectionsPtr byHeadline = addSection(book, QStringLiteral("Notes"));
    addHeadline(byHeadline, QStringLiteral("Harbour map"));
    SectionsPtr byDeletedHeadline = addSection(book, QStringLiteral("Plain"));
    addHeadline(byDeletedHeadline, QStringLiteral("Harbour lamp"), -1);
    SectionsPtr byDeletedItem = addSection(book, QStringLiteral("Other"));
    addFile(byDeletedItem, QStringLiteral("a.txt"), QStringLiteral("Text"), QByteArray("x"), -1);
    byDeletedItem->attachments.back()->sectionTitle = QStringLiteral("Harbour old");
    SectionsPtr deletedFileOnly = addSection(book, QStringLiteral("Harbour single"));
    addFile(deletedFileOnly, QStringLiteral("removed.txt"), QStringLiteral("Text"), QByteArray("x"), -1);
    store();

    QStringList opened;
    SearchPorts hooks;
    hooks.openViewer = [&](std::vector<FileOrWebSection> items, int) -> QCoro::Task<> {
        opened << QStringLiteral("viewer:") + items.front().file->originalFileName.value_or(QString());
        co_return;
    };
    hooks.openItemPage = [&](BookPtr, SectionsPtr section) -> QCoro::Task<> {
        opened << QStringLiteral("items:") + section->title.value_or(QString());
        co_return;
    };
    SearchPageModel model({});
    SearchLogic logic(&model, hooks);
    searchAndWait(logic, model, QStringLiteral("harbour"));
    EXPECT_EQ(sectionTitles(model.sections),
              (QStringList{QStringLiteral("Harbour live"), QStringLiteral("Harbour single"), QStringLiteral("Notes")}));
    for (const SectionsPtr &section : model.sections) {
        if (section->id == deletedFileOnly->id) {
            EXPECT_TRUE(section->attachments.empty());
        }
    }

    runTask(logic.openSection(gone));
    runTask(logic.openSection(deletedFileOnly));
    EXPECT_EQ(opened, QStringList{QStringLiteral("items:Harbour single")});
}

// While PDFs wait for the index, name and title matches show at once and
// the other files are read: the waiting PDFs hold no lane. Once the index
// reaches them, a hit inside a PDF opens the viewer at the page it is on.
TEST_F(SearchTest, FilesAreNotHeldUpByPdfsWaitingForTheIndex)
{
    BookPtr book = addBook(QStringLiteral("Book"));
    SectionsPtr section = addSection(book, QStringLiteral("Files"));
    std::vector<FilePtr> pdfs;
    for (int i = 0; i < SearchLogic::maxParallelChecks + 2; ++i) {
        const QString third = i == 0 ? QStringLiteral("The harbour at dawn") : QStringLiteral("Nothing here");
        pdfs.push_back(addFile(section, QStringLiteral("scan%1.pdf").arg(i), QStringLiteral("PDF"),
                               pdfWith({QStringLiteral("Cover"), QStringLiteral("Contents"), third})));
    }
    addFile(section, QStringLiteral("harbour plan.txt"), QStringLiteral("Text"), QByteArray("no match inside"));
    addFile(section, QStringLiteral("log.txt"), QStringLiteral("Text"), QByteArray("a harbour log"));
    store();

    // Every worker of the index is kept busy: the run stays at its first PDF.
    auto gate = std::make_shared<QSemaphore>(0);
    const int indexThreads = WorkerPools::pool(WorkerPool::PdfText).maxThreadCount();
    for (int i = 0; i < indexThreads; ++i)
        runOnWorker([gate] { gate->acquire(); }, WorkerPool::PdfText);
    struct Release {
        std::shared_ptr<QSemaphore> gate;
        int threads;
        ~Release() { gate->release(threads); }
    } release{gate, indexThreads};

    std::optional<int> page = -1;
    SearchPorts hooks;
    hooks.openViewer = [&](std::vector<FileOrWebSection> items, int) -> QCoro::Task<> {
        page = items.front().pdfPage;
        co_return;
    };
    SearchPageModel model({});
    SearchLogic logic(&model, hooks);
    logic.opened();
    runTask(logic.startSearch(QStringLiteral("harbour")));
    ASSERT_TRUE(waitUntil([&] { return model.files.size() == 2; }, 10000)) << titles(model.files).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(titles(model.files), (QStringList{QStringLiteral("harbour plan.txt"), QStringLiteral("log.txt")}));
    EXPECT_EQ(model.filesLeft, int(pdfs.size()));
    EXPECT_FALSE(model.fileSearchDone);

    gate->release(indexThreads);
    ASSERT_TRUE(waitUntil([&] { return model.fileSearchDone; }, 60000));
    EXPECT_EQ(titles(model.files),
              (QStringList{QStringLiteral("harbour plan.txt"), QStringLiteral("log.txt"), QStringLiteral("scan0.pdf")}));
    EXPECT_EQ(model.filesLeft, 0);

    runTask(logic.openFile(pdfs[0]));
    EXPECT_EQ(page, 2);
    runTask(logic.openFile(model.files.front()));
    EXPECT_EQ(page, std::nullopt);
    logic.closed();
}

// The history keeps an entry holding ";" whole across a restart (it is read
// back from books.db), one entry per text, most recent first.
TEST_F(SearchTest, HistorySurvivesARestart)
{
    store();
    SearchPageModel model({});
    SearchLogic logic(&model);
    searchAndWait(logic, model, QStringLiteral("a;b"));
    searchAndWait(logic, model, QStringLiteral("back\\slash"));
    searchAndWait(logic, model, QStringLiteral("a;b"));
    core.restart();
    EXPECT_EQ(runTask(SQLIteService::getInstance().getSearchHistory()),
              (QStringList{QStringLiteral("a;b"), QStringLiteral("back\\slash")}));

    // A value stored before entries were escaped reads as it did.
    runTask(SQLIteService::getInstance().insertConfig(DBConfigEntry(QStringLiteral("userSearchHistory"), QStringLiteral("one;two"))));
    EXPECT_EQ(runTask(SQLIteService::getInstance().getSearchHistory()), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    runTask(logic.clearHistory());
    EXPECT_TRUE(runTask(SQLIteService::getInstance().getSearchHistory()).isEmpty());
}

// A section with a single file opens that file alone; any other section
// its item page; a section gone from the store opens nothing.
TEST_F(SearchTest, OpeningASectionResult)
{
    BookPtr book = addBook(QStringLiteral("Book"));
    SectionsPtr single = addSection(book, QStringLiteral("Single"));
    addFile(single, QStringLiteral("only.txt"), QStringLiteral("Text"), QByteArray("x"));
    SectionsPtr several = addSection(book, QStringLiteral("Several"));
    addFile(several, QStringLiteral("one.txt"), QStringLiteral("Text"), QByteArray("x"));
    addHeadline(several, QStringLiteral("Heading"));
    store();

    QStringList opened;
    SearchPorts hooks;
    hooks.openViewer = [&](std::vector<FileOrWebSection> items, int) -> QCoro::Task<> {
        opened << QStringLiteral("viewer:") + items.front().file->originalFileName.value_or(QString());
        co_return;
    };
    hooks.openItemPage = [&](BookPtr, SectionsPtr section) -> QCoro::Task<> {
        opened << QStringLiteral("items:") + section->title.value_or(QString());
        co_return;
    };
    SearchPageModel model({});
    SearchLogic logic(&model, hooks);
    runTask(logic.openSection(single));
    runTask(logic.openSection(several));
    SectionsPtr stale = Sections::create();
    stale->id = newId();
    stale->bookId = book->id;
    runTask(logic.openSection(stale));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("viewer:only.txt"), QStringLiteral("items:Several")}));
}

// The background switch turns on only after OK; a dismissed warning
// leaves it off.
TEST_F(SearchTest, BackgroundSwitchNeedsConfirmation)
{
    store();
    std::optional<bool> answer;
    QString asked;
    SearchPorts hooks;
    hooks.confirm = [&](QString message) -> QCoro::Task<std::optional<bool>> {
        asked = message;
        co_return answer;
    };
    SearchPageModel model({});
    SearchLogic logic(&model, hooks);
    runTask(logic.setBackgroundIndex(true));
    EXPECT_FALSE(SearchUtil::instance().allowBackgroundRunning());
    EXPECT_EQ(asked, SearchLogic::backgroundWarning());
    answer = true;
    runTask(logic.setBackgroundIndex(true));
    EXPECT_TRUE(SearchUtil::instance().allowBackgroundRunning());
    runTask(logic.setBackgroundIndex(false));
    EXPECT_FALSE(SearchUtil::instance().allowBackgroundRunning());
    const auto stored = runTask(SQLIteService::getInstance().getConfig(QStringLiteral("pdfIndex")));
    ASSERT_TRUE(stored && stored->value);
    EXPECT_EQ(*stored->value, QStringLiteral("false"));
}

// Closing the page while checks run: they end without touching it.
TEST_F(SearchTest, ClosingThePageMidSearch)
{
    BookPtr book = addBook(QStringLiteral("Book"));
    SectionsPtr section = addSection(book, QStringLiteral("Texts"));
    for (int i = 0; i < 30; ++i)
        addFile(section, QStringLiteral("n%1.txt").arg(i), QStringLiteral("Text"), QByteArray(200000, 'z'));
    store();
    auto *model = new SearchPageModel({});
    auto logic = std::make_unique<SearchLogic>(model);
    logic->opened();
    runTask(logic->startSearch(QStringLiteral("needle")));
    logic->closed();
    logic.reset();
    delete model;
    QTest::qWait(300);
    EXPECT_FALSE(SearchUtil::instance().enable());
}
