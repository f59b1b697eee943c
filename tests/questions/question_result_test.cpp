/*
 * Builds exam and questionnaire result summaries from JSON held in memory and checks what is read
 * and written back. fromJson also derives the revision from bookId and coverBytes from
 * bookCoverImage, leaving both source texts as they came. A cover that cannot be decoded leaves
 * coverBytes without a value, but a field of the wrong JSON kind makes fromJson throw.
 */
#include "questions/question_result.h"
#include "base/records/record_json.h"
#include "base/stack_trace.h"

#include <gtest/gtest.h>

namespace {

TEST(QuestionResultSummary, RevisionIsTheTextAfterTheLastColon)
{
    struct Case {
        const char *bookId;
        // nullopt, expected for an id without a colon, is not equal to an empty revision.
        std::optional<QString> revision;
    } cases[] = {
        {"a1b2:3", QStringLiteral("3")},
        {"a1b2:7:12", QStringLiteral("12")},
        {"a1b2", std::nullopt},
    };
    for (const Case &c : cases) {
        const ExamResult r = ExamResult::fromJson(Json{{"bookId", c.bookId}, {"questionBookName", "Safety"}});
        EXPECT_EQ(r.revision, c.revision) << c.bookId;
        EXPECT_EQ(r.bookId, QString::fromLatin1(c.bookId)) << "the id stays whole";
    }
}

TEST(QuestionResultSummary, CoverIsDecodedOnlyWhenItIsBase64)
{
    // The eight signature bytes of a PNG are enough, as the test compares bytes and loads no
    // image.
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const ExamResult good = ExamResult::fromJson(Json{{"bookCoverImage", png.toBase64().toStdString()}});
    EXPECT_EQ(good.coverBytes, png);

    // An empty cover and one that is not base64 are both no cover; the
    // record (and so the whole list) is still read.
    for (const char *cover : {"", "not base64!", "####", "ü"}) {
        const QuestionnaireResult r =
            QuestionnaireResult::fromJson(Json{{"bookCoverImage", cover}, {"questionnaireNumber", 4}});
        EXPECT_FALSE(r.coverBytes) << cover;
        EXPECT_EQ(r.bookCoverImage, QString::fromUtf8(cover));
        EXPECT_EQ(r.questionnaireNumber, 4);
    }
}

TEST(QuestionResultSummary, FormsAndWrongKinds)
{
    const ExamResult exam = ExamResult::fromJson(
        Json{{"bookId", "b:2"}, {"questionBookName", "Fire drill"}, {"examineeNumber", 12}, {"averagePoint", "71.5"},
             {"bookCoverImage", ""}, {"defaultCover", 5}});
    // A number is accepted here and kept as text, so toJson writes the string "5" back.
    EXPECT_EQ(exam.defaultCover, QStringLiteral("5"));
    EXPECT_EQ(exam.toString(), QStringLiteral("Fire drill:b:2"));
    const Json written = exam.toJson();
    // Keys are collected in iteration order, so a change in the order of the written fields fails
    // the test too.
    std::vector<std::string> keys;
    for (const auto &[k, v] : written.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"bookId", "questionBookName", "examineeNumber", "averagePoint",
                                              "bookCoverImage", "defaultCover"}));
    EXPECT_EQ(written["defaultCover"], "5");

    const QuestionnaireResult ques = QuestionnaireResult::fromJson(Json::object());
    // Missing fields are written as null rather than left out.
    EXPECT_EQ(ques.toJson().dump(),
              R"({"bookId":null,"questionBookName":null,"questionnaireNumber":null,"bookCoverImage":null,"defaultCover":null})");
    EXPECT_THROW(ques.toString(), AppError);

    // Kinds are not converted: the count must be a number and the average a text.
    EXPECT_THROW(ExamResult::fromJson(Json{{"examineeNumber", "12"}}), RecordReadError);
    EXPECT_THROW(ExamResult::fromJson(Json{{"averagePoint", 71.5}}), RecordReadError);
    EXPECT_THROW(QuestionnaireResult::fromJson(Json{{"bookId", 3}}), RecordReadError);
    EXPECT_THROW(QuestionnaireResult::fromJson(Json::array()), RecordReadError);
}

} // namespace
