/*
 * Checks how questions, answers and question books are turned into JSON and database rows and read
 * back. The usual path takes a sample of each question type, writes it, reads it again and
 * compares the two through stored() or by writing the result a second time. Points are not part of
 * a question's row: toJson takes them from a QuestionScores map, which a book keeps beside its
 * questions. Other tests pin key order, defaults, older keys and the splitting of fill-in text;
 * values of the wrong kind raise RecordReadError.
 */
#include "questions/question.h"
#include "questions/question_book.h"
#include "questions/question_errors.h"
#include "questions/question_template.h"
#include "questions/published_question_book.h"
#include "base/records/record_json.h"
#include "support/question_fixtures.h"

#include <gtest/gtest.h>

using question_fixtures::nineTypes;
using question_fixtures::sample;

namespace {

// Keys come in the object's own order, so comparing with a literal list pins the order as well as
// the set of keys.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> out;
    for (const auto &[k, v] : j.items())
        out.push_back(k);
    return out;
}

// Every stored field, answers' "correct" read as false when absent (as
// Answer::fromJson reads it).
Json stored(const Question &record)
{
    const Question q = question_fixtures::asRead(record);
    Json j = q.toDBJsonObject();
    // The row form holds answers as JSON text, which is empty when there is no list. Parsing it
    // compares values instead of text, and reading "" as "[]" makes a missing list equal to an
    // empty one, as it is after a read.
    j["answers"] = RecordJson::parse(QString::fromStdString(j["answers"].get<std::string>().empty() ? "[]" : j["answers"].get<std::string>()));
    return j;
}

TEST(QuestionForms, EveryTypeRoundTripsThroughJson)
{
    for (const QuestionType type : nineTypes()) {
        const Question q = sample(type);
        QuestionScores scores;
        scores.insert(*q.questionId, 7);
        const Json json = q.toJson(scores);
        EXPECT_EQ(json["score"], 7);
        const Question back = Question::fromJson(json);
        EXPECT_EQ(back.score, 7);
        EXPECT_FALSE(back.id);
        EXPECT_FALSE(back.isSelect);
        Json expected = stored(q);
        // The JSON key "id" carries the questionId, so the database row id is lost on this path
        // and has to be blank in the expected record too.
        expected["id"] = nullptr;
        EXPECT_EQ(stored(back), expected) << HandleEnum::enumToString(type).toStdString();
        // And the JSON form of the read record is the same again.
        EXPECT_EQ(Question::fromJson(back.toJson(scores)).toJson(scores), back.toJson(scores));
    }
}

TEST(QuestionForms, EveryTypeRoundTripsThroughRows)
{
    qint64 rowId = 1;
    for (const QuestionType type : nineTypes()) {
        Question q = sample(type);
        // Each question gets its own row id, because the row form, unlike the JSON form, has to
        // bring it back.
        q.id = rowId++;
        const DbRow row = q.toMapForDB();
        const Question back = Question::fromDBJson(row);
        EXPECT_EQ(back.id, q.id);
        EXPECT_EQ(back.score, 0); // the row carries no points
        EXPECT_EQ(stored(back), stored(q)) << HandleEnum::enumToString(type).toStdString();
        // The nested row form of a question book's column.
        EXPECT_EQ(stored(Question::fromDBJson(q.toDBJsonObject())), stored(q));
    }
}

TEST(QuestionForms, JsonKeysInOrderAndAlwaysPresent)
{
    Question q;
    const Json json = q.toJson({});
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "createTime", "updateTime", "type", "description", "imageFileName",
                                                      "originalFileName", "imageUpdateTime", "contentFileName",
                                                      "originalContentFileName", "contentUpdateTime", "score", "userId",
                                                      "answers", "subtype", "answerRequired"}));
    EXPECT_TRUE(json["id"].is_null());
    EXPECT_EQ(json["score"], 0); // no scores entry
    EXPECT_EQ(json["answers"], Json::array());
    EXPECT_TRUE(json["subtype"].is_null());
    EXPECT_TRUE(json["answerRequired"].is_null());
    q.answers.reset();
    // A missing list is written as an empty array here, while the row form writes it as empty
    // text.
    EXPECT_EQ(q.toJson({})["answers"], Json::array());
}

TEST(QuestionForms, RowColumnsInOrder)
{
    Question q = sample(QuestionType::Select);
    q.id = 3;
    EXPECT_EQ(q.toMapForDB().keys(), (QStringList{"id", "questionId", "type", "description", "userId", "imageFileName",
                                                  "originalFileName", "imageUpdateTime", "createTime", "updateTime",
                                                  "contentFileName", "originalContentFileName", "contentUpdateTime",
                                                  "answers", "additionalValues"}));
    // The insert form has no row id, and its times come after the content columns instead of
    // before them, so the two column lists are not interchangeable.
    EXPECT_EQ(q.toMapForInsertToDB().keys(),
              (QStringList{"questionId", "type", "description", "userId", "imageFileName", "originalFileName",
                           "imageUpdateTime", "contentFileName", "originalContentFileName", "contentUpdateTime",
                           "createTime", "updateTime", "answers", "additionalValues"}));
}

TEST(QuestionForms, LegacyAnswerRequiredKey)
{
    Question a = Question::fromJson(Json::parse(R"({"id": "q", "type": "FreeText", "answerRequied": true})"));
    // The old key "answerRequied" is accepted on reading, and the value is written out under
    // "answerRequired".
    EXPECT_TRUE(a.answerRequired());
    EXPECT_EQ(a.toJson({})["answerRequired"], true);
    // With both keys present the new one decides: old true and new false read as false.
    Question b = Question::fromJson(
        Json::parse(R"({"id": "q", "type": "FreeText", "answerRequied": true, "answerRequired": false})"));
    EXPECT_FALSE(b.answerRequired());
    // A null under either key counts as absent, so nothing is stored in additionalValues and the
    // getter falls back to false.
    Question c = Question::fromJson(Json::parse(R"({"id": "q", "answerRequied": null, "answerRequired": null})"));
    EXPECT_FALSE(c.answerRequired());
    EXPECT_TRUE(c.additionalValues.empty());

    // A stored record with only the old key: read through the getter and the
    // JSON form, never written by the setter.
    Question d;
    d.additionalValues = Json::parse(R"({"answerRequied": true})");
    EXPECT_TRUE(d.answerRequired());
    EXPECT_EQ(d.toJson({})["answerRequired"], true);
    // The setter adds the new key and leaves the old one at true. The getter prefers the new key,
    // so the answer is false, and it stays false after a trip through a row that carries both.
    d.setAnswerRequired(false);
    EXPECT_FALSE(d.answerRequired());
    EXPECT_EQ(d.additionalValues["answerRequied"], true);
    EXPECT_EQ(Question::fromDBJson(d.toMapForDB()).answerRequired(), false);

    Question e;
    // additionalValues takes any JSON value; the kind is checked only when a getter reads it, so
    // the error appears there and not at the assignment.
    e.additionalValues["answerRequired"] = "yes";
    EXPECT_THROW(e.answerRequired(), RecordReadError);
    e.additionalValues["subtype"] = 1;
    EXPECT_THROW(e.subtype(), RecordReadError);
}

TEST(QuestionForms, LegacyTextAreaTypeIsKeptAsStored)
{
    const Question q = Question::fromJson(Json::parse(R"({"id": "q", "type": "TextArea", "answers": null})"));
    EXPECT_TRUE(q.isTypeQues());
    // "TextArea" has no enum value, so fromStringEnum throws for it, while getTemplate treats it
    // as FreeText. Code that handles stored types must allow for such names. The type is kept as
    // text, which is why it can be written back unchanged.
    EXPECT_EQ(QuestionTemplate::getTemplate(*q.type).type, QuestionType::FreeText);
    EXPECT_EQ(Question::fromDBJson(q.toMapForDB()).type, QStringLiteral("TextArea"));
    EXPECT_EQ(q.toJson({})["type"], "TextArea");
    EXPECT_THROW(HandleEnum::fromStringEnum(*q.type), NoSuchElementError);
}

TEST(QuestionForms, SubtypeDefaultsToEmpty)
{
    Question q;
    EXPECT_EQ(q.subtype(), QString(""));
    q.setSubtype("DropDown");
    EXPECT_EQ(q.subtype(), QStringLiteral("DropDown"));
    EXPECT_EQ(Question::fromJson(q.toJson({})).subtype(), QStringLiteral("DropDown"));
}

TEST(QuestionForms, AdditionalValuesAndAnswersInRows)
{
    Question q;
    q.questionId = "q";
    EXPECT_TRUE(q.toMapForDB().isNull("additionalValues")); // empty map stored as null
    q.answers.reset();
    EXPECT_EQ(q.toMapForDB().value("answers").toString(), QString(""));
    // An empty list is stored as "[]" and a missing one as "". The difference ends at the next
    // read, since null, "" and "[]" all come back as an empty list.
    q.answers = std::vector<Answer>{};
    EXPECT_EQ(q.toMapForDB().value("answers").toString(), QStringLiteral("[]"));

    for (const QVariant &answers : {QVariant(), QVariant(QString("")), QVariant(QString("[]"))}) {
        DbRow row;
        row.insert("id", qint64(4));
        row.insert("answers", answers);
        row.insert("additionalValues", QVariant(QString("")));
        const Question back = Question::fromDBJson(row);
        ASSERT_TRUE(back.answers);
        EXPECT_TRUE(back.answers->empty());
        EXPECT_TRUE(back.additionalValues.is_object() && back.additionalValues.empty());
        EXPECT_EQ(back.id, 4);
    }
    DbRow bad;
    bad.insert("answers", QString("[{\"value\": \"no id\"}]"));
    EXPECT_THROW(Question::fromDBJson(bad), RecordReadError);
    DbRow broken;
    // Text that is not JSON raises the same error type as a value of the wrong kind, so a caller
    // needs to catch only RecordReadError.
    broken.insert("additionalValues", QString("{not json"));
    EXPECT_THROW(Question::fromDBJson(broken), RecordReadError);
}

TEST(AnswerForms, KeysOnlyWhenPresent)
{
    Answer a;
    a.id = "a1";
    // Unset fields are left out, whereas Question::toJson writes its unset fields as null.
    EXPECT_EQ(a.toJson(), Json::parse(R"({"id": "a1"})"));
    a.x = 1.0;
    a.y = 0.5;
    a.values = QStringList{"x", "y"};
    a.correct = false;
    a.originalFileName = "o.png";
    a.imageFileName = "i.png";
    a.value = "v";
    const Json json = a.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "value", "x", "y", "correct", "imageFileName", "originalFileName", "values"}));
    // A whole number must still be written as 1.0, because Answer::fromJson refuses the integer
    // form "x": 1; written as 1, an answer could not be read back.
    EXPECT_TRUE(json["x"].is_number_float());
    EXPECT_EQ(json.dump(), R"({"id":"a1","value":"v","x":1.0,"y":0.5,"correct":false,"imageFileName":"i.png","originalFileName":"o.png","values":["x","y"]})");
    EXPECT_EQ(Answer::fromJson(json), a);
}

TEST(AnswerForms, WrongKindsFail)
{
    // An absent "correct" reads as false, but an absent list of values stays unset, so only the
    // second can be told from a stored value.
    const Answer plain = Answer::fromJson(Json::parse(R"({"id": "a"})"));
    EXPECT_EQ(plain.correct, false);
    EXPECT_FALSE(plain.values);
    // The cases are a missing id, one wrong kind for each of several fields, an integer where a
    // floating point number is needed, a list with a non-string entry, and an array in place of
    // the object.
    for (const char *bad : {R"({})", R"({"id": 1})", R"({"id": "a", "value": 2})", R"({"id": "a", "x": 1})",
                            R"({"id": "a", "y": "0.5"})", R"({"id": "a", "values": "x"})", R"({"id": "a", "values": [1]})",
                            R"({"id": "a", "correct": 1})", R"([])"}) {
        EXPECT_THROW(Answer::fromJson(Json::parse(bad)), RecordReadError) << bad;
    }
    EXPECT_THROW(Question::fromJson(Json::parse(R"({"answers": {}})")), RecordReadError);
    EXPECT_THROW(Question::fromJson(Json::parse(R"({"answers": [{"value": "x"}]})")), RecordReadError);
    EXPECT_THROW(Question::fromJson(Json::parse(R"({"type": 3})")), RecordReadError);
    // A score has to be a whole number. An absent one is allowed and leaves the field unset rather
    // than 0.
    EXPECT_THROW(Question::fromJson(Json::parse(R"({"score": 1.5})")), RecordReadError);
    EXPECT_FALSE(Question::fromJson(Json::parse(R"({"id": "q"})")).score);
}

TEST(FillBlank, SplitsAtTheMarkers)
{
    Question q;
    q.type = "FillBlank";
    q.description = "word ((1)) second word  ((2))";
    // The number of answers decides which markers count: two answers make ((1)) and ((2)) blanks.
    q.answers = std::vector<Answer>{question_fixtures::answer("a"), question_fixtures::answer("b")};
    // The text ends with a marker, so an empty piece follows it; the text after a blank is kept
    // even when there is none.
    EXPECT_EQ(q.getFillBlankDescription(), (QStringList{"word ", "((1))", " second word  ", "((2))", ""}));

    // A marker past the number of answers stays inside its piece; line
    // breaks of the text split too; only the first occurrence is a blank.
    q.description = "a ((1)) b ((2)) c\nd ((1))";
    q.answers->pop_back();
    EXPECT_EQ(q.getFillBlankDescription(), (QStringList{"a ", "((1))", " b ((2)) c", "d ((1))"}));

    // The same text and answers fail once the type is not FillBlank, and the message carries the
    // stored type.
    q.type = "Select";
    try {
        q.getFillBlankDescription();
        ADD_FAILURE();
    } catch (const UnsupportedQuestionTypeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Question.getFillBlankDescription Unsupport type. type = Select"));
    }
}

// The one-pass split gives exactly what marking each answer's first marker
// in turn and splitting afterwards gives, on texts where markers sit in
// brackets, repeat, have leading zeros, signs or huge numbers, or touch.
TEST(QuestionForms, FillBlankPartsMatchMarkingEachAnswerInTurn)
{
    // The reference puts a line break on both sides of each answer's first marker and then splits
    // at all line breaks. "((1))((2))" with two answers becomes "\n((1))\n\n((2))\n" and so gives
    // "", "((1))", "", "((2))", "". The empty piece between touching markers has to be kept.
    auto stepwise = [](QString text, int count) {
        for (int n = 1; n <= count; ++n) {
            const QString marker = QStringLiteral("((%1))").arg(n);
            // The search starts at the beginning for each number, so markers may stand in any
            // order in the text.
            const qsizetype at = text.indexOf(marker);
            if (at >= 0)
                text.replace(at, marker.size(), QLatin1Char('\n') + marker + QLatin1Char('\n'));
        }
        return text.split(QLatin1Char('\n'));
    };
    // Markers match as literal text: "((01))" and "((+1))" are not the marker of answer 1, and
    // neither is the non-ASCII digit U+0661 in brackets. The 24-digit number exceeds 64 bits, so
    // code that parses numbers must not let it wrap round to a valid one.
    const QStringList texts{
        "", "((1))", "(((1)))", "((1))((2))", "((2)) ((1)) ((2)) ((1))", "((01)) ((1))", "((0)) ((-1)) ((+1))",
        "((99999999999)) ((999999999999999999999999)) ((3))", "((1)\n((1))", "a\n((1))\nb\n", "((((2)))) ((1 )) (( 1))",
        "((10)) ((1)) ((11))", "\u00d9((1))\u0661((\u0661))", "((12))((1))2))"};
    for (const QString &text : texts) {
        // No answers means no blanks, only splits at line breaks. Twelve answers bring in the
        // two-digit markers, where ((1)) must not be confused with ((10)), ((11)) or ((12)).
        for (int count : {0, 1, 2, 3, 12}) {
            Question q;
            q.type = "FillBlank";
            q.description = text;
            q.answers = std::vector<Answer>(static_cast<size_t>(count), question_fixtures::answer("x"));
            EXPECT_EQ(q.getFillBlankDescription(), stepwise(text, count)) << text.toStdString() << " / " << count;
        }
    }
}

TEST(QuestionBookForms, ArchiveFormRoundTrip)
{
    QuestionBook b(QStringLiteral("Quiz"), QStringLiteral("Exam"), 30, QStringLiteral("DefaultCover3"), {});
    EXPECT_EQ(b.id->size(), 36);
    // Book ids are made in upper case, so a comparison with a lower-case UUID would fail unless
    // case is ignored.
    EXPECT_EQ(*b.id, b.id->toUpper());
    EXPECT_EQ(b.createTime, b.updateTime);
    EXPECT_EQ(b.permission, 15);
    EXPECT_EQ(b.fileExtention, QStringLiteral(".png"));
    for (const QuestionType type : nineTypes()) {
        // asRead fills in what a read would add, such as an absent "correct" becoming false.
        // Without it the book written after reading would differ from the first JSON.
        const Question q = question_fixtures::asRead(sample(type));
        b.questions->push_back(q);
        // The points are the enum value times ten, so each type has its own score and a mix-up
        // between questions would show: Point, with value 3, gets 30.
        b.scores.insert(*q.questionId, static_cast<qint64>(type) * 10);
    }
    b.owner = "u1";
    b.additionalValues["showResult"] = true;
    b.additionalValues["coverFileName"] = "cover.jpg";
    const Json json = b.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "type", "metaType", "ownerId", "createTime", "updateTime", "title",
                                                      "time", "coverUpdateTime", "coverFileName", "showResult",
                                                      "limitToOneResponse", "creator_lastName", "creator_firstName",
                                                      "defaultCover", "questions"}));
    EXPECT_EQ(json["metaType"], 2);
    EXPECT_EQ(json["questions"][2]["score"], 30); // the third type, Point

    const QuestionBook back = QuestionBook::fromJson(json);
    EXPECT_EQ(back.id, b.id);
    EXPECT_EQ(back.userId, QStringLiteral("-1")); // nobody signed in
    // Only reading sets the extension from coverFileName. The source book still has .png, since
    // assigning to additionalValues does not touch it.
    EXPECT_EQ(back.fileExtention, QStringLiteral(".jpg"));
    EXPECT_TRUE(back.showResult());
    // The archive has no scores key of its own; the map is rebuilt from the "score" of each
    // question.
    EXPECT_EQ(back.scores, b.scores);
    ASSERT_TRUE(back.questions);
    ASSERT_EQ(back.questions->size(), 9u);
    // Writing the read book again must give the very same JSON, which also covers fields that are
    // not checked one by one.
    EXPECT_EQ(back.toJson(), json);
}

TEST(QuestionBookForms, ArchiveDefaults)
{
    const QuestionBook b = QuestionBook::fromJson(Json::parse(R"({"id": "B", "defaultCover": 5})"));
    EXPECT_FALSE(b.showResult());
    EXPECT_FALSE(b.limitToOneResponse());
    EXPECT_EQ(b.creatorLastName(), QString(""));
    EXPECT_EQ(b.creatorFirstName(), QString(""));
    // Reading fills in the keys that were absent, so additionalValues is not empty even for a
    // minimal archive. The cover name is null rather than an empty text.
    EXPECT_EQ(keysOf(b.additionalValues), (std::vector<std::string>{"showResult", "limitToOneResponse", "creator_lastName",
                                                                    "creator_firstName", "coverFileName"}));
    EXPECT_TRUE(b.additionalValues["coverFileName"].is_null());
    // A number is accepted for defaultCover and kept as text.
    EXPECT_EQ(b.defaultCover, QStringLiteral("5"));
    EXPECT_FALSE(b.questions);
    EXPECT_FALSE(b.toJson().contains("questions"));
    EXPECT_FALSE(b.time);
    // strTime sets an unset time to 0, even on a const book. The check that time is unset
    // therefore has to come before this call.
    EXPECT_EQ(b.strTime(), QStringLiteral("0"));
    EXPECT_EQ(b.time, 0);

    // Questions need "id" and "score"; a missing score in the scores map is
    // written as 0 and read back as 0 points.
    EXPECT_THROW(QuestionBook::fromJson(Json::parse(R"({"questions": [{"id": "q"}]})")), RecordReadError);
    EXPECT_THROW(QuestionBook::fromJson(Json::parse(R"({"questions": [{"score": 1}]})")), RecordReadError);
    QuestionBook c;
    Question q = sample(QuestionType::Order);
    c.questions->push_back(q);
    const QuestionBook d = QuestionBook::fromJson(c.toJson());
    // The fallback of -1 tells a stored score of 0 from an entry that is missing altogether.
    EXPECT_EQ(d.scores.value(*q.questionId, -1), 0);

    // A question listed twice keeps its first place in the scores and the
    // later score.
    const QuestionBook twice = QuestionBook::fromJson(Json::parse(
        R"({"questions": [{"id": "a", "score": 1}, {"id": "b", "score": 2}, {"id": "a", "score": 3}]})"));
    EXPECT_EQ(twice.scores.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(twice.scores.value(QStringLiteral("a")), 3);
    // Only the scores merge the repeated id: "a" goes from 1 to 3, while the list of questions
    // keeps all three entries.
    EXPECT_EQ(twice.questions->size(), 3u);

    QuestionBook e;
    e.additionalValues["showResult"] = "yes";
    EXPECT_THROW(e.showResult(), RecordReadError);
}

TEST(QuestionBookForms, RowFormRoundTrip)
{
    QuestionBook b(QStringLiteral("Survey"), QStringLiteral("Ques"), std::nullopt, std::nullopt);
    b.userId = "u1";
    b.owner = "u1";
    b.published = true;
    b.publishedTime = "t";
    for (const QuestionType type : {QuestionType::Selective, QuestionType::Scale, QuestionType::FreeText}) {
        Question q = sample(type);
        b.questions->push_back(q);
        b.scores.insert(*q.questionId, 1);
    }
    const DbRow row = b.toDBJson();
    EXPECT_EQ(row.keys(), (QStringList{"id", "userId", "owner", "type", "updater", "createTime", "updateTime", "title", "time",
                                       "published", "publishedTime", "accessCode", "defaultCover", "permission",
                                       "coverUpdateTime", "scores", "questions", "additionalValues"}));
    EXPECT_EQ(row.value("published").toInt(), 1);
    EXPECT_TRUE(row.isNull("additionalValues"));
    const QuestionBook back = QuestionBook::fromDBJson(row);
    EXPECT_TRUE(back.published);
    EXPECT_EQ(back.scores, b.scores);
    // Comparing the values of a second write covers the columns that have no check of their own.
    EXPECT_EQ(back.toDBJson().values(), row.values());

    DbRow two = row;
    // A 2 reads as unpublished: the column is not treated as true for just any nonzero number.
    two.insert("published", 2);
    EXPECT_FALSE(QuestionBook::fromDBJson(two).published);
    DbRow noScores = row;
    // The scores column is required. A null questions column leaves the list unset, and a null
    // permission becomes 15, the default of a new book.
    noScores.insert("scores", QVariant());
    EXPECT_THROW(QuestionBook::fromDBJson(noScores), RecordReadError);
    DbRow noQuestions = row;
    noQuestions.insert("questions", QVariant());
    noQuestions.insert("permission", QVariant());
    const QuestionBook none = QuestionBook::fromDBJson(noQuestions);
    EXPECT_FALSE(none.questions);
    EXPECT_EQ(none.permission, 15);
    QuestionBook withoutList = b;
    withoutList.questions.reset();
    // An unset list leaves the column out instead of writing null.
    EXPECT_FALSE(withoutList.toDBJson().contains("questions"));
}

TEST(QuestionBookForms, PublishForm)
{
    QuestionBook b(QStringLiteral("T"), QStringLiteral("Exam"), 5, std::nullopt);
    Question q = sample(QuestionType::Select);
    b.questions->push_back(q);
    b.scores.insert(*q.questionId, 4);
    const DbRow row = b.toPublishJson();
    EXPECT_EQ(row.keys(), (QStringList{"id", "originalId", "createTime", "userId", "owner", "type", "updater", "updateTime",
                                       "title", "time", "accessCode", "defaultCover", "permission", "coverUpdateTime",
                                       "scores", "questions", "additionalValues"}));
    // The published row records which book it was made from; here that is the row's own id.
    EXPECT_EQ(row.value("originalId"), row.value("id"));
    const Json questions = RecordJson::parse(row.value("questions").toString());
    // The published questions carry their points themselves, in addition to the scores column of
    // the row.
    EXPECT_EQ(questions[0]["score"], 4);
    EXPECT_EQ(questions[0]["id"], q.questionId->toStdString());
}

TEST(QuestionBookForms, SmallRules)
{
    QuestionBook b;
    // The extension is matched with case: "cover.JPG" is not taken as .jpg and ends up as .png.
    b.setFileExtention("cover.JPG");
    EXPECT_EQ(b.fileExtention, QStringLiteral(".png"));
    b.setFileExtention("cover.jpg");
    EXPECT_EQ(b.fileExtention, QStringLiteral(".jpg"));
    b.title.reset();
    // A title is required for the text form, while a missing time is written as "null" and a
    // missing cover leaves two colons in a row.
    EXPECT_THROW(b.toString(), AppError);
    b.title = "T";
    EXPECT_EQ(b.toString(), QStringLiteral("T:null::") + *b.id);
    const QuestionBook copy = b.copy();
    // copy keeps the id, so the two objects stand for the same book, unlike Question::duplicate,
    // which makes a new question.
    EXPECT_EQ(copy.id, b.id);
    EXPECT_EQ(copy.toDBJson().values(), b.toDBJson().values());
}

TEST(PublishedQuestionBookQuestions, AsRecords)
{
    PublishedQuestionBook p;
    // A new published book has no list at all, which is different from an empty one.
    EXPECT_FALSE(p.questionRecords());
    Question q = sample(QuestionType::Point);
    p.scores.insert(*q.questionId, 9);
    p.setQuestionRecords({q});
    const auto records = p.questionRecords();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    // The 9 was entered in the book's scores and reaches both the record and the JSON form.
    EXPECT_EQ(records->front().score, 9);
    EXPECT_EQ(records->front().answers->front().x, 0.25);
    EXPECT_EQ(p.toJson()["questions"][0]["score"], 9);
}

} // namespace
