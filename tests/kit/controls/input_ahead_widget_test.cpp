// The type-ahead field in a window, offscreen: the wait on a hand-moved
// clock, the floating list, mouse and keyboard choice, the height limit.
#include "app/kit/controls/input_ahead_widget.h"
#include "support/gate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The fixture and the field share one clock, so the 500 ms wait passes only when a test calls
// advance(). The callbacks record each query in searched and each pick in chosen, and the tests
// judge the field by those two lists.
struct TypeAhead : ::testing::Test {
    std::shared_ptr<ManualDebounceClock> clock = std::make_shared<ManualDebounceClock>();
    QStringList searched;
    // What the "server" knows; the answers come at once.
    QStringList candidates{"sakura@example.com", "sato@example.com", "satoshi@example.com", "suzuki@example.com"};
    std::vector<QString> chosen;
    QWidget window;
    // Members are built in declaration order, so window must stay above layout, whose constructor
    // takes its address.
    QVBoxLayout *layout = new QVBoxLayout(&window);
    QPushButton *other = new QPushButton(QStringLiteral("Other"));
    InputAheadWidget<QString> *field = nullptr;

    void SetUp() override
    {
        layout->setContentsMargins(20, 20, 20, 20);
        field = new InputAheadWidget<QString>(
            plainTextSuggestionRow,
            [](const QString &) {
                auto *line = new QFrame;
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: #ddd;"));
                return line;
            },
            [this](QString text) -> QCoro::Task<std::vector<QString>> {
                // Logged before the filtering, so a search that finds nothing still counts as a
                // search.
                searched << text;
                std::vector<QString> out;
                // A case-sensitive prefix match in list order: "sa" gives sakura, sato and
                // satoshi, while "sat" leaves only the last two.
                for (const QString &c : candidates)
                    if (!text.isEmpty() && c.startsWith(text))
                        out.push_back(c);
                co_return out;
            },
            [this](const QString &s, QLineEdit *edit) {
                chosen.push_back(s);
                writeSuggestionIntoField(s, edit);
            },
            500, QPointF(0, 10), QStringLiteral("E-mail"), clock);
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addStretch();
        window.resize(420, 400);
        window.show();
        // The window has to be active, or setFocus() on the field would not make hasFocus() true.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // With thenWaitMs below 500 the search stays pending and the next key can still replace it;
    // with 500 it runs, and the events that follow let the list settle before the test looks at
    // it.
    void type(const QString &text, int thenWaitMs)
    {
        QTest::keyClicks(field->field(), text);
        clock->advance(thenWaitMs);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(TypeAhead, FocusAloneSearchesNothingAndShowsNothing)
{
    field->field()->setFocus();
    QApplication::processEvents();
    ASSERT_NE(field->suggestionBox(), nullptr);
    EXPECT_FALSE(field->suggestionsShown());
    // Four times the wait, so a search started by the focus alone would have run by now.
    clock->advance(2000);
    EXPECT_TRUE(searched.isEmpty());
}

TEST_F(TypeAhead, OneSearchAfterTheLastKeyThenAListUnderTheField)
{
    field->field()->setFocus();
    type("s", 200);
    type("a", 200);
    // Now 600 ms have passed since "s" but only 200 since "t". That nothing has been searched
    // shows that each key restarts the wait; the 300 ms below complete its 500.
    type("t", 200);
    EXPECT_TRUE(searched.isEmpty());
    clock->advance(300);
    QApplication::processEvents();
    EXPECT_EQ(searched, QStringList{"sat"});
    ASSERT_TRUE(field->suggestionsShown());

    SuggestionBox *box = field->suggestionBox();
    EXPECT_EQ(box->rowCount(), 2);
    EXPECT_EQ(box->separatorCount(), 1) << "separators only between rows";
    // At (0, 10) from the field's lower left corner, as wide as the field.
    const QPoint fieldBottomLeft = field->field()->mapTo(&window, QPoint(0, field->field()->height()));
    EXPECT_EQ(box->pos(), fieldBottomLeft + QPoint(0, 10));
    EXPECT_EQ(box->width(), field->field()->width());

    // A single suggestion: no separator at all.
    type("o", 500);
    EXPECT_EQ(box->rowCount(), 2); // "sato@", "satoshi@"
    type("s", 500);
    EXPECT_EQ(box->rowCount(), 1);
    EXPECT_EQ(box->separatorCount(), 0);
    // An empty result empties the list, and nothing stays on screen.
    type("x", 500);
    EXPECT_EQ(box->rowCount(), 0);
    EXPECT_FALSE(field->suggestionsShown());
}

TEST_F(TypeAhead, ClickingASuggestionWritesItAndReleasesTheFocus)
{
    field->field()->setFocus();
    type("sa", 500);
    SuggestionBox *box = field->suggestionBox();
    ASSERT_EQ(box->rowCount(), 3);
    QTest::mouseClick(box->row(1), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], "sato@example.com");
    EXPECT_EQ(field->field()->text(), "sato@example.com");
    EXPECT_EQ(field->field()->cursorPosition(), int(QString("sato@example.com").size()));
    EXPECT_FALSE(field->field()->hasFocus());
    EXPECT_FALSE(field->suggestionsShown()) << "the list goes with the focus";
}

TEST_F(TypeAhead, ArrowsEnterAndEscape)
{
    field->field()->setFocus();
    type("sa", 500);
    ASSERT_TRUE(field->suggestionsShown());
    QTest::keyClick(field->field(), Qt::Key_Escape);
    EXPECT_FALSE(field->suggestionsShown());
    EXPECT_TRUE(field->field()->hasFocus());
    QTest::keyClick(field->field(), Qt::Key_Down); // brings it back, first row
    EXPECT_TRUE(field->suggestionsShown());
    QTest::keyClick(field->field(), Qt::Key_Down);
    QTest::keyClick(field->field(), Qt::Key_Down);
    // The highlight goes 0, 1, 2, stays at 2, then Up makes it 1. A highlight that wrapped round
    // to the top would end on another row.
    QTest::keyClick(field->field(), Qt::Key_Down); // stays on the last
    QTest::keyClick(field->field(), Qt::Key_Up);
    EXPECT_EQ(field->suggestionBox()->highlighted(), 1);
    QTest::keyClick(field->field(), Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], "sato@example.com");
}

TEST_F(TypeAhead, LongListIsCutToTheRoomBelowAndFollowsTheWindowSize)
{
    // The search reads candidates when it runs, so rows added after SetUp() still count. With
    // sample00 to sample39 there are 44 matches for "s", far more than fit below the field.
    for (int i = 0; i < 40; ++i)
        candidates << QStringLiteral("sample%1@example.com").arg(i, 2, 10, QLatin1Char('0'));
    field->field()->setFocus();
    type("s", 500);
    SuggestionBox *box = field->suggestionBox();
    ASSERT_TRUE(field->suggestionsShown());
    // Both are taken before the resize, as the later checks compare the resized list with its
    // first width and top edge.
    const int fieldWidth = box->width();
    const int listTop = box->y();
    EXPECT_EQ(box->maxHeight(), field->getMaxHeight(0.0));
    // The limit may carry a fraction of a pixel, so only its whole part is compared with the room
    // left.
    EXPECT_EQ(std::floor(box->maxHeight()), double(window.height() - listTop));
    EXPECT_LE(box->y() + box->height(), window.height());

    window.resize(600, 250);
    QApplication::processEvents();
    EXPECT_EQ(std::floor(box->maxHeight()), double(250 - listTop)) << "recomputed on resize";
    EXPECT_LE(box->y() + box->height(), 250);
    EXPECT_EQ(box->width(), fieldWidth) << "keeps the width of the first layout";
}

TEST_F(TypeAhead, ResultsArrivingOutOfOrderKeepTheNewestList)
{
    // The server answers the older "s" only after the newer "sat".
    Gate gateOld;
    int calls = 0;
    auto *slow = new InputAheadWidget<QString>(
        [](const QString &s) { return new QLabel(s); }, {},
        [&](QString text) -> QCoro::Task<std::vector<QString>> {
            // Read before the co_await, because the second call raises calls while the first is
            // still held at the gate. Only the first search waits; the second answers at once.
            const bool first = calls++ == 0;
            if (first)
                co_await gateOld.wait();
            co_return std::vector<QString>{text + "-result"};
        },
        {}, 500, QPointF(0, 10), {}, clock);
    layout->insertWidget(0, slow);
    QApplication::processEvents();
    QApplication::processEvents();
    slow->field()->setFocus();
    QTest::keyClicks(slow->field(), "s");
    clock->advance(500);
    // The field now holds "sat", so this second search overtakes the one for "s", which is still
    // waiting.
    QTest::keyClicks(slow->field(), "at");
    clock->advance(500);
    QApplication::processEvents();
    ASSERT_EQ(slow->list(), std::vector<QString>{"sat-result"});
    // Lets the old search finish with "s-result", which must be dropped and not replace the newer
    // list.
    gateOld.open();
    QApplication::processEvents();
    EXPECT_EQ(slow->list(), std::vector<QString>{"sat-result"});
    EXPECT_EQ(slow->suggestionBox()->rowCount(), 1);
}
