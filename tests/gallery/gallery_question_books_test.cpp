// The studio's question books and results in the screen gallery: the book
// grid (built-in covers, a picture cover, published and changed marks), its
// edit view with two books marked, the empty grid, the results tab with the
// server's summaries, and the header dialog (both panes), the publish
// prompt and the result download dialog; in both languages, the tabs at the
// widths where the studio's sizes change (316 and 414) and a wide window.

#include "gallery_fixture.h"
#include "support/app/gallery.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include "app/session/state_scope.h"
#include "app/studio/books/confirm_update_revision_dialog.h"
#include "app/studio/books/question_book_basic_dialog.h"
#include "app/studio/books/question_book_grid_model.h"
#include "app/studio/books/question_book_grid_view.h"
#include "app/studio/books/question_books_tab.h"
#include "app/studio/results/question_reslut_export_dialog.h"
#include "app/studio/results/question_result_list_box.h"
#include "app/studio/results/question_results_tab.h"
#include "app/studio/home/questions_home_page.h"
#include "account/user_bean.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "account/record_context.h"
#include "server/folvanex_server.h"
#include "support/signed_in_client.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/question_book_database.h"
#include "base/format_util.h"

#include <QPushButton>
#include <QTest>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

namespace {

// 315 lies one pixel below the 316 step, 414 sits exactly on the other step and 850 stands for a
// wide window. A change to either step in the studio needs the matching width changed here, or the
// shots stop covering both sides of it.
const int studioWidths[] = {315, 414, 850};
constexpr int studioHeight = 760;

// One row of the book grid. The title is picked by language when the book is built, and a null
// `cover` leaves the book without a picture or a built-in cover.
struct Sample {
    const char *en;
    const char *ja;
    const char *type;
    int minutes;
    const char *cover; // a built-in cover, "picture" or none
    // With 1 the publish time equals the book's update time, with 2 it lies two days before it;
    // `fill` turns the number into those times.
    int published;     // 0 no, 1 unchanged, 2 changed since
};

// The row count is also what `shoot` waits for, so rows can be added freely, but the selecting
// test needs at least three books. The last row has an empty title and zero minutes, to show a
// card with nothing filled in.
const Sample samples[] = {
    {"Workshop Safety Check", "作業場の安全確認", "Exam", 20, "picture", 1},
    {"Training Feedback", "研修アンケート", "Ques", 10, "DefaultCover5", 2},
    {"Fire Drill Review: evacuation routes, assembly points and the roll call", "避難訓練の振り返り：避難経路・集合場所・点呼",
     "Exam", 30, "DefaultCover9", 0},
    {"Canteen Survey", "社員食堂アンケート", "Ques", 5, nullptr, 0},
    {"", "", "Exam", 0, "DefaultCover11", 0},
};

// Each test gets its own home folder and a signed-in user. `shoot` carries the book tests: per
// language it rewrites the database through `fill`, then per width it builds a new studio page
// over a new scope, waits for the list and the covers, and takes the picture.
class QuestionBooksGallery : public ::testing::Test {
protected:
    TempHome home;
    // Static, because the capture-free callback given to `core` and the static `fill` both read
    // it.
    inline static std::optional<UserBean> signedIn;
    // The callback is asked at call time, so the user that SetUp assigns after this member is
    // built is still the one returned. `home` is declared first and therefore outlives `core`.
    TestCore core{{.signedInUser = [] { return signedIn; }}};

    void SetUp() override
    {
        // Database connections are process-wide state, so those left by an earlier test are closed
        // before the question folders are set up for this one.
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
        UserBean user;
        user.userId = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
        user.firstName = QStringLiteral("Ann");
        user.lastName = QStringLiteral("Lee");
        signedIn = user;
    }
    void TearDown() override
    {
        // Lets events still queued by the closed pages run while the databases are open, and only
        // then closes them.
        QApplication::processEvents();
        DatabaseProvider::closeAllForTesting();
    }

    // A picture cover drawn here: a sky with a low sun.
    static void drawCover(const QString &path)
    {
        // 732 by 549 is a 4:3 picture.
        QImage image(732, 549, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, image.height());
        sky.setColorAt(0, QColor(0x2B, 0x5F, 0x8C));
        sky.setColorAt(1, QColor(0xF2, 0xA6, 0x5A));
        p.fillRect(image.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xE0, 0x8A));
        p.drawEllipse(QPointF(520, 380), 70, 70);
        p.setBrush(QColor(0x3A, 0x3F, 0x44));
        // The ground starts at 430 and is 119 high, so it ends at the lower edge, 549. The sun
        // reaches from 310 to 450, and being painted earlier it loses its lowest 20 pixels behind
        // the ground, which makes it look low.
        p.drawRect(0, 430, image.width(), 119);
        // Painting is finished before the image is read for saving.
        p.end();
        // QImage::save does not create folders, so the parent folder has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        image.save(path, "JPG");
    }

    // The books in the active language, replacing what was there.
    static void fill(bool withBooks)
    {
        const QString userId = *signedIn->userId;
        QuestionBookDatabase database(userId);
        // The home is shared by both languages of a test. Without this clearing the second pass
        // would add five more books to the five of the first, and the wait in `shoot` for exactly
        // five would never be met.
        for (const QuestionBook &book : runTask(database.getQuestionBooks(userId)))
            runTask(database.deleteQuestionBook(*book.id));
        if (!withBooks)
            return;
        for (const Sample &s : samples) {
            QuestionBook book(sampleText(s.en, s.ja), QString::fromLatin1(s.type), s.minutes, std::nullopt);
            book.userId = userId;
            book.owner = userId;
            // The number of questions is derived from the minutes so that the cards differ: 20
            // minutes give 3 + 6 = 9 questions, 10 give 6, 30 give 5, 5 give 8 and 0 gives 3.
            std::vector<Question> questions(size_t(3 + s.minutes % 7));
            for (Question &q : questions)
                q.questionId = UuidUtil::newV4UuidString();
            book.questions = questions;
            if (s.cover && QString::fromLatin1(s.cover) == QLatin1String("picture")) {
                // The file name is stored before cover() is asked for the path to draw to, and the
                // picture is on disk before the book is inserted.
                book.additionalValues["coverFileName"] = toStd(UuidUtil::newV4UuidString() + QStringLiteral(".jpg"));
                drawCover(book.cover());
                book.coverUpdateTime = FormatUtil::getTimeFormat();
            } else if (s.cover) {
                book.defaultCover = QString::fromLatin1(s.cover);
            }
            // The book is moved into the call, so the returned one replaces it; the publishing
            // steps below need its id and update time.
            book = runTask(database.insertQuestionBook(std::move(book)));
            if (s.published) {
                // An unchanged book is published at its own update time. A changed one is
                // published two days ago, which makes its last update later than its publication.
                const QString time = s.published == 1 ? *book.updateTime
                                                      : FormatUtil::getTimeFormat(QDateTime::currentDateTime().addDays(-2));
                runTask(database.publish(*book.id, userId, time));
                if (s.published == 2) {
                    // publish() receives just the id, the user and the time, so this local copy
                    // knows nothing of it. Both fields are set by hand so that writing the whole
                    // book back carries the published state with it.
                    book.published = true;
                    book.publishedTime = time;
                    runTask(database.updateQuestionBook(book));
                }
            }
        }
    }

    // The studio on its books (or results) view, in each language and at
    // each width; `prepare` puts it into the state shot.
    void shoot(const QString &name, bool withBooks, QuestionsViewState view,
               const std::function<void(StateScope &, QuestionsHomePage &)> &prepare = {})
    {
        Gallery::inEachLanguage([&] {
            // Filled inside the language callback, since the titles are stored as plain text in
            // whichever language is active at that moment.
            fill(withBooks);
            for (int width : studioWidths) {
                // New state for each width, so a selection made by `prepare` does not carry over
                // to the next one. Both objects are declared before the page and outlive it.
                StateHolderBase global;
                StateScope scope;
                // Set before the page is built, so the page starts in this view.
                scope.questionsViewStateProvider.set(view);
                QuestionsHomePage page(scope, &global, StudioPorts{});
                page.resize(width, studioHeight);
                const int expected = withBooks ? int(std::size(samples)) : 0;
                waitUntil([&] { return int(scope.questionBookList().state().size()) == expected; });
                // Comes after the wait for the list, because a `prepare` callback may index into
                // the loaded books.
                if (prepare)
                    prepare(scope, page);
                page.show();
                // The covers are decoded on workers: the shot waits for them.
                waitUntil([] { return false; }, 50);
                // The 50 ms before this give the shown page time to ask for its covers, this call
                // waits for the workers, and the 50 ms after it let the finished covers reach the
                // cards. The condition in both short waits is never true, so they run for their
                // full time.
                page.booksTab()->gridView()->covers().waitForDone();
                waitUntil([] { return false; }, 50);
                Gallery::shoot(page, name, width, studioHeight);
            }
        });
    }
};

TEST_F(QuestionBooksGallery, BooksGrid) { shoot(QStringLiteral("studio-books-grid"), true, QuestionsViewState::books); }

TEST_F(QuestionBooksGallery, BooksEmpty) { shoot(QStringLiteral("studio-books-empty"), false, QuestionsViewState::books); }

TEST_F(QuestionBooksGallery, BooksSelecting)
{
    shoot(QStringLiteral("studio-books-selecting"), true, QuestionsViewState::edit_books,
          [](StateScope &scope, QuestionsHomePage &) {
              const std::vector<QuestionBook> &books = scope.questionBookList().state();
              // The first and third books are marked, which leaves an unmarked card between them
              // for comparison.
              scope.questionBookList().toggle(*books[0].id);
              scope.questionBookList().toggle(*books[2].id);
          });
}

TEST_F(QuestionBooksGallery, Results)
{
    // Declared first so that the server outlives the pages that query it. It must be started
    // before its base URL is handed to the client.
    FolvanexServer server;
    ASSERT_TRUE(server.start());
    const QString userId = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    connectClient(server.issueCookie(userId), server.baseUrl());
    // The server sends covers as base64 text inside the JSON, so the drawn file is read and
    // encoded once and reused in both languages.
    QByteArray cover;
    {
        const QString path = home.path() + QStringLiteral("/cover.jpg");
        drawCover(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        cover = file.readAll().toBase64();
    }
    Gallery::inEachLanguage([&] {
        // Built per language because the book names are part of the reply. Rows with a picture
        // have a null `defaultCover`, and the row with a built-in cover has an empty
        // `bookCoverImage`, so both kinds of cover appear.
        const Json exams = Json::array(
            {Json{{"bookId", "b1:2"}, {"questionBookName", toStd(sampleText("Workshop Safety Check", "作業場の安全確認"))},
                  {"examineeNumber", 12}, {"averagePoint", "78.5"}, {"bookCoverImage", cover.toStdString()},
                  {"defaultCover", nullptr}},
             Json{{"bookId", "b1:1"}, {"questionBookName", toStd(sampleText("Workshop Safety Check", "作業場の安全確認"))},
                  {"examineeNumber", 31}, {"averagePoint", "70.2"}, {"bookCoverImage", cover.toStdString()},
                  {"defaultCover", nullptr}},
             Json{{"bookId", "b3:1"}, {"questionBookName", toStd(sampleText("Fire Drill Review", "避難訓練の振り返り"))},
                  {"examineeNumber", 4}, {"averagePoint", "91"}, {"bookCoverImage", ""}, {"defaultCover", "DefaultCover9"}}});
        const Json questionnaires = Json::array(
            {Json{{"bookId", "b2:1"}, {"questionBookName", toStd(sampleText("Training Feedback", "研修アンケート"))},
                  {"questionnaireNumber", 27}, {"bookCoverImage", ""}, {"defaultCover", "DefaultCover5"}}});
        // Both replies are in place before the first page of this language is built and asks for
        // them.
        server.setReply("/api/getLastExaminationResult", Json{{"code", 200}, {"response", exams}});
        server.setReply("/api/getLastQuestionnaireResult", Json{{"code", 200}, {"response", questionnaires}});
        for (int width : studioWidths) {
            StateHolderBase global;
            StateScope scope;
            scope.questionsViewStateProvider.set(QuestionsViewState::question_result);
            QuestionsHomePage page(scope, &global, StudioPorts{});
            page.resize(width, studioHeight);
            // The row counts match the replies above: three exams and one questionnaire. A failed
            // ASSERT in a lambda leaves just that lambda, so the remaining widths of this language
            // are skipped while the test itself goes on.
            ASSERT_TRUE(waitUntil([&] {
                return page.resultsTab()->examList()->rowCount() == 3
                       && page.resultsTab()->questionnaireList()->rowCount() == 1;
            }));
            waitUntil([] { return false; }, 50);
            Gallery::shoot(page, QStringLiteral("studio-results"), width, studioHeight);
        }
    });
}

TEST_F(QuestionBooksGallery, HeaderDialog)
{
    shootNavigator(QStringLiteral("question-book-header"), [](Navigator *nav) {
        // No book and a type: the dialog for a new exam. The second shot passes an existing book
        // and an empty type instead.
        auto *dialog = new QuestionBookBasicDialog(nullptr, QStringLiteral("Exam"));
        nav->openDialog(dialog, dialog->routeOptions());
        dialog->titleField()->setText(sampleText("Workshop Safety Check", "作業場の安全確認"));
        dialog->timeField()->setText(QStringLiteral("20"));
    });
    shootNavigator(QStringLiteral("question-book-header-covers"), [](Navigator *nav) {
        auto book = std::make_shared<QuestionBook>(sampleText("Training Feedback", "研修アンケート"), QStringLiteral("Ques"), 10,
                                                   QStringLiteral("DefaultCover5"));
        book->additionalValues["creator_firstName"] = "Ann";
        auto *dialog = new QuestionBookBasicDialog(book, QString());
        nav->openDialog(dialog, dialog->routeOptions());
        // The dialog is switched to its cover pane after opening, and the last callback lets 400
        // ms pass before the picture is taken.
        dialog->showCoverPane();
    }, [] { waitUntil([] { return false; }, 400); });
}

TEST_F(QuestionBooksGallery, PublishPrompt)
{
    shootNavigator(QStringLiteral("question-book-publish"), [](Navigator *nav) {
        auto *dialog = new ConfirmUpdateRevisionDialog;
        Navigator::DialogOptions options;
        options.barrierDismissible = false;
        nav->openDialog(dialog, options);
    });
}

TEST_F(QuestionBooksGallery, ResultDownloadDialog)
{
    shootNavigator(QStringLiteral("question-result-download"), [](Navigator *nav) {
        auto *dialog = new QuestionReslutExportDialog(QStringLiteral("b1:2"), sampleText("Workshop Safety Check", "作業場の安全確認"));
        // A fixed range keeps the dates in the picture the same from run to run.
        dialog->setDates(QDate(2026, 4, 1), QDate(2026, 6, 30));
        nav->openDialog(dialog, dialog->routeOptions());
    });
}

// The From button's picker, opened on the date the button shows: that day is
// the one marked.
TEST_F(QuestionBooksGallery, ResultDownloadDatePicker)
{
    shootNavigator(QStringLiteral("question-result-date-picker"), [](Navigator *nav) {
        auto *dialog = new QuestionReslutExportDialog(QStringLiteral("b1:2"), sampleText("Workshop Safety Check", "作業場の安全確認"));
        dialog->setDates(QDate(2026, 4, 15), QDate(2026, 6, 30));
        nav->openDialog(dialog, dialog->routeOptions());
        // Lets the dialog be shown and laid out before it receives a click.
        QApplication::processEvents();
        // The button is found by its object name. If that name changes, findChild returns null and
        // there is nothing to click.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("fromButton")), Qt::LeftButton);
        QApplication::processEvents();
    });
}

} // namespace
