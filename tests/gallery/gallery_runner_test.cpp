// The run screens in the screen gallery: the published and preview start
// pages, the Select, Scale, Selective (radio and drop-down), picture-select,
// Point, free-text, Order, Connect and Fill-blank answer pages on their
// frame, the result screen and the run's dialogs; in both languages, at a
// narrow and a wide window.

#include "gallery_fixture.h"
#include "questions_gallery_fixture.h"

#include "app/runner/abstract_exec_question_page.h"
#include "app/runner/exec_dialogs.h"
#include "app/runner/exec_questions_page.h"
#include "app/runner/point_answer_page.h"
#include "app/runner/sel_pic_answer_page.h"
#include "app/runner/question_book_start_page.h"
#include "app/runner/run_logic.h"
#include "app/runner/start_logic.h"
#include "app/session/state_scope.h"
#include "runner/exec_question_model.h"
#include "runner/result_data_handler.h"
#include "base/sp_util.h"
#include "support/run_task.h"
#include "runner/answer_states/connect_question_exec_result.h"
#include "runner/answer_states/fill_blank_exec_result.h"
#include "runner/answer_states/free_text_question_exec_result.h"
#include "runner/answer_states/order_question_exec_result.h"
#include "runner/answer_states/pair.h"
#include "runner/random_pick.h"
#include "runner/answer_states/scale_question_exec_result.h"
#include "runner/answer_states/selection_result.h"

#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QSlider>

namespace {

// The narrow width equals the middle width of the studio shots, and 850 equals their wide one.
const int runnerWidths[] = {414, 850};
constexpr int runnerHeight = 760;

// Used for choices, picture tiles and steps to be put in order; `correct` stays false unless
// given, which suits kinds without a right choice.
Answer galleryChoice(const QString &id, const QString &value, bool correct = false)
{
    Answer a;
    a.id = id;
    a.value = value;
    a.correct = correct;
    return a;
}

// Each call makes a new question id, so building the same question twice gives two different
// questions. Anything keyed by the id, such as scores, must come from the same instance.
Question galleryQuestion(const char *type, const QString &description, std::vector<Answer> answers,
                         const QString &subtype = {}, bool required = false)
{
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = QString::fromLatin1(type);
    q.description = description;
    q.answers = std::move(answers);
    // The subtype is written only when one is given, so kinds that have none carry no empty value.
    if (!subtype.isEmpty())
        q.setSubtype(subtype);
    q.setAnswerRequired(required);
    return q;
}

// A published book of one kind with the questions given.
PublishedQuestionBookPtr galleryBook(bool exam, const std::vector<Question> &questions, bool onceOnly = false,
                                     qint64 sent = 0)
{
    // The id is fixed, unlike the question ids, so pause records of different cases fall under the
    // same book. The start page test relies on this when it deletes them.
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
    book->type = exam ? QStringLiteral("Exam") : QStringLiteral("Ques");
    book->setTitle(exam ? sampleText("Workshop safety check", "作業場の安全確認")
                        : sampleText("Course feedback", "研修アンケート"));
    book->time = 20;
    book->defaultCover = QStringLiteral("DefaultCover3");
    // Scores are keyed by question id, so these must be the very questions stored in the book
    // below, and each needs its id set. An exam gives 10 points a question, a questionnaire 0.
    for (const Question &q : questions)
        book->scores.insert(*q.questionId, exam ? 10 : 0);
    book->setQuestionRecords(questions);
    book->additionalValues["showResult"] = true;
    // The key is left out altogether when there is no limit.
    if (onceOnly)
        book->additionalValues["limitToOneResponse"] = true;
    // Zero means nothing was sent yet, and the count is then not set at all.
    if (sent)
        book->setAlreadySendResult(sent);
    return book;
}

// A single question with two right choices, a and b, so ticking a alone makes a partly right
// answer. The long text of b shows how a choice wraps.
std::vector<Question> examQuestions()
{
    return {galleryQuestion("Select",
                            sampleText("Which of these must be worn in the workshop at all times? More than one may be "
                                       "right.",
                                       "作業場で常に着用しなければならないものはどれですか？複数選択できます。"),
                            {galleryChoice("a", sampleText("Safety glasses", "保護メガネ"), true),
                             galleryChoice("b", sampleText("Hearing protection near the presses and the saw, where the "
                                                           "noise is above 85 dB",
                                                           "プレス機とのこぎりの近くでは耳栓（騒音が85dBを超える場所）"),
                                           true),
                             galleryChoice("c", sampleText("A tie", "ネクタイ"))})};
}

// The tests address these by position: 0 Scale, 1 radio, 2 drop-down, 3 free text. Inserting or
// moving a question means changing the indexes there. The radio and free-text questions are marked
// as needing an answer.
std::vector<Question> surveyQuestions()
{
    return {
        galleryQuestion("Scale", sampleText("How likely are you to recommend the course to a colleague?",
                                            "このコースを同僚に勧める可能性はどのくらいですか？"),
                        {}),
        galleryQuestion("Selective", sampleText("Which session did you attend?", "どのセッションに参加しましたか？"),
                        {galleryChoice("m", sampleText("Morning", "午前"), true),
                         galleryChoice("a", sampleText("Afternoon", "午後")),
                         galleryChoice("e", sampleText("Evening", "夕方"))},
                        QStringLiteral("Radio"), true),
        galleryQuestion("Selective", sampleText("Which room was it in?", "どの部屋でしたか？"),
                        {galleryChoice("r1", sampleText("Room 101", "101号室")),
                         galleryChoice("r2", sampleText("Hall B", "Bホール"))},
                        QStringLiteral("DropDown")),
        galleryQuestion("FreeText", sampleText("What would make the training more useful for you?",
                                               "研修をより役立つものにするには何が必要ですか？"),
                        {}, {}, true),
    };
}

// One answer holds both ends of a right connection. The test that draws links refers to the ends
// as the id with an `l_` or `r_` prefix.
Answer galleryPair(const QString &id, const QString &left, const QString &right)
{
    Answer a;
    a.id = id;
    a.left = left;
    a.right = right;
    return a;
}

// The accepted texts are a list; here it holds one entry.
Answer galleryBlank(const QString &id, const QString &accepted)
{
    Answer a;
    a.id = id;
    a.values = QStringList{accepted};
    return a;
}

// Order, Connect and Fill-blank questions of an exam.
std::vector<Question> skillQuestions()
{
    // The two numbered marks in the text go with the two answers, t1 for the first blank and t2
    // for the second.
    Question fill = galleryQuestion("FillBlank",
                                    sampleText("Water boils at ((1)) degrees Celsius and freezes at ((2)) degrees.",
                                               "水は摂氏((1))度で沸騰し、((2))度で凍ります。"),
                                    {galleryBlank("t1", QStringLiteral("100")), galleryBlank("t2", QStringLiteral("0"))});
    // Positions matter to the tests again: 0 Order, 1 Connect, 2 FillBlank. The third step is long
    // on purpose of wrapping, and the Order answers are listed in the order in which the drill is
    // carried out.
    return {galleryQuestion("Order", sampleText("Put the steps of the fire drill in order.", "避難訓練の手順を正しい順に並べてください。"),
                            {galleryChoice("o1", sampleText("Stop work", "作業を止める")),
                             galleryChoice("o2", sampleText("Leave by the nearest exit", "最寄りの出口から出る")),
                             galleryChoice("o3", sampleText("Gather at the meeting point, where the warden counts "
                                                            "everyone who works on the floor that day",
                                                            "集合場所に集まり、その日のフロアの全員を責任者が数える")),
                             galleryChoice("o4", sampleText("Report to the warden", "責任者に報告する"))}),
            galleryQuestion("Connect", sampleText("Connect each tool to the job it is made for.", "それぞれの道具を用途と結んでください。"),
                            {galleryPair("c1", sampleText("Hammer", "ハンマー"), sampleText("Nails", "釘")),
                             galleryPair("c2", sampleText("Screwdriver", "ドライバー"), sampleText("Screws", "ねじ")),
                             galleryPair("c3", sampleText("Saw", "のこぎり"), sampleText("Planks", "板"))}),
            fill};
}

// Shoots pages of a run without playing it through the interface. The tests name a question and a
// callback that fills in an answer; `shootRun` chooses the questions, and `shootBook` builds the
// book and model per language and width, puts the answer and position into the model and hands it
// to the page through the scope.
class RunnerGallery : public GalleryTest {
protected:
    TempHome home;

    // The scope and the navigator are kept as plain pointers, so both must outlive the page that
    // gets these ports. The result handler is new in each call; a test that prepares a pause
    // record has to go through the same ports it gives to the page.
    RunnerPorts contextFor(StateScope &scope, Navigator *nav)
    {
        RunnerPorts context;
        context.scope = &scope;
        context.navigator = nav;
        context.pauses = std::make_shared<ResultDataHandler>();
        // The picker answers with the bound it was given instead of a random number, so whatever
        // is shuffled comes out the same in each run and the pictures stay comparable.
        context.newRandom = [] { return RandomPick([](int upper) { return upper; }); };
        context.userId = [] { return QStringLiteral("gallery-user"); };
        return context;
    }

    // A run of the book standing at `index` (-1: finished), its page shot.
    void shootRun(const QString &name, bool exam, int index, const std::function<void(ExecQuestionModel &)> &answer = {})
    {
        // Passes a function that makes the questions, not the questions themselves, because their
        // texts must be chosen after the language has been switched.
        shootBook(name, exam, [exam] { return exam ? examQuestions() : surveyQuestions(); }, index, answer);
    }
    // The same for a book of the questions `make` gives (in the language
    // being shot).
    void shootBook(const QString &name, bool exam, const std::function<std::vector<Question>()> &make, int index,
                   const std::function<void(ExecQuestionModel &)> &answer = {})
    {
        Gallery::inEachLanguage([&] {
            for (int width : runnerWidths) {
                // The navigator, scope and model are declared before the page, so the page is
                // destroyed first and its pointers stay valid until then.
                Navigator navigator;
                Navigator *nav = &navigator;
                StateScope scope;
                auto model = std::make_shared<ExecQuestionModel>(galleryBook(exam, make()),
                                                                 RandomPick([](int u) { return u; }));
                // The answer callback needs the questions and their results, so the model is
                // initialised before it is called.
                model->initQuestionsNow();
                // Runs before the position is set below. currentResult() therefore refers to the
                // question the model starts at, and callbacks for later questions look their
                // result up with resultFor() instead.
                if (answer)
                    answer(*model);
                // The run looks as if it had started 7 minutes and 5 seconds ago, which is 425
                // seconds of the 20 minutes the book allows. Counting back from the present keeps
                // the elapsed time the same whenever the test is run.
                model->startTime = QDateTime::currentDateTime().addSecs(-7 * 60 - 5);
                // A finished run has a negative position. It is reached by advancing step by step,
                // not by assigning -1, so the model passes through its own end of the run.
                if (index < 0)
                    while (model->currentIndex >= 0)
                        model->advance();
                else
                    model->currentIndex = index;
                // The page takes no model as an argument; it is put into the scope before the page
                // is built.
                scope.currentExecQuestionModel.set(model);
                ExecQuestionsPage page(contextFor(scope, nav));
                Gallery::shoot(page, name, width, runnerHeight);
            }
        });
    }
};

TEST_F(RunnerGallery, PublishedStartPage)
{
    const SPUtil prefs;
    // Each row gives the picture name, the kind of book, the one-response limit, the number of
    // results already sent and whether a paused run exists. The second row combines the limit with
    // 2 sent results, the third is a questionnaire that can be resumed.
    for (const auto &[name, exam, onceOnly, sent, paused] :
         {std::tuple{"run-start-exam", true, false, 0, false}, std::tuple{"run-start-once-only-sent", true, true, 2, false},
          std::tuple{"run-start-questionnaire-paused", false, true, 0, true}}) {
        Gallery::inEachLanguage([&] {
            for (int width : runnerWidths) {
                Navigator navigator;
                StateScope scope;
                const PublishedQuestionBookPtr book =
                    galleryBook(exam, exam ? examQuestions() : surveyQuestions(), onceOnly, sent);
                // The start page of a published book gets it through this provider; the preview
                // below uses a different one.
                scope.currentPublishedQuestionBookProvider.set(book);
                RunnerPorts context = contextFor(scope, &navigator);
                if (paused) {
                    // A throwaway run of the same book, made just to produce a pause record. Book
                    // id and user id must match those of the page, or the record would not be
                    // found.
                    ExecQuestionModel model(book, RandomPick([](int u) { return u; }));
                    model.initQuestionsNow();
                    runTask(context.pauses->addData(context.userId(), model.pauseRecord()));
                } else {
                    // The cases share one book id and one user id, so a record left by another
                    // case would bring the resume box into a picture that should not have it.
                    runTask(context.pauses->deleteData(context.userId(), *book->id));
                }
                // The second argument tells the two kinds of start page apart: false here for a
                // published book, true in the preview test.
                QuestionBookStartPage page(context, false);
                // For a paused run both the resume box and the cover must be there. Otherwise the
                // first half is true at once and the cover alone decides, so a missing box cannot
                // hold up the other cases.
                waitUntil([&] { return (!paused || page.resumeBox()) && page.coverReady(); }, 5000);
                Gallery::shoot(page, QString::fromLatin1(name), width, runnerHeight);
            }
        });
    }
}

TEST_F(RunnerGallery, PreviewStartPage)
{
    Gallery::inEachLanguage([&] {
        for (int width : runnerWidths) {
            Navigator navigator;
            StateScope scope;
            // A preview shows the editable kind of book, not a published one, so it is built
            // directly with its questions and goes into the provider for that kind.
            auto book = std::make_shared<QuestionBook>(sampleText("Course feedback (draft)", "研修アンケート（下書き）"),
                                                       QStringLiteral("Ques"), 15, QStringLiteral("DefaultCover5"),
                                                       surveyQuestions());
            scope.currentQuestionBookProvider.set(book);
            QuestionBookStartPage page(contextFor(scope, &navigator), true);
            waitUntil([&] { return page.coverReady(); }, 5000);
            Gallery::shoot(page, QStringLiteral("run-start-preview"), width, runnerHeight);
        }
    });
}

TEST_F(RunnerGallery, SelectPage)
{
    // Ticks a and leaves b open. The results are keyed by the answer ids given in `examQuestions`,
    // so renaming an id there means renaming it here.
    shootRun(QStringLiteral("run-select"), true, 0, [](ExecQuestionModel &model) {
        std::dynamic_pointer_cast<SelectionResult>(model.currentResult())->resluts[QStringLiteral("a")] = true;
    });
}

TEST_F(RunnerGallery, ScalePage)
{
    shootRun(QStringLiteral("run-scale"), false, 0, [](ExecQuestionModel &model) {
        // The cast yields null for any other kind of question, so this works just as long as the
        // Scale question is the first of the survey.
        std::dynamic_pointer_cast<ScaleQuestionExecResult>(model.currentResult())->value = 7;
    });
}

// No answer is put in, so the page shows the radio question as it first appears.
TEST_F(RunnerGallery, SelectiveRadioPage) { shootRun(QStringLiteral("run-selective-radio"), false, 1); }

// Also left unanswered, so the closed drop-down shows its initial state.
TEST_F(RunnerGallery, SelectiveDropDownPage) { shootRun(QStringLiteral("run-selective-dropdown"), false, 2); }

TEST_F(RunnerGallery, FreeTextPage)
{
    shootRun(QStringLiteral("run-free-text"), false, 3, [](ExecQuestionModel &model) {
        // The model still stands at its first question when this runs, so the result is looked up
        // through question 3 itself. The index here and the one passed to `shootRun` have to
        // agree.
        const Question &q = model.questions->at(3);
        std::dynamic_pointer_cast<FreeTextQuestionExecResult>(model.resultFor(q))->text =
            sampleText("More practice with the real machines,\nand a shorter lunch break.",
                       "実機での練習をもっと増やし、\n昼休みを短くしてほしいです。");
    });
}

TEST_F(RunnerGallery, OrderPage)
{
    shootBook(QStringLiteral("run-order"), true, skillQuestions, 0, [](ExecQuestionModel &model) {
        auto order = std::dynamic_pointer_cast<OrderQuestionExecResult>(model.currentResult());
        // Exchanges the first and third entries and leaves the others in place: A B C D becomes C
        // B A D. The list must hold at least three entries.
        std::swap(order->resluts[0], order->resluts[2]);
    });
}

TEST_F(RunnerGallery, ConnectPage)
{
    // Two of the three links made.
    shootBook(QStringLiteral("run-connect"), true, skillQuestions, 1, [](ExecQuestionModel &model) {
        const Question &q = model.questions->at(1);
        auto links = std::dynamic_pointer_cast<ConnectQuestionExecResult>(model.resultFor(q));
        // The links join c1 with c3 crosswise and leave both ends of c2 free, so the page shows
        // two crossing lines and an open pair.
        links->pairs = {Pair{QStringLiteral("r_c3"), QStringLiteral("l_c1")}, Pair{QStringLiteral("r_c1"), QStringLiteral("l_c3")}};
    });
}

TEST_F(RunnerGallery, FillBlankPage)
{
    shootBook(QStringLiteral("run-fill-blank"), true, skillQuestions, 2, [](ExecQuestionModel &model) {
        const Question &q = model.questions->at(2);
        // Fills the first blank and leaves t2 empty, so one picture shows both a filled and an
        // open field.
        std::dynamic_pointer_cast<FillBlankExecResult>(model.resultFor(q))->resluts[QStringLiteral("t1")] =
            QStringLiteral("100");
    });
}

TEST_F(RunnerGallery, ResultScreen)
{
    // The answer is recorded while the question is still current; the index -1 then makes
    // `shootBook` advance to the end. One of the two right choices is ticked.
    shootRun(QStringLiteral("run-result"), true, -1, [](ExecQuestionModel &model) {
        auto state = std::dynamic_pointer_cast<SelectionResult>(model.currentResult());
        state->resluts[QStringLiteral("a")] = true;
    });
}

TEST_F(RunnerGallery, Dialogs)
{
    // The entries are functions, not finished dialogs, because the callback may be run once for
    // each shot. A new dialog is then built each time, with its texts made after the language is
    // set.
    const std::vector<std::pair<const char *, std::function<ExecChoiceDialog *()>>> dialogs{
        {"run-dialog-skip", [] { return ExecDialogs::makeSkip(); }},
        {"run-dialog-answer-required", [] { return ExecDialogs::makeAnswerRequired(true); }},
        {"run-dialog-pause", [] { return ExecDialogs::makePause(true); }},
        {"run-dialog-exit", [] { return ExecDialogs::makeExit(false, true); }},
        {"run-dialog-send-failed", [] { return ExecDialogs::makeSendFailed(); }},
        {"run-dialog-leave-unsent", [] { return ExecDialogs::makeLeaveUnsent(true); }},
    };
    for (const auto &[name, make] : dialogs)
        shootHost(QString::fromLatin1(name), [make](Navigator *nav) { nav->openDialog(make()); });
}

// The picture pages need their pictures in the book's folder: a home with
// the question folder tree and a signed-in account.
class RunnerPictureGallery : public QuestionsGallery {
protected:
    // A drawn picture standing in for a photo: a tinted background with a
    // few shapes, so that tiles and the plan can be told apart.
    static void drawPicture(const QString &path, QSize size, QColor tint, int seed)
    {
        // The seed shifts the colours and positions of the circles, so two pictures of the same
        // size still look different, while the same seed gives the same picture again.
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, tint.lighter(160));
        sky.setColorAt(1, tint);
        painter.fillRect(image.rect(), sky);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 5; ++i) {
            // The remainder keeps the hue within the 0 to 359 that fromHsv accepts. With seed 1
            // the hues are 67, 108, 149, 190 and 231. The alpha of 200 lets overlapping circles
            // show through.
            painter.setBrush(QColor::fromHsv((seed * 67 + i * 41) % 360, 120, 230, 200));
            // The circles shrink from one to the next: at a height of 1200 the radii run from 300
            // down to 150. Even ones are placed above the middle and odd ones below it, each
            // touching the middle line.
            const int r = size.height() / (4 + i);
            // The remainder wraps the centre back into the picture. For a width of 1600 and seed 1
            // the centres are at 97, 497, 897 and 1297, and the fifth, at 1697, comes back to 97.
            painter.drawEllipse(QPoint((seed * 97 + i * size.width() / 4) % size.width(), size.height() / 2 + (i % 2 ? r : -r)),
                                r, r);
        }
        painter.end();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // No format is given, so Qt takes it from the file suffix. The caller's file name decides
        // how the picture is stored.
        image.save(path);
    }

    // A floor plan: rooms as rectangles with a corridor.
    static void drawPlan(const QString &path, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0xF7, 0xF3, 0xEA));
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0x44, 0x44, 0x44), 4));
        // The walls are fractions of the size, so the plan keeps its layout when scaled. At 720 by
        // 480 the upper rooms are split at x 240 and 480, the corridor runs from y 192 to 288, and
        // the lower rooms are split at x 360.
        const int w = size.width(), h = size.height();
        painter.drawRect(8, 8, w - 16, h - 16);
        painter.drawLine(w / 3, 8, w / 3, h * 2 / 5);
        painter.drawLine(w * 2 / 3, 8, w * 2 / 3, h * 2 / 5);
        painter.drawLine(8, h * 2 / 5, w - 8, h * 2 / 5);
        painter.drawLine(8, h * 3 / 5, w - 8, h * 3 / 5);
        painter.drawLine(w / 2, h * 3 / 5, w / 2, h - 8);
        // A red block in the corridor near its right end, kept 6 pixels clear of both walls: at
        // 720 by 480 it starts at 660, 198 and is 40 by 84.
        painter.fillRect(QRect(w - 60, h * 2 / 5 + 6, 40, h / 5 - 12), QColor(0xE5, 0x45, 0x3B));
        painter.end();
        QDir().mkpath(QFileInfo(path).absolutePath());
        image.save(path);
    }

    // The two picture questions of an exam, their files written.
    std::vector<Question> pictureQuestions(const PublishedQuestionBookPtr &book)
    {
        std::vector<Answer> tiles;
        // The last file, gone.jpg, is never written. Its tile shows how the page looks when a
        // picture cannot be found.
        const std::pair<QString, QString> captions[] = {
            {sampleText("Safety glasses", "保護メガネ"), QStringLiteral("glasses.jpg")},
            {sampleText("Sandals", "サンダル"), QStringLiteral("sandals.jpg")},
            {sampleText("Steel-toed boots for the loading bay and the press shop", "荷さばき場とプレス工場用の安全靴"),
             QStringLiteral("boots.jpg")},
            {sampleText("Missing picture", "画像なし"), QStringLiteral("gone.jpg")},
        };
        for (int i = 0; i < 4; ++i) {
            // Every tile but the sandals counts as right, including the one without a picture.
            Answer a = galleryChoice(QStringLiteral("t%1").arg(i), captions[i].first, i != 1);
            a.imageFileName = captions[i].second;
            tiles.push_back(a);
        }
        Question selPic = galleryQuestion("SelPic", sampleText("Which of these protect you in the workshop?",
                                                               "作業場で身を守るものはどれですか？"),
                                          tiles);
        std::vector<Answer> pins;
        // Positions are given between 0 and 1, not in pixels, so they do not depend on the size of
        // the plan. The last pin lies close to the lower right corner, where a marker or its title
        // has the least room.
        const std::tuple<double, double, QString> places[] = {
            {0.17, 0.2, sampleText("Office", "事務所")},
            {0.83, 0.5, sampleText("Fire extinguisher", "消火器")},
            {0.5, 0.2, sampleText("Tool store", "工具庫")},
            {0.98, 0.97, sampleText("Emergency exit", "非常口")},
        };
        for (int i = 0; i < 4; ++i) {
            Answer a;
            a.id = QStringLiteral("p%1").arg(i);
            a.x = std::get<0>(places[i]);
            a.y = std::get<1>(places[i]);
            a.title = std::get<2>(places[i]);
            // Pins 1 and 3 are the extinguisher and the exit that the question asks for.
            // Reordering `places` means adjusting these indexes.
            a.correct = i == 1 || i == 3;
            pins.push_back(a);
        }
        Question point = galleryQuestion("Point", sampleText("Where are the fire extinguisher and the emergency exit?",
                                                             "消火器と非常口はどこですか？"),
                                         pins);
        // Must be the same name as the file drawn below, which lies in the folder named after the
        // question's id.
        point.imageFileName = QStringLiteral("plan.png");
        // The caller sets the book's id before calling this, so the folder is asked for on a book
        // that is already identified.
        const QString base = book->baseDirPath();
        const QColor tints[] = {QColor(0x2E, 0x6B, 0x8F), QColor(0x9B, 0x5D, 0x2E), QColor(0x3F, 0x6E, 0x3A)};
        // Stops at three although there are four captions, which matches the three tints and
        // leaves the fourth picture missing. Each file goes into the book's folder, then a folder
        // named by the question id, then the caption's file name.
        for (int i = 0; i < 3; ++i)
            drawPicture(base + QLatin1Char('/') + *selPic.questionId + QLatin1Char('/') + captions[i].second,
                        QSize(1600, 1200), tints[i], i + 1);
        drawPlan(base + QLatin1Char('/') + *point.questionId + QStringLiteral("/plan.png"), QSize(720, 480));
        // The tests pick these by position: 0 is the tile question, 1 the plan.
        return {selPic, point};
    }

    // The exam standing at its picture question `index`, with the picks
    // given, shot once its pictures are drawn.
    void shootPictures(const QString &name, int index, const std::function<void(ExecQuestionModel &)> &answer)
    {
        Gallery::inEachLanguage([&] {
            for (int width : runnerWidths) {
                Navigator navigator;
                StateScope scope;
                auto book = std::make_shared<PublishedQuestionBook>();
                book->id = QStringLiteral("0b0b0b0b-1111-4222-8333-444455556666");
                book->type = QStringLiteral("Exam");
                book->setTitle(sampleText("Workshop safety check", "作業場の安全確認"));
                // Called for each width, so the questions get new ids and their pictures new
                // folders each time. The model and the scores below have to use this same set.
                const std::vector<Question> questions = pictureQuestions(book);
                for (const Question &q : questions)
                    book->scores.insert(*q.questionId, 10);
                book->setQuestionRecords(questions);
                auto model = std::make_shared<ExecQuestionModel>(book, RandomPick([](int u) { return u; }));
                model->initQuestionsNow();
                // Here the position is set before the answer is given, the reverse of `shootBook`.
                // currentResult() in the callbacks is therefore the result of the picture question
                // itself, even for the second one.
                model->currentIndex = index;
                answer(*model);
                scope.currentExecQuestionModel.set(model);
                RunnerPorts context;
                context.scope = &scope;
                context.navigator = &navigator;
                context.pauses = std::make_shared<ResultDataHandler>();
                ExecQuestionsPage page(context);
                // The page gets its final size and is shown before the wait, so the pictures are
                // awaited at the width that will be shot.
                page.resize(width, runnerHeight);
                page.show();
                // The pictures are decoded off the event loop; the shot waits
                // for them.
                auto ready = [&] {
                    // The kind of answer page decides what readiness means: the tile page reports
                    // on its tiles together, the plan page on its one picture view. The tile page
                    // has to count the missing file as settled, or the wait would use up its full
                    // 10 seconds.
                    if (auto *tiles = qobject_cast<ExecSelPicQuestionsPage *>(page.answerPage()))
                        return tiles->picturesReady();
                    if (auto *pins = qobject_cast<ExecPointQuestionsPage *>(page.answerPage()))
                        return pins->pictureView()->pictureReady();
                    // Some other page, or none yet, counts as not ready, so a wrong index ends in
                    // a failed expectation after the time limit and not in a picture of the wrong
                    // page.
                    return false;
                };
                // An expectation and not an assertion: when the time runs out the test is marked
                // as failed with the name of the shot, but the picture is still taken and the
                // other widths and languages follow.
                EXPECT_TRUE(waitUntil(ready, 10000)) << name.toStdString();
                Gallery::shoot(page, name, width, runnerHeight);
            }
        });
    }
};

TEST_F(RunnerPictureGallery, SelPicPage)
{
    // Picks the first tile, the safety glasses. Tile ids are t0 to t3, in the order of the
    // captions.
    shootPictures(QStringLiteral("run-sel-pic"), 0, [](ExecQuestionModel &model) {
        std::dynamic_pointer_cast<SelectionResult>(model.currentResult())->resluts[QStringLiteral("t0")] = true;
    });
}

TEST_F(RunnerPictureGallery, PointPage)
{
    // Picks the fire extinguisher and leaves the exit open, so one of the two right places is
    // marked. Pins share the SelectionResult kind with choices and tiles, keyed here by the ids p0
    // to p3.
    shootPictures(QStringLiteral("run-point"), 1, [](ExecQuestionModel &model) {
        std::dynamic_pointer_cast<SelectionResult>(model.currentResult())->resluts[QStringLiteral("p1")] = true;
    });
}

} // namespace
