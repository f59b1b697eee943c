/*
 * Checks how the answer states judge an answer and what they add to the result, one table row per
 * situation. A row pairs a question with a function that fills in its state; the test creates the
 * state, runs that function and compares correct, filledInAnswer and the JSON of toUserAnswer with
 * the row. Two further tests cover states without a question and the values that states start
 * with. Random sources are passed in, so shuffled questions have a known order.
 */
#include "runner_env.h"
#include "runner/answer_states/connect_question_exec_result.h"
#include "runner/answer_states/fill_blank_exec_result.h"
#include "runner/answer_states/free_text_question_exec_result.h"
#include "runner/answer_states/order_question_exec_result.h"
#include "runner/answer_states/pair.h"
#include "runner/answer_states/point_answer.h"
#include "runner/answer_states/question_exec_result.h"
#include "runner/answer_states/scale_question_exec_result.h"
#include "runner/answer_states/select_question_exec_result.h"
#include "runner/answer_states/selection_result.h"
#include "runner/answer_states/selective_question_exec_result.h"

#include <gtest/gtest.h>

using namespace runner_fixture;

namespace {

// What one answered question gives: right or wrong as an answer (a skip
// aside), answered or not, and what it adds to the result (the UserAnswer
// without its fresh id), where a skip is never right.
struct Row {
    // Shown by SCOPED_TRACE when a row fails, so it should tell the situation apart from its
    // neighbours.
    const char *name;
    Question question;
    // Changes the freshly created state in place. An empty function leaves the starting state to
    // be judged, as in the rows for questions without answers.
    std::function<void(QuestionResult &)> answer;
    // The value of correct() itself, which a skip does not change. The contribution has its own
    // correct entry, which is false after a skip.
    bool correct;
    bool filledIn;
    Json contribution;
};

// Unpicked options are listed with false on purpose: a map that lacks an option is a different
// situation, and a row of the table covers it.
QHash<QString, bool> picks(std::initializer_list<std::pair<const char *, bool>> entries)
{
    QHash<QString, bool> map;
    for (const auto &[id, on] : entries)
        map.insert(QString::fromLatin1(id), on);
    return map;
}

// Wraps a change to one concrete state type as the general function a Row holds. The cast is to a
// reference, so a state of another type throws std::bad_cast and fails the row instead of passing
// unnoticed.
template <class T, class F>
std::function<void(QuestionResult &)> as(F change)
{
    return [change](QuestionResult &state) { change(dynamic_cast<T &>(state)); };
}

// Builds the contribution without id and questionId, which the test removes before it compares.
// The key is "indexes" for picked, ordered, linked or scaled answers and "values" for texts. The
// score is the question's points even for a wrong answer: picking A and C in the Select question
// gives correct false and score 5. A skip turns it into 0.
Json expected(const char *type, bool skip, bool correct, qint64 score, const char *key, Json list)
{
    Json json = Json::object();
    json["questionType"] = type;
    json["skip"] = skip;
    json["correct"] = correct;
    json["score"] = score;
    json[key] = std::move(list);
    return json;
}

// Builds the table anew on each call. The questions are locals; the rows get copies of them, so
// nothing points back into this function.
std::vector<Row> rows()
{
    // Correct answers A and B of three.
    const std::vector<Answer> abOfThree{choice("A", "a", true), choice("B", "b", true), choice("C", "c")};
    // Select, SelPic and Point share these three options but not the rule. A alone is right for
    // Select, while SelPic and Point need both A and B.
    const Question select = question("Select", abOfThree, {}, false, 5);
    const Question selPic = question("SelPic", abOfThree, {}, false, 4);
    const Question point = question("Point", abOfThree, {}, false, 3);
    const Question order = question("Order", {choice("o1", "first"), choice("o2", "second"), choice("o3", "third")},
                                    {}, false, 2);
    // With a single item no wrong order is possible, so this row guards the smallest list.
    const Question orderOfOne = question("Order", {choice("o1", "only")}, {}, false, 2);
    // Ids where one ends with another: only whole keys may match.
    const Question connect =
        question("Connect", {pairOf("1", "dog", "bark"), pairOf("11", "cat", "meow"), pairOf("111", "cow", "moo")},
                 {}, false, 6);
    // The first blank accepts two texts and the second one text, so a match must be sought among
    // the accepted texts of that blank.
    const Question fill = question("FillBlank", {blank("b1", {"Tokyo", "東京"}), blank("b2", {"Paris"})}, {}, false, 7);
    const Question scale = question("Scale", {});
    // Required changes whether an empty answer counts as filled in, not whether it is right.
    const Question scaleRequired = question("Scale", {}, {}, true);
    const Question text = question("FreeText", {});
    const Question textRequired = question("FreeText", {}, {}, true);
    // Its correct option s1 is picked from the start, so the untouched state is an answer with
    // index 0. The required one below has no correct option and therefore starts empty.
    const Question selective = question("Selective", {choice("s1", "yes", true), choice("s2", "no")}, {}, false, 1);
    const Question selectiveRequired = question("Selective", {choice("s1", "yes"), choice("s2", "no")}, {}, true);
    // Saved by the editors without any answer.
    const Question emptyOrder = question("Order", {}, {}, false, 2);
    const Question emptyConnect = question("Connect", {}, {}, false, 6);
    const Question emptyFill = question("FillBlank", {}, {}, false, 7);
    const Question emptySelect = question("Select", {}, {}, false, 5);
    const Question emptySelPic = question("SelPic", {}, {}, false, 4);
    const Question emptyPoint = question("Point", {}, {}, false, 3);

    using Sel = SelectionResult;
    // These helpers capture their data by value, because the functions they return run later, when
    // the arguments are gone.
    auto links = [](std::vector<Pair> pairs) {
        return as<ConnectQuestionExecResult>([pairs](ConnectQuestionExecResult &s) { s.pairs = pairs; });
    };
    auto ordered = [](std::vector<Answer> items) {
        return as<OrderQuestionExecResult>([items](OrderQuestionExecResult &s) { s.resluts = items; });
    };
    auto blanks = [](QHash<QString, QString> map) {
        return as<FillBlankExecResult>([map](FillBlankExecResult &s) { s.resluts = map; });
    };
    // Serves Select, SelPic and Point alike, which works because their states can all be cast to
    // SelectionResult.
    auto chosen = [](QHash<QString, bool> map) { return as<Sel>([map](Sel &s) { s.resluts = map; }); };
    // Fills in the answer first and then marks it as skipped. This shows that a right answer stays
    // right in correct() but adds no score and an empty list.
    auto skipped = [](std::function<void(QuestionResult &)> f) {
        return [f](QuestionResult &s) {
            f(s);
            s.skip = true;
        };
    };
    // A Pair is written with the right key first and the left key second. The expected indexes fit
    // this reading: for r_1, r_11 and r_111 in turn, the place of its link in the list. With cow,
    // dog, cat the dog link is at 1, cat at 2 and cow at 0, which gives 1, 2, 0. The crossed row
    // has its right keys in the same places and so the same indexes, though it is wrong. A missing
    // link is simply left out.
    const Pair dog{"r_1", "l_1"}, cat{"r_11", "l_11"}, cow{"r_111", "l_111"};
    const Json none = Json::array();

    // Each row reads: name, question, change, correct, filled in, contribution. An unfinished
    // answer still contributes what it has, such as the two links of three. Scale values are cut
    // to whole numbers and held between 1 and 10: 7.9 gives 7, -1 gives 1 and 1e300 gives 10. The
    // -1 counts as unanswered on the required question although its contribution is 1.
    return {
        // ---- Select: every selected answer right; nothing selected is no answer
        {"select A of A,B", select, chosen(picks({{"A", true}, {"B", false}, {"C", false}})), true, true,
         expected("Select", false, true, 5, "indexes", {0})},
        {"select A,B", select, chosen(picks({{"A", true}, {"B", true}, {"C", false}})), true, true,
         expected("Select", false, true, 5, "indexes", {0, 1})},
        {"select A,C", select, chosen(picks({{"A", true}, {"B", false}, {"C", true}})), false, true,
         expected("Select", false, false, 5, "indexes", {0, 2})},
        {"select nothing", select, chosen(picks({{"A", false}, {"B", false}, {"C", false}})), false, false,
         expected("Select", false, false, 5, "indexes", none)},
        {"select with an answer missing from the map", select, chosen(picks({{"A", true}})), false, false,
         expected("Select", false, false, 5, "indexes", {0})},
        {"select right but skipped", select, skipped(chosen(picks({{"A", true}, {"B", true}, {"C", false}}))), true,
         true, expected("Select", true, false, 0, "indexes", none)},
        // ---- SelPic and Point: exactly the right ones
        {"selpic A only", selPic, chosen(picks({{"A", true}, {"B", false}, {"C", false}})), false, true,
         expected("SelPic", false, false, 4, "indexes", {0})},
        {"selpic A,B", selPic, chosen(picks({{"A", true}, {"B", true}, {"C", false}})), true, true,
         expected("SelPic", false, true, 4, "indexes", {0, 1})},
        {"selpic A,B,C", selPic, chosen(picks({{"A", true}, {"B", true}, {"C", true}})), false, true,
         expected("SelPic", false, false, 4, "indexes", {0, 1, 2})},
        {"point A,B", point, chosen(picks({{"A", true}, {"B", true}, {"C", false}})), true, true,
         expected("Point", false, true, 3, "indexes", {0, 1})},
        {"point A only", point, chosen(picks({{"A", true}, {"B", false}, {"C", false}})), false, true,
         expected("Point", false, false, 3, "indexes", {0})},
        {"point nothing", point, chosen(picks({{"A", false}, {"B", false}, {"C", false}})), false, false,
         expected("Point", false, false, 3, "indexes", none)},
        // ---- Order: the question's own order is the right one
        {"order as stored", order, ordered(*order.answers), true, true,
         expected("Order", false, true, 2, "indexes", {0, 1, 2})},
        {"order swapped", order, ordered({(*order.answers)[1], (*order.answers)[0], (*order.answers)[2]}), false, true,
         expected("Order", false, false, 2, "indexes", {1, 0, 2})},
        {"order shorter than the question", order, ordered({(*order.answers)[0], (*order.answers)[1]}), false, true,
         expected("Order", false, false, 2, "indexes", {0, 1})},
        {"order of one item", orderOfOne, ordered(*orderOfOne.answers), true, true,
         expected("Order", false, true, 2, "indexes", {0})},
        // ---- Connect: whole keys
        {"connect right", connect, links({cow, dog, cat}), true, true,
         expected("Connect", false, true, 6, "indexes", {1, 2, 0})},
        // Every wrong key ends with the right id, and one pair is right.
        {"connect crossed over ids that end alike", connect, links({cow, {"r_1", "l_11"}, {"r_11", "l_1"}}), false,
         true, expected("Connect", false, false, 6, "indexes", {1, 2, 0})},
        {"connect with a link missing", connect, links({dog, cat}), false, false,
         expected("Connect", false, false, 6, "indexes", {0, 1})},
        // ---- FillBlank: exact texts, any accepted one
        {"fill exact", fill, blanks({{"b1", "東京"}, {"b2", "Paris"}}), true, true,
         expected("FillBlank", false, true, 7, "values", {"東京", "Paris"})},
        {"fill with a leading space", fill, blanks({{"b1", " Tokyo"}, {"b2", "Paris"}}), false, true,
         expected("FillBlank", false, false, 7, "values", {" Tokyo", "Paris"})},
        {"fill in another case", fill, blanks({{"b1", "tokyo"}, {"b2", "Paris"}}), false, true,
         expected("FillBlank", false, false, 7, "values", {"tokyo", "Paris"})},
        {"fill with an empty blank", fill, blanks({{"b1", "Tokyo"}, {"b2", ""}}), false, false,
         expected("FillBlank", false, false, 7, "values", {"Tokyo", ""})},
        // ---- no answers: "for every answer" holds for Order, Connect and
        // FillBlank; a choice without options cannot be answered (only skipped)
        {"order without answers", emptyOrder, [](QuestionResult &) {}, true, true,
         expected("Order", false, true, 2, "indexes", none)},
        {"connect without answers", emptyConnect, [](QuestionResult &) {}, true, true,
         expected("Connect", false, true, 6, "indexes", none)},
        {"fill without blanks", emptyFill, [](QuestionResult &) {}, true, true,
         expected("FillBlank", false, true, 7, "values", none)},
        {"select without options", emptySelect, [](QuestionResult &) {}, false, false,
         expected("Select", false, false, 5, "indexes", none)},
        {"selpic without options", emptySelPic, [](QuestionResult &) {}, false, false,
         expected("SelPic", false, false, 4, "indexes", none)},
        {"point without pins", emptyPoint, [](QuestionResult &) {}, false, false,
         expected("Point", false, false, 3, "indexes", none)},
        // ---- questionnaires: never wrong, answered unless required and empty
        {"scale 1.0 not required", scale, as<ScaleQuestionExecResult>([](auto &s) { s.value = 1.0; }), true, true,
         expected("Scale", false, true, 0, "indexes", {1})},
        {"scale 7.9", scale, as<ScaleQuestionExecResult>([](auto &s) { s.value = 7.9; }), true, true,
         expected("Scale", false, true, 0, "indexes", {7})},
        {"scale -1 required", scaleRequired, as<ScaleQuestionExecResult>([](auto &s) { s.value = -1; }), true, false,
         expected("Scale", false, true, 0, "indexes", {1})},
        {"scale far off the scale", scale, as<ScaleQuestionExecResult>([](auto &s) { s.value = 1e300; }), true, true,
         expected("Scale", false, true, 0, "indexes", {10})},
        {"free text with a line break", text,
         as<FreeTextQuestionExecResult>([](auto &s) { s.text = QStringLiteral("line 1\n\"two\""); }), true, true,
         expected("FreeText", false, true, 0, "values", {"line 1\n\"two\""})},
        {"free text empty, not required", text, [](QuestionResult &) {}, true, true,
         expected("FreeText", false, true, 0, "values", {""})},
        {"free text empty, required", textRequired, [](QuestionResult &) {}, true, false,
         expected("FreeText", false, true, 0, "values", {""})},
        {"free text skipped", text, skipped([](QuestionResult &) {}), true, true,
         expected("FreeText", true, false, 0, "values", none)},
        {"selective preset", selective, [](QuestionResult &) {}, true, true,
         expected("Selective", false, true, 1, "indexes", {0})},
        {"selective nothing, required", selectiveRequired, [](QuestionResult &) {}, true, false,
         expected("Selective", false, true, 0, "indexes", none)},
    };
}

} // namespace

// Walks the whole table; a failed EXPECT lets the remaining rows run, so one pass shows all wrong
// values.
TEST(AnswerStates, ScoreAndContributeByTheTable)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        // Without shuffling, the positions on an Order or Connect board equal those in the
        // question, and the indexes in the table rely on that.
        QuestionResultPtr state = QuestionResult::create(row.question, identity());
        // create gives null for types that take no answer, and the state is dereferenced next.
        ASSERT_TRUE(state);
        row.answer(*state);
        EXPECT_EQ(state->correct(), row.correct);
        EXPECT_EQ(state->filledInAnswer(), row.filledIn);
        Json answer = state->toUserAnswer().toJson();
        EXPECT_EQ(answer["questionId"], row.question.questionId->toStdString());
        // The id is new for each answer, so just its length can be checked: 36 characters, a UUID
        // with 32 digits and 4 hyphens.
        EXPECT_EQ(answer["id"].get<std::string>().size(), 36u);
        answer.erase("id");
        answer.erase("questionId");
        // Comparing the dumped text also tells number types apart: 1 and 1.0 are equal as JSON
        // values but differ as text, so a score or index that became a fraction would be caught.
        EXPECT_EQ(answer.dump(), row.contribution.dump());
    }
}

// Even the types that count as right without any input, such as Scale and FreeText, must answer
// false once their question is gone.
TEST(AnswerStates, WithoutAQuestionNothingIsRight)
{
    for (const char *type : {"Select", "SelPic", "Point", "Order", "Connect", "FillBlank", "Scale", "FreeText",
                             "Selective"}) {
        SCOPED_TRACE(type);
        QuestionResultPtr state =
            QuestionResult::create(question(QString::fromLatin1(type), {choice("A", "a", true)}), identity());
        ASSERT_TRUE(state);
        // Taken away after creation, because create needs the question to choose the state type.
        state->question.reset();
        EXPECT_FALSE(state->correct());
    }
    // These two types have no answer state at all, so create returns null and callers must check
    // for it.
    EXPECT_FALSE(QuestionResult::create(question("None", {}), identity()));
    EXPECT_FALSE(QuestionResult::create(question("TextArea", {}), identity()));
}

// Covers what a state holds before the user does anything: presets, empty picks, the scale's
// starting value and the shuffled boards.
TEST(AnswerStates, InitialStatesFollowTheQuestion)
{
    const Question selective = question("Selective", {choice("s1", "a", true), choice("s2", "b"), choice("s3", "c", true)});
    auto preset = stateOf<SelectiveQuestionExecResult>(selective);
    // Two correct options are both preset, so a Selective question is not limited to one pick at
    // the start.
    EXPECT_EQ(preset->resluts, picks({{"s1", true}, {"s2", false}, {"s3", true}}));
    auto select = stateOf<SelectQuestionExecResult>(question("Select", {choice("A", "a", true), choice("B", "b")}));
    // Unlike Selective, the correct option is not picked in advance, but both ids are in the map
    // with false. The table shows that a missing id makes the answer count as not filled in.
    EXPECT_EQ(select->resluts, picks({{"A", false}, {"B", false}}));
    EXPECT_EQ(stateOf<ScaleQuestionExecResult>(question("Scale", {}))->value, 1.0);

    // The injected source decides the shuffle: Fisher-Yates from the last
    // place down, drawing 0 then 0 moves the first item to the end.
    const Question order = question("Order", {choice("o1", "1"), choice("o2", "2"), choice("o3", "3")});
    // Three items take two draws. Place 3 swaps with place 1, giving o3, o2, o1; then place 2
    // swaps with place 1, giving o2, o3, o1.
    auto shuffled = stateOf<OrderQuestionExecResult>(order, scripted({0, 0}));
    QStringList ids;
    for (const Answer &item : shuffled->resluts)
        ids << item.id;
    EXPECT_EQ(ids, (QStringList{"o2", "o3", "o1"}));

    // Only the right column of a Connect question moves; indexes follow.
    const Question connect = question("Connect", {pairOf("1", "a", "x"), pairOf("2", "b", "y"), pairOf("3", "c", "z")});
    // The same two draws as above turn x, y, z into y, z, x on the right side.
    auto board = stateOf<ConnectQuestionExecResult>(connect, scripted({0, 0}));
    // An ASSERT, since the lines below index into the list without a check of their own.
    ASSERT_EQ(board->rightAnswers.size(), 3u);
    EXPECT_EQ(board->leftAnswers[0], (PointAnswer{"l_1", "a", 0}));
    EXPECT_EQ(board->leftAnswers[2], (PointAnswer{"l_3", "c", 2}));
    EXPECT_EQ(board->rightAnswers[0], (PointAnswer{"r_2", "y", 0}));
    EXPECT_EQ(board->rightAnswers[1], (PointAnswer{"r_3", "z", 1}));
    // The key keeps the id from the question while the last value is the new place: r_1 started at
    // 0 and now stands at 2. Judging a link by its key therefore still works after the shuffle.
    EXPECT_EQ(board->rightAnswers[2], (PointAnswer{"r_1", "x", 2}));
    EXPECT_TRUE(board->pairs.empty());
}
