// The studio model: its responsive sizes, when the global model's
// notifications ask for a reload, and the reloads themselves over the root
// scope's lists on real databases (a change of account, a sign-out).

#include "studio/studio_fixture.h"

#include "app/session/state_holder.h"
#include "studio/question_book_list.h"
#include "studio/question_list.h"
#include "studio/question_model.h"
#include "questions/question_book_database.h"

#include <QSignalSpy>

namespace {

TEST(QuestionModelSizes, TheSizeStateFollowsTheWindowWidth)
{
    struct Case {
        double width;
        int state;
        double tile;
        double font;
    };
    for (const Case &c : {Case{850, 3, 366, 22}, Case{400, 2, 268, 22}, Case{300, 1, 210, 17}, Case{315, 1, 210, 17},
                          Case{316, 2, 268, 22}, Case{413, 2, 268, 22}, Case{414, 3, 366, 22}}) {
        QuestionModel model;
        model.resize(QSizeF(c.width, 700));
        EXPECT_EQ(model.questionBookSizeState, c.state) << c.width;
        EXPECT_EQ(model.questionBookWidth, c.tile) << c.width;
        EXPECT_EQ(model.questionBookTitleFontSize(), c.font) << c.width;
        EXPECT_EQ(model.lastWidth, c.width);
        EXPECT_EQ(model.lastHeight, 700);
    }
}

TEST(QuestionModelSizes, OnlyAChangedSizeIsMeasuredAgain)
{
    QuestionModel model;
    // The first window of 0 x 0 is the size already known: the tile width
    // stays 0 until the size changes.
    model.resize(QSizeF(0, 0));
    EXPECT_EQ(model.questionBookWidth, 0);
    EXPECT_EQ(model.questionBookSizeState, 3);
    model.resize(QSizeF(300, 500));
    EXPECT_EQ(model.questionBookSizeState, 1);
    model.questionBookSizeState = 99;
    model.resize(QSizeF(300, 500));
    EXPECT_EQ(model.questionBookSizeState, 99);
    // A new height alone measures again.
    model.resize(QSizeF(300, 501));
    EXPECT_EQ(model.questionBookSizeState, 1);
}

class QuestionModelTest : public StudioFixture {
protected:
    // Stands in for the global model: anything with a changed() signal.
    StateHolderBase global;
    std::unique_ptr<StateScope> scope = std::make_unique<StateScope>();

    void TearDown() override
    {
        scope.reset();
        StudioFixture::TearDown();
    }
    QuestionModel &model() { return scope->questionModel(); }
    // What the studio page does each time it is drawn.
    void draw()
    {
        model().setContent(*scope, &global);
        model().reloadQuestions(*scope);
    }
    QStringList shownDescriptions()
    {
        QStringList out;
        for (const Question &q : scope->questionList().state())
            out << q.description.value_or(QString());
        return out;
    }
    bool listsSettle(const QStringList &questions, int books)
    {
        return waitUntil([&] {
            return shownDescriptions() == questions && int(scope->questionBookList().state().size()) == books;
        });
    }
};

TEST_F(QuestionModelTest, NotificationsMarkAReloadWhileSignedInAndOnceAfterASignOut)
{
    QSignalSpy notified(&model(), &QuestionModel::changed);
    draw();
    EXPECT_TRUE(model().initialized);
    EXPECT_FALSE(model().needReload);

    // Signed in: every notification asks again, the same user or not.
    emit global.changed();
    EXPECT_TRUE(model().needReload);
    EXPECT_EQ(model().lastUserInfo.userId, annId);
    model().reloadQuestions(*scope);
    emit global.changed();
    EXPECT_TRUE(model().needReload);
    EXPECT_EQ(notified.count(), 2);
    model().reloadQuestions(*scope);

    // Signed out: the first notification asks, the next ones do not.
    signIn(std::nullopt);
    emit global.changed();
    EXPECT_TRUE(model().needReload);
    EXPECT_EQ(model().lastUserInfo.userId, QStringLiteral("-1"));
    model().reloadQuestions(*scope);
    emit global.changed();
    EXPECT_FALSE(model().needReload);
    EXPECT_EQ(notified.count(), 3);

    // setContent counts once: a second global model is not observed.
    StateHolderBase other;
    model().setContent(*scope, &other);
    emit other.changed();
    EXPECT_FALSE(model().needReload);
}

TEST_F(QuestionModelTest, ASignOutRightAfterTheStudioOpensReadsTheListsAgain)
{
    // The studio is opened by the notification that comes before its model
    // observes anything: the first it hears is the sign-out.
    store(question(QStringLiteral("Select"), QStringLiteral("Ann's")), annId);
    draw();
    EXPECT_TRUE(listsSettle({QStringLiteral("Ann's")}, 0));
    signIn(std::nullopt);
    emit global.changed();
    EXPECT_TRUE(model().needReload);
    draw();
    EXPECT_TRUE(listsSettle({}, 0));
}

TEST_F(QuestionModelTest, TheListsFollowTheSignedInAccount)
{
    store(question(QStringLiteral("Select"), QStringLiteral("Ann 1")), annId);
    store(question(QStringLiteral("Order"), QStringLiteral("Ann 2")), annId);
    store(question(QStringLiteral("Scale"), QStringLiteral("Bob 1")), bobId);
    store(question(QStringLiteral("FreeText"), QStringLiteral("nobody's")), QStringLiteral("-1"));
    QuestionBook book;
    book.title = QStringLiteral("Ann's exam");
    book.type = QStringLiteral("Exam");
    book.userId = annId;
    book.owner = annId;
    QuestionBookDatabase books(annId);
    runTask(books.insertQuestionBook(book));

    // The first drawing makes the lists (each reads the guest's first) and
    // then reads Ann's.
    draw();
    EXPECT_TRUE(listsSettle({QStringLiteral("Ann 1"), QStringLiteral("Ann 2")}, 1));
    EXPECT_EQ(scope->questionList().loginUser().userId, annId);

    // Ann marks one; Bob signs in and the studio is drawn again: Bob's
    // library, nothing marked.
    scope->questionList().selectAll();
    signIn(bobId);
    emit global.changed();
    draw();
    EXPECT_TRUE(listsSettle({QStringLiteral("Bob 1")}, 0));
    EXPECT_FALSE(scope->questionList().state()[0].isSelect);

    // Signed out: the guest's library.
    signIn(std::nullopt);
    emit global.changed();
    draw();
    EXPECT_TRUE(listsSettle({QStringLiteral("nobody's")}, 0));
}

TEST_F(QuestionModelTest, ReopeningTheStudioReadsTheListsAgain)
{
    store(question(QStringLiteral("Select"), QStringLiteral("first")));
    // Watched from the first drawing on: its result lists may still be on
    // their way when the questions have settled.
    QSignalSpy exams(&scope->examResultList(), &ExamResultList::changed);
    QSignalSpy questionnaires(&scope->questionnaireResultList(), &QuestionnaireResultList::changed);
    draw();
    EXPECT_TRUE(listsSettle({QStringLiteral("first")}, 0));
    EXPECT_TRUE(waitUntil([&] { return exams.count() == 1 && questionnaires.count() == 1; }))
        << exams.count() << " " << questionnaires.count();
    QSignalSpy questions(&scope->questionList(), &QuestionList::changed);
    // Drawn again without a notification: nothing is read.
    draw();
    QCoreApplication::processEvents();
    EXPECT_EQ(questions.count(), 0);

    // The menu opens the studio again (the global model notifies): the
    // questions and both result lists are fetched again.
    store(question(QStringLiteral("Order"), QStringLiteral("second")));
    emit global.changed();
    draw();
    EXPECT_TRUE(listsSettle({QStringLiteral("first"), QStringLiteral("second")}, 0));
    EXPECT_TRUE(waitUntil([&] { return exams.count() == 2 && questionnaires.count() == 2; }))
        << exams.count() << " " << questionnaires.count();
}

} // namespace
