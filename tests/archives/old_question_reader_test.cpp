// Reading one question file of an old book archive: the description's
// markup and markers, the answers of each type, and the questions the
// reader refuses.

#include "server/old_question_archive.h"
#include "archives/questions_import_util.h"
#include "archives/xml_node.h"

#include <gtest/gtest.h>

namespace {

using Answer = OldQuestionArchive::Answer;
using Refused = QuestionsImportUtil::QuestionRefused;

// Runs question XML through the reader and checks what comes out. The helper builds the XML text
// from a type, a description, answers and an optional picture, parses it and hands the tree to the
// import code, so no test here needs an archive on disk. A refused question leaves as an
// exception; the next helper turns that into text, and the last test relies on it. The tests share
// no state, so they can run in any order.
ImportedOldBookQuestion read(const QString &type, const QString &description, const std::vector<Answer> &answers = {},
                             const QString &image = QString())
{
    const XmlNode document = XmlNode::parse(OldQuestionArchive::questionXml(type, description, answers, image));
    return QuestionsImportUtil::getQuestionFromXmlDoc(document);
}

// The description is fixed because only the type and the answers matter here. An empty result
// means the question was accepted, so callers test for non-empty text. Only the refusal exception
// is caught: any other one escapes and fails the test, so a different kind of error can't pass for
// a refusal.
QString refusal(const QString &type, const std::vector<Answer> &answers)
{
    try {
        read(type, QStringLiteral("Q"), answers);
    } catch (const Refused &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// An answer is a list of name and text pairs, not a map, so the name "value" may repeat, once for
// each accepted text. An empty list gives an answer without pairs, which still counts as an
// answer.
Answer blank(const QStringList &values)
{
    Answer answer;
    for (const QString &value : values)
        answer.append({QStringLiteral("value"), value});
    return answer;
}

TEST(OldQuestionReader, FillBlankMarkersAreNumberedByTheirAnswers)
{
    // A plain marker takes the lowest number not yet used, not its position: in "[blank 1] and
    // [blank 1] [blank]" the third marker becomes ((2)), because only 1 is taken.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"A [blank] B [blank]", "A ((1)) B ((2))"},
        {"A [blank 2] B [blank 1]", "A ((2)) B ((1))"},
        {"A [blank 1] B [blank]", "A ((1)) B ((2))"},
        // A numbered marker stands for every place it is written.
        {"[blank 1] and [blank 1] [blank]", "((1)) and ((1)) ((2))"},
        // Markers beyond the answers stay as written.
        {"A [blank] B [blank] C [blank]", "A ((1)) B ((2)) C [blank]"},
    };
    for (const auto &c : cases) {
        // Each case gets the same two answers, so 2 is the highest number a marker can receive and
        // a third plain marker finds no answer left.
        const ImportedOldBookQuestion q = read(QStringLiteral("FillBlank"), QString::fromUtf8(c.text),
                                               {blank({QStringLiteral("x"), QStringLiteral("ex")}), blank({})});
        EXPECT_EQ(q.description, QString::fromUtf8(c.expected)) << c.text;
        // ASSERT ends the test here on a wrong count, so the indexing below can't run past the
        // end.
        ASSERT_EQ(q.answers.size(), 2u);
        EXPECT_EQ(q.answers[0].values, QStringList({QStringLiteral("x"), QStringLiteral("ex")}));
        // The answer without values keeps its place in the list; dropping it would leave ((2))
        // pointing at nothing.
        EXPECT_EQ(q.answers[1].values, QStringList());
        EXPECT_EQ(q.type, QStringLiteral("FillBlank"));
        // No picture means an unset optional here, unlike Point, where the optional is set but
        // holds empty text.
        EXPECT_FALSE(q.image);
    }
}

TEST(OldQuestionReader, DescriptionMarkupBecomesLinesAndFreeTextLosesItsBlanks)
{
    const ImportedOldBookQuestion select = read(QStringLiteral("Select"), QStringLiteral("<p>One</p><p>Two</p>&nbsp;"));
    // Each paragraph ends in a newline, the last one too, and the trailing &nbsp; adds nothing.
    EXPECT_EQ(select.description, QStringLiteral("One\nTwo\n"));
    EXPECT_TRUE(select.answers.empty());

    const ImportedOldBookQuestion free = read(QStringLiteral("FreeText"), QStringLiteral("Write [blank] here"));
    // Only the marker goes. The spaces on both sides of it stay, hence two in a row.
    EXPECT_EQ(free.description, QStringLiteral("Write  here"));
    EXPECT_EQ(free.type, QStringLiteral("FreeText"));
    // The older name of free text is read as free text.
    EXPECT_EQ(read(QStringLiteral("TextArea"), QStringLiteral("x")).type, QStringLiteral("FreeText"));

    // Each question and answer gets ids of its own.
    const ImportedOldBookQuestion again = read(QStringLiteral("FreeText"), QStringLiteral("Write [blank] here"));
    // The same input read twice must give different ids, so an id can't be derived from the
    // content.
    EXPECT_NE(again.questionId, free.questionId);
    EXPECT_EQ(free.questionId, free.questionId.toLower());
    EXPECT_EQ(free.questionId.size(), 36);
}

TEST(OldQuestionReader, AnswersOfEachType)
{
    const ImportedOldBookQuestion order = read(QStringLiteral("Order"), QStringLiteral("Sort"),
        {{{QStringLiteral("value"), QStringLiteral("two")}, {QStringLiteral("order"), QStringLiteral("2")}},
         {{QStringLiteral("value"), QStringLiteral("ten")}, {QStringLiteral("order"), QStringLiteral("10")}},
         {{QStringLiteral("value"), QStringLiteral("one")}, {QStringLiteral("order"), QStringLiteral("1")}}});
    ASSERT_EQ(order.answers.size(), 3u);
    // The order texts are compared as text, not as numbers: "1", "10", "2" gives one, ten, two. A
    // numeric sort would put two before ten.
    EXPECT_EQ(order.answers[0].value, QStringLiteral("one"));
    EXPECT_EQ(order.answers[1].value, QStringLiteral("ten"));
    EXPECT_EQ(order.answers[2].value, QStringLiteral("two"));

    const ImportedOldBookQuestion point = read(QStringLiteral("Point"), QStringLiteral("Where?"),
        {{{QStringLiteral("coordinate"), QStringLiteral("100,50")}, {QStringLiteral("title"), QStringLiteral("Tower")},
          {QStringLiteral("tips"), QStringLiteral("north")}, {QStringLiteral("correct"), QStringLiteral("1")}},
         {{QStringLiteral("coordinate"), QStringLiteral("-3.5, 7")}, {QStringLiteral("title"), QStringLiteral("Gate")}}},
        QStringLiteral("map.png"));
    EXPECT_EQ(point.image, QStringLiteral("map.png"));
    ASSERT_EQ(point.answers.size(), 2u);
    // Tips are joined to the title with " : ", and the tips field itself then stays unset. Without
    // tips, as for Gate below, the title is left alone.
    EXPECT_EQ(point.answers[0].title, QStringLiteral("Tower : north"));
    EXPECT_EQ(point.answers[0].x, 100.0);
    EXPECT_EQ(point.answers[0].y, 50.0);
    EXPECT_EQ(point.answers[0].correct, true);
    EXPECT_FALSE(point.answers[0].tips);
    EXPECT_EQ(point.answers[1].title, QStringLiteral("Gate"));
    // This coordinate is written "-3.5, 7": a sign, a fraction and a space after the comma are all
    // accepted.
    EXPECT_EQ(point.answers[1].x, -3.5);
    // The second pin has no "correct" entry at all, which reads as false.
    EXPECT_EQ(point.answers[1].correct, false);
    // A Point question without a picture element names the empty text.
    EXPECT_EQ(read(QStringLiteral("Point"), QStringLiteral("p")).image, QString());

    const ImportedOldBookQuestion connect = read(QStringLiteral("Connect"), QStringLiteral("Pairs"),
        {{{QStringLiteral("left"), QStringLiteral("L1")}, {QStringLiteral("right"), QStringLiteral("R2")},
          {QStringLiteral("order"), QStringLiteral("2")}},
         {{QStringLiteral("left"), QStringLiteral("L2")}, {QStringLiteral("right"), QStringLiteral("R1")},
          {QStringLiteral("order"), QStringLiteral("1")}}});
    ASSERT_EQ(connect.answers.size(), 2u);
    // The order says which left-hand place a right-hand text belongs to, counted from 1. R2
    // arrives with L1 but has order 2, so it moves to the second answer, while the left texts stay
    // where they were written.
    EXPECT_EQ(connect.answers[0].left, QStringLiteral("L1"));
    EXPECT_EQ(connect.answers[0].right, QStringLiteral("R1"));
    EXPECT_EQ(connect.answers[1].left, QStringLiteral("L2"));
    EXPECT_EQ(connect.answers[1].right, QStringLiteral("R2"));

    // Two answers naming the same place: the later one's text wins, the
    // place nobody names keeps no right-hand text.
    const ImportedOldBookQuestion twice = read(QStringLiteral("Connect"), QStringLiteral("Pairs"),
        {{{QStringLiteral("left"), QStringLiteral("L1")}, {QStringLiteral("right"), QStringLiteral("first")},
          {QStringLiteral("order"), QStringLiteral("1")}},
         {{QStringLiteral("left"), QStringLiteral("L2")}, {QStringLiteral("right"), QStringLiteral("second")},
          {QStringLiteral("order"), QStringLiteral("1")}}});
    EXPECT_EQ(twice.answers[0].right, QStringLiteral("second"));
    // Unset, not empty text: both answers named place 1, so nothing was ever stored for place 2.
    EXPECT_FALSE(twice.answers[1].right);

    const ImportedOldBookQuestion selPic = read(QStringLiteral("SelPic"), QStringLiteral("Pick"),
        {{{QStringLiteral("image"), QStringLiteral("cat.png")}, {QStringLiteral("correct"), QStringLiteral("1")},
          {QStringLiteral("value"), QStringLiteral("Cat")}},
         {{QStringLiteral("image"), QStringLiteral("dog.jpg")}, {QStringLiteral("correct"), QStringLiteral("0")}}});
    ASSERT_EQ(selPic.answers.size(), 2u);
    EXPECT_EQ(selPic.answers[0].imageFileName, QStringLiteral("cat.png"));
    // The one "image" entry fills both file name fields.
    EXPECT_EQ(selPic.answers[0].originalFileName, QStringLiteral("cat.png"));
    EXPECT_EQ(selPic.answers[0].value, QStringLiteral("Cat"));
    EXPECT_EQ(selPic.answers[0].correct, true);
    EXPECT_TRUE(selPic.answers[0].imageUpdateTime);
    EXPECT_EQ(selPic.answers[1].correct, false);
    // Qt treats null and empty strings as equal, so this accepts either one for the missing value.
    EXPECT_EQ(selPic.answers[1].value, QString());

    const ImportedOldBookQuestion select = read(QStringLiteral("Select"), QStringLiteral("Choose"),
        {{{QStringLiteral("value"), QStringLiteral("Yes")}, {QStringLiteral("correct"), QStringLiteral("1")}},
         {{QStringLiteral("value"), QStringLiteral("No")}, {QStringLiteral("correct"), QStringLiteral("true")}}});
    ASSERT_EQ(select.answers.size(), 2u);
    EXPECT_EQ(select.answers[0].correct, true);
    // Only "1" means correct.
    EXPECT_EQ(select.answers[1].correct, false);
    EXPECT_NE(select.answers[0].id, select.answers[1].id);
}

TEST(OldQuestionReader, UnsupportedTypesAndBadNumbersRefuseTheQuestion)
{
    EXPECT_EQ(refusal(QStringLiteral("Scale"), {}), QStringLiteral("Not impl Scale Question import."));
    EXPECT_EQ(refusal(QStringLiteral("Selective"), {}), QStringLiteral("Not impl Selective Question import."));
    EXPECT_EQ(refusal(QStringLiteral("None"), {}), QStringLiteral("Not impl None Question import."));
    // Type names are case-sensitive: "FreeText" is read, "freetext" is refused. Only the fact of
    // the refusal is checked here, not its wording.
    EXPECT_FALSE(refusal(QStringLiteral("freetext"), {}).isEmpty());
    EXPECT_FALSE(refusal(QString(), {}).isEmpty());

    // Both halves must be present and be finite numbers. 1e309 is beyond the range of a double
    // (about 1.8e308), and "nan" and "inf" are refused although they are spellings of
    // floating-point values.
    for (const char *coordinate : {"100", "", "a,b", "1e309,5", "5,-1e309", "nan,1", "1,inf", ",4"}) {
        const Answer pin{{QStringLiteral("coordinate"), QString::fromUtf8(coordinate)}};
        EXPECT_FALSE(refusal(QStringLiteral("Point"), {pin}).isEmpty()) << coordinate;
    }
    // With two pairs the valid orders are 1 and 2, so 0 and 3 test the limits just outside.
    // 99999999999 doesn't fit a 32-bit integer, and "1.5" is not whole.
    for (const char *order : {"0", "-1", "3", "x", "", "1.5", "99999999999"}) {
        // The first pair is given a valid order, so the bad one sits in the second pair and has to
        // refuse the whole question, not just drop that pair.
        const std::vector<Answer> pairs{
            {{QStringLiteral("left"), QStringLiteral("a")}, {QStringLiteral("order"), QStringLiteral("1")}},
            {{QStringLiteral("left"), QStringLiteral("b")}, {QStringLiteral("order"), QString::fromUtf8(order)}}};
        EXPECT_FALSE(refusal(QStringLiteral("Connect"), pairs).isEmpty()) << order;
    }
}

} // namespace
