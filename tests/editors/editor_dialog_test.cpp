// The question dialog as the studio opens it: the type picker's tabs and
// tiles, a stored question opened straight into its editor, the refusals and
// failures that keep an editor open, and a save that ends with the dialog
// closed and the studio's list read again. Real widgets, offscreen.

#include "editors/editors_fixture.h"

#include "app/editors/editor_media_control.h"
#include "app/editors/point_picture_view.h"
#include "app/editors/question_editor_dialog.h"
#include "app/editors/question_editor_page.h"
#include "base/async.h"
#include "base/log.h"
#include "base/stack_trace.h"
#include "support/fixtures.h"
#include "studio/editors/question_editor_draft.h"

#include <QCheckBox>
#include <QDate>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace {

class EditorDialogTest : public EditorsFixture {
protected:
    QStringList alerts;
    std::vector<std::optional<QString>> alertTitles;
    bool failStore = false;

    void SetUp() override
    {
        EditorsFixture::SetUp();
        showNavigator();
    }
    QuestionEditorDialog::Options options()
    {
        QuestionEditorDialog::Options o;
        o.hooks.alert = [this](QString message, std::optional<QString> title) -> QCoro::Task<> {
            alerts << message;
            alertTitles.push_back(title);
            co_return;
        };
        // No test here picks a file unless it says which.
        o.hooks.pickFile = [](QString) -> QCoro::Task<std::optional<PickedFile>> { co_return std::nullopt; };
        o.hooks.store = [this](const QString &user) {
            QuestionRowStore store = QuestionRowStore::database(user);
            if (failStore)
                store.update = [](Question) -> QCoro::Task<int> {
                    throw AppError(QStringLiteral("database is locked"));
                    co_return 0;
                };
            return store;
        };
        return o;
    }
    // Starts a task and tells when it has completed.
    static std::shared_ptr<bool> started(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        auto run = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        fireAndForget(run(std::move(task), done));
        return done;
    }
    QuestionEditorDialog *dialog() const { return qobject_cast<QuestionEditorDialog *>(nav->topDialog()); }
    static QStringList tileTypes(QuestionEditorDialog *d)
    {
        QStringList names;
        for (QPushButton *tile : d->tiles())
            names << HandleEnum::enumToString(d->tileType(tile));
        return names;
    }
};

} // namespace

TEST_F(EditorDialogTest, ThePickerOpensOnTheExamTabWithItsTilesInOrder)
{
    auto done = started(QuestionEditorDialog::openNew(*scope, options(), nav));
    ASSERT_TRUE(dialog());
    QuestionEditorDialog *d = dialog();
    EXPECT_EQ(d->tab(), QuestionsEditTabState::exam);
    EXPECT_EQ(tileTypes(d), (QStringList{"FillBlank", "Order", "Point", "Connect", "SelPic", "Select"}));
    QTest::mouseClick(d->tabButton(QuestionsEditTabState::questionnaire), Qt::LeftButton);
    EXPECT_EQ(tileTypes(d), (QStringList{"Selective", "Scale", "FreeText"}));
    // The active tab's button changes nothing.
    QTest::mouseClick(d->tabButton(QuestionsEditTabState::questionnaire), Qt::LeftButton);
    EXPECT_EQ(d->tab(), QuestionsEditTabState::questionnaire);
    EXPECT_EQ(d->tiles().front()->text(), QStringLiteral("Selective"));
    d->done(0);
    ASSERT_TRUE(waitUntil([&] { return *done; }));

    // The next add opens on the exam tab again.
    auto again = started(QuestionEditorDialog::openNew(*scope, options(), nav));
    EXPECT_EQ(dialog()->tab(), QuestionsEditTabState::exam);
    dialog()->done(0);
    ASSERT_TRUE(waitUntil([&] { return *again; }));
}

TEST_F(EditorDialogTest, AStoredScaleQuestionOpensStraightIntoItsEditor)
{
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = QStringLiteral("Scale");
    q.description = QStringLiteral("Rate the course");
    q.additionalValues = Json{{"answerRequied", true}};
    const Question before = store(q);
    auto done = started(QuestionEditorDialog::openStored(*scope, QuestionType::Scale, before, options(), nav));
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->editorPage(); }));
    QuestionEditorPage *page = dialog()->editorPage();
    EXPECT_FALSE(dialog()->pickerPage()->isVisible());
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Edit Question [ 10-Point Scale ]"));
    EXPECT_EQ(page->detailField()->toPlainText(), QStringLiteral("Rate the course"));
    ASSERT_TRUE(page->requiredBox());
    EXPECT_TRUE(page->requiredBox()->isChecked());
    // A click anywhere on the row toggles it, its empty right end included;
    // toggled twice, it is saved as it was.
    QCheckBox *required = page->requiredBox();
    ASSERT_GT(required->width(), 300);
    QTest::mouseClick(required, Qt::LeftButton, {}, QPoint(required->width() - 4, required->height() / 2));
    EXPECT_FALSE(required->isChecked());
    QTest::mouseClick(required, Qt::LeftButton, {}, QPoint(required->width() / 2, required->height() - 2));
    EXPECT_TRUE(required->isChecked());
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(storedById(*before.questionId)->additionalValues.value("answerRequired", false), true);
}

TEST_F(EditorDialogTest, ANewQuestionIsRefusedUntilItHasADetailThenStoredAndListed)
{
    auto done = started(QuestionEditorDialog::openNew(*scope, options(), nav));
    ASSERT_TRUE(dialog());
    // Media left over from an editor that was never left properly.
    write(tempDir() + QStringLiteral("/leftover.mp4"), "old");
    runTask(dialog()->chooseType(QuestionType::Select));
    EXPECT_TRUE(filesIn(tempDir()).isEmpty());
    QuestionEditorPage *page = dialog()->editorPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Create Question [ Multiple Choice ]"));
    const QList<QLineEdit *> fields = page->rowsArea()->findChildren<QLineEdit *>(QStringLiteral("rowField"));
    ASSERT_EQ(fields.size(), 4);
    QTest::keyClicks(fields[1], QStringLiteral("Tokyo"));

    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{"Detail is required."});
    EXPECT_EQ(dialog()->editorPage(), page);
    EXPECT_FALSE(*done);

    QTest::keyClicks(page->detailField(), QStringLiteral("Capital of Japan?"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    // The list was read again before the dialog's task completed.
    ASSERT_EQ(scope->questionList().state().size(), 1u);
    const Question saved = scope->questionList().state().front();
    EXPECT_EQ(saved.type, QStringLiteral("Select"));
    ASSERT_EQ(saved.answers->size(), 1u);
    EXPECT_EQ(saved.answers->front().value, QStringLiteral("Tokyo"));
}

TEST_F(EditorDialogTest, AFailedStoreShowsItsErrorAndKeepsTheEditorOpen)
{
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = QStringLiteral("Order");
    q.description = QStringLiteral("Sort them");
    const Question before = store(q);
    failStore = true;
    auto done = started(QuestionEditorDialog::openStored(*scope, QuestionType::Order, before, options(), nav));
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->editorPage(); }));
    QuestionEditorPage *page = dialog()->editorPage();
    page->detailField()->setPlainText(QStringLiteral("Sort them now"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_TRUE(alerts.front().contains(QStringLiteral("database is locked")));
    // The failure is in the daily log, where a user's report finds it.
    Log::flushLog();
    EXPECT_TRUE(QString::fromUtf8(fixtures::readFile(Log::logFilePath(QDate::currentDate())))
                    .contains(QStringLiteral("\t\tThe question was not saved: database is locked\n")));
    EXPECT_EQ(dialog()->editorPage(), page);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(storedById(*before.questionId)->description, QStringLiteral("Sort them"));
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
}

// A 1-bit picture (a two-colour PNG) keeps its colours when shown smaller:
// the candidate's thumbnail and the Point editor's preview. A scaled decode
// of such a picture by Qt comes back black and white.
TEST_F(EditorDialogTest, OneBitPicturesKeepTheirColoursWhenShownSmaller)
{
    const QColor sky(0x87, 0xce, 0xeb);
    QImage mono(2000, 1000, QImage::Format_Mono);
    mono.setColorTable({sky.rgb(), QColor(Qt::darkGreen).rgb()});
    mono.fill(0);
    const QString path = home.path() + QStringLiteral("/picked/two-colours.png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(mono.save(path));
    ASSERT_EQ(QImageReader(path).imageFormat(), QImage::Format_Mono);

    const PointPicture preview = QuestionEditorDraft::readPicture(path);
    EXPECT_EQ(preview.size, QSize(2000, 1000));
    EXPECT_LT(preview.preview.width(), 2000);
    EXPECT_EQ(QColor(preview.preview.pixel(5, 5)), sky) << "the Point preview";

    QLabel thumbnail;
    showPictureScaled(&thumbnail, path, QSize(68, 68), false);
    ASSERT_TRUE(waitUntil([&] { return !thumbnail.pixmap().isNull(); }));
    EXPECT_EQ(thumbnail.pixmap().width(), 68);
    EXPECT_EQ(QColor(thumbnail.pixmap().toImage().pixel(5, 5)), sky) << "the candidate's thumbnail";
}

namespace {
// The Order rows as the page shows them, top to bottom: each row's text.
QStringList shownRowTexts(QuestionEditorPage *page)
{
    QStringList texts;
    QLayout *rows = page->rowsArea()->layout();
    for (int i = 0; i < rows->count(); ++i)
        if (QWidget *row = rows->itemAt(i)->widget())
            if (auto *field = row->findChild<QLineEdit *>(QStringLiteral("rowField")))
                texts << field->text();
    return texts;
}
QWidget *rowControl(QuestionEditorPage *page, int index, const char *name)
{
    QWidget *row = page->rowsArea()->layout()->itemAt(index)->widget();
    return row ? row->findChild<QWidget *>(QLatin1String(name)) : nullptr;
}
} // namespace

// Order rows move without a mouse: Up and Down on a row's handle, Alt+Up
// and Alt+Down in its field; the focus stays with the moved row, and the
// ends do not move.
TEST_F(EditorDialogTest, OrderRowsMoveWithTheKeyboardAndTheStoredOrderFollows)
{
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = QStringLiteral("Order");
    q.description = QStringLiteral("Sort the steps");
    std::vector<Answer> answers;
    for (const char *text : {"Alarm", "Leave", "Gather"}) {
        Answer a;
        a.id = UuidUtil::newV4UuidString();
        a.value = QLatin1String(text);
        answers.push_back(a);
    }
    q.answers = answers;
    const Question before = store(q);
    auto done = started(QuestionEditorDialog::openStored(*scope, QuestionType::Order, before, options(), nav));
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->editorPage(); }));
    QuestionEditorPage *page = dialog()->editorPage();
    ASSERT_EQ(shownRowTexts(page).mid(0, 3), (QStringList{"Alarm", "Leave", "Gather"}));

    QWidget *handle = rowControl(page, 0, "dragHandle");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "the handle is reached with Tab";
    handle->setFocus();
    ASSERT_TRUE(waitUntil([&] { return handle->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(shownRowTexts(page).mid(0, 3), (QStringList{"Leave", "Alarm", "Gather"}));
    EXPECT_EQ(QApplication::focusWidget(), rowControl(page, 1, "dragHandle")) << "the focus follows the row";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(shownRowTexts(page).mid(0, 3), (QStringList{"Leave", "Gather", "Alarm"}));

    // The last of the filled rows may still move below the empty padding
    // rows; the very last row stays put.
    const int last = page->rowsArea()->layout()->count() - 1;
    const QStringList all = shownRowTexts(page);
    rowControl(page, last, "dragHandle")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(shownRowTexts(page), all);

    // Alt+Up in a field; plain Up there is left to the field.
    auto *field = qobject_cast<QLineEdit *>(rowControl(page, 1, "rowField"));
    ASSERT_TRUE(field);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(shownRowTexts(page).mid(0, 3), (QStringList{"Leave", "Gather", "Alarm"}));
    QTest::keyClick(field, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(shownRowTexts(page).mid(0, 3), (QStringList{"Gather", "Leave", "Alarm"}));
    EXPECT_EQ(QApplication::focusWidget(), rowControl(page, 0, "rowField"));

    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    const Question saved = *storedById(*before.questionId);
    QStringList stored;
    for (const Answer &a : *saved.answers)
        stored << a.value.value_or(QString());
    EXPECT_EQ(stored, (QStringList{"Gather", "Leave", "Alarm"}));
}

namespace {
// A stored question of the type with three answers, each usable by every
// editor: a text, a pair, an accepted text, a picture name and a pin.
Question threeAnswers(const QString &type)
{
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = type;
    q.description = QStringLiteral("Which one %1 %2 %3")
                        .arg(FillBlankQuestionAnswerList::marker(1), FillBlankQuestionAnswerList::marker(2),
                             FillBlankQuestionAnswerList::marker(3));
    std::vector<Answer> answers;
    for (const char *text : {"Alarm", "Leave", "Gather"}) {
        Answer a;
        a.id = UuidUtil::newV4UuidString();
        a.value = QLatin1String(text);
        a.left = QLatin1String(text);
        a.right = QString::fromLatin1(text).toLower();
        a.values = QStringList{QLatin1String(text)};
        a.imageFileName = QStringLiteral("%1.png").arg(QLatin1String(text));
        a.x = 0.2 * double(answers.size() + 1);
        a.y = 0.3;
        answers.push_back(a);
    }
    q.answers = answers;
    return q;
}
// Brings a control of the page into the scrolled view, where a mouse can
// reach it.
void reveal(QuestionEditorPage *page, QWidget *control)
{
    if (auto *scroll = page->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(control, 0, 0);
    QCoreApplication::processEvents();
}
} // namespace

// Every row control an editor shows is worked with the mouse, as a user
// does: clicks on the marks, the delete buttons, the check boxes and the
// value buttons, and on an Order row's handle a press, a move over another
// row and a release there, and a plain click, which moves nothing.
TEST_F(EditorDialogTest, EveryEditorRowTakesTheMouse)
{
    using Draft = QuestionEditorDraft;
    struct Case {
        const char *type;
        const char *control;
        int row;
        // Whether the draft changed as the control promises.
        std::function<bool(const Draft &before, const Draft &after)> done;
        // For the handle: the row it is dropped on (none for a click).
        std::optional<int> dropOn = std::nullopt;
    };
    auto texts = [](const Draft &d) {
        QStringList out;
        for (const TextAnswerRow &row : d.textRows.rows)
            if (!row.text.isEmpty())
                out << row.text;
        return out;
    };
    const std::vector<Case> cases = {
        {"Select", "rowMark", 1, [](const Draft &b, const Draft &a) {
             return a.textRows.rows[1].correct != b.textRows.rows[1].correct; }},
        {"Select", "deleteRow", 0, [](const Draft &b, const Draft &a) {
             return !a.textRows.find(b.textRows.rows[0].id); }},
        {"Selective", "rowMark", 2, [](const Draft &b, const Draft &a) {
             return a.textRows.rows[2].correct != b.textRows.rows[2].correct; }},
        {"Order", "deleteRow", 1, [](const Draft &b, const Draft &a) {
             return !a.textRows.find(b.textRows.rows[1].id); }},
        {"Order", "dragHandle", 0, [texts](const Draft &, const Draft &a) {
             return texts(a) == QStringList{"Leave", "Gather", "Alarm"}; }, 2},
        {"Order", "dragHandle", 2, [texts](const Draft &, const Draft &a) {
             return texts(a) == QStringList{"Gather", "Alarm", "Leave"}; }, 0},
        {"Order", "dragHandle", 1, [texts](const Draft &, const Draft &a) {
             return texts(a) == QStringList{"Alarm", "Leave", "Gather"}; }},
        {"Connect", "deleteRow", 1, [](const Draft &b, const Draft &a) {
             return std::none_of(a.pairs.pairs.begin(), a.pairs.pairs.end(),
                                 [&](const ConnectQuestionAnswer &p) { return p.id == b.pairs.pairs[1].id; }); }},
        {"FillBlank", "addValueButton", 0, [](const Draft &b, const Draft &a) {
             return a.blanks.blanks[0].values.size() == b.blanks.blanks[0].values.size() + 1; }},
        {"SelPic", "rowMark", 1, [](const Draft &b, const Draft &a) {
             return a.pictures.rows[1].correct != b.pictures.rows[1].correct; }},
        {"SelPic", "deleteRow", 0, [](const Draft &b, const Draft &a) {
             return std::none_of(a.pictures.rows.begin(), a.pictures.rows.end(),
                                 [&](const SelectPicQuestionAnswer &r) { return r.id == b.pictures.rows[0].id; }); }},
        {"Point", "pinCorrectBox", 1, [](const Draft &b, const Draft &a) {
             return a.pins.pins[1].correct != b.pins.pins[1].correct; }},
        {"Point", "deleteRow", 2, [](const Draft &b, const Draft &a) {
             return std::none_of(a.pins.pins.begin(), a.pins.pins.end(),
                                 [&](const PointQuestionAnswer &p) { return p.id == b.pins.pins[2].id; }); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.control + " row " + std::to_string(c.row));
        const QString type = QLatin1String(c.type);
        const Question before = store(threeAnswers(type));
        auto done = started(QuestionEditorDialog::openStored(*scope, *HandleEnum::tryFromStringEnum(type), before,
                                                             options(), nav));
        ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->editorPage(); }));
        QuestionEditorPage *page = dialog()->editorPage();
        QPointer<QuestionEditorPage> alive(page);
        const Draft was = page->logic().draft();
        QWidget *control = rowControl(page, c.row, c.control);
        ASSERT_TRUE(control);
        reveal(page, control);
        // A check box takes a click on its box, at its left end.
        const QPoint at = qobject_cast<QCheckBox *>(control) ? QPoint(8, control->height() / 2) : control->rect().center();
        if (QLatin1String(c.control) == QLatin1String("dragHandle")) {
            QWidget *target = page->rowsArea()->layout()->itemAt(c.dropOn.value_or(c.row))->widget();
            const QPoint drop = c.dropOn ? control->mapFrom(page->rowsArea(), target->geometry().center()) : at;
            QTest::mousePress(control, Qt::LeftButton, {}, at);
            QTest::mouseMove(control, (at + drop) / 2);
            QTest::mouseMove(control, drop);
            QTest::mouseRelease(control, Qt::LeftButton, {}, drop);
        } else {
            QTest::mouseClick(control, Qt::LeftButton, {}, at);
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(alive) << "the editor is still open";
        EXPECT_TRUE(c.done(was, page->logic().draft()));
        page->close();
        ASSERT_TRUE(waitUntil([&] { return *done; }));
    }
}

// An Order row follows the pointer while its handle is held, before it is
// let go; the draft changes once, on the release.
TEST_F(EditorDialogTest, AnOrderRowFollowsThePointerWhileItsHandleIsHeld)
{
    const Question before = store(threeAnswers(QStringLiteral("Order")));
    auto done = started(QuestionEditorDialog::openStored(*scope, *HandleEnum::tryFromStringEnum(QStringLiteral("Order")),
                                                         before, options(), nav));
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->editorPage(); }));
    QuestionEditorPage *page = dialog()->editorPage();
    QWidget *area = page->rowsArea();
    const auto shown = [area] {
        QStringList out;
        for (int i = 0; i < area->layout()->count(); ++i)
            if (auto *field = area->layout()->itemAt(i)->widget()->findChild<QLineEdit *>(QStringLiteral("rowField")))
                out << field->text();
        return out;
    };
    const auto drafted = [page] {
        QStringList out;
        for (const TextAnswerRow &row : page->logic().draft().textRows.rows)
            if (!row.text.isEmpty())
                out << row.text;
        return out;
    };
    ASSERT_EQ(shown().mid(0, 3), (QStringList{"Alarm", "Leave", "Gather"}));
    QWidget *handle = rowControl(page, 0, "dragHandle");
    ASSERT_TRUE(handle);
    reveal(page, handle);
    const QPoint second = area->layout()->itemAt(1)->widget()->geometry().center();
    const QPoint third = area->layout()->itemAt(2)->widget()->geometry().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // Over the second row, then the third: the row is there at once.
    QTest::mouseMove(handle, handle->mapFrom(area, second));
    EXPECT_EQ(shown().mid(0, 3), (QStringList{"Leave", "Alarm", "Gather"}));
    QTest::mouseMove(handle, handle->mapFrom(area, third));
    EXPECT_EQ(shown().mid(0, 3), (QStringList{"Leave", "Gather", "Alarm"}));
    EXPECT_EQ(drafted(), (QStringList{"Alarm", "Leave", "Gather"})) << "nothing is moved in the draft yet";
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(area, third));
    QCoreApplication::processEvents();
    EXPECT_EQ(drafted(), (QStringList{"Leave", "Gather", "Alarm"}));
    page->close();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
}

TEST_F(EditorDialogTest, TapsOnThePointPicturePlacePinsAndSaveKeepsATitleStillBeingTyped)
{
    QuestionEditorDialog::Options o = options();
    o.hooks.pickFile = [this](QString) -> QCoro::Task<std::optional<PickedFile>> {
        co_return PickedFile{QStringLiteral("map.png"), picture(home.path() + QStringLiteral("/picked/map.png"), QSize(200, 100))};
    };
    auto done = started(QuestionEditorDialog::openNew(*scope, o, nav));
    runTask(dialog()->chooseType(QuestionType::Point));
    QuestionEditorPage *page = dialog()->editorPage();
    auto *view = page->findChild<PointPictureView *>();
    ASSERT_TRUE(view);
    runTask(page->logic().pickPointPicture());
    ASSERT_TRUE(waitUntil([&] { return !view->pictureRect().isEmpty(); }));
    const QRectF shown = view->pictureRect();
    for (int i = 0; i < 7; ++i)
        QTest::mouseClick(view, Qt::LeftButton, {},
                          QPoint(int(shown.left() + shown.width() * 0.25), int(shown.top() + shown.height() * 0.5)));
    const PointQuestionAnswerList &pins = page->logic().draft().pins;
    ASSERT_EQ(pins.count(), 6);
    EXPECT_NEAR(pins.pins[0].x, 0.25, 0.02);
    EXPECT_NEAR(pins.pins[0].y, 0.5, 0.02);

    QTest::keyClicks(page->detailField(), QStringLiteral("Where is the station?"));
    QApplication::processEvents();
    const QList<QLineEdit *> titles = page->rowsArea()->findChildren<QLineEdit *>(QStringLiteral("pinTitleField"));
    ASSERT_EQ(titles.size(), 6);
    titles[0]->setFocus();
    QTest::keyClicks(titles[0], QStringLiteral("Station"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    const std::vector<Question> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].answers->at(0).title, QStringLiteral("Station"));
    EXPECT_EQ(all[0].originalFileName, QStringLiteral("map.png"));
}

// The Point editor starts on the placeholder, which picks a picture;
// "Change picture" is offered once there is one. A picked file that is not a
// picture gets the titled alert naming the file as the user picked it, never
// the editor's own temporary copy.
TEST_F(EditorDialogTest, PointEditorPicksFromThePlaceholderAndNamesAFileThatIsNoPicture)
{
    const QString notes = home.path() + QStringLiteral("/picked/notes.png");
    write(notes, QByteArray("not a picture at all"));
    const QString map = picture(home.path() + QStringLiteral("/picked/map.png"), QSize(200, 100));
    int picks = 0;
    QuestionEditorDialog::Options o = options();
    o.hooks.pickFile = [&picks, notes, map](QString) -> QCoro::Task<std::optional<PickedFile>> {
        ++picks;
        if (picks == 1)
            co_return PickedFile{QStringLiteral("notes.png"), notes};
        co_return PickedFile{QStringLiteral("map.png"), map};
    };
    auto done = started(QuestionEditorDialog::openNew(*scope, o, nav));
    runTask(dialog()->chooseType(QuestionType::Point));
    QuestionEditorPage *page = dialog()->editorPage();
    auto *view = page->findChild<PointPictureView *>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(page->changePictureButton());
    EXPECT_FALSE(page->changePictureButton()->isVisibleTo(page));
    // The placeholder picture (a grey sun over grey hills on a light card)
    // stands above the hint in the middle of the empty frame.
    const QImage empty = view->grab().toImage();
    QRect card(QPoint(0, 0), QSize(120, 96));
    card.moveCenter(view->rect().center() - QPoint(0, view->fontMetrics().height() / 2 + 4));
    const auto near = [](const QColor &a, QRgb b) {
        return std::abs(a.red() - qRed(b)) + std::abs(a.green() - qGreen(b)) + std::abs(a.blue() - qBlue(b)) < 24;
    };
    EXPECT_TRUE(near(empty.pixelColor(card.topLeft() + QPoint(84, 30)), 0xC8C8C8));
    EXPECT_TRUE(near(empty.pixelColor(card.topLeft() + QPoint(40, 75)), 0xC8C8C8));
    EXPECT_TRUE(near(empty.pixelColor(card.topLeft() + QPoint(40, 20)), 0xF2F2F7));

    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("\"notes.png\""))) << alerts[0].toStdString();
    EXPECT_EQ(alertTitles[0], std::nullopt) << "the standard \"Alert\" title";
    EXPECT_TRUE(view->pictureRect().isEmpty());
    EXPECT_FALSE(page->changePictureButton()->isVisibleTo(page));

    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !view->pictureRect().isEmpty(); }));
    EXPECT_TRUE(page->changePictureButton()->isVisibleTo(page));
    EXPECT_EQ(alerts.size(), 1);
    dialog()->done(0);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
}
