/*
 * Checks that the busy overlay keeps input from whatever lies beneath it, that toasts queue up
 * without taking clicks, and that the screen renderer turns a widget into an image. The tests
 * drive the overlay and most toasts through LoadingManager's static calls, then read the outcome
 * from the installed overlay objects. Those objects are reached through static accessors and shows
 * are counted, so a show has to be matched by a dismiss or run into the safety timer.
 */
#include "app/kit/dialogs/input_dialog.h"
#include "app/kit/dialogs/toast.h"
#include "platform/screen_renderer.h"
#include "kit/ui_fixture.h"

#include <QPushButton>
#include <QShortcut>

using BusyOverlayTest = UiTest;

TEST_F(BusyOverlayTest, CoversDialogsAndSwallowsMouseKeysAndShortcuts)
{
    int shortcutFired = 0;
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), home);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });
    // Proves that the key reaches the shortcut at all. Without this, an unchanged count under the
    // overlay would say nothing.
    QTest::keyClick(homeField, Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(shortcutFired, 1) << "the shortcut works while nothing is busy";

    // The dialog is started but not awaited, so `result` stays empty until the dialog closes.
    auto result = start(InputDialog::ask(QStringLiteral("Rename"), QStringLiteral("x")));
    auto *dialog = top<InputDialog>();
    LoadingManager::show(QStringLiteral("Saving…"));
    BusyOverlay *overlay = BusyOverlay::installed();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->status(), QStringLiteral("Saving…"));
    // The overlay lies above the dialog layer.
    const QPoint centre = dialog->mapTo(nav, dialog->rect().center());
    QWidget *hit = nav->childAt(centre);
    // childAt() returns the innermost child at the point, which may be a part of the overlay and
    // not the overlay itself.
    EXPECT_TRUE(hit == overlay || overlay->isAncestorOf(hit));

    // The keys go straight to the field, so the overlay has to stop them even when they are not
    // aimed at it.
    QTest::keyClicks(dialog->field(), QStringLiteral("abc"));
    QTest::keyClick(dialog->field(), Qt::Key_Escape);
    ASSERT_EQ(nav->topDialog(), dialog) << "Escape reached the dialog under the overlay";
    QTest::keyClick(homeField, Qt::Key_K, Qt::ControlModifier);
    // If the click got through, the dialog could be deleted while events are processed. The guard
    // turns null in that case, so the checks below fail cleanly instead of reading a dead object.
    QPointer<InputDialog> guard(dialog);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(guard && nav->topDialog() == dialog) << "the dialog was closed under the overlay";
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("x"));
    EXPECT_EQ(shortcutFired, 1);
    EXPECT_FALSE(result->has_value());

    LoadingManager::dismiss();
    EXPECT_FALSE(overlay->isVisible());
    QTest::keyClicks(dialog->field(), QStringLiteral("y"));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("xy"));
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog->field());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(result->value(), std::optional<QString>(QStringLiteral("xy")));
}

TEST_F(BusyOverlayTest, CountedShowsKeepTheFirstStatusUntilTheLastDismiss)
{
    BusyOverlay *overlay = BusyOverlay::installed();
    LoadingManager::show(QStringLiteral("A"));
    LoadingManager::show(QStringLiteral("B"));
    // The second show only raises the count; its "B" never replaces the status on display. It then
    // takes two dismisses to hide the overlay.
    EXPECT_EQ(overlay->status(), QStringLiteral("A"));
    LoadingManager::dismiss();
    EXPECT_TRUE(overlay->isVisible());
    LoadingManager::dismiss();
    EXPECT_FALSE(overlay->isVisible());
    // One dismiss too many must not be carried over as a debt, since the next show() has to make
    // the overlay visible on its own.
    LoadingManager::dismiss();
    EXPECT_FALSE(overlay->isVisible());
    // The safety timer clears it too.
    LoadingManager::setSafetyTimeout(std::chrono::milliseconds(50));
    // No dismiss follows this show, so only the 50 ms timer can hide the overlay again.
    LoadingManager::show();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->status().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !overlay->isVisible(); }, 2000));
}

TEST_F(BusyOverlayTest, ErrorToastForItsDurationAndThePlainToast)
{
    ToastOverlay *toasts = BusyOverlay::installedToasts();
    ASSERT_NE(toasts, nullptr);
    LoadingManager::showErrorSync(QStringLiteral("Network error"));
    EXPECT_TRUE(toasts->isShowing());
    EXPECT_EQ(toasts->kind(), ToastOverlay::Kind::Error);
    EXPECT_EQ(toasts->text(), QStringLiteral("Network error"));
    // A toast never takes a click.
    QWidget *hit = nav->childAt(toasts->bubbleRect().center());
    EXPECT_NE(hit, toasts);
    // It stays for its reading time, even when a sender asks for less.
    EXPECT_GT(toasts->remainingMs(), LoadingManager::minimumErrorMs - 1000);
    // Sent as the bare signal with 1000 ms. It has to wait behind the first error, and once shown
    // its remaining time is measured against minimumErrorMs, not against the 1000 asked for.
    emit LoadingManager::instance()->errorToast(QStringLiteral("user not found: bob@example.com"), 1000);
    EXPECT_EQ(toasts->text(), QStringLiteral("Network error"));
    // A toast that comes meanwhile waits for it; dismissed, the next shows.
    LoadingManager::showToast(QStringLiteral("Copied"));
    EXPECT_EQ(toasts->text(), QStringLiteral("Network error"));
    // Waiting toasts come up in the order they arrived, one per dismiss, whether they are errors
    // or plain.
    toasts->dismiss();
    EXPECT_EQ(toasts->text(), QStringLiteral("user not found: bob@example.com"));
    EXPECT_GT(toasts->remainingMs(), LoadingManager::minimumErrorMs - 1000);
    toasts->dismiss();
    EXPECT_EQ(toasts->kind(), ToastOverlay::Kind::Plain);
    EXPECT_EQ(toasts->text(), QStringLiteral("Copied"));
    toasts->dismiss();
    EXPECT_FALSE(toasts->isShowing());
    // Its time run out, it goes by itself.
    toasts->showError(QStringLiteral("x"), 0);
    EXPECT_TRUE(waitUntil([&] { return !toasts->isShowing(); }, 20000));

    L10n::load(QLocale(QStringLiteral("ja")));
    LoadingManager::toast();
    EXPECT_EQ(toasts->kind(), ToastOverlay::Kind::Plain);
    // The default text stays English even with Japanese loaded.
    EXPECT_EQ(toasts->text(), QStringLiteral("Uneditable"));
}

TEST_F(BusyOverlayTest, ScreenRendererGrabsWidgetsAndRefusesOthers)
{
    auto renderer = ScreenRenderer::installed();
    ASSERT_NE(renderer, nullptr);
    const QImage image = runTask(renderer->render(nav));
    // The image is measured in device pixels: at a ratio of 2, a 400 x 300 widget gives 800 x 600.
    EXPECT_EQ(image.size(), nav->size() * nav->devicePixelRatio());
    QObject notAWidget;
    // The refusal is thrown inside the task and comes out where runTask waits for it.
    EXPECT_THROW(runTask(renderer->render(&notAWidget)), std::invalid_argument);
}
