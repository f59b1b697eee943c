/*
 * Tests the settings from their rules up to the whole dialog: the model's choices, the stored
 * rows, the layout, the preview service's address, the tabs and the cache. The dialog loads its
 * model after it opens, so most tests wait for model().loaded before touching a control. Edits
 * stay in the model until "Done" saves them to the store and hands them to the live configuration;
 * tests compare these places to show what was kept or dropped. DocumentPreviewService holds its
 * address globally, so the test that sets it must also clear it.
 */
#include "sign_in_fixture.h"

#include "app/account/settings_dialog.h"
#include "app/kit/thumbnails/document_preview_service.h"
#include "app/kit/navigator.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "questions/config_data_manager.h"
#include "l10n/app_localizations.h"
#include "app/account/settings_model.h"
#include "account/user_cache.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_model_keeper.h"
#include "app/booklist/book_page.h"
#include "app/kit/controls/tab_list.h"
#include "app/kit/controls/tabs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// Single mode and vertical direction exclude each other, and the latest choice wins by changing
// the other value. Choosing Single from Vertical and Multiple gives Horizontal and Single;
// choosing Vertical from Horizontal and Single gives Vertical and Multiple. Horizontal and
// Multiple fit with everything, so choosing one of them leaves the other value alone.
TEST(SettingsRules, SingleAndVerticalNeverTogether)
{
    // The starting pair, the choice as a pointer to a member function, and the pair expected after
    // it.
    struct Case {
        QString direction, mode;
        void (SettingsModel::*choose)();
        QString expectDirection, expectMode;
    };
    const std::vector<Case> cases = {
        {"Vertical", "Multiple", &SettingsModel::chooseSingle, "Horizontal", "Single"},
        {"Horizontal", "Single", &SettingsModel::chooseVertical, "Vertical", "Multiple"},
        {"Vertical", "Multiple", &SettingsModel::chooseHorizontal, "Horizontal", "Multiple"},
        {"Horizontal", "Single", &SettingsModel::chooseMultiple, "Horizontal", "Multiple"},
        {"Horizontal", "Multiple", &SettingsModel::chooseSingle, "Horizontal", "Single"},
    };
    for (const Case &c : cases) {
        SettingsModel m;
        m.userDirection = c.direction;
        m.userMode = c.mode;
        (m.*c.choose)();
        EXPECT_EQ(m.userDirection, c.expectDirection);
        EXPECT_EQ(m.userMode, c.expectMode);
    }
    // An unknown title key gives an empty label, not the key itself.
    EXPECT_EQ(SettingsModel::defaultTitleLabel(QStringLiteral("other")), QString());
}

// Starts each test with Ann signed in, because settings are kept for a signed-in user.
class SettingsDialogTest : public SignInDialogTest {
protected:
    // Ann's id on the server, by which a test finds her row in the local store.
    QString userId;

    void SetUp() override
    {
        // The base class goes first, as it prepares what the lines below rely on. A failed ASSERT
        // here keeps the test body from running without a signed-in user.
        SignInDialogTest::SetUp();
        userId = server.addUser(kAnnEmail(), QStringLiteral("password1"));
        ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    }
    QString row(const char *key)
    {
        const auto entry = runTask(store().getConfig(QString::fromLatin1(key)));
        return entry && entry->value ? *entry->value : QStringLiteral("<none>");
    }
};

// "Close" writes nothing; "Done" writes all seven rows (an unknown stored
// quality back unchanged) and hands the live values to the configuration.
TEST_F(SettingsDialogTest, DoneWritesEverythingCloseNothing)
{
    runTask(ConfigDataManager::instance().getSettings()); // the six rows with their defaults
    // A quality the dialog has no button for. It must survive a save instead of being replaced by
    // a known one.
    runTask(store().updateConfig(DBConfigEntry(QStringLiteral("quality"), QStringLiteral("ultra"))));
    // Drops the settings read above, so the dialog's load sees the changed quality row and not the
    // earlier values.
    ConfigDataManager::instance().resetSettings();

    QPointer<SettingsDialog> dialog = SettingsDialog::open(nav);
    ASSERT_TRUE(waitUntil([&] { return dialog->model().loaded; }));
    // With an unknown quality none of the three buttons may appear chosen.
    for (const char *key : {"quality-low", "quality-medium", "quality-high"})
        EXPECT_FALSE(dialog->findChild<QPushButton *>(QString::fromLatin1(key))->isChecked());
    dialog->findChild<QCheckBox *>(QStringLiteral("autoDownloadSwitch"))->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("singleButton")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
    // A write started by "Close" would run later than the click; the wait gives it the chance to
    // show in the rows.
    QTest::qWait(50);
    EXPECT_EQ(row("autoDownload"), QStringLiteral("false"));
    EXPECT_EQ(row("userMode"), QStringLiteral("Multiple"));
    EXPECT_FALSE(config().autoDownload);

    dialog = SettingsDialog::open(nav);
    ASSERT_TRUE(waitUntil([&] { return dialog->model().loaded; }));
    // The edits of the closed dialog are gone from the new one too, so they are made again below.
    EXPECT_FALSE(dialog->model().autoDownload);
    dialog->findChild<QCheckBox *>(QStringLiteral("autoDownloadSwitch"))->setChecked(true);
    dialog->findChild<QCheckBox *>(QStringLiteral("creatorSwitch"))->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("singleButton")), Qt::LeftButton);
    dialog->model().defaultTitle = QStringLiteral("gps");
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("doneButton")), Qt::LeftButton);
    // The home route comes back on top when the dialog has closed, which is the sign that the rows
    // can be read.
    ASSERT_TRUE(waitUntil([&] { return nav->topRoute().name == Navigator::homeRoute(); }));
    EXPECT_EQ(row("autoDownload"), QStringLiteral("true"));
    EXPECT_EQ(row("creatorName"), QStringLiteral("true"));
    EXPECT_EQ(row("userMode"), QStringLiteral("Single"));
    EXPECT_EQ(row("userDirection"), QStringLiteral("Horizontal"));
    EXPECT_EQ(row("quality"), QStringLiteral("ultra"));
    EXPECT_EQ(row("defaultTitle"), QStringLiteral("gps"));
    // The live configuration is checked apart from the rows: a save that reached just the store
    // would take effect only at the next start.
    EXPECT_TRUE(config().autoDownload);
    EXPECT_TRUE(config().showCreator);
    EXPECT_EQ(config().defaultTitle, QStringLiteral("gps"));
}

// The list is longer than the dialog's fixed frame: every row keeps the
// height it needs (the direction and mode rows their two lines, the quality
// buttons their 28) and the list scrolls, by the mouse wheel, down to the
// last rows, which still work.
TEST_F(SettingsDialogTest, RowsKeepTheirHeightAndTheListScrolls)
{
    QPointer<SettingsDialog> dialog = SettingsDialog::open(nav);
    ASSERT_TRUE(waitUntil([&] { return dialog->model().loaded; }));
    auto *area = dialog->findChild<QScrollArea *>(QStringLiteral("settingsScroll"));
    ASSERT_TRUE(area);
    QWidget *rows = area->widget();
    ASSERT_TRUE(rows);
    QApplication::processEvents();
    // A squeezed layout would cut the text off without any error, so each visible label with text
    // is measured against the height it asks for.
    for (QLabel *label : rows->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(rows) || label->text().isEmpty())
            continue;
        // A wrapping label needs more height the narrower it is, so its need is taken at its
        // present width; the others use their size hint.
        const int need = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), need) << label->text().toStdString();
    }
    for (const char *name : {"verticalButton", "horizontalButton", "singleButton", "multipleButton"})
        EXPECT_EQ(dialog->findChild<QPushButton *>(QString::fromLatin1(name))->height(), 35) << name;
    auto *high = dialog->findChild<QPushButton *>(QStringLiteral("quality-high"));
    EXPECT_EQ(high->size(), QSize(60, 28));
    // A maximum above 0 means that the rows are taller than the viewport, so there is something to
    // scroll.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);

    // True only when the whole widget lies inside the viewport. Its rectangle is mapped to
    // viewport coordinates, which change with scrolling, so the answer must be taken anew after
    // each step.
    const auto shown = [&](QWidget *w) {
        const QRect inViewport(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(inViewport);
    };
    // The last rows lie below the frame until the list is scrolled.
    auto *last = dialog->findChild<QLabel *>(QStringLiteral("previewServiceNote"));
    ASSERT_TRUE(last);
    EXPECT_FALSE(shown(last));
    // At most 40 notches, so a list that does not scroll ends the loop and fails the check after
    // it instead of hanging.
    for (int i = 0; i < 40 && !shown(last); ++i) {
        const QPointF at = area->viewport()->rect().center();
        // A vertical angle of -120 is one notch of an ordinary mouse wheel towards the user, which
        // scrolls down.
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        QApplication::processEvents();
    }
    ASSERT_TRUE(shown(last));
    auto *service = dialog->findChild<QLineEdit *>(QStringLiteral("previewServiceEdit"));
    // The edit must be in view at the same position as its note, or the click and the keys below
    // would go to a field the user cannot see.
    ASSERT_TRUE(shown(service));
    QTest::mouseClick(service, Qt::LeftButton);
    QTest::keyClicks(service, QStringLiteral("https://docs.example.com/"));
    // The model follows the typing as it is, with the slash at the end; tidying the address is
    // left to the save.
    EXPECT_EQ(dialog->model().previewService, QStringLiteral("https://docs.example.com/"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("quality-low")), Qt::LeftButton);
    EXPECT_EQ(dialog->model().quality, QStringLiteral("low"));
    // Leaves by "Close", so the address typed above is neither stored nor made live.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
}

// The preview service's address: seen and changed on the page, with its
// note; an address that is not http(s) is refused with a message and nothing
// written; a saved one is stored with the other settings, live at once, and
// read back at the next start.
TEST_F(SettingsDialogTest, ThePreviewServiceIsASettingOfThePage)
{
    // Clears the global address when the test ends, also when a failed ASSERT leaves it early;
    // otherwise the address would reach the tests that run after it.
    struct Unset {
        ~Unset() { DocumentPreviewService::setAddress(QString()); }
    } unsetLater;
    ASSERT_FALSE(DocumentPreviewService::isSet());
    QPointer<SettingsDialog> dialog = SettingsDialog::open(nav);
    ASSERT_TRUE(waitUntil([&] { return dialog->model().loaded; }));
    QLineEdit *edit = dialog->previewServiceEdit();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("previewServiceNote"))->text().contains(
        QStringLiteral("receives a download link")));

    // Four ways to be refused: a scheme other than http(s), no scheme at all, a user name in the
    // address, and a query after it.
    for (const char *bad : {"ftp://docs.example.com", "docs.example.com", "https://user@docs.example.com",
                            "https://docs.example.com/?a=1"}) {
        edit->setFocus();
        // Selecting everything makes the typed address replace the one before, so each is judged
        // by itself.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(bad));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("doneButton")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return dialog->previewServiceError()->isVisible(); })) << bad;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(row("previewService"), QStringLiteral("<none>")) << bad;
        EXPECT_FALSE(DocumentPreviewService::isSet());
    }

    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral(" https://docs.example.com/ "));
    // Typing alone takes the old message away; it does not stay until the next "Done".
    EXPECT_FALSE(dialog->previewServiceError()->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("doneButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return nav->topRoute().name == Navigator::homeRoute(); }));
    // Typed with spaces around it and a slash at the end, stored without them. The live address
    // below has the same tidied form.
    EXPECT_EQ(row("previewService"), QStringLiteral("https://docs.example.com"));
    EXPECT_EQ(DocumentPreviewService::address(), QStringLiteral("https://docs.example.com"));

    // The next start reads it back; a stored empty value means none, even
    // where the program was started with one.
    DocumentPreviewService::setAddress(QString());
    config().applySettings({{QStringLiteral("previewService"), QStringLiteral("https://docs.example.com")}});
    EXPECT_EQ(DocumentPreviewService::address(), QStringLiteral("https://docs.example.com"));
    config().applySettings({{QStringLiteral("previewService"), QString()}});
    EXPECT_FALSE(DocumentPreviewService::isSet());
    // The counterpart of the empty value: with no row at all, applySettings() leaves the address
    // the program was started with untouched.
    DocumentPreviewService::setAddress(QStringLiteral("http://127.0.0.1:9"));
    config().applySettings({});
    EXPECT_EQ(DocumentPreviewService::address(), QStringLiteral("http://127.0.0.1:9"));
}

// Works on the model alone. resetTabs() brings back both the hidden tabs and the order as loaded,
// while save() carries the edits to the live configuration and to the user's stored row.
TEST_F(SettingsDialogTest, TabEditsDroppedByBackKeptByDone)
{
    // Set before load(), because the model takes its tabs from the configuration there.
    config().workgroupTabs = {ManagedUserGroup(QStringLiteral("Team A"), QStringLiteral("wg-a")),
                              ManagedUserGroup(QStringLiteral("Team B"), QStringLiteral("wg-b"))};
    config().ignoreTabs = {};
    SettingsModel model;
    runTask(model.load());
    model.ignoreTabs << QStringLiteral("wg-a");
    // Team B is moved to the front, so finding "wg-a" at index 0 again proves that the order was
    // restored too.
    std::swap(model.tabs[0], model.tabs[1]);
    model.resetTabs();
    EXPECT_TRUE(model.ignoreTabs.isEmpty());
    EXPECT_EQ(model.tabs[0].workgroupId, QStringLiteral("wg-a"));

    model.ignoreTabs << QStringLiteral("wg-b");
    runTask(model.save());
    EXPECT_EQ(config().ignoreTabs, QStringList{QStringLiteral("wg-b")});
    EXPECT_EQ(runTask(store().getUser(userId)).ignoreTabs, QStringList{QStringLiteral("wg-b")});
}

// Tabs hidden or moved in the dialog and kept by "Done" show on the book page
// at once, not at its next load.
TEST_F(SettingsDialogTest, SavedTabsShowOnTheBookPageAtOnce)
{
    config().workgroupTabs = {ManagedUserGroup(QStringLiteral("Team A"), QStringLiteral("wg-a")),
                              ManagedUserGroup(QStringLiteral("Team B"), QStringLiteral("wg-b"))};
    config().ignoreTabs = {};
    config().setBookList(std::make_unique<BookModelKeeper>(&config(), BookListCorePorts{}));
    // The page is built on the configuration's book list before the dialog opens, and is not
    // reloaded afterwards, so a change in its tabs can only come from the save.
    auto page = std::make_unique<BookPage>(&config().getBook());
    page->resize(900, 700);
    page->show();
    QApplication::processEvents();
    // Two workgroup tabs and one more that the page has besides them.
    ASSERT_EQ(page->tabBar()->tabs().size(), 3);

    QPointer<SettingsDialog> dialog = SettingsDialog::open(nav);
    ASSERT_TRUE(waitUntil([&] { return dialog->model().loaded; }));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("tabsRow")), Qt::LeftButton);
    auto *list = dialog->findChild<TabList *>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    // Clicks the middle of the first row, which hides that tab; rowRect() gives the place, as the
    // list draws its rows itself and has no widget to look up.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(0).center());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("doneButton")), Qt::LeftButton);
    // First waits for the configuration to change, then lets pending events run, so the page has
    // had its turn before its tabs are counted.
    ASSERT_TRUE(waitUntil([&] { return !config().ignoreTabs.isEmpty(); }));
    QApplication::processEvents();
    EXPECT_EQ(page->tabBar()->tabs().size(), 2);
    page.reset();
}

// Follows the cache from empty through one file to cleared, comparing the size the dialog shows
// with what lies on disk.
TEST_F(SettingsDialogTest, CacheSizeAndClearing)
{
    EXPECT_EQ(SettingsModel::cacheSize(), QStringLiteral("0B"));
    const auto folder = UserCache::cacheFiles();
    ASSERT_TRUE(folder);
    QDir().mkpath(*folder + QStringLiteral("/file-1"));
    QFile file(*folder + QStringLiteral("/file-1/a.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1536 bytes are one and a half times 1024, which must read "1.5KB": units of 1024 and one
    // decimal.
    file.write(QByteArray(1536, 'x'));
    // Closing writes out the buffered bytes; before that the size on disk could still be smaller.
    file.close();
    QPointer<SettingsDialog> dialog = SettingsDialog::open(nav);
    // Read without a wait, so the size has to be worked out while the dialog opens, after the file
    // was written.
    EXPECT_EQ(dialog->cacheSizeLabel()->text(), QStringLiteral("1.5KB"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cacheRow")), Qt::LeftButton);
    QTest::qWait(400); // the pane slides in
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->currentPane(), QStringLiteral("cache"));
    QPushButton *clear = dialog->findChild<QPushButton *>(QStringLiteral("clearCacheButton"));
    ASSERT_TRUE(clear);
    clear->click();
    // Also ends when the dialog has gone, so the lambda does not use a null pointer; the ASSERT
    // after it then reports the loss.
    ASSERT_TRUE(waitUntil([&] { return !dialog || dialog->cacheSizeLabel()->text() == QStringLiteral("0B"); }));
    ASSERT_TRUE(dialog);
    // The folder itself is removed, not just emptied, so code that writes to the cache must create
    // it again.
    EXPECT_FALSE(QDir(*folder).exists());
    // The busy overlay must be gone too, or it would go on covering the window after the work is
    // done.
    EXPECT_FALSE(LoadingManager::isShown());
}

// Enter on a focused icon button or on the cache row acts as a click: the
// buttons take the focus from the keyboard and Space was the only key that
// worked on them.
TEST_F(SettingsDialogTest, EnterPressesTheFocusedButtonsAndTheCacheRow)
{
    QPointer<SettingsDialog> dialog = SettingsDialog::open(nav);
    ASSERT_TRUE(waitUntil([&] { return dialog->model().loaded; }));
    struct Case {
        const char *button;
        QString direction, mode;
    };
    // The cases run on one dialog and build on each other: Vertical first, then Single, which
    // turns the direction to Horizontal, then Multiple, which leaves it there. Changing their
    // order changes the expected values.
    const std::vector<Case> cases = {
        {"verticalButton", QStringLiteral("Vertical"), QStringLiteral("Multiple")},
        {"singleButton", QStringLiteral("Horizontal"), QStringLiteral("Single")},
        {"multipleButton", QStringLiteral("Horizontal"), QStringLiteral("Multiple")},
    };
    for (const Case &c : cases) {
        auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button) << c.button;
        // The focus is given as if by Tab, the way a keyboard user gets to the button.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(dialog->model().userDirection, c.direction) << c.button;
        EXPECT_EQ(dialog->model().userMode, c.mode) << c.button;
    }
    auto *cacheRow = dialog->findChild<QPushButton *>(QStringLiteral("cacheRow"));
    cacheRow->setFocus(Qt::TabFocusReason);
    // The keypad's Enter comes with its modifier, so a handler that accepts Enter only without
    // modifiers would fail here.
    QTest::keyClick(cacheRow, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::qWait(400); // the pane slides in
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->currentPane(), QStringLiteral("cache"));
}

} // namespace
