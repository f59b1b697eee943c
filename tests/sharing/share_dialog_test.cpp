// The share dialog's widgets over its state: a failed fetch keeps Done
// from sending anything, members added on the add pane come back in the
// result with the permission pressed, and the permission control changes
// only edit and duplicate.

#include "app/sharing/member_list.h"
#include "app/sharing/permission_item.h"
#include "app/sharing/share_dialog.h"
#include "app/sharing/sharing_time.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "app/kit/controls/input_ahead_widget.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// Everything one test needs, kept on the heap so the hooks can point into it. Members are
// destroyed in reverse order, so declaring the model first lets it outlive the dialog built over
// it.
struct Opened {
    std::unique_ptr<ShareModel> model;
    std::unique_ptr<ShareDialog> dialog;
    QStringList alerts;
    QStringList questions;
    // Returned by the confirm hook, which reads it at the moment it is asked. A test can therefore
    // decline first and agree later on the same dialog; the default declines.
    bool answer = false;
};

// Builds a model whose fetch answers with `fetch`, puts a dialog over it, shows it and runs
// pending events, so a test starts with the fetch already answered. The hooks log alerts and
// questions instead of opening message boxes, which would block the test.
std::unique_ptr<Opened> openDialog(SharingFetch fetch)
{
    auto opened = std::make_unique<Opened>();
    SharingPorts ports;
    // Captured by value because the ports keep this lambda after openDialog returns. The coroutine
    // has nothing to wait for, so it finishes as soon as it is called.
    ports.getSharingBook = [fetch](QString) -> QCoro::Task<SharingFetch> { co_return fetch; };
    ports.signedInUserName = [] { return std::optional<QString>(QStringLiteral("me@x")); };
    ports.getProfileImage = [](QStringList) -> QCoro::Task<std::vector<SharingUsers>> { co_return {}; };
    opened->model = std::make_unique<ShareModel>(ports);
    ShareDialogPorts hooks;
    // The hooks need the address of the heap object. The address of the local unique_ptr would
    // dangle once the function returns, while the object itself stays where it is.
    Opened *raw = opened.get();
    hooks.serverUrl = [] { return QStringLiteral("http://srv.example"); };
    hooks.alert = [raw](QString text) -> QCoro::Task<> {
        raw->alerts << text;
        co_return;
    };
    hooks.confirm = [raw](QString text) -> QCoro::Task<bool> {
        raw->questions << text;
        co_return raw->answer;
    };
    opened->dialog = std::make_unique<ShareDialog>(*opened->model, QStringLiteral("BOOK"), QStringLiteral("T"), hooks);
    opened->dialog->resize(800, 700);
    // The dialog must really be shown: isVisible() is false for a child of a window that is not,
    // and the simulated clicks rely on laid out widgets.
    opened->dialog->show();
    QApplication::processEvents();
    return opened;
}

} // namespace

TEST(ShareDialog, AFailedFetchSendsNothing)
{
    const auto opened = openDialog(SharingFetch{true, std::nullopt});
    ShareDialog &dialog = *opened->dialog;
    EXPECT_FALSE(dialog.doneButton()->isEnabled());
    EXPECT_TRUE(dialog.fetchNote()->isVisible());
    // Done is disabled, so a click would never get through. Calling finish() directly checks that
    // it refuses by itself and does not lean on the button's state.
    runTask(dialog.finish());
    EXPECT_EQ(opened->alerts, QStringList{ShareDialogState::fetchFailedText()});
    EXPECT_TRUE(dialog.result().empty());
}

TEST(ShareDialog, AddedMembersComeBackWithTheirPermission)
{
    SharingBook stored;
    stored.sharedUsers = {SharingUsers()};
    stored.sharedUsers[0].userName = QStringLiteral("old@x");
    const auto opened = openDialog(SharingFetch{false, stored});
    ShareDialog &dialog = *opened->dialog;
    ASSERT_TRUE(dialog.doneButton()->isEnabled());
    EXPECT_EQ(dialog.members()->members()->rowCount(), 1);

    // The click changes the state's pane at once, while the visible pane follows through an
    // animation. That is why state() is checked before the wait and currentPane() after it.
    QTest::mouseClick(dialog.addRow(), Qt::LeftButton);
    EXPECT_EQ(dialog.state().pane(), ShareDialogState::Pane::Add);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isAnimating(); }, 2000));
    EXPECT_EQ(dialog.currentPane(), QStringLiteral("after"));
    dialog.nameField()->field()->setText(QStringLiteral("new@x"));
    QTest::mouseClick(dialog.userPermission()->segment(0), Qt::LeftButton); // view: unchanged
    QTest::mouseClick(dialog.userPermission()->segment(2), Qt::LeftButton); // duplicate
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dialog.state().pane(), ShareDialogState::Pane::Settings);
    ASSERT_EQ(dialog.members()->members()->rowCount(), 2);

    // Pressing edit on the first row changes that entry in place.
    MemberListView *list = dialog.members();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QRect segments = list->rows()->permissionRect(row);
    // The middle of the whole control falls in the edit segment, between view and duplicate. With
    // a left edge of 600 and a width of 90, x is 645, inside the middle third from 630 to 659.
    const QPoint edit(segments.left() + segments.width() / 2, segments.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, edit);

    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
    QApplication::processEvents();
    // This check must stop the test on failure, because the next line takes a reference to the
    // first element.
    ASSERT_EQ(dialog.result().size(), 1u);
    const SharingBook &sent = dialog.result()[0];
    // The stored record was given no uuid, so this one comes from the id the dialog was opened
    // with.
    EXPECT_EQ(sent.uuid, QStringLiteral("BOOK"));
    ASSERT_EQ(sent.sharedUsers.size(), 2u);
    // The added member stands before the stored one, which is also why the edit press above went
    // to row 0.
    EXPECT_EQ(sent.sharedUsers[0].userName, QStringLiteral("new@x"));
    // The outcome of three presses on this one entry: view, which changes nothing, then duplicate
    // on the add pane, then edit in the list row.
    EXPECT_EQ(sent.sharedUsers[0].permission, 7);
    EXPECT_EQ(sent.sharedUsers[1].userName, QStringLiteral("old@x"));
}

TEST(ShareDialog, TheQrBlockShowsWhileACodeIsSet)
{
    // Without a code there is no block.
    const auto plain = openDialog(SharingFetch{false, SharingBook()});
    EXPECT_EQ(plain->dialog->qrBlock(), nullptr);

    SharingBook stored;
    stored.enableAccessCode = true;
    // An ampersand separates parameters in a URL query, so this code would be cut to "AB" if it
    // went into the link unescaped.
    stored.accessCode = QStringLiteral("AB&12");
    stored.accessCodePermission = 1;
    stored.accessCodeSharableTo = QStringLiteral("all");
    const auto opened = openDialog(SharingFetch{false, stored});
    ShareDialog &dialog = *opened->dialog;
    ASSERT_NE(dialog.qrBlock(), nullptr);
    EXPECT_TRUE(dialog.qrBlock()->isVisible());
    EXPECT_FALSE(dialog.qrBlock()->code().isNull());
    // Copy puts the code's link on the clipboard, the code kept whole.
    QTest::mouseClick(dialog.qrBlock()->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QrCode::accessCodeLink(QStringLiteral("http://srv.example"), QStringLiteral("AB&12")));

    // A new code makes the block anew; switching the code off removes it.
    dialog.state().setAccessCode(QStringLiteral("CD34"));
    QApplication::processEvents();
    // The block is asked for again after the change, since the earlier one has been replaced and a
    // pointer kept from before would be stale.
    ASSERT_NE(dialog.qrBlock(), nullptr);
    QTest::mouseClick(dialog.qrBlock()->copyButton(), Qt::LeftButton);
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("CD34")));
    dialog.state().setAccessCodeEnabled(false);
    QApplication::processEvents();
    EXPECT_EQ(dialog.qrBlock(), nullptr);
}

// Switching the access code on drops the users and groups listed, those just
// added too: the user is asked first, and Cancel keeps them.
TEST(ShareDialog, UsingAnAccessCodeAsksBeforeTheMembersGo)
{
    SharingBook stored;
    stored.sharedUsers = {SharingUsers()};
    stored.sharedUsers[0].userName = QStringLiteral("old@x");
    const auto opened = openDialog(SharingFetch{false, stored});
    ShareDialog &dialog = *opened->dialog;
    QTest::mouseClick(dialog.addRow(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isAnimating(); }, 2000));
    dialog.nameField()->field()->setText(QStringLiteral("new@x"));
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(dialog.members()->members()->rowCount(), 2);
    // Adding a member starts the animation back to the settings pane. It has to end before the
    // access code toggle is clicked, or the click could meet a pane still on the move.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isAnimating(); }, 2000));

    QCheckBox *toggle = dialog.accessCodeItem()->toggle();
    QTest::mouseClick(toggle, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(opened->questions.size(), 1);
    // The count covers the stored user and the one just added. The space in front keeps a number
    // such as 12 from matching.
    EXPECT_TRUE(opened->questions[0].contains(QStringLiteral(" 2 user")))
        << opened->questions[0].toStdString();
    // The click alone would have checked the box, so declining has to put it back as well as leave
    // the state and both members alone.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(dialog.state().accessCode.enabled);
    EXPECT_EQ(dialog.members()->members()->rowCount(), 2);

    opened->answer = true;
    QTest::mouseClick(toggle, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(opened->questions.size(), 2);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(dialog.state().accessCode.enabled);
    EXPECT_EQ(dialog.members()->members()->rowCount(), 0);

    // Off and on again with nobody listed: nothing to ask.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(opened->questions.size(), 2);
    EXPECT_TRUE(dialog.state().accessCode.enabled);
}

// A period switched on with both ends at the present moment would share
// nothing: Done refuses it with a reason.
TEST(ShareDialog, DoneRefusesAPeriodThatEndsWhenItBegins)
{
    const auto opened = openDialog(SharingFetch{false, SharingBook()});
    ShareDialog &dialog = *opened->dialog;
    QTest::mouseClick(dialog.sharingTime()->toggle(), Qt::LeftButton);
    QApplication::processEvents();
    // Stops here if the click missed the toggle; otherwise the refusal expected below would fail
    // for an unrelated reason.
    ASSERT_TRUE(dialog.state().sharingDuration.enabled);
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(opened->alerts, QStringList{ShareDialogState::emptyPeriodText()});
    EXPECT_TRUE(dialog.result().empty());
}
