// The question studio in the screen gallery: the questions tab empty, full
// (a question of every type, short and long texts), filtered by a search and
// in the edit view with two questions marked, and the views that are not
// built yet; in both languages, at the widths where the studio's sizes
// change (316 and 414) and a wide window.

#include "support/app/gallery.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include "app/session/state_scope.h"
#include "app/studio/library/question_list_model.h"
#include "app/studio/home/questions_home_page.h"
#include "app/studio/library/questions_tab.h"
#include "app/studio/home/studio_search_bar.h"
#include "account/user_bean.h"
#include "l10n/app_localizations.h"
#include "studio/question_list.h"
#include "account/record_context.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/question_database.h"
#include "base/format_util.h"
#include "support/test_core.h"

#include "questions_gallery_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <functional>

namespace {

const int studioWidths[] = {315, 414, 850};
constexpr int studioHeight = 760;

struct Sample {
    const char *type;
    const char *en;
    const char *ja;
};

const Sample samples[] = {
    {"FillBlank", "The capital of Japan is ((1)), and its largest port is ((2)).", "日本の首都は((1))で、最大の港は((2))です。"},
    {"Order", "Put the steps of the fire drill in order.", "避難訓練の手順を正しい順に並べてください。"},
    {"Point", "Tap the emergency exit on the floor plan.", "フロアマップで非常口の位置をタップしてください。"},
    {"Connect", "Connect each tool to the job it is made for.", "それぞれの道具と用途を線で結んでください。"},
    {"SelPic", "Which picture shows the correct way to lift a box?", "箱を正しく持ち上げている写真はどれですか？"},
    {"Select",
     "Which of these must be worn in the workshop at all times? Read every answer carefully before you choose, "
     "since more than one of them may be right and the list is long enough to need a second look.",
     "作業場で常に着用しなければならないものはどれですか？複数の答えが正しい場合があるので、選ぶ前にすべての選択肢を"
     "よく読んでください。一覧は長いので、もう一度見直す必要があるかもしれません。"},
    {"FreeText", "What would make the training more useful for you?", "研修をより役立つものにするには何が必要ですか？"},
    {"Scale", "How likely are you to recommend the course to a colleague?", "このコースを同僚に勧める可能性はどのくらいですか？"},
    {"Selective", "Which session did you attend?", "どのセッションに参加しましたか？"},
};

class StudioGallery : public QuestionsGallery {
protected:
    // The library in the active language, replacing what was there.
    static void fill(bool withQuestions)
    {
        QuestionDatabase database;
        for (const Question &q : runTask(database.getQuestions(*signedIn->userId)))
            runTask(database.deleteQuestion(*q.id));
        if (!withQuestions)
            return;
        std::vector<Question> questions;
        for (const Sample &s : samples) {
            Question q;
            q.questionId = UuidUtil::newV4UuidString();
            q.type = QString::fromLatin1(s.type);
            q.description = sampleText(s.en, s.ja);
            q.userId = signedIn->userId;
            questions.push_back(std::move(q));
        }
        runTask(database.insertQuestions(std::move(questions)));
    }

    // A fresh scope and page in each language and at each width; `prepare`
    // puts it into the state shot.
    void shoot(const QString &name, bool withQuestions,
               const std::function<void(StateScope &, QuestionsHomePage &)> &prepare = {})
    {
        Gallery::inEachLanguage([&] {
            fill(withQuestions);
            for (int width : studioWidths) {
                StateHolderBase global;
                StateScope scope;
                QuestionsHomePage page(scope, &global, StudioPorts{});
                page.resize(width, studioHeight);
                const int expected = withQuestions ? int(std::size(samples)) : 0;
                waitUntil([&] { return int(scope.questionList().state().size()) == expected; });
                if (prepare)
                    prepare(scope, page);
                waitUntil([] { return false; }, 50);
                Gallery::shoot(page, name, width, studioHeight);
            }
        });
    }
};

TEST_F(StudioGallery, QuestionsTabEmpty) { shoot(QStringLiteral("studio-questions-empty"), false); }

TEST_F(StudioGallery, QuestionsTabFull) { shoot(QStringLiteral("studio-questions-full"), true); }

TEST_F(StudioGallery, QuestionsTabFiltered)
{
    shoot(QStringLiteral("studio-questions-filtered"), true, [](StateScope &, QuestionsHomePage &page) {
        // Typed into the field, as a user would.
        page.questionsTab()->searchBar()->field()->setText(sampleText("the", "を"));
    });
}

TEST_F(StudioGallery, QuestionsTabSelecting)
{
    shoot(QStringLiteral("studio-questions-selecting"), true, [](StateScope &scope, QuestionsHomePage &) {
        scope.questionsViewStateProvider.set(QuestionsViewState::edit_view);
        const std::vector<Question> &questions = scope.questionList().state();
        scope.questionList().toggle(*questions[1].questionId);
        scope.questionList().toggle(*questions[5].questionId);
    });
}

} // namespace
