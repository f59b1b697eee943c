// The picture-select and Point answer pages: picking tiles and pins with the
// mouse and the keyboard into the answer state, the answer-required dialog,
// pictures from the question's folder (the built-in one for a missing or
// unsafe name), and hostile Point questions.

#include "exec_fixture.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/runner/point_answer_page.h"
#include "app/runner/point_pin_layout.h"
#include "app/runner/question_picture.h"
#include "app/runner/run_logic.h"
#include "app/runner/sel_pic_answer_page.h"
#include "runner/answer_states/selection_result.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <limits>

using namespace runner_fixture;

namespace {

Answer picture(const QString &id, const std::optional<QString> &caption, const QString &file, bool correct = false)
{
    Answer a = answer(id);
    a.value = caption;
    a.imageFileName = file;
    a.correct = correct;
    return a;
}

Answer pin(const QString &id, std::optional<double> x, std::optional<double> y, bool correct = false)
{
    Answer a = answer(id);
    a.x = x;
    a.y = y;
    a.title = QStringLiteral("Pin ") + id;
    a.correct = correct;
    return a;
}

// A picture of one colour, `size` pixels, in the question's folder.
void writePicture(const PublishedQuestionBookPtr &book, const Question &q, const QString &name, QSize size,
                  QColor colour = QColor(0x3f, 0x7a, 0x5b))
{
    const QString folder = book->baseDirPath() + QLatin1Char('/') + *q.questionId;
    QDir().mkpath(folder);
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name));
}

// A page of the book's question `index` on a run made directly (no start
// page): for questions whose files the start page would refuse.
struct DirectRun {
    ExecScreensEnv &env;
    ExecQuestionModelPtr model;
    RunLogic logic;
    DirectRun(ExecScreensEnv &e, const PublishedQuestionBookPtr &book, int index)
        : env(e), model(std::make_shared<ExecQuestionModel>(book, identity())), logic(e.context())
    {
        model->initQuestionsNow();
        model->currentIndex = index;
        env.scope.currentExecQuestionModel.set(model);
    }
};

void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

} // namespace

TEST(PicturePages, PicksAndPinsAreAnsweredWithMouseAndKeys)
{
    ExecScreensEnv env;
    Question selPic = question("SelPic",
                               {picture("a", QStringLiteral("Goggles"), QStringLiteral("a.png"), true),
                                picture("b", std::nullopt, QStringLiteral("b.png")),
                                picture("c", QStringLiteral("Gloves"), QStringLiteral("c.jpg"), true)},
                               {}, false, 3);
    Question point = question("Point", {pin("p", 0.25, 0.5, true), pin("q", 0.9, 0.1)}, {}, false, 2);
    point.imageFileName = QStringLiteral("plan.png");
    PublishedQuestionBookPtr book = env.publish({selPic, point}, {{*selPic.questionId, 3}, {*point.questionId, 2}});
    writePicture(book, selPic, QStringLiteral("a.png"), QSize(800, 600));
    writePicture(book, selPic, QStringLiteral("b.png"), QSize(600, 800), Qt::darkRed);
    writePicture(book, selPic, QStringLiteral("c.jpg"), QSize(1200, 900), Qt::darkBlue);
    // Smaller than the column: shown at its own size.
    writePicture(book, point, QStringLiteral("plan.png"), QSize(300, 200));

    QuestionBookStartPage *start = env.openStart(book);
    ASSERT_TRUE(env.startRun(start));

    // ---- picture-select: every picture in stored order, from its file
    auto *tiles = env.shown<ExecSelPicQuestionsPage>();
    ASSERT_TRUE(tiles);
    ASSERT_EQ(tiles->tiles().size(), 3u);
    EXPECT_EQ(tiles->tiles()[0]->caption(), QStringLiteral("Goggles"));
    EXPECT_EQ(tiles->tiles()[1]->caption(), QString()) << "no value: an empty caption";
    for (SelPicTile *tile : tiles->tiles())
        EXPECT_FALSE(tile->showsBuiltIn()) << tile->picture().toStdString();
    EXPECT_TRUE(waitUntil([&] { return tiles->picturesReady(); }));
    auto state = std::dynamic_pointer_cast<SelectionResult>(tiles->state());
    ASSERT_TRUE(state);

    // Nothing picked: asked, Cancel stays.
    tiles->nextButton()->click();
    ASSERT_TRUE(env.dialog());
    EXPECT_TRUE(env.dialog()->button(ExecDialogs::choseSkip));
    env.choose(ExecDialogs::choseCancel);
    EXPECT_EQ(env.shown<ExecSelPicQuestionsPage>(), tiles);

    // A tile picked and unpicked again leaves its entry false.
    click(tiles->tiles()[0]);
    EXPECT_TRUE(tiles->tiles()[0]->picked());
    EXPECT_TRUE(state->resluts.value(QStringLiteral("a")));
    click(tiles->tiles()[0]);
    EXPECT_FALSE(state->resluts.value(QStringLiteral("a")));
    EXPECT_EQ(state->resluts.size(), 3);
    EXPECT_FALSE(state->filledInAnswer());

    // Without a mouse: Space and Enter on the focused tile.
    tiles->tiles()[0]->setFocus();
    QTest::keyClick(tiles->tiles()[0], Qt::Key_Space);
    QTest::keyClick(tiles->tiles()[2], Qt::Key_Return);
    EXPECT_TRUE(tiles->tiles()[0]->picked());
    EXPECT_TRUE(tiles->tiles()[2]->picked());
    EXPECT_TRUE(state->correct());
    tiles->nextButton()->click();

    // ---- Point: pins on the picture shown at its own size, centred
    auto *pins = env.shown<ExecPointQuestionsPage>();
    ASSERT_TRUE(pins);
    ASSERT_EQ(pins->pins().size(), 2u);
    PointPinBoard *view = pins->pictureView();
    EXPECT_FALSE(view->showsBuiltIn());
    const QRectF shown = view->shownRect();
    EXPECT_EQ(shown.size(), QSizeF(300, 200));
    EXPECT_NEAR(shown.center().x(), view->width() / 2.0, 1.0);
    EXPECT_EQ(pins->pins()[0]->label(), QStringLiteral("A"));
    EXPECT_EQ(pins->pins()[1]->label(), QStringLiteral("B"));
    // (x * w, y * h) with the plain pin's offsets.
    const QPointF a = shown.topLeft() + QPointF(0.25 * 300, 0.5 * 200);
    EXPECT_EQ(pins->pins()[0]->geometry(), QRectF(a.x() - 11, a.y() - 42, 22, 44).toRect());
    EXPECT_TRUE(waitUntil([&] { return view->pictureReady(); }));
    // The page may be laid out again once the picture is in: the pins stand
    // where the picture is shown now.
    const QPointF at = view->shownRect().topLeft() + QPointF(0.25 * 300, 0.5 * 200);
    auto pinState = std::dynamic_pointer_cast<SelectionResult>(pins->state());
    ASSERT_TRUE(pinState);

    // A tap on the picture away from the pins does nothing.
    QTest::mouseClick(view, Qt::LeftButton, {}, (shown.bottomRight() - QPointF(5, 5)).toPoint());
    EXPECT_FALSE(pinState->resluts.value(QStringLiteral("p")));
    // A tap on a pin toggles it and moves it to the picked pin's offsets;
    // a second tap clears it; picking one never clears another.
    click(pins->pins()[0]);
    EXPECT_TRUE(pinState->resluts.value(QStringLiteral("p")));
    EXPECT_EQ(pins->pins()[0]->geometry(), QRectF(at.x() - 14, at.y() - 47, 28, 50).toRect());
    EXPECT_TRUE(pins->captionMarks()[0]->property("picked").toBool());
    QTest::keyClick(pins->pins()[1], Qt::Key_Space);
    EXPECT_TRUE(pinState->resluts.value(QStringLiteral("q")));
    EXPECT_TRUE(pinState->resluts.value(QStringLiteral("p")));
    click(pins->pins()[1]);
    click(pins->pins()[0]);
    EXPECT_FALSE(pinState->resluts.value(QStringLiteral("p")));
    EXPECT_FALSE(pins->captionMarks()[0]->property("picked").toBool());

    // Nothing picked: Skip moves on with the question skipped.
    QTest::keyClick(pins->pins()[1], Qt::Key_Enter);
    click(pins->pins()[1]);
    pins->nextButton()->click();
    env.choose(ExecDialogs::choseSkip);
    auto *run = qobject_cast<ExecQuestionsPage *>(env.nav->currentPage());
    ASSERT_TRUE(run);
    EXPECT_TRUE(waitUntil([&] { return run->resultScreen() != nullptr; }));
    EXPECT_TRUE(pinState->skip);
    EXPECT_FALSE(state->skip);
}

TEST(PicturePages, AMissingOrUnsafePictureShowsTheBuiltInOne)
{
    ExecScreensEnv env;
    const Question q = question("SelPic", {picture("a", QStringLiteral("Here"), QStringLiteral("here.png")),
                                           picture("b", QStringLiteral("Gone"), QStringLiteral("gone.png")),
                                           picture("c", QStringLiteral("Outside"), QStringLiteral("../here.png"))});
    PublishedQuestionBookPtr book = env.publish({q}, {});
    writePicture(book, q, QStringLiteral("here.png"), QSize(40, 30));
    DirectRun run(env, book, 0);
    ExecSelPicQuestionsPage page(run.logic, *run.model);
    page.resize(850, 700);
    page.show();
    ASSERT_EQ(page.tiles().size(), 3u);
    EXPECT_FALSE(page.tiles()[0]->showsBuiltIn());
    for (int i : {1, 2}) {
        EXPECT_TRUE(page.tiles()[size_t(i)]->showsBuiltIn()) << i;
        EXPECT_EQ(page.tiles()[size_t(i)]->picture(), QuestionPicture::builtIn());
    }
    EXPECT_TRUE(waitUntil([&] { return page.picturesReady(); })) << "the built-in picture is drawn too";
    // The grid of an 850 window: two columns of 366, 756 wide.
    EXPECT_EQ(page.grid().columns(), 2);
    EXPECT_EQ(page.gridView()->width(), 756);
    EXPECT_EQ(page.tiles()[1]->geometry(), QRect(390, 0, 366, 274));
    EXPECT_EQ(page.tiles()[2]->geometry(), QRect(0, 298, 366, 274));
    // A missing picture can still be picked.
    click(page.tiles()[1]);
    EXPECT_TRUE(std::dynamic_pointer_cast<SelectionResult>(page.state())->resluts.value(QStringLiteral("b")));
}

TEST(PicturePages, TheScrollBarShowsOnlyWhenTheTilesDoNotFit)
{
    ExecScreensEnv env;
    struct Case {
        int pictures;
        bool bar;
    };
    for (const Case c : {Case{2, false}, Case{4, false}, Case{10, true}}) {
        SCOPED_TRACE(testing::Message() << c.pictures << " pictures");
        std::vector<Answer> answers;
        for (int i = 0; i < c.pictures; ++i)
            answers.push_back(picture(QStringLiteral("p%1").arg(i), QStringLiteral("Picture"), QStringLiteral("p.png")));
        const Question q = question("SelPic", answers);
        PublishedQuestionBookPtr book = env.publish({q}, {});
        DirectRun run(env, book, 0);
        ExecSelPicQuestionsPage page(run.logic, *run.model);
        page.resize(850, 900);
        page.show();
        QApplication::processEvents();
        auto *scroll = page.findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.bar);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        // Whatever the bar, every tile can be scrolled into view.
        scroll->ensureWidgetVisible(page.tiles().back());
        const QRect last(page.tiles().back()->mapTo(scroll->viewport(), QPoint(0, 0)), page.tiles().back()->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(last));
    }
}

TEST(PicturePages, AHostilePointQuestionIsDrawnInADefinedWay)
{
    ExecScreensEnv env;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Twelve pins, some far outside the picture, one without a place; the
    // last two land on the same corner.
    std::vector<Answer> answers;
    const std::optional<double> xs[] = {0.1, -3, 1e308, nan, std::nullopt, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 7};
    for (int i = 0; i < 12; ++i)
        answers.push_back(pin(QStringLiteral("p%1").arg(i), xs[i], i == 2 ? std::optional<double>(-1e308) : 1.0));
    Question q = question("Point", answers);
    q.imageFileName = QStringLiteral("missing.png");
    PublishedQuestionBookPtr book = env.publish({q}, {});
    DirectRun run(env, book, 0);
    ExecPointQuestionsPage page(run.logic, *run.model);
    page.resize(600, 800);
    page.show();
    QApplication::processEvents();

    PointPinBoard *view = page.pictureView();
    EXPECT_TRUE(view->showsBuiltIn()) << "no picture: the built-in one, with the pins on it";
    ASSERT_EQ(page.pins().size(), 12u);
    EXPECT_EQ(page.pins()[10]->label(), QStringLiteral("K"));
    EXPECT_EQ(page.pins()[11]->label(), QStringLiteral("L"));
    const QRectF shown = view->shownRect();
    ASSERT_FALSE(shown.isEmpty());
    const double expectedX[] = {0.1, 0, 1, 0, 0, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1};
    for (size_t i = 0; i < 12; ++i) {
        const QPointF at(shown.left() + expectedX[i] * shown.width(), i == 2 ? shown.top() : shown.bottom());
        EXPECT_EQ(page.pins()[i]->geometry(), QRectF(at.x() - 11, at.y() - 42, 22, 44).toRect()) << i;
        EXPECT_TRUE(view->rect().contains(page.pins()[i]->geometry())) << "room for pins over the edge: " << i;
    }
    EXPECT_FALSE(page.grab().isNull());

    // Of two pins on one spot the later lies on top and takes the tap.
    const QPoint corner = page.pins()[11]->geometry().center();
    QWidget *hit = view->childAt(corner);
    ASSERT_EQ(hit, page.pins()[11]);
    click(hit);
    auto state = std::dynamic_pointer_cast<SelectionResult>(page.state());
    EXPECT_TRUE(state->resluts.value(QStringLiteral("p11")));
    EXPECT_FALSE(state->resluts.value(QStringLiteral("p10")));
    EXPECT_FALSE(page.grab().isNull());
}
