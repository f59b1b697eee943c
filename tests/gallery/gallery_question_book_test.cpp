// The question book page and its add-questions dialog in the screen
// gallery: an exam in view mode and in edit mode (points fields and drag
// handles), a questionnaire, and the dialog with ticked and unticked rows;
// in both languages, at a narrow and a wide window.

#include "support/app/gallery.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include "app/kit/navigator.h"
#include "app/session/state_scope.h"
#include "app/studio/books/question_book_dialog.h"
#include "app/studio/books/question_book_dialog_logic.h"
#include "app/studio/bookpage/question_book_page.h"
#include "app/studio/bookpage/question_book_page_logic.h"
#include "account/user_bean.h"
#include "l10n/app_localizations.h"
#include "studio/question_list.h"
#include "account/record_context.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/question_book_database.h"
#include "questions/question_database.h"
#include "base/async.h"
#include "base/format_util.h"
#include "support/test_core.h"

#include "questions_gallery_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

// Stores sample exams and questionnaires in the question database and shoots the page and the
// add-questions dialog that show them. A pass for one language and width makes its own StateScope
// and its own book through makeBook, so the texts match the language and the scope holds nothing
// from the pass before. The database does carry over between the passes of a test, which is why
// the dialog test removes its library questions after each shot.
const int widths[] = {414, 850};
constexpr int height = 760;

struct Sample {
    const char *type;
    const char *en;
    const char *ja;
    qint64 points;
};

// The points add up to 10 + 20 + 15 + 5 = 50. The dialog test puts the first two questions into
// the library, so at least two must stay here.
const Sample exam[] = {
    {"FillBlank", "The capital of Japan is ((1)), and its largest port is ((2)).", "日本の首都は((1))で、最大の港は((2))です。", 10},
    {"Order", "Put the steps of the fire drill in order.", "避難訓練の手順を正しい順に並べてください。", 20},
    {"Select",
     "Which of these must be worn in the workshop at all times? Read every answer carefully before you choose, "
     "since more than one of them may be right.",
     "作業場で常に着用しなければならないものはどれですか？複数の答えが正しい場合があるので、選ぶ前にすべての選択肢を"
     "よく読んでください。",
     15},
    {"Point", "Tap the emergency exit on the floor plan.", "フロアマップで非常口の位置をタップしてください。", 5},
};

const Sample survey[] = {
    {"Scale", "How likely are you to recommend the course to a colleague?", "このコースを同僚に勧める可能性はどのくらいですか？", 0},
    {"FreeText", "What would make the training more useful for you?", "研修をより役立つものにするには何が必要ですか？", 0},
    {"Selective", "Which session did you attend?", "どのセッションに参加しましたか？", 0},
};

class QuestionBookGallery : public QuestionsGallery {
protected:
    template <size_t N>
    static QuestionBookPtr makeBook(const Sample (&samples)[N], const char *type, const char *en, const char *ja)
    {
        std::vector<Question> questions;
        QuestionScores scores;
        for (const Sample &s : samples) {
            Question q;
            q.questionId = UuidUtil::newV4UuidString();
            q.type = QString::fromLatin1(s.type);
            q.description = sampleText(s.en, s.ja);
            q.userId = signedIn->userId;
            // The score is keyed by the question's id, so it is entered before q is moved into the
            // list; after the move the id can no longer be relied on.
            scores.insert(*q.questionId, s.points);
            questions.push_back(std::move(q));
        }
        QuestionBook book(sampleText(en, ja), QString::fromLatin1(type), 30, std::nullopt, questions);
        book.userId = signedIn->userId;
        book.owner = signedIn->userId;
        book.scores = scores;
        QuestionBookDatabase database;
        return std::make_shared<QuestionBook>(runTask(database.insertQuestionBook(book)));
    }

    void shootPage(const QString &name, bool examBook, bool edit)
    {
        Gallery::inEachLanguage([&] {
            for (int width : widths) {
                // The scope is declared before the page built on it, so it is destroyed after the
                // page. The book is set in it before the page is constructed.
                StateScope scope;
                const QuestionBookPtr book =
                    examBook ? makeBook(exam, "Exam", "Workshop safety check", "作業場の安全確認")
                             : makeBook(survey, "Ques", "Course feedback", "研修アンケート");
                scope.currentQuestionBookProvider.set(book);
                QuestionBookPage page(scope, StudioPorts{});
                page.resize(width, height);
                if (edit)
                    page.logic().enterEdit();
                // The condition is never true, so this waits out its full limit of 30 and gives
                // the page time to settle.
                waitUntil([] { return false; }, 30);
                Gallery::shoot(page, name, width, height);
            }
        });
    }
};

TEST_F(QuestionBookGallery, ExamInViewMode) { shootPage(QStringLiteral("question-book-exam"), true, false); }

TEST_F(QuestionBookGallery, ExamInEditMode) { shootPage(QStringLiteral("question-book-exam-edit"), true, true); }

TEST_F(QuestionBookGallery, Questionnaire) { shootPage(QStringLiteral("question-book-questionnaire"), false, false); }

TEST_F(QuestionBookGallery, AddQuestionsDialog)
{
    Gallery::inEachLanguage([&] {
        for (int width : widths) {
            StateScope scope;
            const QuestionBookPtr book = makeBook(exam, "Exam", "Workshop safety check", "作業場の安全確認");
            // The library holds the book's first two questions and more.
            QuestionDatabase database;
            // These copies keep the book's questionId, so the library has 2 questions that are in
            // the book and 3 that are not, 5 in all: the ticked and the unticked rows.
            std::vector<Question> library(book->questions->begin(), book->questions->begin() + 2);
            for (const Sample &s : {Sample{"Connect", "Connect each tool to the job it is made for.",
                                           "それぞれの道具と用途を線で結んでください。", 0},
                                    Sample{"SelPic", "Which picture shows the correct way to lift a box?",
                                           "箱を正しく持ち上げている写真はどれですか？", 0},
                                    Sample{"Scale", "How was the course?", "研修はいかがでしたか？", 0}}) {
                Question q;
                q.questionId = UuidUtil::newV4UuidString();
                q.type = QString::fromLatin1(s.type);
                q.description = sampleText(s.en, s.ja);
                q.userId = signedIn->userId;
                library.push_back(std::move(q));
            }
            // Any id that came with the copies from the stored book is cleared, so that
            // insertQuestions takes them as new questions; the questionId stays.
            for (Question &q : library)
                q.id.reset();
            runTask(database.insertQuestions(library));
            // The user and the stored questions have to be in place before reload, which fills the
            // list for the dialog.
            scope.questionList().setLoginUser(*signedIn);
            runTask(scope.questionList().reload());

            const auto navigator = std::make_unique<Navigator>();
            Navigator *nav = navigator.get();
            nav->resize(width, height);
            fireAndForget(QuestionBookDialog::open(scope, book, nav));
            // The dialog may come up later, so its arrival is waited for. Should the wait run out,
            // the cast of a null pointer gives null and the ASSERT ends the passes of this
            // language.
            waitUntil([&] { return nav->topDialog() != nullptr; });
            auto *dialog = qobject_cast<QuestionBookDialog *>(nav->topDialog());
            ASSERT_TRUE(dialog);
            waitUntil([] { return false; }, 30);
            Gallery::shoot(*nav, QStringLiteral("question-book-add-questions"), width, height);
            // The dialog is closed while the scope and the book still exist.
            dialog->cancel();
            QApplication::processEvents();
            // The next width or language uses the same user. Without this its library would hold
            // these 5 questions as well as its own 5.
            for (const Question &q : runTask(database.getQuestions(*signedIn->userId)))
                runTask(database.deleteQuestion(*q.id));
        }
    });
}

} // namespace
