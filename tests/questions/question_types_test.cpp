/*
 * Pins down how question types are named, grouped and drawn. The enum lookup knows exact names,
 * while Question keeps its type as an optional text, so it can hold a name the enum lacks; the
 * kind checks and the template lookup are tested with such names as well. The last test covers the
 * parsing of hex colour texts into ARGB values.
 */
#include "questions/hex_color.h"
#include "questions/question.h"
#include "questions/question_errors.h"
#include "questions/question_template.h"
#include "questions/question_type.h"

#include <gtest/gtest.h>

namespace {

TEST(QuestionTypes, NamesAndIndices)
{
    const QStringList names{"None", "FillBlank", "Order", "Point", "Connect", "SelPic", "Select", "FreeText", "Scale", "Selective"};
    // The index is both the position in allQuestionTypes and the enum's numeric value, so moving a
    // type breaks the test.
    for (int i = 0; i < 10; ++i) {
        const auto type = allQuestionTypes[size_t(i)];
        EXPECT_EQ(static_cast<int>(type), i);
        EXPECT_EQ(HandleEnum::enumToString(type), names[i]);
        EXPECT_EQ(HandleEnum::qualifiedName(type), QStringLiteral("QuestionType.") + names[i]);
        EXPECT_EQ(HandleEnum::fromStringEnum(names[i]), type);
    }
    EXPECT_EQ(HandleEnum::enumToString(QuestionsViewState::question_result), QStringLiteral("question_result"));
    EXPECT_EQ(HandleEnum::qualifiedName(QuestionsEditState::edit_fill_blank),
              QStringLiteral("QuestionsEditState.edit_fill_blank"));
    EXPECT_EQ(HandleEnum::enumToString(ImportBookExecState::ImportQuestion), QStringLiteral("ImportQuestion"));
    EXPECT_EQ(HandleEnum::enumToString(QuestionEditorType::Question), QStringLiteral("Question"));
    EXPECT_EQ(HandleEnum::enumToString(QuestionsEditTabState::questionnaire), QStringLiteral("questionnaire"));
    EXPECT_EQ(HandleEnum::enumToString(QuestionsTabState::results), QStringLiteral("results"));
}

TEST(QuestionTypes, LegacyAndWrongNamesMatchNothing)
{
    EXPECT_THROW(HandleEnum::fromStringEnum("TextArea"), NoSuchElementError);
    EXPECT_THROW(HandleEnum::fromStringEnum("freetext"), NoSuchElementError);
    EXPECT_THROW(HandleEnum::fromStringEnum("QuestionType.Select"), NoSuchElementError);
    EXPECT_THROW(HandleEnum::fromStringEnum(""), NoSuchElementError);
    // The try form reports a miss as an empty result instead of throwing; the trailing space is
    // not trimmed.
    EXPECT_FALSE(HandleEnum::tryFromStringEnum("Select "));
}

TEST(QuestionTypes, ExamAndQuestionnaireKinds)
{
    Question q;
    for (const char *t : {"FillBlank", "Order", "Point", "Connect", "SelPic", "Select"}) {
        q.type = QString::fromLatin1(t);
        EXPECT_TRUE(q.isTypeExam()) << t;
        EXPECT_FALSE(q.isTypeQues()) << t;
    }
    // TextArea counts as a questionnaire kind here although the enum lookup above refuses it.
    for (const char *t : {"Scale", "Selective", "FreeText", "TextArea"}) {
        q.type = QString::fromLatin1(t);
        EXPECT_FALSE(q.isTypeExam()) << t;
        EXPECT_TRUE(q.isTypeQues()) << t;
    }
    // These names belong to neither kind, so one check is not the negation of the other.
    for (const char *t : {"None", "freetext", "select", ""}) {
        q.type = QString::fromLatin1(t);
        EXPECT_FALSE(q.isTypeExam()) << t;
        EXPECT_FALSE(q.isTypeQues()) << t;
    }
    q.type.reset();
    EXPECT_FALSE(q.isTypeExam());
    EXPECT_FALSE(q.isTypeQues());
}

TEST(QuestionTemplates, TheNineTemplates)
{
    const auto &fill = QuestionTemplate::getTemplate("FillBlank");
    EXPECT_EQ(fill.name, QStringLiteral("FillBlank"));
    EXPECT_EQ(fill.type, QuestionType::FillBlank);
    EXPECT_EQ(fill.icon, QStringLiteral("assets/images/questions/template/icon_fill_in_blank.png"));
    EXPECT_EQ(fill.addIcon, QStringLiteral("assets/images/questions/template/icon_add_fill_in_blank.png"));
    EXPECT_EQ(fill.color.rgba(), 0xFF1578E2u);
    EXPECT_EQ(QuestionTemplate::getTemplate("Selective").color.rgba(), 0xFFEDB637u);
    EXPECT_EQ(QuestionTemplate::getTemplate("SelPic").icon, QStringLiteral("assets/images/questions/template/icon_select_picture.png"));
    // The leading "assets" gives way to ":", the prefix of Qt resource paths.
    EXPECT_EQ(QuestionTemplate::resourcePath(fill.icon), QStringLiteral(":/images/questions/template/icon_fill_in_blank.png"));

    // The legacy name gives the FreeText template.
    const auto &legacy = QuestionTemplate::getTemplate("TextArea");
    EXPECT_EQ(legacy.type, QuestionType::FreeText);
    EXPECT_EQ(legacy.color.rgba(), 0xFF6A5DFFu);

    // Caught by hand because the message is checked too. None is a known type without a template,
    // hence another error than for the unknown name "freetext".
    try {
        QuestionTemplate::getTemplate("None");
        ADD_FAILURE() << "None has a template";
    } catch (const UnimplementedError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("None is not implemented."));
    }
    EXPECT_THROW(QuestionTemplate::getTemplate("freetext"), NoSuchElementError);
}

TEST(HexColors, Forms)
{
    EXPECT_EQ(HexColor("#1578e2").rgba(), HexColor("FF1578E2").rgba());
    EXPECT_EQ(HexColor::_getColorFromHex("#1578e2"), 0xFF1578E2u);
    const HexColor half("801578E2");
    EXPECT_EQ(half.alpha(), 0x80);
    EXPECT_EQ(half.red(), 0x15);
    // Only a six-digit text gets the opaque FF in front. Three digits are read as the plain number
    // 0x00000FFF, so alpha is 0.
    EXPECT_EQ(HexColor::_getColorFromHex("#FFF"), 0xFFFu);
    EXPECT_EQ(HexColor("#FFF").alpha(), 0);
    // Every # is dropped, not just a leading one: 123456 remains and becomes FF123456.
    EXPECT_EQ(HexColor::_getColorFromHex("##12#3456"), 0xFF123456u);
    // Nine digits exceed 32 bits; the low 32 are kept, so the leading 1 is lost.
    EXPECT_EQ(HexColor::_getColorFromHex("1FF1578E2"), 0xFF1578E2u);
    EXPECT_THROW(HexColor("#12345G"), FormatError);
    // Neither a 0x prefix nor, below, a leading space is skipped.
    EXPECT_THROW(HexColor("0x123456"), FormatError);
    EXPECT_THROW(HexColor(""), FormatError);
    EXPECT_THROW(HexColor(" 123456"), FormatError);
}

} // namespace
