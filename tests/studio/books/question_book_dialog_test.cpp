// The add-questions dialog: which questions it offers and in which order,
// the ticks and the filter, the points a save gives, and the save itself:
// the book's question folders are rebuilt in a staging folder and swapped
// in, a question deleted from the library keeps the book's copies of its
// files, and a refused name or a failed write leaves the row, the record
// and every folder as they were (real QUESTION.db, QUESTION_BOOK.db and
// folder tree).

#include "studio/studio_fixture.h"

#include "app/kit/navigator.h"
#include "app/studio/books/question_book_dialog.h"
#include "app/studio/books/question_book_dialog_logic.h"
#include "app/studio/books/question_book_dialog_model.h"
#include "app/studio/books/question_book_folder_stage.h"
#include "studio/question_list.h"
#include "questions/question_book_database.h"
#include "base/async.h"
#include "base/file_copy_job.h"

#include <QDirIterator>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

class QuestionBookDialogTest : public StudioFixture {
public:
    std::unique_ptr<StateScope> scope;
    Question a, b, c, d, s, orphan;
    QuestionBookPtr book;
    std::vector<QString> reported;

    void SetUp() override
    {
        StudioFixture::SetUp();
        scope = std::make_unique<StateScope>();
        // The library: exam questions a, b, d, a questionnaire one s; c is
        // an exam question too.
        a = store(question(QStringLiteral("Select"), QStringLiteral("alpha ABC"), QStringLiteral("a.png")));
        b = store(question(QStringLiteral("Order"), QStringLiteral("bravo abc")));
        c = store(question(QStringLiteral("Point"), QStringLiteral("charlie ABC"), QStringLiteral("c.png")));
        d = store(question(QStringLiteral("Connect"), QStringLiteral("delta")));
        s = store(question(QStringLiteral("Scale"), QStringLiteral("sierra abc")));
        write(folderOf(a) + QStringLiteral("/a.png"), "library a");
        write(folderOf(c) + QStringLiteral("/c.png"), "library c");
        // A question the book still holds that the library no longer has.
        orphan = question(QStringLiteral("FillBlank"), QStringLiteral("orphan ((1))"), QStringLiteral("o.png"));
        orphan.userId = annId;

        QuestionBook record(QStringLiteral("Book"), QStringLiteral("Exam"), 20, std::nullopt,
                            std::vector<Question>{c, orphan});
        record.userId = annId;
        record.owner = annId;
        record.scores.insert(*c.questionId, 7);
        record.scores.insert(*orphan.questionId, 3);
        record.additionalValues["coverFileName"] = "cover.png";
        QuestionBookDatabase database;
        book = std::make_shared<QuestionBook>(runTask(database.insertQuestionBook(record)));
        // The book's folder: its cover and its copies of c and orphan.
        write(book->baseDirPath() + QStringLiteral("/cover.png"), "cover");
        write(book->baseDirPath() + QLatin1Char('/') + *c.questionId + QStringLiteral("/c.png"), "book c");
        write(book->baseDirPath() + QLatin1Char('/') + *orphan.questionId + QStringLiteral("/o.png"), "book o");

        scope->questionList().setLoginUser(user(annId));
        scope->questionBookList().setLoginUser(user(annId));
        runTask(scope->questionList().reload());
        ASSERT_EQ(scope->questionList().state().size(), 5u);
    }
    void TearDown() override
    {
        FileCopyJob::setFaultForTest({});
        scope.reset();
        StudioFixture::TearDown();
    }
    std::unique_ptr<QuestionBookDialogLogic> open()
    {
        auto logic = std::make_unique<QuestionBookDialogLogic>(*scope);
        logic->report = [this](QString message) -> QCoro::Task<> {
            reported.push_back(message);
            co_return;
        };
        logic->setInitProviderValue(book);
        return logic;
    }
    static QStringList ids(const std::vector<Question> &questions)
    {
        QStringList out;
        for (const Question &q : questions)
            out << *q.questionId;
        return out;
    }
    static QStringList offered(QuestionBookDialogLogic &logic, bool ticks = false)
    {
        QStringList out;
        for (const ReorderableQuestion &entry : logic.list().state())
            out << *entry.q.questionId + (ticks ? (entry.selected ? QStringLiteral("+") : QStringLiteral("-")) : QString());
        return out;
    }
    QuestionBook storedBook()
    {
        QuestionBookDatabase database;
        return *runTask(database.getQuestionBook(annId, *book->id));
    }
    static QString read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
    // Every file in the user's question folder, relative, with its text.
    static QStringList tree()
    {
        const QString root = QuestionDirs::questionsDir().path() + QLatin1Char('/') + annId;
        QStringList out;
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out << QDir(root).relativeFilePath(path) + QLatin1Char('=') + (QFileInfo(path).isFile() ? read(path) : QString());
        }
        out.sort();
        return out;
    }
    // Staging and set-aside folders go in the background: none is left.
    static bool noLeftovers()
    {
        const QString root = QuestionDirs::questionsDir().path() + QLatin1Char('/') + annId;
        return waitUntil([&] {
            return QDir(root).entryList({QStringLiteral("*.staging-*"), QStringLiteral("*.replaced-*")},
                                        QDir::Dirs | QDir::NoDotAndDotDot)
                .isEmpty();
        });
    }
};

TEST_F(QuestionBookDialogTest, TheBooksQuestionsComeFirstThenTheLibrarysOfTheBooksKind)
{
    auto logic = open();
    // Book order, ticked; then the library's exam questions it lacks, in
    // library order; c is listed once.
    EXPECT_EQ(offered(*logic, true),
              (QStringList{*c.questionId + "+", *orphan.questionId + "+", *a.questionId + "-", *b.questionId + "-",
                           *d.questionId + "-"}));
    const auto &entries = logic->list().state();
    EXPECT_TRUE(entries[0].inLibrary);
    EXPECT_TRUE(entries[0].libraryQuestion.has_value());
    EXPECT_FALSE(entries[1].inLibrary);
    for (int i = 0; i < int(entries.size()); ++i)
        EXPECT_EQ(entries[size_t(i)].position, i + 1);

    // A questionnaire is offered the questionnaire kinds only; a book of
    // neither kind nothing of the library.
    book->type = QStringLiteral("Ques");
    logic->setInitProviderValue(book);
    EXPECT_EQ(offered(*logic), (QStringList{*c.questionId, *orphan.questionId, *s.questionId}));
    book->type = QStringLiteral("Other");
    logic->setInitProviderValue(book);
    EXPECT_EQ(offered(*logic), (QStringList{*c.questionId, *orphan.questionId}));
}

TEST_F(QuestionBookDialogTest, TheFilterHidesUntickedRowsOnlyAndTheTicksDecideWhatIsSaved)
{
    auto logic = open();
    logic->setFilter(QStringLiteral("abc"));
    // Case-sensitive: a ("ABC") is hidden, b shows; ticked rows always show.
    std::vector<int> rows = logic->filteredRows();
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 3}));
    logic->toggle(*a.questionId);
    EXPECT_EQ(logic->filteredRows(), (std::vector<int>{0, 1, 2, 3}));
    logic->setFilter(QString());
    EXPECT_EQ(logic->filteredRows().size(), 5u);

    // c untouched is saved from the library, the orphan from the book.
    logic->toggle(*d.questionId);
    logic->toggle(*orphan.questionId);
    std::vector<Question> chosen = logic->list().selectedList();
    EXPECT_EQ(ids(chosen), (QStringList{*c.questionId, *a.questionId, *d.questionId}));
    // Unticked and ticked again, a book question comes from the book's own
    // copy.
    logic->toggle(*c.questionId);
    logic->toggle(*c.questionId);
    EXPECT_FALSE(logic->list().state()[0].libraryQuestion.has_value());
    EXPECT_TRUE(logic->list().state()[0].selected);
}

TEST_F(QuestionBookDialogTest, SaveGivesNewExamQuestionsTenAndKeepsThePointsOfTheBooksOwn)
{
    auto logic = open();
    const QString before = *book->updateTime;
    logic->toggle(*a.questionId);
    // Points stay even after an untick and a tick.
    logic->toggle(*c.questionId);
    logic->toggle(*c.questionId);
    waitUntil([] { return false; }, 5);
    ASSERT_TRUE(runTask(logic->save()));
    EXPECT_TRUE(reported.empty());
    const QStringList expected{*c.questionId, *orphan.questionId, *a.questionId};
    const QuestionBook stored = storedBook();
    EXPECT_EQ(ids(*stored.questions), expected);
    EXPECT_EQ(stored.scores.keys(), expected);
    EXPECT_EQ(stored.scores.value(*c.questionId), 7);
    EXPECT_EQ(stored.scores.value(*orphan.questionId), 3);
    EXPECT_EQ(stored.scores.value(*a.questionId), 10);
    EXPECT_NE(*stored.updateTime, before);
    // The record the page shows changed in place; the list is emptied.
    EXPECT_EQ(ids(*book->questions), expected);
    EXPECT_EQ(book->updateTime, stored.updateTime);
    EXPECT_TRUE(logic->list().state().empty());

    // A questionnaire question is given 0.
    book->type = QStringLiteral("Ques");
    logic->setInitProviderValue(book);
    logic->toggle(*s.questionId);
    ASSERT_TRUE(runTask(logic->save()));
    EXPECT_EQ(storedBook().scores.value(*s.questionId, -1), 0);
}

TEST_F(QuestionBookDialogTest, TheFoldersAreRebuiltAndAQuestionGoneFromTheLibraryKeepsItsFiles)
{
    auto logic = open();
    logic->toggle(*a.questionId);
    // c is deleted from the library while the dialog is open, with its
    // folder; the orphan went long ago. A folder of a question the book no
    // longer holds lies in the book's folder.
    write(book->baseDirPath() + QLatin1Char('/') + *d.questionId + QStringLiteral("/d.png"), "left over");
    {
        QuestionDatabase database(annId);
        runTask(database.deleteQuestion(*c.id));
        QDir(folderOf(c)).removeRecursively();
    }
    ASSERT_TRUE(runTask(logic->save()));
    ASSERT_TRUE(noLeftovers());
    const QString folder = book->baseDirPath();
    EXPECT_EQ(read(folder + QStringLiteral("/cover.png")), QStringLiteral("cover"));
    // The book's own copies of the questions the library lost stay.
    EXPECT_EQ(read(folder + QLatin1Char('/') + *c.questionId + QStringLiteral("/c.png")), QStringLiteral("book c"));
    EXPECT_EQ(read(folder + QLatin1Char('/') + *orphan.questionId + QStringLiteral("/o.png")), QStringLiteral("book o"));
    // A question of the library is copied from it.
    EXPECT_EQ(read(folder + QLatin1Char('/') + *a.questionId + QStringLiteral("/a.png")), QStringLiteral("library a"));
    EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + *d.questionId));
    EXPECT_EQ(ids(*storedBook().questions), (QStringList{*c.questionId, *orphan.questionId, *a.questionId}));

    // A question the library still has is taken afresh from it.
    write(folderOf(a) + QStringLiteral("/a.png"), "library a, newer");
    logic->setInitProviderValue(book);
    ASSERT_TRUE(runTask(logic->save()));
    EXPECT_EQ(read(folder + QLatin1Char('/') + *a.questionId + QStringLiteral("/a.png")), QStringLiteral("library a, newer"));
    EXPECT_EQ(read(folder + QLatin1Char('/') + *c.questionId + QStringLiteral("/c.png")), QStringLiteral("book c"));
}

TEST_F(QuestionBookDialogTest, AFailedSaveLeavesRowRecordAndFoldersAsTheyWere)
{
    struct Case {
        const char *name;
        std::function<void(QuestionBookDialogTest &)> breakIt;
    };
    const Case cases[] = {
        // A file name from a record (an imported book, say) that would
        // climb out of its folder.
        {"unsafe file name",
         [](QuestionBookDialogTest &t) { (*t.book->questions)[1].imageFileName = QStringLiteral("../../escape.png"); }},
        // A question id that is no UUID cannot name a folder.
        {"question id no uuid",
         [](QuestionBookDialogTest &t) { (*t.book->questions)[1].questionId = QStringLiteral("../x"); }},
        // The disk fills while the files are copied.
        {"copy fails",
         [](QuestionBookDialogTest &) {
             FileCopyJob::setFaultForTest([](const FileCopy &copy) { return copy.source.endsWith("c.png"); });
         }},
        // The row is gone when it is written: the new folders go again.
        {"row gone",
         [](QuestionBookDialogTest &t) {
             QuestionBookDatabase database;
             runTask(database.deleteQuestionBook(*t.book->id));
         }},
    };
    const QuestionBook original = *book;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        reported.clear();
        test.breakIt(*this);
        const QStringList filesBefore = tree();
        const QuestionBook recordBefore = *book;
        QuestionBookDatabase database;
        const std::optional<QuestionBook> rowBefore = runTask(database.getQuestionBook(annId, *book->id));
        auto logic = open();
        logic->toggle(*a.questionId);

        EXPECT_FALSE(runTask(logic->save()));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_TRUE(reported[0].startsWith(QStringLiteral("The question book could not be saved.")));
        EXPECT_TRUE(noLeftovers());
        EXPECT_EQ(tree(), filesBefore);
        EXPECT_EQ(book->toDBJson(), recordBefore.toDBJson());
        const std::optional<QuestionBook> rowAfter = runTask(database.getQuestionBook(annId, *book->id));
        EXPECT_EQ(rowAfter.has_value(), rowBefore.has_value());
        if (rowBefore && rowAfter) {
            EXPECT_EQ(rowAfter->toDBJson(), rowBefore->toDBJson());
        }
        // The dialog stays as it was, to try again or cancel.
        EXPECT_EQ(logic->list().state().size(), 5u);

        FileCopyJob::setFaultForTest({});
        *book = original;
    }
}

TEST_F(QuestionBookDialogTest, TheDialogTicksFromMouseAndKeyboardAndCancelStoresNothing)
{
    Navigator nav;
    nav.resize(800, 760);
    nav.show();
    const QuestionBook rowBefore = storedBook();
    std::optional<bool> answer;
    auto run = [&]() -> QCoro::Task<> { answer = co_await QuestionBookDialog::open(*scope, book, &nav); };
    fireAndForget(run());
    ASSERT_TRUE(waitUntil([&] { return nav.topDialog() != nullptr; }));
    auto *dialog = qobject_cast<QuestionBookDialog *>(nav.topDialog());
    ASSERT_TRUE(dialog);
    QListView *list = dialog->listView();
    ASSERT_EQ(list->model()->rowCount(), 5);
    QApplication::processEvents();
    // A click on the row of a flips its tick; Space on the current row too.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_TRUE(list->model()->index(2, 0).data(QuestionBookDialogModel::SelectedRole).toBool());
    list->setFocus();
    list->setCurrentIndex(list->model()->index(3, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(list->model()->index(3, 0).data(QuestionBookDialogModel::SelectedRole).toBool());
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(storedBook().toDBJson(), rowBefore.toDBJson());
    EXPECT_EQ(ids(*book->questions), (QStringList{*c.questionId, *orphan.questionId}));

    // Save closes with true once stored.
    answer.reset();
    fireAndForget(run());
    ASSERT_TRUE(waitUntil([&] { return nav.topDialog() != nullptr; }));
    dialog = qobject_cast<QuestionBookDialog *>(nav.topDialog());
    dialog->logic().toggle(*b.questionId);
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(ids(*storedBook().questions), (QStringList{*c.questionId, *orphan.questionId, *b.questionId}));
}

} // namespace
