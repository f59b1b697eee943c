/*
 * Checks the rules that turn gestures and stored data into answers for ordering, connecting and
 * fill-in questions, without a user interface. Small helpers flatten entries and links into short
 * strings, so a whole state is compared at once. Table-driven tests replay drops and taps on a
 * fresh object for each case. Others hand over entries or links as data and check what is kept,
 * and the last one splits a description into text and field parts.
 */
#include "runner_env.h"

#include "runner/exec_answer_rules.h"
#include "runner/answer_states/connect_question_exec_result.h"
#include "runner/answer_states/order_question_exec_result.h"
#include "runner/answer_states/pair.h"

#include <gtest/gtest.h>

using namespace runner_fixture;

namespace {

QString idsOf(const std::vector<Answer> &entries)
{
    QString out;
    for (const Answer &entry : entries)
        out += entry.id;
    return out;
}

// One character becomes one entry, so "ABC" gives the ids A, B and C with the values "item A" to
// "item C", and idsOf turns the list back into the same string.
std::vector<Answer> items(const QString &ids)
{
    std::vector<Answer> out;
    for (QChar id : ids)
        out.push_back(choice(QString(id), QStringLiteral("item ") + id));
    return out;
}

// The pairs come out in their stored order, so comparing this string also checks which link was
// made last.
QString pairsOf(const ConnectLinks &links)
{
    QStringList out;
    for (const Pair &pair : links.pairs())
        out.append(pair.leftKey + QLatin1Char('-') + pair.rightKey);
    return out.join(QLatin1Char(' '));
}

// Three pairs whose ids run into each other when compared by their ends.
ConnectLinks threeLinks()
{
    const Question q = question("Connect", {pairOf("1", "one", "I"), pairOf("11", "two", "II"),
                                            pairOf("111", "three", "III")});
    auto state = stateOf<ConnectQuestionExecResult>(q);
    return ConnectLinks(state->leftAnswers, state->rightAnswers);
}

} // namespace

TEST(AnswerRules, OrderMovesFollowTheEditorsDropRule)
{
    // The place a drop reports counts the dragged row still in the list.
    struct Case {
        int from;
        int reported;
        const char *after;
    };
    // Moving down, the drop place loses one for the row taken out: A dropped at 2 lands at index
    // 1, giving BACD, and B dropped at 2 stays where it is. Moving up needs no such step, as D
    // dropped at 0 shows. A place past the end, 99, means the last position, while a source row of
    // -1 or 4 does not exist and changes nothing.
    for (const Case &c : {Case{0, 2, "BACD"}, Case{3, 0, "DABC"}, Case{0, 4, "BCDA"}, Case{2, 1, "ACBD"},
                          Case{1, 1, "ABCD"}, Case{1, 2, "ABCD"}, Case{0, 99, "BCDA"}, Case{-1, 0, "ABCD"},
                          Case{4, 0, "ABCD"}}) {
        SCOPED_TRACE(testing::Message() << c.from << " dropped at " << c.reported);
        OrderAnswerList list(items(QStringLiteral("ABCD")));
        list.reorder(c.from, c.reported);
        EXPECT_EQ(idsOf(list.entries()), QString::fromLatin1(c.after));
    }

    OrderAnswerList keys(items(QStringLiteral("ABC")));
    EXPECT_FALSE(keys.moveUp(0));
    EXPECT_FALSE(keys.moveDown(2));
    EXPECT_TRUE(keys.moveDown(0));
    EXPECT_EQ(idsOf(keys.entries()), QStringLiteral("BAC"));
    // Works on the list the previous move left: in BAC, row 2 is C, which goes above A.
    EXPECT_TRUE(keys.moveUp(2));
    EXPECT_EQ(idsOf(keys.entries()), QStringLiteral("BCA"));
}

TEST(AnswerRules, OrderKeepsEveryEntryAndOnlyItsIdAndValue)
{
    std::vector<Answer> entries = items(QStringLiteral("AB"));
    entries.push_back(answer(QStringLiteral("C"))); // no value at all
    entries.push_back(choice(QStringLiteral("D"), QString(), true));
    const std::vector<Answer> stored = OrderAnswerList(entries).toAnswerList();
    ASSERT_EQ(idsOf(stored), QStringLiteral("ABCD"));
    EXPECT_EQ(stored[0].value, QStringLiteral("item A"));
    // A missing value has to stay missing instead of turning into an empty text.
    EXPECT_FALSE(stored[2].value);
    EXPECT_FALSE(stored[3].correct) << "only the id and the value are carried";

    // Such a question can be answered right.
    Question q = question("Order", entries);
    auto state = stateOf<OrderQuestionExecResult>(q);
    // The stored list has the question's own order, so it must count as right even though C lacks
    // a value.
    state->resluts = stored;
    EXPECT_TRUE(state->correct());
}

TEST(AnswerRules, ConnectTapsLinkAndANewLinkReplacesBothEnds)
{
    struct Case {
        const char *taps; // L<position 1..3> or R<letter>
        const char *pairs;
        const char *pickedLeft;
        const char *pickedRight;
    };
    // A new link takes both of its ends from older links: in the last case l_1-r_11 removes
    // l_1-r_1 as well as l_11-r_11. Either side may be tapped first, a second tap on the same side
    // moves the pick, and tapping the picked item again keeps it picked.
    for (const Case &c : {Case{"L1 RC", "l_1-r_111", "", ""},
                          Case{"L1 RC L2 RC", "l_11-r_111", "", ""},
                          Case{"L1 RC RA L1", "l_1-r_1", "", ""},
                          Case{"L1 L2", "", "l_11", ""},
                          Case{"RB RB", "", "", "r_11"},
                          Case{"L3 RC L1 RA L2 RB", "l_111-r_111 l_1-r_1 l_11-r_11", "", ""},
                          Case{"L1 RA L2 RB L1 RB", "l_1-r_11", "", ""}}) {
        SCOPED_TRACE(c.taps);
        ConnectLinks links = threeLinks();
        for (const QString &tap : QString::fromLatin1(c.taps).split(QLatin1Char(' '))) {
            // Both notations become an index from zero: "L2" gives 2 - 1 = 1 and "RC" gives 'C' -
            // 'A' = 2.
            const int position = tap[0] == QLatin1Char('L') ? tap.mid(1).toInt() - 1 : tap[1].unicode() - 'A';
            if (tap[0] == QLatin1Char('L'))
                links.tapLeft(links.left()[size_t(position)].key);
            else
                links.tapRight(links.right()[size_t(position)].key);
        }
        EXPECT_EQ(pairsOf(links), QString::fromLatin1(c.pairs));
        EXPECT_EQ(links.selectedLeft().value_or(QString()), QString::fromLatin1(c.pickedLeft));
        EXPECT_EQ(links.selectedRight().value_or(QString()), QString::fromLatin1(c.pickedRight));
    }

    // A key of no item of this question is no tap, whatever is picked.
    ConnectLinks links = threeLinks();
    links.tapLeft(QStringLiteral("l_1"));
    EXPECT_FALSE(links.tapRight(QStringLiteral("r_9")));
    EXPECT_FALSE(links.tapRight(QStringLiteral("l_11")));
    EXPECT_TRUE(links.pairs().empty());
    EXPECT_EQ(links.selectedLeft(), QStringLiteral("l_1"));
}

TEST(AnswerRules, RestoredConnectLinksKeepOnlyWhatTheBoardCanShow)
{
    ConnectLinks links = threeLinks();
    links.tapLeft(QStringLiteral("l_1")); // a pick does not survive a restore
    // A Pair is written right key first. The last pair for l_1 replaces the first one, so l_1-r_1
    // ends up behind l_11-r_111.
    links.restore({Pair{QStringLiteral("r_11"), QStringLiteral("l_1")},
                   Pair{QStringLiteral("r_1"), QStringLiteral("l_x")},    // foreign left key
                   Pair{QStringLiteral("r_zz"), QStringLiteral("l_11")},  // foreign right key
                   Pair{QStringLiteral("l_111"), QStringLiteral("r_111")}, // sides swapped
                   Pair{QStringLiteral("r_111"), QStringLiteral("l_11")},
                   Pair{QStringLiteral("r_1"), QStringLiteral("l_1")}}); // the same left key again
    EXPECT_EQ(pairsOf(links), QStringLiteral("l_11-r_111 l_1-r_1"));
    EXPECT_FALSE(links.selectedLeft());
}

TEST(AnswerRules, EveryConnectItemHasALabel)
{
    // Labels count like spreadsheet columns, with no zero digit: 26 one-letter labels fill 0 to
    // 25, the 676 two-letter ones fill 26 to 701, and 702 starts the three-letter ones.
    for (const auto &[position, label] : std::vector<std::pair<int, const char *>>{
             {0, "A"}, {9, "J"}, {10, "K"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}, {-1, ""}})
        EXPECT_EQ(ConnectLinks::rightLabel(position), QString::fromLatin1(label)) << position;
    EXPECT_EQ(ConnectLinks::leftLabel(10), QStringLiteral("11"));
}

TEST(AnswerRules, FillBlankGetsOneFieldForTheFirstOccurrenceOfEachMarker)
{
    // Expected parts: text as is, "#n" for the field of the n-th answer.
    struct Case {
        const char *name;
        const char *description;
        int answers;
        std::vector<const char *> parts;
    };
    // Text is cut at line breaks and at fields, and the pieces are trimmed but kept when empty:
    // "second ((2))\n" gives "second", the field, the empty rest of that line and the empty line
    // after it. A marker becomes a field once, and only if its number lies between 1 and the count
    // of answers; otherwise it stays in the text as written.
    const std::vector<Case> cases{
        {"two blanks", "The capital of France is ((1)) and of Italy ((2)).", 2,
         {"The capital of France is", "#1", "and of Italy", "#2", "."}},
        {"ends with a marker", "Water boils at ((1))", 1, {"Water boils at", "#1", ""}},
        {"a marker written twice", "((1)) and ((1)) again", 1, {"", "#1", "and ((1)) again"}},
        {"twice, each on its own line", "((1))\n((1))", 1, {"", "#1", "", "((1))"}},
        {"above the answers", "Take ((3)) here, ((1)) there", 2, {"Take ((3)) here,", "#1", "there"}},
        {"line breaks, trimmed", "  first  \n\tsecond ((2))\n", 2, {"first", "second", "#2", "", ""}},
        {"no blanks", "Only text", 0, {"Only text"}},
        {"markers of no answer on their own lines", "((0))\n((-1))\n((99999999999))\n((2))", 1,
         {"((0))", "((-1))", "((99999999999))", "((2))"}},
        {"a marker in parentheses after its field", "((1)) first\n(((1)))", 1, {"", "#1", "first", "(((1)))"}},
        {"a marker in parentheses", "(((1)))", 1, {"(", "#1", ")"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Answer> answers;
        // The ids b1, b2 and so on carry the answer number behind one letter, which is what mid(1)
        // reads back below.
        for (int n = 1; n <= c.answers; ++n)
            answers.push_back(blank(QStringLiteral("b%1").arg(n), {QStringLiteral("x")}));
        Question q = question("FillBlank", answers);
        q.description = QString::fromUtf8(c.description);
        QStringList shown;
        for (const FillBlankPart &part : FillBlankParts::getParts(q)) {
            if (part.field)
                shown.append(QLatin1Char('#') + part.answerId->mid(1));
            else
                shown.append(part.text);
        }
        QStringList expected;
        for (const char *part : c.parts)
            expected.append(QString::fromUtf8(part));
        EXPECT_EQ(shown, expected);
    }
}
