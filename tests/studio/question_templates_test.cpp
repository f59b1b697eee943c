// The question templates the studio draws: their default lists, and every
// icon compiled in with the program's pictures (the app's resources) and
// decodable at its size.
#include "questions/question_template.h"
#include "questions/question_type.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(QuestionTemplates, DefaultLists)
{
    QStringList exam, ques;
    for (const auto &t : defaultExamTemplates())
        exam << t.name;
    for (const auto &t : defaultQuestionnaireTemplates())
        ques << t.name;
    EXPECT_EQ(exam, (QStringList{"FillBlank", "Order", "Point", "Connect", "SelPic", "Select"}));
    EXPECT_EQ(ques, (QStringList{"Selective", "Scale", "FreeText"}));
    // Every icon is compiled in and decodes.
    for (const auto *list : {&defaultExamTemplates(), &defaultQuestionnaireTemplates()}) {
        for (const QuestionTemplate &t : *list) {
            for (const QString &asset : {t.icon, t.addIcon}) {
                const QImage image(QuestionTemplate::resourcePath(asset));
                EXPECT_FALSE(image.isNull()) << asset.toStdString();
                EXPECT_EQ(image.size(), QSize(72, 72)) << asset.toStdString();
            }
        }
    }
    EXPECT_EQ(editStateForType(QuestionType::FillBlank), QuestionsEditState::edit_fill_blank);
    EXPECT_EQ(editStateForType(QuestionType::SelPic), QuestionsEditState::edit_selpic);
    EXPECT_EQ(editStateForType(QuestionType::Selective), QuestionsEditState::edit_selective);
    EXPECT_EQ(editStateForType(QuestionType::None), QuestionsEditState::templates);
}

} // namespace
