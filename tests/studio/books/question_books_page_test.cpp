// The studio's books and results tabs and their dialogs as widgets,
// offscreen under the navigator: the grid lays whole tiles out centred, a
// tap opens the book, the edit view draws its buttons in the colours of the
// selection, the header dialog saves through its fields and the keyboard,
// the publish prompt answers with its check box, and the results tab shows
// what the loopback server reports and asks again on refresh.

#include "studio/studio_fixture.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "app/studio/books/confirm_update_revision_dialog.h"
#include "app/studio/books/question_book_basic_dialog.h"
#include "app/studio/books/question_book_grid_model.h"
#include "app/studio/books/question_book_grid_view.h"
#include "app/studio/books/question_book_tile_delegate.h"
#include "app/studio/books/question_books_tab.h"
#include "app/studio/results/question_result_list_box.h"
#include "app/studio/results/question_results_tab.h"
#include "app/studio/home/questions_home_page.h"
#include "app/studio/home/studio_bottom_bar.h"
#include "app/studio/home/studio_style.h"
#include "app/studio/home/studio_tab_row.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "server/folvanex_server.h"
#include "support/signed_in_client.h"
#include "questions/question_book_database.h"
#include "base/async.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// Sends synthetic mouse and key events to the studio's widgets and reads the outcome from those
// widgets, the state scope and the answers the dialogs return. SetUp gives a test a fresh scope
// and navigator. Grid tests then call open(), which stores books, pushes the page and waits for
// the rows; the tile helpers dereference that page, so they come after it. Dialog tests push no
// page: a coroutine opens the dialog, the test polls until it is on top, works it, then polls
// shared storage for the answer. The results fixture adds a signed-in client and canned server
// replies.
class QuestionBooksPageTest : public StudioFixture {
protected:
    // Handed to the page by address in place of the global model; the tests here emit nothing from
    // it.
    StateHolderBase global;
    std::unique_ptr<StateScope> scope;
    std::unique_ptr<Navigator> navigator;
    // Borrowed from navigator, so it is valid only until TearDown resets that.
    Navigator *nav = nullptr;
    // Null until open() or a test body creates the page; tab(), grid() and results() dereference
    // it unchecked.
    QuestionsHomePage *page = nullptr;
    // Counts calls of the hook that open() installs, so it moves only in tests that went through
    // open().
    int pagesOpened = 0;

    void SetUp() override
    {
        StudioFixture::SetUp();
        scope = std::make_unique<StateScope>();
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(850, 760);
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave dialogs open. Rejecting them lets
        // the coroutines waiting on them finish while the scope still exists, and the limit of
        // five keeps a dialog that will not close from hanging the run.
        for (int i = 0; i < 5 && nav && nav->topDialog(); ++i) {
            nav->topDialog()->reject();
            QApplication::processEvents();
        }
        // The page was built on *scope, so the navigator goes first and the scope after it.
        navigator.reset();
        scope.reset();
        StudioFixture::TearDown();
    }
    // Writes straight to Ann's database, past the page and its model. Called before the page is
    // built, as open() does, the book is there for the first load.
    QuestionBook storeBook(const QString &title, std::optional<QString> defaultCover = std::nullopt)
    {
        QuestionBook book(title, QStringLiteral("Exam"), 30, std::move(defaultCover));
        book.userId = annId;
        return runTask(QuestionBookDatabase(annId).insertQuestionBook(std::move(book)));
    }
    // Must return void, as ASSERT_TRUE requires. A failed wait leaves only this function, not the
    // test that called it.
    void open(int books)
    {
        for (int i = 0; i < books; ++i)
            storeBook(QStringLiteral("Book %1").arg(i));
        // Set before the page is constructed, so that it comes up on the books tab.
        scope->questionsViewStateProvider.set(QuestionsViewState::books);
        page = new QuestionsHomePage(*scope, &global, studio);
        nav->push(page, Navigator::homeRoute());
        nav->show();
        // The rows arrive asynchronously, and tile positions mean nothing until the model holds
        // them.
        ASSERT_TRUE(waitUntil([&] { return tab().gridModel()->rowCount() == books; }));
        // Replaces the real page opening with a counter that finishes at once, so the books tab
        // stays in front after a tap.
        tab().logic().openBookPage = [this]() -> QCoro::Task<> {
            ++pagesOpened;
            co_return;
        };
        QApplication::processEvents();
    }
    QuestionBooksTab &tab() { return *page->booksTab(); }
    QuestionBookGridView &grid() { return *tab().gridView(); }
    // Takes the cell in viewport coordinates, narrows it to the tile drawn inside, then maps the
    // corner into the page. The result can therefore be compared with the window's width.
    QRect tileInPage(int row)
    {
        // Item views put their layout off; forcing it here keeps cellRect() from answering with
        // positions from before a resize or a model change.
        grid().doItemsLayout();
        const QRect cell = grid().cellRect(row);
        const QRectF tile = grid().tiles()->tileRect(cell);
        return QRect(grid().viewport()->mapTo(page, tile.topLeft().toPoint()), tile.size().toSize());
    }
    void clickTile(int row)
    {
        grid().doItemsLayout();
        // The event goes to the viewport, which is where an item view takes its mouse input. Press
        // and release fall on the same point, so this is a tap and not a pull.
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(row).center());
        QApplication::processEvents();
    }
};

TEST_F(QuestionBooksPageTest, TheGridLaysWholeTilesOutCentredAndATapOpensTheBook)
{
    open(3);
    EXPECT_EQ(page->shownView(), &tab());
    EXPECT_DOUBLE_EQ(grid().tiles()->tileWidth(), 366);
    // Two tiles of 366, 24 apart, centred in 850: from 47 to 803.
    const QRect first = tileInPage(0);
    const QRect second = tileInPage(1);
    // The two tiles and their gap take 366 + 24 + 366 = 756, which leaves 94 of 850, or 47 on each
    // side.
    EXPECT_EQ(first.left(), 47);
    EXPECT_EQ(second.left(), 47 + 366 + 24);
    EXPECT_EQ(first.top(), second.top());
    EXPECT_EQ(first.height(), 275); // 3/4 of 366, rounded to whole pixels
    // A third tile would need 3 * 366 + 2 * 24 = 1146 pixels, so it wraps to the next row.
    EXPECT_GT(tileInPage(2).top(), first.bottom());

    clickTile(1);
    EXPECT_EQ(pagesOpened, 1);
    // Stops the test here if the tap set no current book, since the next line dereferences it.
    ASSERT_TRUE(scope->currentQuestionBookProvider.value());
    EXPECT_EQ(scope->currentQuestionBookProvider.value()->title, QStringLiteral("Book 1"));

    // A narrow window: the size state's smaller tiles, one to a row.
    nav->resize(400, 760);
    QApplication::processEvents();
    // Two tiles of 268 would need at least 536 pixels, more than the 400 there are, hence the
    // single column checked below.
    ASSERT_TRUE(waitUntil([&] { return grid().tiles()->tileWidth() == 268; }));
    QApplication::processEvents();
    EXPECT_GT(tileInPage(1).top(), tileInPage(0).bottom());
}

// Pulling the grid down from its top shows the refresh indicator under the
// finger, and once let go far enough it refreshes: the indicator turns until
// the reload is over, and long enough to be seen when the reload is instant.
TEST_F(QuestionBooksPageTest, PullingTheGridDownShowsTheRefresh)
{
    open(2);
    QWidget *viewport = grid().viewport();
    QWidget *indicator = grid().refreshIndicator();
    int refreshes = 0;
    QObject::connect(&grid(), &QuestionBookGridView::refreshRequested, [&] { ++refreshes; });
    const QPoint start(viewport->width() / 2, 20);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // A press alone is not yet a pull; the indicator waits for movement.
    EXPECT_FALSE(indicator->isVisible());
    QTest::mouseMove(viewport, start + QPoint(0, 40));
    EXPECT_TRUE(indicator->isVisible()) << "the pull shows the indicator coming";
    // Goes 20 pixels past the threshold, so the release counts as a full pull.
    QTest::mouseMove(viewport, start + QPoint(0, QuestionBookGridView::pullDistance + 20));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, QuestionBookGridView::pullDistance + 20));
    // Checked before any events are processed: the signal has to come from within the release
    // itself.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(pagesOpened, 0) << "a pull is no tap on a tile";
    QApplication::processEvents();
    EXPECT_TRUE(indicator->isVisible()) << "a refresh is seen";
    ASSERT_TRUE(waitUntil([&] { return !indicator->isVisible(); }, 3000));

    // A short pull only shows the indicator coming and takes it back.
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, start + QPoint(0, 30));
    EXPECT_TRUE(indicator->isVisible());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 30));
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_EQ(refreshes, 1);
}

TEST_F(QuestionBooksPageTest, TheEditViewMarksBooksAndColoursItsButtons)
{
    open(2);
    QTest::mouseClick(tab().editButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(tab().editing());
    EXPECT_FALSE(tab().tabRow()->isVisible());
    EXPECT_TRUE(tab().bottomBar()->isVisible());
    EXPECT_EQ(tab().selectAllButton()->text(), QStringLiteral("Select All"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tab().bottomBar()->colour(i), StudioStyle::inactive) << i;

    clickTile(0);
    // The mark is waited for, as it need not be set by the time the click returns.
    ASSERT_TRUE(waitUntil([&] { return tab().logic().selectedCount() == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(pagesOpened, 0);
    // The label flips as soon as one book is marked, here one of two, not only when all are.
    EXPECT_EQ(tab().selectAllButton()->text(), QStringLiteral("Unselect all"));
    EXPECT_EQ(tab().bottomBar()->colour(0), StudioStyle::active);
    EXPECT_EQ(tab().bottomBar()->colour(1), StudioStyle::active);
    EXPECT_EQ(tab().bottomBar()->colour(3), StudioStyle::deleteActive);

    // In the edit view a tap adds to the selection, so two books are now marked.
    clickTile(1);
    QApplication::processEvents();
    EXPECT_EQ(tab().bottomBar()->colour(1), StudioStyle::inactive); // Editor: exactly one
    EXPECT_EQ(tab().bottomBar()->colour(2), StudioStyle::active);

    // Escape leaves the edit view as Done does; the marks stay.
    QTest::keyClick(&tab(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(tab().editing());
    EXPECT_EQ(tab().logic().selectedCount(), 2);
}

TEST_F(QuestionBooksPageTest, TilesShowTheirCoverAndPublishedState)
{
    // No page is opened here: the path and state functions are static and work on the record
    // alone.
    QuestionBook plain = storeBook(QStringLiteral("Plain"));
    QuestionBook fifth = storeBook(QStringLiteral("Fifth"), QStringLiteral("DefaultCover5"));
    QuestionBook own = storeBook(QStringLiteral("Own"));
    // cover() takes its path from this entry, so it has to be set before the file is written
    // there.
    own.additionalValues["coverFileName"] = "0a1b2c3d-0000-4000-8000-0000000000c1.jpg";
    write(own.cover(), "picture");
    own.published = true;
    // Equal times mean the published version is current, state 1. An unpublished book gives 0, and
    // an update later than the publishing gives 2.
    own.publishedTime = own.updateTime;
    EXPECT_EQ(QuestionBookGridModel::coverPathOf(plain), QStringLiteral(":/covers/cover_default_2.svg"));
    EXPECT_EQ(QuestionBookGridModel::coverPathOf(fifth), QStringLiteral(":/covers/cover_default_5.svg"));
    EXPECT_EQ(QuestionBookGridModel::coverPathOf(own), own.cover());
    EXPECT_EQ(QuestionBookGridModel::publishedStateOf(plain), 0);
    EXPECT_EQ(QuestionBookGridModel::publishedStateOf(own), 1);
    // A minute ahead, so the time differs clearly from publishedTime even if the whole test runs
    // within one second. Only the copy in memory changes.
    own.updateTime = FormatUtil::getTimeFormat(QDateTime::currentDateTime().addSecs(60));
    EXPECT_EQ(QuestionBookGridModel::publishedStateOf(own), 2);
    // A cover file gone since: the built-in cover.
    QFile::remove(own.cover());
    EXPECT_EQ(QuestionBookGridModel::coverPathOf(own), QStringLiteral(":/covers/cover_default_2.svg"));
}

TEST_F(QuestionBooksPageTest, TheHeaderDialogSavesWhatIsTypedAndCancelAnswersNothing)
{
    nav->show();
    // Two levels: the outer optional fills once the dialog has answered, and the pointer inside is
    // null on cancel. It is shared because the coroutine may still write to it after a failed
    // assertion has ended the test body.
    auto result = std::make_shared<std::optional<QuestionBookPtr>>();
    // The lambda captures nothing and takes its storage as a parameter. Parameters are kept in the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    fireAndForget([](std::shared_ptr<std::optional<QuestionBookPtr>> out) -> QCoro::Task<> {
        // Named locals live in the coroutine frame, so they last for as long as the dialog is
        // open.
        const QString type = QStringLiteral("Exam");
        const QuestionBookPtr none;
        *out = co_await QuestionBookBasicDialog::open(none, type);
    }(result));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QuestionBookBasicDialog *>(nav->topDialog()) != nullptr; }));
    auto *dialog = qobject_cast<QuestionBookBasicDialog *>(nav->topDialog());
    EXPECT_EQ(dialog->heading()->text(), QStringLiteral("Create Question Book"));
    EXPECT_EQ(nav->window()->focusWidget(), dialog->titleField());
    QTest::keyClicks(dialog->titleField(), QStringLiteral("Fire drill"));
    EXPECT_EQ(dialog->preview()->shownTitle(), QStringLiteral("Fire drill"));
    dialog->timeField()->clear();
    // The field drops the letter and keeps the digits.
    QTest::keyClicks(dialog->timeField(), QStringLiteral("2x5"));
    EXPECT_EQ(dialog->timeField()->text(), QStringLiteral("25"));
    EXPECT_EQ(dialog->preview()->shownLine(), QStringLiteral("Time: 25 Min  Question: 0"));
    EXPECT_EQ(dialog->preview()->shownBadge(), QStringLiteral("EXAMINATION"));
    QTest::mouseClick(dialog->showResultButton(), Qt::LeftButton);
    // Return in a field saves, with no button clicked.
    QTest::keyClick(dialog->timeField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // A null pointer here would mean a cancel, and the lines below dereference it.
    ASSERT_TRUE(**result);
    EXPECT_EQ((**result)->title, QStringLiteral("Fire drill"));
    EXPECT_EQ((**result)->time, 25);
    EXPECT_EQ((**result)->type, QStringLiteral("Exam"));
    EXPECT_TRUE((**result)->showResult());

    // Cancel: no answer, the record untouched.
    auto book = std::make_shared<QuestionBook>(QStringLiteral("Kept"), QStringLiteral("Ques"), 5, std::nullopt);
    auto cancelled = std::make_shared<std::optional<QuestionBookPtr>>();
    fireAndForget([](QuestionBookPtr given, std::shared_ptr<std::optional<QuestionBookPtr>> out) -> QCoro::Task<> {
        const QString noType;
        *out = co_await QuestionBookBasicDialog::open(given, noType);
    }(book, cancelled));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QuestionBookBasicDialog *>(nav->topDialog()) != nullptr; }));
    dialog = qobject_cast<QuestionBookBasicDialog *>(nav->topDialog());
    QTest::keyClicks(dialog->titleField(), QStringLiteral(" changed"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cancelled->has_value(); }));
    // The answer has arrived, but it holds a null pointer.
    EXPECT_FALSE(**cancelled);
    EXPECT_EQ(book->title, QStringLiteral("Kept"));
}

TEST_F(QuestionBooksPageTest, ThePublishPromptAnswersWithItsCheckBox)
{
    nav->show();
    struct Case {
        bool untick;
        bool ok;
        // True for OK with the box ticked, false for OK with it unticked, empty when the prompt is
        // dismissed.
        std::optional<bool> answer;
    };
    const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, std::nullopt}};
    for (const Case &c : cases) {
        // The outer optional says that the prompt has finished. Without it, a dismissal, which is
        // itself an empty optional, could not be told from no answer yet.
        auto answer = std::make_shared<std::optional<std::optional<bool>>>();
        fireAndForget([](std::shared_ptr<std::optional<std::optional<bool>>> out) -> QCoro::Task<> {
            *out = co_await ConfirmUpdateRevisionDialog::open();
        }(answer));
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ConfirmUpdateRevisionDialog *>(nav->topDialog()) != nullptr; }));
        auto *dialog = qobject_cast<ConfirmUpdateRevisionDialog *>(nav->topDialog());
        // Clicked where it is drawn, so once it is laid out and shown.
        ASSERT_TRUE(waitUntil([&] { return dialog->checkBox()->isVisible() && !dialog->checkBox()->size().isEmpty(); }));
        // The box starts ticked, so the first case needs no key press to answer true.
        EXPECT_TRUE(dialog->checkBox()->isChecked());
        if (c.untick)
            QTest::keyClick(dialog->checkBox(), Qt::Key_Space);
        if (c.ok)
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, c.answer);
    }
}

class QuestionResultsPageTest : public QuestionBooksPageTest {
protected:
    void SetUp() override
    {
        QuestionBooksPageTest::SetUp();
        const QString userId = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        // Gives the client the user's session cookie and the loopback address, so it has to run
        // before a page asks for results.
        connectClient(server.issueCookie(userId), server.baseUrl());
    }
    // Builds one examination row of a reply. The count is a number but the average is text, and
    // the cover is a base64 picture, empty for none.
    static Json exam(const char *id, const char *name, int examinees, const char *average, const char *cover = "",
                     Json defaultCover = nullptr)
    {
        return Json{{"bookId", id},           {"questionBookName", name}, {"examineeNumber", examinees},
                    {"averagePoint", average}, {"bookCoverImage", cover},  {"defaultCover", defaultCover}};
    }
    QuestionResultsTab &results() { return *page->resultsTab(); }
};

TEST_F(QuestionResultsPageTest, TheResultsShowWhatTheServerReportsAndRefreshAsksAgain)
{
    // One solid colour, so a sampled pixel is red however the cover is scaled.
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    red.save(&buffer, "PNG");
    // Kept in a variable because exam() is given only a pointer into it.
    const std::string cover = png.toBase64().toStdString();
    // Both replies are set before the page exists, since it asks for them when it loads.
    server.setReply("/api/getLastExaminationResult",
                    Json{{"code", 200},
                         {"response", Json::array({exam("b1:3", "Fire drill", 4, "72.5", cover.c_str()),
                                                   exam("b2", "Safety", 2, "90", "", "DefaultCover5")})}});
    server.setReply("/api/getLastQuestionnaireResult", Json{{"code", 200}, {"response", Json::array()}});
    scope->questionsViewStateProvider.set(QuestionsViewState::question_result);
    page = new QuestionsHomePage(*scope, &global, studio);
    nav->push(page, Navigator::homeRoute());
    nav->show();
    ASSERT_TRUE(waitUntil([&] { return results().examList()->rowCount() == 2; }));
    EXPECT_EQ(page->shownView(), &results());
    // The revision column is the part of the id after the colon: "b1:3" gives 3.
    EXPECT_EQ(results().examList()->rowTexts(0), (QStringList{"Fire drill", "3", "4", "72.5"}));
    // No revision after a colon: shown as absent.
    EXPECT_EQ(results().examList()->rowTexts(1), (QStringList{"Safety", "-", "2", "90"}));
    EXPECT_EQ(results().examList()->rowCover(0).pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(results().questionnaireList()->rowCount(), 0);
    ASSERT_TRUE(results().questionnaireList()->emptyLabel());
    EXPECT_EQ(results().questionnaireList()->emptyLabel()->text(), QStringLiteral("No results"));

    // The row's button hands the whole id to the download dialog.
    QStringList asked;
    // Stands in for the download dialog. It runs to its end within the click, so the arguments can
    // be checked without waiting.
    results().logic().openDownload = [&](QString id, QString name) -> QCoro::Task<> {
        asked << id << name;
        co_return;
    };
    QTest::mouseClick(results().examList()->downloadButton(0), Qt::LeftButton);
    EXPECT_EQ(asked, (QStringList{"b1:3", "Fire drill"}));

    // Refresh: the new counts appear without leaving the tab.
    server.setReply("/api/getLastExaminationResult",
                    Json{{"code", 200}, {"response", Json::array({exam("b1:3", "Fire drill", 5, "75")})}});
    server.setReply("/api/getLastQuestionnaireResult",
                    Json{{"code", 200}, {"response", Json::array({Json{{"bookId", "q1:1"}, {"questionBookName", "Canteen"},
                                                                       {"questionnaireNumber", 8}}})}});
    QTest::mouseClick(results().refreshButton(), Qt::LeftButton);
    // Both counts differ from before, 2 to 1 and 0 to 1, so the wait cannot be met by the old
    // rows.
    ASSERT_TRUE(waitUntil([&] {
        return results().examList()->rowCount() == 1 && results().questionnaireList()->rowCount() == 1;
    }));
    EXPECT_EQ(results().examList()->rowTexts(0), (QStringList{"Fire drill", "3", "5", "75"}));
    // A questionnaire row has no average, hence three columns.
    EXPECT_EQ(results().questionnaireList()->rowTexts(0), (QStringList{"Canteen", "1", "8"}));

    // A reply that is not a success empties the list; a malformed one says so.
    server.setReply("/api/getLastExaminationResult", Json{{"code", 500}, {"message", "down"}});
    // The code reports success, but text stands where a number belongs.
    server.setReply("/api/getLastQuestionnaireResult",
                    Json{{"code", 200}, {"response", Json::array({Json{{"questionnaireNumber", "many"}}})}});
    QTest::mouseClick(results().refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return results().examList()->rowCount() == 0 && results().questionnaireList()->rowCount() == 0;
    }));
    EXPECT_EQ(results().examList()->emptyLabel()->text(), QStringLiteral("No results"));
    // The line break shows that a further line follows the usual text, unlike the bare label of
    // the failed reply above.
    EXPECT_TRUE(results().questionnaireList()->emptyLabel()->text().startsWith(QStringLiteral("No results\n")));
    // The loading count has to return to zero after the failed and the malformed reply too.
    EXPECT_TRUE(waitUntil([] { return LoadingManager::count() == 0; }));
}

} // namespace
