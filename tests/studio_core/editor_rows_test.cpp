// The rows of each editor and their limits: how a new and a stored question
// open, how far the add button goes, what removing, marking, moving and
// emptying a row does, and which rows a save stores.

#include "studio/editors/question_editor_draft.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Sets only what the text editors read; withAnswers adds the fields of the other types on top.
Answer textAnswer(const QString &id, const QString &value, bool correct = false)
{
    Answer answer;
    answer.id = id;
    answer.value = value;
    answer.correct = correct;
    return answer;
}

// Fills the fields of every editor in each answer, so one builder serves all types and each editor
// picks out its own. Numbers follow the position: the third answer is "a3" with "L3", "R3",
// "p3.png" and the point (0.3, 0.15). Only the first is marked correct.
Question withAnswers(const QString &type, int count)
{
    Question question;
    question.questionId = QStringLiteral("5f0c4a8e-1111-4222-8333-000000000001");
    question.type = type;
    question.description = QStringLiteral("detail");
    std::vector<Answer> answers;
    for (int i = 1; i <= count; ++i) {
        Answer answer = textAnswer(QStringLiteral("a%1").arg(i), QStringLiteral("text %1").arg(i), i == 1);
        answer.left = QStringLiteral("L%1").arg(i);
        answer.right = QStringLiteral("R%1").arg(i);
        answer.values = QStringList{QStringLiteral("v%1").arg(i)};
        answer.x = 0.1 * i;
        answer.y = 0.05 * i;
        answer.imageFileName = QStringLiteral("p%1.png").arg(i);
        answers.push_back(answer);
    }
    question.answers = answers;
    return question;
}

// A draft holds a separate list for each kind of row, and its type tells which one is in use.
// Select, Selective and Order share textRows through the default branch.
int rowCount(const QuestionEditorDraft &draft)
{
    switch (draft.type) {
    case QuestionType::Connect:
        return draft.pairs.count();
    case QuestionType::FillBlank:
        return draft.blanks.count();
    case QuestionType::Point:
        return draft.pins.count();
    case QuestionType::SelPic:
        return draft.pictures.count();
    default:
        return draft.textRows.count();
    }
}

// Adds rows the way the add button does until it would be hidden (or a
// tap would be ignored); the number of rows then.
int addUntilFull(QuestionEditorDraft &draft)
{
    // Twenty tries are more than the highest limit, 10, so the count that comes back is set by the
    // list and not by this loop.
    for (int i = 0; i < 20; ++i) {
        switch (draft.type) {
        case QuestionType::Connect:
            draft.pairs.add();
            break;
        case QuestionType::FillBlank:
            draft.blanks.add();
            break;
        case QuestionType::Point:
            // Each tap lands on the same spot, which shows that pins may lie on top of each other
            // and only their number is limited.
            draft.pins.tap(10, 10, 100, 100);
            break;
        case QuestionType::SelPic:
            draft.pictures.add(QStringLiteral("id%1").arg(i), QStringLiteral("t%1.png").arg(i), QStringLiteral("x.png"));
            break;
        default:
            draft.textRows.add();
            break;
        }
    }
    return rowCount(draft);
}

} // namespace

TEST(EditorRows, NewAndStoredQuestionsOpenWithTheirRowsAndStopAtTheLimit)
{
    // The row counts of a new question, of one stored with two answers and of one stored with six,
    // then the count at which adding stops.
    struct Case {
        QuestionType type;
        int newRows;
        int storedTwo;
        int storedSix;
        int limit;
    };
    // Text types are padded with empty rows up to 4 and Connect up to 2, so two stored answers
    // open as 4 and 2 rows, while six open as 6. The other types get no padding. Point stops at 6,
    // the rest at 10.
    const Case cases[] = {
        {QuestionType::Select, 4, 4, 6, 10},   {QuestionType::Selective, 4, 4, 6, 10},
        {QuestionType::Order, 4, 4, 6, 10},    {QuestionType::Connect, 2, 2, 6, 10},
        {QuestionType::FillBlank, 0, 2, 6, 10}, {QuestionType::SelPic, 0, 2, 6, 10},
        {QuestionType::Point, 0, 2, 6, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(HandleEnum::enumToString(c.type).toStdString());
        QuestionEditorDraft fresh = QuestionEditorDraft::prepare(c.type, std::nullopt);
        EXPECT_EQ(rowCount(fresh), c.newRows);
        const QString typeName = HandleEnum::enumToString(c.type);
        EXPECT_EQ(rowCount(QuestionEditorDraft::prepare(c.type, withAnswers(typeName, 2))), c.storedTwo);
        EXPECT_EQ(rowCount(QuestionEditorDraft::prepare(c.type, withAnswers(typeName, 6))), c.storedSix);
        // Starts from the rows a new question already has: for Select, 4 are there, 6 of the 20
        // adds succeed and the others change nothing.
        EXPECT_EQ(addUntilFull(fresh), c.limit);
    }
}

TEST(EditorRows, StoredRowsKeepTheirIdsTextsAndMarks)
{
    // Two stored answers and two rows of padding. Order numbers start at 1 and run on through the
    // padding, so the last row has 4.
    QuestionEditorDraft select = QuestionEditorDraft::prepare(QuestionType::Select, withAnswers("Select", 2));
    ASSERT_EQ(select.textRows.count(), 4);
    EXPECT_EQ(select.textRows.rows[0], (TextAnswerRow{"a1", "text 1", 1, true}));
    EXPECT_EQ(select.textRows.rows[1], (TextAnswerRow{"a2", "text 2", 2, false}));
    EXPECT_TRUE(select.textRows.rows[2].text.isEmpty());
    EXPECT_EQ(select.textRows.rows[3].order, 4);
    // Padding rows need ids of their own, because edits, marks and removals find their row by id.
    EXPECT_NE(select.textRows.rows[2].id, select.textRows.rows[3].id);

    QuestionEditorDraft connect = QuestionEditorDraft::prepare(QuestionType::Connect, withAnswers("Connect", 1));
    EXPECT_EQ(connect.pairs.pairs[0], (ConnectQuestionAnswer{"a1", "L1", "R1"}));
    EXPECT_TRUE(connect.pairs.pairs[1].left.isEmpty());

    // The stored answers carry no letter; the labels come from the position in the list.
    QuestionEditorDraft point = QuestionEditorDraft::prepare(QuestionType::Point, withAnswers("Point", 3));
    QStringList letters;
    for (const PointQuestionAnswer &pin : point.pins.pins)
        letters << pin.label;
    EXPECT_EQ(letters, (QStringList{"A", "B", "C"}));
}

TEST(EditorRows, EmptiedRowsAreDroppedAndOnlyFilledOnesAreStored)
{
    // Select: typed, then emptied: not stored with its old text.
    QuestionEditorDraft select = QuestionEditorDraft::prepare(QuestionType::Select, std::nullopt);
    // Later calls address rows by id, so the ids are read once, before anything is edited.
    const QString first = select.textRows.rows[0].id;
    const QString second = select.textRows.rows[1].id;
    select.textRows.edit(first, QStringLiteral("Paris"));
    select.textRows.setCorrect(first, true);
    select.textRows.edit(second, QStringLiteral("Lyon"));
    select.textRows.edit(second, QString());
    select.textRows.edit(select.textRows.rows[2].id, QStringLiteral("  "));
    // Of the four rows, the second was emptied and the fourth never typed in, so two are stored.
    // Text is not trimmed: two spaces count as an answer. The argument true asks for the marks,
    // and an unmarked row then stores false, not an absent value.
    const std::vector<Answer> answers = select.textRows.toAnswerList(true);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].value, QStringLiteral("Paris"));
    EXPECT_EQ(answers[0].correct, true);
    EXPECT_EQ(answers[1].value, QStringLiteral("  "));
    EXPECT_EQ(answers[1].correct, false);

    // Order stores no marks.
    EXPECT_FALSE(select.textRows.toAnswerList(false)[0].correct.has_value());

    // Connect: a pair with one side only is left out; blanks count as text.
    ConnectQuestionAnswerList pairs = ConnectQuestionAnswerList::fromAnswers(nullptr);
    // Without stored answers the list opens with two empty pairs. The first has no right side and
    // is dropped; the second is kept because its left side, a single space, is not empty.
    pairs.edit(pairs.pairs[0].id, QStringLiteral("left only"), QString());
    pairs.edit(pairs.pairs[1].id, QStringLiteral(" "), QStringLiteral("right"));
    ASSERT_EQ(pairs.toAnswerList().size(), 1u);
    EXPECT_EQ(pairs.toAnswerList()[0].left, QStringLiteral(" "));
}

TEST(EditorRows, SelectiveMarksFollowTheSubtype)
{
    // A new Selective question starts as Radio. The calls below pass the one-pick flag themselves,
    // so the list is tested apart from the draft's subtype.
    QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::Selective, std::nullopt);
    EXPECT_EQ(draft.subtype, QStringLiteral("Radio"));
    TextAnswerList &rows = draft.textRows;
    const QString r1 = rows.rows[0].id, r2 = rows.rows[1].id, r4 = rows.rows[3].id;
    // With the second argument false, marks add up: rows 2 and 4 end up marked together.
    rows.toggle(true, false, r2);
    rows.toggle(true, false, r4);
    // To a one-pick subtype: only the first marked row stays.
    TextAnswerList radio = rows;
    // Works on a copy with indexes 1 and 3 marked; the one-pick reset keeps index 1, the first in
    // list order, and clears index 3.
    radio.reset(true);
    EXPECT_TRUE(radio.rows[1].correct);
    EXPECT_FALSE(radio.rows[3].correct);
    // Back to CheckBox changes nothing.
    radio.reset(false);
    // The mark that the one-pick reset took away is not brought back.
    EXPECT_TRUE(radio.rows[1].correct);
    EXPECT_FALSE(radio.rows[3].correct);
    // A one-pick press unmarks the others; pressing the marked row leaves none.
    radio.toggle(true, true, r1);
    EXPECT_TRUE(radio.rows[0].correct);
    EXPECT_FALSE(radio.rows[1].correct);
    // Unmarking is allowed in one-pick mode, so a list with no mark at all is a valid state.
    radio.toggle(false, true, r1);
    for (const TextAnswerRow &row : radio.rows)
        EXPECT_FALSE(row.correct);
}

TEST(EditorRows, OrderMovesFollowTheReportedIndexRule)
{
    struct Case {
        int from;
        int reported;
        QStringList expected;
    };
    // The reported index counts positions while the moved row is still in the list, so a move down
    // lands one lower than reported. From 0 to 2: taking "a" out leaves b, c, d, and it goes in at
    // 1, giving b, a, c, d. A reported 4, one past the end, means last place. Moves up use the
    // index as it is.
    const Case cases[] = {
        // Down by one is reported two higher.
        {0, 2, {"b", "a", "c", "d"}},
        {0, 4, {"b", "c", "d", "a"}},
        {3, 0, {"d", "a", "b", "c"}},
        {2, 1, {"a", "c", "b", "d"}},
    };
    for (const Case &c : cases) {
        TextAnswerList list;
        for (const char *id : {"a", "b", "c", "d"})
            list.rows.push_back({QLatin1String(id), QLatin1String(id), 0, false});
        list.reorder(c.from, c.reported);
        QStringList ids;
        for (const TextAnswerRow &row : list.rows)
            ids << row.id;
        EXPECT_EQ(ids, c.expected) << c.from << " -> " << c.reported;
    }
    // A row added after a removal takes count + 1, even when that is used.
    TextAnswerList list = TextAnswerList::fromAnswers(nullptr);
    // Rows 2, 3 and 4 remain, so the new one gets 3 + 1 = 4 and two rows share that order. Order
    // is therefore no key for finding a row; the id is.
    list.remove(list.rows[0].id);
    list.add();
    EXPECT_EQ(list.rows.back().order, 4);
}

TEST(EditorRows, OrderKeyboardMovesSwapWithANeighbourAndStopAtTheEnds)
{
    struct Case {
        const char *id;
        int step;
        bool moved;
        QStringList expected;
    };
    // Here the step is the real distance, unlike the reported index above: "b" by 1 swaps with
    // "c". A step past either end, or an id that is not in the list, returns false and leaves the
    // order as it was.
    const Case cases[] = {
        {"b", -1, true, {"b", "a", "c", "d"}},
        {"b", 1, true, {"a", "c", "b", "d"}},
        {"a", -1, false, {"a", "b", "c", "d"}},
        {"d", 1, false, {"a", "b", "c", "d"}},
        {"d", -1, true, {"a", "b", "d", "c"}},
        {"x", 1, false, {"a", "b", "c", "d"}},
    };
    for (const Case &c : cases) {
        TextAnswerList list;
        for (const char *id : {"a", "b", "c", "d"})
            list.rows.push_back({QLatin1String(id), QLatin1String(id), 0, false});
        EXPECT_EQ(list.moveBy(QLatin1String(c.id), c.step), c.moved) << c.id << " by " << c.step;
        QStringList ids;
        for (const TextAnswerRow &row : list.rows)
            ids << row.id;
        EXPECT_EQ(ids, c.expected) << c.id << " by " << c.step;
    }
}

TEST(EditorRows, PinsAreTapFractionsLetteredAToFAndReletteredAfterARemoval)
{
    PointQuestionAnswerList pins;
    // Takes the tap position, then the width and height of the area: 50 / 200 and 25 / 100 both
    // give 0.25. Stored as fractions, pins keep their place when the picture is drawn at another
    // size.
    pins.tap(50, 25, 200, 100);
    ASSERT_EQ(pins.count(), 1);
    EXPECT_DOUBLE_EQ(pins.pins[0].x, 0.25);
    EXPECT_DOUBLE_EQ(pins.pins[0].y, 0.25);
    // With the pin above, these six taps make seven, one more than the limit of 6.
    for (int i = 0; i < 6; ++i)
        pins.tap(10 * i, 10, 200, 100);
    // The seventh tap adds nothing.
    QStringList letters;
    for (const PointQuestionAnswer &pin : pins.pins)
        letters << pin.label;
    EXPECT_EQ(letters, (QStringList{"A", "B", "C", "D", "E", "F"}));

    PointQuestionAnswerList three;
    three.add(0.1, 0.1);
    // add returns the id of the new pin, which stays valid when removals shift its index and
    // letter.
    const QString b = three.add(0.2, 0.2);
    const QString c = three.add(0.3, 0.3);
    three.pins[2].tips = QStringLiteral("kept");
    // The third pin moves from index 2 to 1 and its letter from C to B; its id stays the same.
    three.remove(b);
    ASSERT_EQ(three.count(), 2);
    EXPECT_EQ(three.pins[1].id, c);
    EXPECT_EQ(three.pins[1].label, QStringLiteral("B"));
    // Sets the mark and the title together and leaves the tips and the position alone.
    three.edit(c, true, QStringLiteral("Tower"));
    const std::vector<Answer> answers = three.toAnswerList();
    EXPECT_EQ(answers[1].title, QStringLiteral("Tower"));
    EXPECT_EQ(answers[1].tips, QStringLiteral("kept"));
    EXPECT_EQ(answers[1].correct, true);
    EXPECT_DOUBLE_EQ(*answers[1].x, 0.3);
}

TEST(EditorRows, BlanksAreCheckedAgainstTheirMarkers)
{
    FillBlankQuestionAnswerList blanks;
    // add returns the marker to put into the question text, with a space in front so that it does
    // not stick to the word before it. Numbers start at 1.
    EXPECT_EQ(blanks.add(), QStringLiteral(" ((1))"));
    EXPECT_EQ(blanks.add(), QStringLiteral(" ((2))"));
    // Copied for their ids, which stay the same in each copy of the list made below.
    const FillBlankQuestionAnswer first = blanks.blanks[0];
    const FillBlankQuestionAnswer second = blanks.blanks[1];

    struct Case {
        const char *description;
        QStringList firstValues;
        QStringList secondValues;
        QStringList errors;
        int answers;
    };
    // A marker whose blank has no text is an error, and so is a blank with text but no marker; a
    // blank with neither is dropped silently, as the second one in row two. Empty values are
    // skipped, and a marker may occur twice. Row three shows that a valid blank is still returned
    // beside an error about another.
    const Case cases[] = {
        {"Capital ((1)) and ((2))", {"", "Paris", "", "paris"}, {"x"}, {}, 2},
        {"Capital ((1))", {""}, {""}, {"Correct answer for question ((1)) is not set"}, 0},
        {"Capital ((1))", {"Paris"}, {"x"}, {"((2)) is not found in the question"}, 1},
        {"Capital ((1)) and ((1))", {"Paris"}, {""}, {}, 1},
        {"((2)) only", {""}, {""}, {"Correct answer for question ((2)) is not set"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        FillBlankQuestionAnswerList list = blanks;
        // A blank starts with one value, so only the values from the second on need adding. Value
        // ids are the blank's id with "-0", "-1" and so on: four texts mean three adds and ids up
        // to "-3".
        auto fill = [&](const FillBlankQuestionAnswer &blank, const QStringList &values) {
            for (int i = 1; i < values.size(); ++i)
                list.addValue(blank.id);
            for (int i = 0; i < values.size(); ++i)
                list.updateValue(blank.id, blank.id + QStringLiteral("-%1").arg(i), values[i]);
        };
        fill(first, c.firstValues);
        fill(second, c.secondValues);
        const FillBlankQuestionAnswerList::Check check = list.check(QLatin1String(c.description));
        EXPECT_EQ(check.errors, c.errors);
        EXPECT_EQ(int(check.answers.size()), c.answers);
    }
    // The first value stays empty and is left out; "Paris" and "paris" differ only in case, and
    // both are kept in the order typed.
    FillBlankQuestionAnswerList values = blanks;
    values.updateValue(first.id, first.id + "-0", "");
    values.addValue(first.id);
    values.addValue(first.id);
    values.updateValue(first.id, first.id + "-1", "Paris");
    values.updateValue(first.id, first.id + "-2", "paris");
    values.updateValue(second.id, second.id + "-0", "x");
    EXPECT_EQ(values.check("((1)) ((2))").answers[0].values, (QStringList{"Paris", "paris"}));
}

TEST(EditorRows, ADroppedBlankRenumbersTheMarkersAfterIt)
{
    // Blank 2 lost its marker and has no text: it is dropped, and ((3))
    // becomes ((2)) in the text, which is how the answers are read back.
    FillBlankQuestionAnswerList blanks;
    for (int i = 0; i < 3; ++i)
        blanks.add();
    blanks.updateValue(blanks.blanks[0].id, blanks.blanks[0].id + "-0", "one");
    blanks.updateValue(blanks.blanks[2].id, blanks.blanks[2].id + "-0", "three");
    // ((3)) occurs twice and both must be renumbered. ((9)) belongs to no blank, so it stays as it
    // is and raises no error.
    const auto check = blanks.check(QStringLiteral("A ((1)) B ((3)) C ((3)) D ((9))"));
    ASSERT_TRUE(check.errors.isEmpty());
    ASSERT_EQ(check.answers.size(), 2u);
    EXPECT_EQ(check.description, QStringLiteral("A ((1)) B ((2)) C ((2)) D ((9))"));

    // Read back: blank 2 is the former third one and its marker is found.
    Question stored;
    stored.type = QStringLiteral("FillBlank");
    stored.description = check.description;
    stored.answers = check.answers;
    QuestionEditorDraft reopened = QuestionEditorDraft::prepare(QuestionType::FillBlank, stored);
    // A reopened blank takes its number from its place in the stored answers, so the former third
    // is now 2. Had the text kept ((3)), this blank would not find its marker.
    EXPECT_EQ(reopened.blanks.blanks[1].number, 2);
    EXPECT_EQ(reopened.blanks.blanks[1].values[0].value, QStringLiteral("three"));
    EXPECT_TRUE(reopened.blanks.check(*stored.description).errors.isEmpty());
    // Value ids of a stored blank: "-0", "-1"; one more gets "-2".
    Question twoTexts = stored;
    // Changes a copy, so the stored question checked above keeps its single value.
    twoTexts.answers->at(0).values = QStringList{"x", "y"};
    QuestionEditorDraft draft = QuestionEditorDraft::prepare(QuestionType::FillBlank, twoTexts);
    draft.blanks.addValue(draft.blanks.blanks[0].id);
    const QString id = draft.blanks.blanks[0].id;
    EXPECT_EQ(draft.blanks.blanks[0].values[1].id, id + "-1");
    EXPECT_EQ(draft.blanks.blanks[0].values[2].id, id + "-2");
}
