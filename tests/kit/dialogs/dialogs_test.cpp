/*
 * Drives the alert, input and spinner dialogs as a user would, with synthetic clicks and keys, and
 * checks the answer each one gives back. A test starts a dialog's coroutine, fetches the open
 * dialog from the navigator, acts on it, then waits until the result arrives. The spinner tests
 * have no result to await: their callbacks and the running task write into one shared outcome,
 * which the test reads afterwards. Cancellation travels the other way, from the dialog through a
 * token that the task polls.
 */
#include "app/kit/dialogs/alert_util.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/dialogs/input_dialog.h"
#include "app/kit/dialogs/spinner_dialog.h"
#include "kit/ui_fixture.h"

#include <QCoroTimer>
#include <QPushButton>
#include <QToolButton>

#include <stdexcept>

namespace {

// Hidden buttons are left out, so a notice that hides its Cancel button lists just OK. The order
// is that of the child widgets, not of their place on screen, and the comparisons depend on it.
QStringList buttonTexts(QDialog *dialog)
{
    QStringList texts;
    for (auto *button : dialog->findChildren<QPushButton *>())
        if (button->isVisible())
            texts << button->text();
    return texts;
}

// The point is in the coordinates of the widget that holds the dialog, close to its top left
// corner. It counts as beside the dialog as long as the dialog does not reach that corner.
QPoint besideTheDialog(Navigator *nav)
{
    Q_UNUSED(nav);
    return QPoint(4, 4);
}

// The click goes to the dialog's parent, not to the dialog, so a dialog must be open when this is
// called. Pending events are run before returning, so a check right after the call sees what the
// tap did.
void tapBeside(Navigator *nav)
{
    QWidget *layer = nav->topDialog()->parentWidget();
    QTest::mouseClick(layer, Qt::LeftButton, {}, besideTheDialog(nav));
    QApplication::processEvents();
}

} // namespace

using AlertDialogs = UiTest;

TEST_F(AlertDialogs, NoticeGivesTrueForOkAndNoneWhenDismissed)
{
    // The result has two layers. The outer optional is empty until the coroutine has finished; the
    // inner one is the answer, where nullopt means dismissed. Hence has_value() is awaited first
    // and **ok is compared with an optional.
    auto ok = start(AlertUtil::show(QStringLiteral("Saved.")));
    auto *dialog = top<CommonAlertDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Alert"));
    EXPECT_EQ(buttonTexts(dialog), QStringList{QStringLiteral("OK")});
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ok->has_value(); }));
    EXPECT_EQ(**ok, std::optional<bool>(true));

    auto tapped = start(AlertUtil::show(QStringLiteral("Saved."), QStringLiteral("Title")));
    EXPECT_EQ(top<CommonAlertDialog>()->titleLabel()->text(), QStringLiteral("Title"));
    tapBeside(nav);
    ASSERT_TRUE(waitUntil([&] { return tapped->has_value(); }));
    EXPECT_EQ(**tapped, std::nullopt);

    auto escaped = start(AlertUtil::show(QStringLiteral("Saved.")));
    QTest::keyClick(top<CommonAlertDialog>()->okButton(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return escaped->has_value(); }));
    EXPECT_EQ(**escaped, std::nullopt);
}

TEST_F(AlertDialogs, ChoiceDefaultsInEachLanguageCancelFirst)
{
    struct Case {
        const char *locale;
        QString title;
        QStringList buttons;
    };
    // The zh row expects the English texts: a language without captions of its own here falls back
    // to them.
    const Case cases[] = {
        {"en", QStringLiteral("Alert"), {QStringLiteral("Cancel"), QStringLiteral("OK")}},
        {"ja", QStringLiteral("アラート"), {QStringLiteral("キャンセル"), QStringLiteral("OK")}},
        {"zh", QStringLiteral("Alert"), {QStringLiteral("Cancel"), QStringLiteral("OK")}},
    };
    for (const Case &c : cases) {
        // The language is loaded before the dialog is built, so the dialog takes its captions from
        // it.
        L10n::load(QLocale(QString::fromLatin1(c.locale)));
        auto result = start(AlertUtil::showChoiceDialog());
        auto *dialog = top<CommonAlertDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), c.title);
        EXPECT_EQ(dialog->contentLabel()->text(), QString());
        EXPECT_EQ(buttonTexts(dialog), c.buttons) << c.locale;
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
        // Cancel answers false, a real answer, unlike the nullopt of a dismissed notice.
        EXPECT_EQ(**result, std::optional<bool>(false));
    }
}

TEST_F(AlertDialogs, ChoiceIgnoresTapsBesideItEnterIsOkEscapeIsCancel)
{
    auto entered = start(AlertUtil::showChoiceDialog(QStringLiteral("Delete?"), QStringLiteral("Sure?"),
                                                     QStringLiteral("Delete")));
    auto *dialog = top<CommonAlertDialog>();
    tapBeside(nav);
    EXPECT_EQ(nav->topDialog(), dialog) << "a tap beside the choice closes nothing";
    EXPECT_EQ(dialog->okButton()->text(), QStringLiteral("Delete"));
    // The key goes to whichever widget has the focus, not to a chosen button, so this also needs
    // the dialog to have taken the focus when it opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return entered->has_value(); }));
    EXPECT_EQ(**entered, std::optional<bool>(true));

    auto escaped = start(AlertUtil::showChoiceDialog());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return escaped->has_value(); }));
    EXPECT_EQ(**escaped, std::optional<bool>(false));
}

using InputDialogs = UiTest;

TEST_F(InputDialogs, StartsWithTheTextCursorAtItsEndClearThenSaveGivesEmpty)
{
    auto result = start(InputDialog::ask(QStringLiteral("Rename"), QStringLiteral("Chapter 1")));
    auto *dialog = top<InputDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Chapter 1"));
    // "Chapter 1" has 9 characters, so position 9 is behind the last one and typing appends.
    EXPECT_EQ(dialog->field()->cursorPosition(), 9);
    EXPECT_FALSE(dialog->field()->hasSelectedText());
    EXPECT_EQ(QApplication::focusWidget(), dialog->field());

    QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->field()->text(), QString());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // An empty text that was saved is still an answer: the optional holds "", which must stay
    // distinct from the nullopt of a cancelled dialog.
    ASSERT_TRUE(result->value().has_value());
    EXPECT_EQ(*result->value(), QString());
}

TEST_F(InputDialogs, CancelEscapeAndTapsGiveNoResultEvenWithTextTyped)
{
    // Way 0 is the Cancel button, 1 is Escape and 2 is a tap beside. Unlike the choice dialog,
    // this one does close on such a tap.
    for (int way = 0; way < 3; ++way) {
        auto result = start(InputDialog::ask(QStringLiteral("Add Access Code"), QString()));
        auto *dialog = top<InputDialog>();
        QTest::keyClicks(dialog->field(), QStringLiteral("ABC123"));
        if (way == 0)
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(dialog->field(), Qt::Key_Escape);
        else
            tapBeside(nav);
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); })) << way;
        EXPECT_EQ(result->value(), std::nullopt) << way;
    }
}

TEST_F(InputDialogs, EnterInTheFieldSavesNothingAndLongTextDoesNotWidenTheDialog)
{
    auto result = start(InputDialog::ask(QStringLiteral("Rename"), QStringLiteral("a")));
    auto *dialog = top<InputDialog>();
    // Measured before any typing, as the reference for the check after the 300 wide letters.
    const int width = dialog->width();
    QTest::keyClicks(dialog->field(), QString(300, QLatin1Char('w')));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(nav->topDialog(), dialog) << "Enter saves nothing";
    EXPECT_FALSE(result->has_value());
    QApplication::processEvents();
    EXPECT_EQ(dialog->width(), width);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // The one letter it started with plus 300 typed make 301: nothing was cut off, and Return
    // added no character.
    EXPECT_EQ(result->value()->size(), 301);
}

TEST_F(InputDialogs, JapaneseCaptions)
{
    L10n::load(QLocale(QStringLiteral("ja")));
    auto result = start(InputDialog::ask(QStringLiteral("名前の変更"), QStringLiteral("第一章")));
    auto *dialog = top<InputDialog>();
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("保存"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(result->value(), std::optional<QString>(QStringLiteral("第一章")));
}

// ---------------------------------------------------------------------------

namespace {

// Held by shared_ptr in both the callbacks and the task, so it outlives whichever ends first.
// Calls are counted rather than flagged, so that a callback run twice shows up as 2.
struct SpinnerOutcome {
    int successes = 0;
    int errors = 0;
    std::optional<QString> error;
    int value = 0;
    bool committed = false;
    bool taskEnded = false;
};

// failWith picks the ending: 0 commits and returns 7, 1 throws a std::exception with a message, 2
// throws a plain int. The token and the outcome are taken by value, so the coroutine keeps its own
// references across the wait.
QCoro::Task<int> slowTask(std::shared_ptr<CancelToken> token, std::shared_ptr<SpinnerOutcome> out,
                          int failWith)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(60));
    // Set before any throw, so a test can wait for the end of a task that was cancelled or failed
    // too.
    out->taskEnded = true;
    // The import checks the token before it writes anything.
    if (token->isCancelled())
        throw std::runtime_error("cancelled");
    if (failWith == 1)
        throw std::runtime_error("The file is not a section file");
    if (failWith == 2)
        throw 42; // not a message: still reported
    out->committed = true;
    co_return 7;
}

// The same task held until it is cancelled (10 s at most), so that no load
// on the machine lets it finish while a test is still trying to close the
// dialog by other means.
QCoro::Task<int> heldTask(std::shared_ptr<CancelToken> token, std::shared_ptr<SpinnerOutcome> out, int failWith)
{
    // Polls every 5 ms. After a cancel, slowTask still sleeps its 60 ms, then finds the token
    // cancelled and throws before committing.
    for (int waited = 0; waited < 10000 && !token->isCancelled(); waited += 5)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    QCoro::Task<int> rest = slowTask(token, out, failWith);
    co_return co_await std::move(rest);
}

// Never suspends. A QCoro task starts running when it is called, so this one is finished before
// its caller can await it.
QCoro::Task<int> immediateTask(std::shared_ptr<CancelToken>)
{
    co_return 5;
}

} // namespace

using SpinnerDialogs = UiTest;

TEST_F(SpinnerDialogs, EveryOutcomeReachesItsCallbackOnceAndClosesTheDialog)
{
    struct Case {
        int failWith;
        int successes;
        int errors;
        QString errorText;
    };
    const Case cases[] = {
        {0, 1, 0, QString()},
        {1, 0, 1, QStringLiteral("The file is not a section file")},
        {2, 0, 1, QStringLiteral("Unknown error")},
    };
    for (const Case &c : cases) {
        auto out = std::make_shared<SpinnerOutcome>();
        showSpinnerDialogWithCancel<int>(
            nav, [out](std::optional<QString> e) { ++out->errors; out->error = e; },
            [out](int v) { ++out->successes; out->value = v; },
            [out, c](std::shared_ptr<CancelToken> token) { return slowTask(token, out, c.failWith); },
            QStringLiteral("Import File"));
        auto *dialog = top<SpinnerDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Import File"));
        ASSERT_TRUE(waitUntil([&] { return out->successes + out->errors > 0; }));
        // The wait above ends at the first callback; this extra time lets a wrong second one
        // arrive and be counted.
        QTest::qWait(30);
        EXPECT_EQ(out->successes, c.successes) << c.failWith;
        EXPECT_EQ(out->errors, c.errors) << c.failWith;
        if (c.errors)
            EXPECT_TRUE(out->error && out->error->contains(c.errorText)) << out->error->toStdString();
        else
            EXPECT_EQ(out->value, 7);
        EXPECT_EQ(nav->dialogCount(), 0);
    }
}

TEST_F(SpinnerDialogs, ATaskDoneBeforeTheDialogSettlesStillClosesItOnce)
{
    int successes = 0;
    showSpinnerDialogWithCancel<int>(
        nav, [](std::optional<QString>) { FAIL(); }, [&](int v) { successes += v; },
        immediateTask, QStringLiteral("Import File"));
    QTest::qWait(30);
    // The values are added up, so one call gives 5 and a second would give 10.
    EXPECT_EQ(successes, 5);
    EXPECT_EQ(nav->dialogCount(), 0);
}

TEST_F(SpinnerDialogs, CancelStopsTheTaskBeforeItCommitsAndCallsNothing)
{
    // A cancelled slowTask throws before it looks at failWith, so both rounds end in an exception,
    // and that exception must not reach the error callback.
    for (int failWith : {0, 1}) {
        auto out = std::make_shared<SpinnerOutcome>();
        std::shared_ptr<CancelToken> seen;
        showSpinnerDialogWithCancel<int>(
            nav, [out](std::optional<QString>) { ++out->errors; }, [out](int) { ++out->successes; },
            [out, &seen, failWith](std::shared_ptr<CancelToken> token) {
                // Keeps the token so that the test can check it after the dialog is gone.
                seen = token;
                return heldTask(token, out, failWith);
            },
            QStringLiteral("Import File"));
        auto *dialog = top<SpinnerDialog>();
        // Neither Escape nor a tap beside closes it: only Cancel does.
        QTest::keyClick(dialog->cancelButton(), Qt::Key_Escape);
        tapBeside(nav);
        ASSERT_EQ(nav->topDialog(), dialog);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // The dialog closes with the click itself, without waiting for the task, which is still
        // running at this point.
        EXPECT_EQ(nav->dialogCount(), 0);
        ASSERT_TRUE(seen && seen->isCancelled());
        ASSERT_TRUE(waitUntil([&] { return out->taskEnded; }));
        QTest::qWait(30);
        EXPECT_FALSE(out->committed);
        EXPECT_EQ(out->successes, 0);
        EXPECT_EQ(out->errors, 0);
    }
}

TEST_F(SpinnerDialogs, APopOfTheDialogCancelsTheTaskToo)
{
    auto out = std::make_shared<SpinnerOutcome>();
    std::shared_ptr<CancelToken> seen;
    showSpinnerDialogWithCancel<int>(
        nav, [out](std::optional<QString>) { ++out->errors; }, [out](int) { ++out->successes; },
        [out, &seen](std::shared_ptr<CancelToken> token) {
            seen = token;
            return slowTask(token, out, 0);
        },
        QStringLiteral("Import File"));
    // Takes the dialog away by navigation, with no click on Cancel. It runs straight after the
    // start, while slowTask is still in its 60 ms sleep, so the token is cancelled before the task
    // checks it.
    nav->popUntil(Navigator::withName(Navigator::homeRoute()));
    ASSERT_TRUE(waitUntil([&] { return out->taskEnded; }));
    QTest::qWait(30);
    EXPECT_TRUE(seen->isCancelled());
    EXPECT_FALSE(out->committed);
    EXPECT_EQ(out->successes + out->errors, 0);
}
