/*
 * Drives the account dialogs with real clicks and keystrokes against a test server, then compares
 * what the user sees with what the store, the disk and the server hold. A test that needs an
 * account adds it to the server and signs in before it opens a dialog. Clicks often just start
 * work that ends later, so waitUntil polls for the outcome, and a fixed pause stands in where the
 * point is that nothing happens. Dialogs that may close themselves are held in a QPointer, which
 * turns null when they are destroyed. The plain TEST cases check the rules behind the dialogs
 * without opening one.
 */
#include "sign_in_fixture.h"

#include "app/account/about_info_dialog.h"
#include "app/account/licence_page.h"
#include "app/account/change_password_dialog.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/account/feedback_dialog.h"
#include "app/account/login_dialog.h"
#include "app/account/profile_dialog.h"
#include "app/account/profile_model.h"
#include "app/account/switch_account_dialog.h"
#include "app/account/switch_account_remove_dialog.h"
#include "app/kit/navigator.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "books/book_folder_tree.h"
#include "l10n/app_localizations.h"
#include "app/account/about_logic.h"
#include "app/account/switch_account_logic.h"
#include "books/book.h"
#include "app/account/change_password_model.h"
#include "books/sections.h"
#include "support/app/dialog_focus.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/log.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Adds to the sign-in fixture a way to read and dismiss alerts, and a way to plant accounts in the
// store that have not signed in.
class AccountDialogs : public SignInDialogTest {
protected:
    // The result of the wait is dropped and the cast is done again, so after three seconds without
    // an alert this returns null and the caller has to check for it.
    CommonAlertDialog *alert()
    {
        waitUntil([&] { return qobject_cast<CommonAlertDialog *>(nav->topDialog()) != nullptr; }, 3000);
        return qobject_cast<CommonAlertDialog *>(nav->topDialog());
    }
    // Joins title and content with a bar so that one comparison covers both; an alert without a
    // title therefore starts with the bar. With no alert the result is an empty string, which
    // fails the caller's comparison instead of crashing.
    QString takeAlert()
    {
        CommonAlertDialog *a = alert();
        if (!a)
            return QString();
        // The labels are read before OK is clicked, because the click may close the alert and take
        // its labels with it.
        const QString text = a->titleLabel()->text() + QLatin1Char('|') + a->contentLabel()->text();
        QTest::mouseClick(a->okButton(), Qt::LeftButton);
        QApplication::processEvents();
        return text;
    }
    // A stored account with a book (row and folder) and its password.
    QString storeAccount(const QString &id, const QString &email, const QString &url, BookPtr *book = nullptr)
    {
        // The account is written straight to the store and the test server is not told of it, so
        // it exists on this machine alone.
        UserBean user;
        user.userId = id;
        user.userName = email;
        user.firstName = QStringLiteral("F") + id;
        user.lastName = QStringLiteral("L") + id;
        user.url = url;
        runTask(store().insertUser(user));
        // The password is derived from the id, "pw-carl" for "carl", so a later check can tell
        // whose secret it found.
        runTask(store().setPassword(QStringLiteral("pw-") + id, id));
        Book::Args args;
        args.title = QStringLiteral("Book of ") + id;
        args.userId = id;
        BookPtr b = Book::create(args);
        b->ownerId = id;
        b->sections = std::vector<SectionsPtr>{};
        runTask(store().insertBook(b));
        // Without a real folder on disk, a later check that the folder is gone would pass even if
        // nothing had been deleted.
        QDir().mkpath(*BookFolderTree::bookFolder(*b->id));
        if (book)
            *book = b;
        return id;
    }
};

// Three accounts on disk: forgetting one touches only its row, secret and
// books; the signed-in one has a check mark and no delete button.
TEST_F(AccountDialogs, ForgettingAnAccountTouchesOnlyItsData)
{
    const QString ann = server.addUser(kAnnEmail(), QStringLiteral("password1"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    BookPtr annBook, bobBook, carlBook;
    {
        // Ann's user row and password came with her sign-in, so she gets just a book and its
        // folder here; storeAccount would insert a user row as well.
        Book::Args args;
        args.title = QStringLiteral("Ann's");
        args.userId = ann;
        annBook = Book::create(args);
        annBook->ownerId = ann;
        annBook->sections = std::vector<SectionsPtr>{};
        runTask(store().insertBook(annBook));
        QDir().mkpath(*BookFolderTree::bookFolder(*annBook->id));
    }
    storeAccount(QStringLiteral("bob"), QStringLiteral("bob@example.com"), QStringLiteral("https://acme.folvanex.example"),
                 &bobBook);
    storeAccount(QStringLiteral("carl"), QStringLiteral("carl@example.com"), server.baseUrl(), &carlBook);

    SwitchAccountDialog *dialog = SwitchAccountDialog::open(nav);
    // Three rows are Ann, Bob and Carl. The rows arrive some time after the dialog opens, so they
    // are not read before the count is right.
    ASSERT_TRUE(waitUntil([&] { return dialog->rows().size() == 3; }));
    for (SwitchAccountRow *row : dialog->rows()) {
        const bool mine = row->account().userId == ann;
        // Comparing "is null" with mine tests both directions at once: Ann's row must have no
        // delete button, and the other two rows must have one.
        EXPECT_EQ(row->deleteButton() == nullptr, mine);
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("checkMark")) != nullptr, mine);
    }
    SwitchAccountRow *bobRow = nullptr;
    for (SwitchAccountRow *row : dialog->rows())
        if (row->account().userId == QStringLiteral("bob"))
            bobRow = row;
    ASSERT_TRUE(bobRow);
    // bobRow is used for this one click; afterwards the rows are asked for afresh, since the list
    // changes once Bob is forgotten.
    QTest::mouseClick(bobRow->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->rows().size() == 2; }));
    // The row may leave the list before the books have left the store, so the books get a wait of
    // their own.
    EXPECT_TRUE(waitUntil([&] { return runTask(store().getBookBeans(QStringLiteral("bob"))).empty(); }));
    EXPECT_FALSE(QDir(*BookFolderTree::bookFolder(*bobBook->id)).exists());
    EXPECT_TRUE(runTask(store().getPassword(QStringLiteral("bob"))).isEmpty());
    // A missing user shows as an exception that comes out of runTask, unlike a missing password,
    // which reads as empty.
    EXPECT_THROW(runTask(store().getUser(QStringLiteral("bob"))), AppError);
    // The others keep everything.
    EXPECT_EQ(runTask(store().getBookBeans(QStringLiteral("carl"))).size(), 1u);
    EXPECT_EQ(runTask(store().getPassword(QStringLiteral("carl"))), QStringLiteral("pw-carl"));
    EXPECT_TRUE(QDir(*BookFolderTree::bookFolder(*carlBook->id)).exists());
    EXPECT_EQ(runTask(store().getBookBeans(ann)).size(), 1u);
    EXPECT_TRUE(QDir(*BookFolderTree::bookFolder(*annBook->id)).exists());
    // An ASSERT, because the last check of the test dereferences the signed-in user.
    ASSERT_TRUE(config().user());

    // A tap (or Enter) on the signed-in row does nothing.
    for (SwitchAccountRow *row : dialog->rows())
        if (row->account().userId == ann) {
            row->setFocus();
            QTest::keyClick(row, Qt::Key_Return);
        }
    // Lets a reaction to the key that was merely queued run now; otherwise the next check could
    // pass before anything had a chance to open.
    QApplication::processEvents();
    EXPECT_EQ(nav->topDialog(), dialog);

    // Another row opens the sign-in dialog with its e-mail and server.
    for (SwitchAccountRow *row : dialog->rows())
        if (row->account().userId == QStringLiteral("carl"))
            QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return nav->topRoute().name == Navigator::loginRoute(); }));
    auto *login = qobject_cast<LoginDialog *>(nav->topDialog());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->model().email, QStringLiteral("carl@example.com"));
    EXPECT_EQ(login->model().state, LoginState::login);
    EXPECT_EQ(config().user()->userId, ann); // still signed in until that login succeeds
}

// Removing the signed-in account: the typed address must match exactly; a
// server refusal keeps the account, its data and the dialog.
TEST_F(AccountDialogs, RemoveAccountConfirmsAndWaitsForTheServer)
{
    const QString ann = server.addUser(kAnnEmail(), QStringLiteral("password1"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    // A QPointer, so that the check after the refusal can tell an open dialog from a destroyed one
    // without touching freed memory.
    QPointer<SwitchAccountDialog> dialog = SwitchAccountDialog::open(nav);
    ASSERT_TRUE(waitUntil([&] { return dialog->rows().size() == 1; }));
    ASSERT_TRUE(dialog->removeButton()->isEnabled());

    // Set before the first click, so the removal request is sure to meet the fault.
    server.addFault(QStringLiteral("/api/deleteUser"), dropFault());
    QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
    RemoveAccountDialog *confirm = nullptr;
    // The assignment inside the condition is intended: it stores the cast for the lines below, and
    // its non-null value ends the wait.
    ASSERT_TRUE(waitUntil([&] { return (confirm = qobject_cast<RemoveAccountDialog *>(nav->topDialog())); }));
    QTest::keyClicks(confirm->field(), QStringLiteral("Ann@example.com"));
    EXPECT_FALSE(confirm->removeButton()->isEnabled());
    // A disabled "Remove" looks disabled: its text is drawn paler.
    auto darkest = [](QWidget *button) {
        // Drawn on white: the alert's own background is see-through.
        QImage shot(button->size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        // DrawChildren alone leaves out the window background, so the white fill stays behind the
        // text and the darkest pixel belongs to what the button draws.
        button->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // Starts at the lightness of white, so a button that draws nothing gives 255.
        int least = 255;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                least = std::min(least, shot.pixelColor(x, y).lightness());
        return least;
    };
    // Has to be measured now: the same button is enabled a few lines down, and the comparison
    // needs a picture of each state.
    const int disabledInk = darkest(confirm->removeButton());
    confirm->field()->clear();
    QTest::keyClicks(confirm->field(), kAnnEmail());
    EXPECT_TRUE(confirm->removeButton()->isEnabled());
    // The margin of 40 lightness steps keeps a barely visible difference from passing: if the
    // enabled text reaches down to 50, the disabled text must stay above 90.
    EXPECT_GT(disabledInk, darkest(confirm->removeButton()) + 40);
    // Emptying the field through its button has to run the address check again, just as typing
    // does.
    QTest::mouseClick(confirm->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(confirm->removeButton()->isEnabled());
    QTest::keyClicks(confirm->field(), kAnnEmail());
    QTest::mouseClick(confirm->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/deleteUser")) >= 1; }));
    // The wait before this ends when the request arrives, not when its failure has been handled.
    // As nothing is supposed to change, there is no condition to poll for, and a fixed pause gives
    // a wrong removal time to show.
    QTest::qWait(300);
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(config().user());
    EXPECT_NO_THROW(runTask(store().getUser(ann)));

    // A dedicated server's account cannot be removed here.
    UserBean dedicated = *config().user();
    // Everything but the address stays the same, so a refusal below can come from the server
    // address alone.
    dedicated.url = QStringLiteral("https://acme.folvanex.example");
    config().assignUser(dedicated);
    SwitchAccountLogic logic(&this->account());
    EXPECT_FALSE(logic.removeAllowed());
}

TEST(AccountNames, OrderFollowsTheLanguage)
{
    UserBean u;
    u.firstName = QStringLiteral("ann");
    u.lastName = QStringLiteral("lee");
    L10n::load(QLocale(QStringLiteral("en")));
    // The full name keeps the letters as typed while the initials are made capitals: "ann" and
    // "lee" give "ann lee" but "AL".
    EXPECT_EQ(SwitchAccountLogic::fullName(u), QStringLiteral("ann lee"));
    EXPECT_EQ(SwitchAccountLogic::initials(u), QStringLiteral("AL"));
    for (const char *locale : {"ja", "zh"}) {
        L10n::load(QLocale(QString::fromLatin1(locale)));
        EXPECT_EQ(SwitchAccountLogic::fullName(u), QStringLiteral("lee ann")) << locale;
        EXPECT_EQ(SwitchAccountLogic::initials(u), QStringLiteral("LA"));
    }
    // The loop left Chinese loaded, so the family name would come first; when it is absent the
    // initials shrink to the given name's "A" without a gap or placeholder.
    u.lastName.reset();
    EXPECT_EQ(SwitchAccountLogic::initials(u), QStringLiteral("A"));
    // The loaded language is shared by the whole program, so English is put back for tests that
    // compare English texts.
    L10n::load(QLocale(QStringLiteral("en")));
}

// ---------------------------------------------------------------- change password

TEST(ChangePasswordRules, ChecksInOrder)
{
    using S = ChangePasswordModel::Status;
    struct Case {
        QString current, next, again;
        S expected;
    };
    // The first row also has an empty new password, yet the current one is reported, which fixes
    // the order of the checks. The second repeats its seven characters correctly, so length alone
    // fails. The third has two valid lengths that differ in case. The last shows that eight
    // characters are enough.
    const std::vector<Case> cases = {
        {"1234567", "", "", S::passwordError},
        {"12345678", "1234567", "1234567", S::lengthError},
        {"12345678", "abcdefgh", "ABCDEFGH", S::confirmError},
        {"12345678", "abcdefgh", "abcdefgh", S::none},
    };
    for (const Case &c : cases) {
        ChangePasswordModel m;
        m.password = c.current;
        m.newPassword = c.next;
        m.verifyPassword = c.again;
        // check() must return true exactly when the status it leaves behind is none.
        EXPECT_EQ(m.check(), c.expected == S::none);
        EXPECT_EQ(m.status, c.expected) << ChangePasswordModel::statusName(c.expected).toStdString();
    }
    // The Japanese message of the length rule is not the mismatch message.
    L10n::load(QLocale(QStringLiteral("ja")));
    EXPECT_NE(ChangePasswordModel::message(S::lengthError), ChangePasswordModel::message(S::confirmError));
    EXPECT_FALSE(ChangePasswordModel::message(S::lengthError).contains(QStringLiteral("一致")));
    L10n::load(QLocale(QStringLiteral("en")));
}

TEST_F(AccountDialogs, ChangePasswordThroughTheServer)
{
    const QString ann = server.addUser(kAnnEmail(), QStringLiteral("password1"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    auto *dialog = new ChangePasswordDialog(nav);
    // A successful change destroys the dialog, so the raw pointer may be used up to the last click
    // on Save and the guard after it.
    QPointer<ChangePasswordDialog> guard(dialog);
    nav->openDialog(dialog);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->passwordField()->hasFocus());

    QTest::keyClicks(dialog->passwordField(), QStringLiteral("password1"));
    // One character over the limit of 32, typed alike in both fields so that the mismatch rule
    // cannot be what stops it.
    QTest::keyClicks(dialog->newPasswordField(), QString(33, 'n'));
    QTest::keyClicks(dialog->verifyPasswordField(), QString(33, 'n'));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(takeAlert().endsWith(QStringLiteral("Password length should be8 to32.")));
    // The length rule is applied on this side, before any request goes out.
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), 0);

    // A wrong current password: refused, "Password Error" under it.
    dialog->passwordField()->setText(QStringLiteral("password9"));
    // setText replaces the 33 characters left from the first attempt; keyClicks would add to them.
    dialog->newPasswordField()->setText(QStringLiteral("newpass12"));
    dialog->verifyPasswordField()->setText(QStringLiteral("newpass12"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // "password9" is long enough to pass the local length check, so this status means that the
    // password itself was refused. It is awaited on the model because the error appears inside the
    // dialog, not as an alert.
    ASSERT_TRUE(waitUntil([&] { return dialog->model().status == ChangePasswordModel::Status::passwordError; }));
    EXPECT_EQ(dialog->messageLabel(0)->text(), QStringLiteral("Password Error"));
    // A refused change must leave the stored password as it was.
    EXPECT_EQ(runTask(store().getPassword(ann)), QStringLiteral("password1"));

    // The clear button empties its field only and keeps the message.
    QTest::mouseClick(dialog->clearButton(2), Qt::LeftButton);
    EXPECT_TRUE(dialog->verifyPasswordField()->text().isEmpty());
    EXPECT_EQ(dialog->messageLabel(0)->text(), QStringLiteral("Password Error"));

    // The new password field still holds "newpass12", since the clear button emptied the verify
    // field alone; two fields are enough to make the form valid.
    dialog->passwordField()->setText(QStringLiteral("password1"));
    dialog->verifyPasswordField()->setText(QStringLiteral("newpass12"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(server.user(ann)->password, QStringLiteral("newpass12"));
    EXPECT_EQ(runTask(store().getPassword(ann)), QStringLiteral("newpass12"));
    // The server's record names no server: the signed-in account keeps its
    // own, so it is still an account of the default server that may be
    // removed.
    EXPECT_EQ(config().user()->url, server.baseUrl());
    EXPECT_TRUE(SwitchAccountLogic(&account()).removeAllowed());
}

// A wallpaper that cannot be written: Done says so, sends nothing, keeps the
// dialog open, and still answers once the cause is gone.
TEST_F(AccountDialogs, ProfileDoneAnswersAfterAWallpaperThatCannotBeWritten)
{
    server.addUser(kAnnEmail(), QStringLiteral("password1"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    // The sign-in's own wallpaper download (none on the server) is done.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/getWallpaper")) == 1; }));
    // The count shows that the request arrived, not that its answer was handled; the pause lets
    // that settle before toasts are collected.
    QTest::qWait(50);
    QStringList toasts;
    // Declared after toasts and so destroyed before it, which ends the connection while the list
    // still exists. The LoadingManager instance is not owned by this test, and a later toast would
    // otherwise write into a dead list.
    QObject toastContext;
    QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast, &toastContext,
                     [&toasts](const QString &m, int) { toasts << m; });
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("wall.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));

    QPointer<ProfileDialog> dialog = ProfileDialog::open(nav);
    ASSERT_TRUE(dialog);
    ProfileModel &model = dialog->model();
    const QString stored = model.storedWallpaperPath();
    ASSERT_FALSE(stored.isEmpty());
    // A folder where the wallpaper file should go: the write fails.
    ASSERT_TRUE(QDir().mkpath(stored));
    model.setWallpaper(picture);
    auto *done = dialog->findChild<QPushButton *>(QStringLiteral("doneButton"));
    ASSERT_TRUE(done);
    // The count is compared with its value just before the click, so earlier requests of the same
    // kind do not matter.
    const int modifies = server.requestCount(QStringLiteral("/api/modifyUser"));
    QTest::mouseClick(done, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.first(), QStringLiteral("The wallpaper could not be saved."));
    EXPECT_TRUE(dialog);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), modifies);

    // Removes the obstacle while the dialog is still open; the same Done button must then work a
    // second time.
    ASSERT_TRUE(QDir(stored).removeRecursively());
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // QFile::exists is true for a folder too, so this proves a written wallpaper just because the
    // folder was removed above.
    EXPECT_TRUE(QFile::exists(stored));
}

// ---------------------------------------------------------------- feedback, about

TEST_F(AccountDialogs, FeedbackSendsAsTypedAndKeepsTheTextOnFailure)
{
    FeedbackDialog *dialog = FeedbackDialog::open(nav);
    QPointer<FeedbackDialog> guard(dialog);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    // An empty comment is not sent. There is no event to wait for, so a short pause gives a wrong
    // request time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(QStringLiteral("/tapi/feedback")), 0);

    // The fault is spent on one request: the first send fails, the second goes through, and both
    // count towards the two requests checked at the end.
    server.addFault(QStringLiteral("/tapi/feedback"), statusFault(503));
    // A single space is enough to be sent, so the comment is not trimmed before the test for
    // emptiness.
    dialog->commentField()->setPlainText(QStringLiteral(" "));
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    EXPECT_EQ(takeAlert(), QStringLiteral("|Failed to send feedback."));
    EXPECT_FALSE(LoadingManager::isShown());
    ASSERT_TRUE(guard);
    EXPECT_EQ(dialog->commentField()->toPlainText(), QStringLiteral(" "));

    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    EXPECT_EQ(takeAlert(), QStringLiteral("Thank you for your comments.|We appreciate your feedback with your help, "
                                          "we will continue to improve our product."));
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/tapi/feedback")), 2);
    // Feedback goes out without the session cookie, so it is not tied to a signed-in account.
    EXPECT_FALSE(server.lastRequest(QStringLiteral("/tapi/feedback"))->hasHeader("cookie"));
}

// The dialogs that take text open on their field: what the user types goes
// there, and a space typed first no longer presses Cancel (the profile's
// title bar puts Cancel ahead of its fields).
TEST_F(AccountDialogs, TextDialogsOpenOnTheirFieldAndKeepWhatIsTyped)
{
    server.addUser(kAnnEmail(), QStringLiteral("password1"), QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    const std::vector<std::pair<const char *, std::function<QDialog *()>>> cases = {
        {"profile", [&]() -> QDialog * { return ProfileDialog::open(nav); }},
        {"feedback", [&]() -> QDialog * { return FeedbackDialog::open(nav); }},
        {"remove account",
         [&]() -> QDialog * {
             // ask() ends when the dialog is answered, so it runs detached and the dialog is
             // fetched from the top of the navigator. The navigator is a parameter and not a
             // capture: parameters are copied into the coroutine's frame, while captures would die
             // with this temporary lambda as soon as the coroutine suspends.
             fireAndForget([](Navigator *n) -> QCoro::Task<> { co_await RemoveAccountDialog::ask(kAnnEmail(), n); }(nav));
             return nav->topDialog();
         }},
        {"change password",
         [&]() -> QDialog * {
             auto *dialog = new ChangePasswordDialog(nav);
             nav->openDialog(dialog);
             return dialog;
         }},
    };
    for (const auto &[name, open] : cases) {
        QDialog *dialog = open();
        ASSERT_NE(dialog, nullptr) << name;
        QApplication::processEvents();
        expectDialogOpensOnAField(*nav, QString::fromLatin1(name));
        QWidget *field = QApplication::focusWidget();
        ASSERT_NE(field, nullptr) << name;
        // The leading space is the point of the text: a focused button would take it as a press.
        QTest::keyClicks(field, QStringLiteral(" note"));
        QApplication::processEvents();
        ASSERT_EQ(nav->topDialog(), dialog) << name << " closed on a typed space";
        // QPlainTextEdit offers its content under another property name than QLineEdit, and asking
        // for the wrong one would give an empty string.
        const char *text = field->inherits("QPlainTextEdit") ? "plainText" : "text";
        EXPECT_TRUE(field->property(text).toString().endsWith(QStringLiteral(" note"))) << name;
        // Closes the dialog so that the next case starts without it on top.
        nav->pop();
        QApplication::processEvents();
    }
}

// The profile holds more than its box is high: it scrolls instead of drawing
// the picture, the name and the fields over each other.
TEST_F(AccountDialogs, ProfileRowsNeverOverlap)
{
    server.addUser(kAnnEmail(), QStringLiteral("password1"), QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    const QStringList rows = {"pictureButton", "displayName", "nameRow", "changePasswordButton", "helpSwitch",
                              "wallpaperPreview", "noWallpaperButton", "usePhotosButton"};
    for (const char *language : {"en", "ja"}) {
        L10n::load(QLocale(QString::fromLatin1(language)));
        for (const QSize size : {QSize(599, 720), QSize(1000, 720), QSize(1000, 950)}) {
            nav->resize(size);
            ProfileDialog *dialog = ProfileDialog::open(nav);
            QApplication::processEvents();
            std::vector<std::pair<QString, QRect>> placed;
            // One name can belong to several widgets, hence findChildren. Positions are mapped to
            // the dialog because the widgets may have different parents, and their own geometry
            // could not be compared.
            for (const QString &name : rows)
                for (QWidget *w : dialog->findChildren<QWidget *>(name))
                    if (w->isVisible())
                        placed.emplace_back(name, QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()));
            // Eight names with nameRow present twice make at least nine rectangles; fewer would
            // mean that a row was hidden or renamed and the overlap check had skipped it.
            ASSERT_GE(placed.size(), rows.size() + 1) << "two name rows";
            // Starting j after i visits each pair once and never compares a rectangle with itself:
            // nine rectangles give 36 pairs. Rectangles that merely touch do not intersect.
            for (size_t i = 0; i < placed.size(); ++i)
                for (size_t j = i + 1; j < placed.size(); ++j)
                    EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
                        << language << " " << size.width() << "x" << size.height() << ": "
                        << placed[i].first.toStdString() << " overlaps " << placed[j].first.toStdString();
            nav->pop();
            QApplication::processEvents();
        }
    }
}

// Without a picture the round avatar carries the white camera that says
// where to choose one; the wallpaper preview carries its sign at the top
// centre, empty or not.
TEST_F(AccountDialogs, ProfileShowsTheCameraAndTheWallpaperSign)
{
    server.addUser(kAnnEmail(), QStringLiteral("password1"), QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    ProfileDialog *dialog = ProfileDialog::open(nav);
    QApplication::processEvents();
    auto *avatar = dialog->findChild<QWidget *>(QStringLiteral("profileAvatar"));
    ASSERT_TRUE(avatar);
    const QImage face = avatar->grab().toImage();
    // The camera's white body on both sides of its grey lens ring, in the
    // middle of the circle.
    const QPoint middle = face.rect().center();
    for (const QPoint &body : {middle + QPoint(-11, 0), middle + QPoint(12, 6), middle + QPoint(0, -9)})
        EXPECT_GT(face.pixelColor(body).lightness(), 240) << body.x() << "," << body.y();
    // The body must be lighter than 240 and the ring darker than 220, so an avatar painted in one
    // flat colour cannot satisfy both.
    const QColor ring = face.pixelColor(face.width() / 2 + 6, face.height() / 2 + 1);
    EXPECT_LT(ring.lightness(), 220) << ring.name().toStdString();

    auto *preview = dialog->findChild<QLabel *>(QStringLiteral("wallpaperPreview"));
    ASSERT_TRUE(preview);
    auto *sign = preview->findChild<QLabel *>(QStringLiteral("wallpaperIcon"));
    ASSERT_TRUE(sign);
    EXPECT_TRUE(sign->isVisible());
    // QRect::center() rounds down, so a well centred sign can be one pixel off: 24 wide at x = 88
    // in a preview of 200, its centre is 99 against 100.
    EXPECT_LE(std::abs(sign->geometry().center().x() - preview->width() / 2), 1);
    EXPECT_LT(sign->geometry().bottom(), preview->height() / 2);
    EXPECT_FALSE(sign->pixmap().isNull());
    nav->pop();
}

// "Show Third party licenses" opens the licence page over About: the
// program's name and version over the libraries, a library opening its
// licence text; taps on its logo count towards About's run of ten.
// The licences part lies packed under its heading in the dialog's full
// height: 5 between heading and thanks, 20 between thanks and button, the
// room left over below the button, not spread between them.
TEST_F(AccountDialogs, AboutKeepsTheLicencesPartTogetherUnderItsHeading)
{
    AboutInfoDialog *about = AboutInfoDialog::open(nav);
    QApplication::processEvents();
    auto *heading = about->findChild<QLabel *>(QStringLiteral("licencesHeading"));
    auto *thanks = about->findChild<QLabel *>(QStringLiteral("licencesThanks"));
    auto *show = about->findChild<QPushButton *>(QStringLiteral("licensesButton"));
    auto *privacy = about->findChild<QWidget *>(QStringLiteral("privacyLink"));
    ASSERT_TRUE(heading && thanks && show && privacy);
    // Both edges are measured from the top of the dialog, and bottom is the first pixel row below
    // the widget, so top(b) - bottom(a) is the free gap between them.
    const auto top = [about](QWidget *w) { return w->mapTo(about, QPoint(0, 0)).y(); };
    const auto bottom = [&top](QWidget *w) { return top(w) + w->height(); };
    // Four pixels of slack are allowed on each gap, making the limits 9 and 24; spare height
    // shared out between the widgets would go past them.
    EXPECT_LE(top(thanks) - bottom(heading), 5 + 4);
    EXPECT_LE(top(show) - bottom(thanks), 20 + 4);
    EXPECT_GT(top(privacy) - bottom(show), 40);
    nav->pop();
}

TEST_F(AccountDialogs, TheLicencePageListsTheLibrariesAndCountsLogoTaps)
{
    AboutInfoDialog *about = AboutInfoDialog::open(nav);
    QApplication::processEvents();
    auto *show = about->findChild<QPushButton *>(QStringLiteral("licensesButton"));
    ASSERT_TRUE(show);
    QTest::mouseClick(show, Qt::LeftButton);
    LicencePage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<LicencePage *>(nav->topDialog())); }));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("licenceAppName"))->text(), QStringLiteral("Folvane X"));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("licenceVersion"))->text(),
              about->findChild<QLabel *>(QStringLiteral("version"))->text());
    ASSERT_EQ(page->list()->count(), int(LicencePage::libraries().size()));
    EXPECT_TRUE(page->list()->item(0)->text().startsWith(QStringLiteral("Qt 6")));

    // List items are not widgets, so the click goes to the viewport, at the item's rectangle in
    // viewport coordinates.
    const QRect first = page->list()->visualItemRect(page->list()->item(0));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(page->showsText());
    EXPECT_FALSE(page->text()->toPlainText().isEmpty());
    // The back button takes one step at a time: from a licence text to the list, and from the
    // list, further down, to About.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_FALSE(page->showsText());

    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(page->logo(), Qt::LeftButton);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    // The taps were made on the page above, yet the panel they reveal belongs to About, so it is
    // checked once About is on top again.
    ASSERT_TRUE(waitUntil([&] { return nav->topDialog() == about; }));
    EXPECT_TRUE(about->logPanel()->isVisible());
}

TEST(AboutRules, TenQuickTapsShowTheLogPanel)
{
    AboutLogic a;
    // Times are passed in as milliseconds, so the test needs no real waiting. The taps of a fall
    // at 6000, 7000 and so on; the tenth, at 15000, opens the panel, which shows that a gap of
    // exactly 1000 still counts as quick.
    qint64 t = 5'000;
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(a.tapLogo(t += 1000));
    EXPECT_TRUE(a.tapLogo(t += 1000));
    AboutLogic b;
    for (int i = 0; i < 9; ++i)
        b.tapLogo(t += 100);
    // The tenth tap comes 1001 after the ninth, one too late: the run starts over and this tap is
    // its first, hence a count of 1.
    EXPECT_FALSE(b.tapLogo(t += 1001));
    EXPECT_EQ(b.taps.count, 1);
}

TEST_F(AccountDialogs, LogExportLeavesOnlyTheCopy)
{
    // A folder among the log files, so the export also meets an entry that is not a plain file.
    QDir().mkpath(Log::logFolderPath() + QStringLiteral("/old"));
    QFile log(Log::logFolderPath() + QStringLiteral("/2026-12-14.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("a line\n");
    // Closing flushes the line to disk before the export reads the file.
    log.close();
    EXPECT_TRUE(AboutLogic::logEntries().contains(log.fileName()));
    QTemporaryDir target;
    const auto saved = AboutLogic::exportLogs(target.path(), 1234);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, target.filePath(QStringLiteral("log1234.zip")));
    EXPECT_TRUE(QFile::exists(*saved));
    EXPECT_FALSE(QFile::exists(FileUtil::appSupportPath + QStringLiteral("/log1234.zip")));
    // The target folder does not exist, so the export returns no path, and it must not leave its
    // archive in the support folder either.
    EXPECT_FALSE(AboutLogic::exportLogs(target.path() + QStringLiteral("/missing/deeper"), 99));
    EXPECT_FALSE(QFile::exists(FileUtil::appSupportPath + QStringLiteral("/log99.zip")));
}

} // namespace
