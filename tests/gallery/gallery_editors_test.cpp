// The question dialog in the screen gallery: the type picker on both tabs
// and the editor of each of the nine types holding a realistic question, in
// both languages, at a narrow and a wide window.

#include "support/app/gallery.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include "account/record_context.h"
#include "account/user_bean.h"
#include "app/editors/question_editor_dialog.h"
#include "app/kit/navigator.h"
#include "app/session/state_scope.h"
#include "base/async.h"
#include "base/format_util.h"
#include "l10n/app_localizations.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"

#include "support/test_core.h"

#include "questions_gallery_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace {

// Every image name is shot at both widths in both languages, which makes four shots per name.
const int widths[] = {599, 1000};
constexpr int height = 820;

// Each answer gets an id of its own so that the editor can tell them apart. It serves the types
// whose answers are plain texts; connections, blanks and points fill in other fields and build
// their answers themselves.
Answer answer(const QString &value, bool correct = false)
{
    Answer a;
    a.id = UuidUtil::newV4UuidString();
    a.value = value;
    a.correct = correct;
    return a;
}

// Carries a question from sample data to picture: shootEditor obtains a question from sample,
// turns it into a draft and passes shoot a function that makes the dialog. The signed-in user
// comes from the base fixture and must be set before a sample is built, since its id is
// dereferenced.
class EditorsGallery : public QuestionsGallery {
protected:
    // A floor plan drawn by code, in the question's folder.
    static void drawFloorPlan(const Question &q)
    {
        // The folder depends on the user and the question id, so the question must already have
        // its id. It is created first because saving an image does not create missing directories.
        const QString folder = QuestionDirs::questionDirPath(*signedIn->userId, *q.questionId);
        QDir().mkpath(folder);
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(QColor(0xF4, 0xEF, 0xE1));
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 6));
        painter.drawRect(20, 20, 600, 360);
        painter.drawLine(320, 20, 320, 260);
        painter.drawLine(20, 220, 220, 220);
        // The green exit spans 560 to 620 across and 170 to 230 down, so its centre is (590, 200).
        // Divided by the image size of 640 by 400 this gives about 0.92 and 0.5, the position of
        // the correct answer in sample. Move both together.
        painter.fillRect(560, 170, 60, 60, QColor(0x2E, 0xAE, 0x4F));
        // The painter has to let go of the image before it is saved.
        painter.end();
        image.save(folder + QStringLiteral("/plan.png"));
    }

    // Builds a complete question of the given type under a new id. The texts are picked for the
    // language current at the time of the call, so it has to be called again for each language.
    static Question sample(QuestionType type)
    {
        Question q;
        q.questionId = UuidUtil::newV4UuidString();
        q.type = HandleEnum::enumToString(type);
        q.userId = signedIn->userId;
        std::vector<Answer> answers;
        switch (type) {
        case QuestionType::Select:
            q.description = sampleText("Which of these must be worn in the workshop?", "作業場で着用しなければならないものはどれですか？");
            answers = {answer(sampleText("Safety glasses", "保護メガネ"), true), answer(sampleText("A tie", "ネクタイ")),
                       answer(sampleText("Ear protection", "耳栓"), true)};
            break;
        case QuestionType::Selective:
            q.description = sampleText("Which session did you attend?", "どのセッションに参加しましたか？");
            answers = {answer(sampleText("Morning", "午前"), true), answer(sampleText("Afternoon", "午後"))};
            q.setSubtype(QStringLiteral("Radio"));
            q.setAnswerRequired(true);
            break;
        case QuestionType::Order:
            q.description = sampleText("Put the steps of the fire drill in order.", "避難訓練の手順を正しい順に並べてください。");
            answers = {answer(sampleText("Raise the alarm", "警報を鳴らす")), answer(sampleText("Leave the building", "建物から出る")),
                       answer(sampleText("Meet at the assembly point", "集合場所に集まる"))};
            break;
        case QuestionType::Connect: {
            q.description = sampleText("Connect each tool to its job.", "道具と用途を結んでください。");
            // One answer holds both ends of a connection, left and right, so two pairs make two
            // answers.
            for (const auto &[l, r] : {std::pair{"Hammer", "Nails"}, std::pair{"Saw", "Wood"}}) {
                Answer a;
                a.id = UuidUtil::newV4UuidString();
                a.left = QString::fromLatin1(l);
                a.right = QString::fromLatin1(r);
                answers.push_back(a);
            }
            break;
        }
        case QuestionType::FillBlank: {
            q.description = sampleText("The capital of Japan is ((1)), and its largest port is ((2)).",
                                       "日本の首都は((1))で、最大の港は((2))です。");
            // One answer per blank, in the order of the numbers in the text: ((1)) gets Tokyo and
            // 東京, ((2)) gets Yokohama. A blank can thus hold several values.
            for (const QStringList &values : {QStringList{"Tokyo", "東京"}, QStringList{"Yokohama"}}) {
                Answer a;
                a.id = UuidUtil::newV4UuidString();
                a.values = values;
                answers.push_back(a);
            }
            break;
        }
        case QuestionType::Point: {
            q.description = sampleText("Tap the emergency exit on the floor plan.", "フロアマップで非常口の位置をタップしてください。");
            // Must match the file name that drawFloorPlan writes into the question's folder.
            q.imageFileName = QStringLiteral("plan.png");
            q.originalFileName = QStringLiteral("plan.png");
            Answer exit;
            exit.id = UuidUtil::newV4UuidString();
            // Positions are fractions of the image's width and height, not pixels. The door at 0.3
            // and 0.55 falls on pixel (192, 220), on the inner wall drawn at height 220.
            exit.x = 0.92;
            exit.y = 0.5;
            exit.title = sampleText("Exit", "非常口");
            exit.correct = true;
            // Copied from the exit, so the id has to be replaced or both points would share one;
            // the position, title and correctness are overwritten too.
            Answer door = exit;
            door.id = UuidUtil::newV4UuidString();
            door.x = 0.3;
            door.y = 0.55;
            door.title = sampleText("Door", "ドア");
            door.correct = false;
            answers = {exit, door};
            drawFloorPlan(q);
            break;
        }
        case QuestionType::SelPic:
            q.description = sampleText("Which picture shows the correct way to lift a box?", "箱を正しく持ち上げている写真はどれですか？");
            break;
        case QuestionType::Scale:
            q.description = sampleText("How likely are you to recommend the course?", "このコースを勧める可能性はどのくらいですか？");
            break;
        case QuestionType::FreeText:
            q.description = sampleText("What would make the training more useful?", "研修をより役立つものにするには？");
            q.setAnswerRequired(true);
            break;
        default:
            break;
        }
        q.answers = answers;
        return q;
    }

    // The dialog opened by `open` on a fresh navigator, shot in each
    // language and width.
    void shoot(const QString &name, const std::function<QuestionEditorDialog *(StateScope &)> &open)
    {
        Gallery::inEachLanguage([&] {
            for (int width : widths) {
                Navigator navigator;
                Navigator *nav = &navigator;
                StateScope scope;
                nav->resize(width, height);
                // Called anew in every pass, so each shot has its own dialog, with texts in the
                // current language and tied to this pass's scope.
                QuestionEditorDialog *dialog = open(scope);
                // A failure here returns from the lambda only, leaving out the other width of this
                // language.
                ASSERT_TRUE(dialog);
                fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
                // The condition never holds, so this simply waits 150 ms for the dialog to settle
                // before the shot.
                waitUntil([] { return false; }, 150);
                Gallery::shoot(*nav, name, width, height);
                // Closes the dialog and handles the events that follow while the scope and the
                // navigator still exist; both go at the end of the pass.
                dialog->done(0);
                QApplication::processEvents();
            }
        });
    }

    // With stored set, the editor opens on a sample question; otherwise the question stays empty
    // and the draft is that of a new one. The type's name in lower case ends the image name, so
    // each type writes its own images.
    void shootEditor(QuestionType type, bool stored)
    {
        const QString name = QStringLiteral("question-editor-") + HandleEnum::enumToString(type).toLower();
        shoot(name, [&](StateScope &scope) {
            std::optional<Question> question;
            if (stored)
                question = sample(type);
            // The preparation is asynchronous and is run to its end here, because the dialog needs
            // the finished draft when it is constructed. The sample is made inside the callback so
            // that it follows the language of the pass.
            QuestionEditorDraft draft = runTask(QuestionEditorDraft::prepareAsync(type, question));
            return new QuestionEditorDialog(scope, std::move(draft), {});
        });
    }
};

TEST_F(EditorsGallery, TypePickerOnBothTabs)
{
    // Without a draft the dialog starts at the type picker. The exam shot relies on the tab it
    // opens with; the questionnaire shot has to select its tab.
    shoot(QStringLiteral("question-editor-picker-exam"),
          [](StateScope &scope) { return new QuestionEditorDialog(scope, {}); });
    shoot(QStringLiteral("question-editor-picker-questionnaire"), [](StateScope &scope) {
        auto *dialog = new QuestionEditorDialog(scope, {});
        dialog->setTab(QuestionsEditTabState::questionnaire);
        return dialog;
    });
}

TEST_F(EditorsGallery, EditorOfEachType)
{
    // Eight types are shot with a stored question and the picture type follows on its own as a new
    // one, so all nine editors are covered.
    for (QuestionType type : {QuestionType::FillBlank, QuestionType::Order, QuestionType::Point, QuestionType::Connect,
                              QuestionType::Select, QuestionType::Selective, QuestionType::Scale,
                              QuestionType::FreeText})
        shootEditor(type, true);
    // A new picture question: no candidates yet.
    shootEditor(QuestionType::SelPic, false);
}

} // namespace
