// The bookmark dialog, the section tile's bookmark control and the bookmark
// list, against books stored here and on the loopback server.

#include "booklist/info_env.h"

#include "app/sections/bookmark_dialog.h"
#include "app/booklist/bookmark_list_dialog.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/booklist/bookmark_list_state.h"
#include "app/sections/section_list_model.h"
#include "app/sections/section_page.h"
#include "app/sections/section_tile_delegate.h"

#include <QCheckBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Asks the local database, not the server. The tests hold it against
// env.repo.items().at(id).baseRevision to see that both sides agree on the revision after an
// upload.
qint64 storedRevision(const QString &bookId)
{
    return runTask(SQLIteService::getInstance().getBaseRevisionById(bookId));
}

// Parses the server's JSON anew on every call, so the result is a separate object from the local
// section and must be fetched again after each upload. The section is found by position, so the
// index must exist in the server's book.
SectionsPtr serverSection(InfoEnv &env, const QString &bookId, int index)
{
    const Json book = env.repo.book(bookId);
    return Sections::fromJson(book["sections"][size_t(index)]);
}

// Marks a section bookmarked in the book's rows (as an earlier save would
// have) and on the server's copy.
void bookmark(InfoEnv &env, const BookPtr &book, int index, const QString &colour, const QString &text = {})
{
    // The section is changed in place, so the caller's book carries the mark too and a later
    // storeLocal of that book writes it again.
    SectionsPtr s = book->sections->at(size_t(index));
    s->bookMarkColor = colour;
    // An empty text leaves the label unset rather than storing an empty one.
    if (!text.isEmpty())
        s->bookMarkText = text;
    env.storeLocal(book);
}
} // namespace

// Each case opens the dialog on a section with the given start values, lets `act` play the user,
// saves, and compares the section with the expected values. A cancelled dialog is tried last.
TEST(BookmarkDialog, StartsOnAndSavesWhatIsChosen)
{
    InfoEnv env;
    struct Case {
        const char *name;
        std::optional<QString> colour, text;
        std::function<void(BookmarkDialog &)> act;
        // What the dialog reports as marked on opening. It is empty for a colour the dialog does
        // not offer, as with "teal".
        QString markedAtStart;
        std::optional<QString> savedColour, savedText;
    };
    const std::vector<Case> cases{
        {"no bookmark: on and blue", {}, {}, [](BookmarkDialog &) {}, "blue", "blue", {}},
        {"kept as it was", "red", "Exam", [](BookmarkDialog &) {}, "red", "red", "Exam"},
        {"a label and another colour", {}, {},
         [](BookmarkDialog &d) {
             d.labelField()->setPlainText(QStringLiteral("Read first"));
             d.chooseColor(QStringLiteral("green"));
         },
         "blue", "green", "Read first"},
        {"switched off: both go", "red", "Exam",
         [](BookmarkDialog &d) {
             d.bookmarkSwitch()->click();
             EXPECT_TRUE(d.labelField()->toPlainText().isEmpty());
             EXPECT_FALSE(d.labelField()->isEnabled());
             d.chooseColor(QStringLiteral("purple")); // still possible, but not saved
         },
         "red", {}, {}},
        {"a colour outside the five is kept", "teal", {}, [](BookmarkDialog &) {}, "", "teal", {}},
        {"an emptied label is no label", "orange", "Old",
         [](BookmarkDialog &d) { d.labelField()->clear(); }, "orange", "orange", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookPtr book = env.bookWithSections("Marks", 1);
        SectionsPtr section = book->sections->front();
        section->bookMarkColor = c.colour;
        section->bookMarkText = c.text;
        // The task ends when the dialog closes, so it is started and left running while the test
        // works the dialog.
        auto result = startTask(BookmarkDialog::open(section));
        auto *dialog = env.waitForDialog<BookmarkDialog>();
        ASSERT_NE(dialog, nullptr);
        // The switch is on even for a section without a bookmark, so opening and saving at once is
        // enough to mark it blue.
        EXPECT_TRUE(dialog->bookmarkSwitch()->isChecked());
        EXPECT_EQ(dialog->markedColor(), c.markedAtStart);
        EXPECT_EQ(dialog->labelField()->toPlainText(), c.text.value_or(QString()));
        c.act(*dialog);
        dialog->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return result->done; }));
        // The dialog hands back the very section it was given, changed in place, not a copy.
        EXPECT_EQ(*result->value, section);
        EXPECT_EQ(section->bookMarkColor, c.savedColour);
        // These are optionals, so an emptied label must come back as no value; a stored empty
        // string would fail here.
        EXPECT_EQ(section->bookMarkText, c.savedText);
    }

    // Cancel leaves the section as it was.
    BookPtr book = env.bookWithSections("Cancel", 1);
    SectionsPtr section = book->sections->front();
    auto result = startTask(BookmarkDialog::open(section));
    auto *dialog = env.waitForDialog<BookmarkDialog>();
    // A choice is made before cancelling to show that it stays in the dialog until Save.
    dialog->chooseColor(QStringLiteral("red"));
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    // Null tells the caller that nothing was saved.
    EXPECT_EQ(*result->value, nullptr);
    EXPECT_FALSE(section->bookMarkColor.has_value());
}

TEST(BookmarkTile, TheIconOpensTheDialogAndTheSaveGoesUpWithTheStoredRevision)
{
    InfoEnv env;
    BookPtr book = env.publish(env.bookWithSections("Tiles", 2));
    // Pending work must be finished before the revision is read, or a late upload would shift the
    // starting point of the count below.
    env.settle();
    const qint64 before = storedRevision(*book->id);
    ASSERT_GT(before, 0);
    ASSERT_EQ(env.repo.items().at(*book->id).baseRevision, before);

    // Declared before the page, which keeps a pointer to it, so that the page is destroyed first.
    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    const QModelIndex first = page.listModel()->index(0);
    const SectionsPtr section = page.listModel()->sectionAt(0);
    // The delegate paints the icon inside the tile and is not a widget, so the place to click is
    // worked out from the tile's rectangle. That rectangle is in viewport coordinates, which is
    // why the click goes to the viewport.
    const QRect icon = page.delegate()->bookmarkRect(page.listView()->visualRect(first), 0);
    ASSERT_FALSE(icon.isEmpty());
    QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, icon.center());
    auto *dialog = env.waitForDialog<BookmarkDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(model.isEdit()); // the tap on the icon is not a tap on the tile
    dialog->chooseColor(QStringLiteral("red"));
    dialog->labelField()->setPlainText(QStringLiteral("Exam"));
    dialog->saveButton()->click();
    // Both conditions are needed: `uploading` is also false before the upload has begun, and the
    // raised revision shows that the server has taken it.
    ASSERT_TRUE(waitUntil([&] { return !env.sync().uploading && env.repo.items().at(*book->id).baseRevision > before; }));
    env.settle();

    // The server took the change on the stored revision, and its answer was
    // kept: the next upload starts from the new revision.
    const qint64 after = env.repo.items().at(*book->id).baseRevision;
    // One save must make exactly one upload: from revision 4 the server goes to 5, and a second
    // upload would make it 6.
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(storedRevision(*book->id), after);
    const SectionsPtr onServer = serverSection(env, *book->id, 0);
    EXPECT_EQ(onServer->id, section->id);
    EXPECT_EQ(onServer->bookMarkColor, "red");
    EXPECT_EQ(onServer->bookMarkText, "Exam");
    EXPECT_EQ(env.local(*book->id)->sections->front()->bookMarkColor, "red");
}

TEST(BookmarkTile, NothingOpensInAReadOnlyBookAndARefusedSaveIsReverted)
{
    InfoEnv env;
    BookPtr shared = env.makeBook("Shared", 10, env.otherId);
    env.addSection(shared, "S0", 10);
    env.serverPut(shared, env.otherId);
    env.repo.share(*shared->id, env.userId, 3);
    env.runSync();
    // Set after the sync, since the shared book is not among the local books before it.
    env.host().ownBooks = env.localBooks();
    env.host().ownBookId = shared->id;

    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    const SectionsPtr section = page.listModel()->sectionAt(0);
    ASSERT_NE(section, nullptr);

    // The server has taken edit rights away; this copy does not know yet.
    env.repo.share(*shared->id, env.userId, SyncRepository::kRead);
    // The handler is called directly, and its task covers the dialog, the save and the refusal,
    // hence the longer wait.
    auto tap = startTask(page.onBookMarkTap(section));
    auto *dialog = env.waitForDialog<BookmarkDialog>();
    ASSERT_NE(dialog, nullptr);
    // Saved untouched, the dialog puts its blue on the section, so there is a change to revert.
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return tap->done; }, 20000));
    env.settle();
    EXPECT_FALSE(env.local(*shared->id)->sections->front()->bookMarkColor.has_value());
    EXPECT_FALSE(serverSection(env, *shared->id, 0)->bookMarkColor.has_value());

    // Read only here too: the control does nothing.
    model.book()->permission = SyncRepository::kRead;
    // The task must end by itself; had a dialog opened, it would wait for an answer.
    auto none = startTask(page.onBookMarkTap(section));
    ASSERT_TRUE(waitUntil([&] { return none->done; }));
    EXPECT_EQ(Navigator::instance()->topDialog(), nullptr);
}

TEST(BookmarkList, UntilPermissionsAreKnownNothingIsRemovable)
{
    InfoEnv env;
    BookPtr own = env.bookWithSections("Own", 2);
    bookmark(env, own, 0, "blue");
    BookPtr unknown = env.bookWithSections("Not listed", 1);
    bookmark(env, unknown, 0, "red");

    BookmarkListState state;
    // Sections and permissions are loaded separately. Stopping after the first gives the state a
    // user sees while permissions are still on their way.
    runTask(state.loadSections());
    ASSERT_EQ(state.bookmarkSections.size(), 2u);
    for (const SectionsPtr &s : state.bookmarkSections)
        EXPECT_FALSE(state.canEdit(*s));
    // removeAll returns how many bookmarks it removed, and skips entries that canEdit refuses.
    EXPECT_EQ(runTask(state.removeAll()), 0);
    EXPECT_EQ(state.bookmarkSections.size(), 2u);

    runTask(state.loadPermissions());
    // A book the permission map does not name stays read-only.
    state.bookPermissions->remove(*unknown->id);
    // Keyed by book, which is enough here because each book has one bookmark.
    std::map<QString, bool> editable;
    for (const SectionsPtr &s : state.bookmarkSections)
        editable[*s->bookId] = state.canEdit(*s);
    EXPECT_TRUE(editable[*own->id]);
    EXPECT_FALSE(editable[*unknown->id]);
}

TEST(BookmarkList, RemovalsLeaveReadOnlyBooksAndGoUpWithTheStoredRevision)
{
    InfoEnv env;
    BookPtr own = env.bookWithSections("Own", 3);
    bookmark(env, own, 0, "blue", "First");
    bookmark(env, own, 2, "green");
    BookPtr shared = env.makeBook("Shared", 10, env.otherId);
    SectionsPtr sharedSection = env.addSection(shared, "Theirs", 10);
    sharedSection->bookMarkColor = QStringLiteral("purple");
    env.serverPut(shared, env.otherId);
    env.repo.share(*shared->id, env.userId, SyncRepository::kRead);
    env.storeLocal(own);
    env.runSync();
    // The shared book's bookmark is this user's own mark.
    env.execLocal(QStringLiteral("UPDATE Section SET bookMarkColor = 'purple' WHERE id = ?"), {*sharedSection->id});
    // Read after the sync, so that the two removals below count from here: with 4 it becomes 5
    // after the single delete and 6 after Remove All.
    const qint64 before = storedRevision(*own->id);
    ASSERT_GT(before, 0);

    QStringList opened;
    // Stands in for the real navigation and notes the book id followed by the section id.
    BookmarkListDialog::SectionOpener recordOpening = [&](QString bookId, QString sectionId) -> QCoro::Task<> {
        opened << bookId << sectionId;
        co_return;
    };
    auto open = startTask(BookmarkListDialog::open(recordOpening));
    auto *dialog = env.waitForDialog<BookmarkListDialog>();
    ASSERT_NE(dialog, nullptr);
    // The delete control depends on the permissions, so waiting for the three entries alone would
    // be too early.
    ASSERT_TRUE(waitUntil([&] {
        return dialog->state().bookPermissions && dialog->state().bookmarkSections.size() == 3;
    }));
    QApplication::processEvents();
    // Looks the row up by section id, because the test does not rely on the order of the list, and
    // rows shift after a removal.
    auto rowOf = [&](const QString &sectionId) {
        const auto &list = dialog->state().bookmarkSections;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->id == sectionId)
                return int(i);
        return -1;
    };

    // A click on the read-only entry's delete slot opens the section instead.
    const int theirs = rowOf(*sharedSection->id);
    EXPECT_FALSE(dialog->state().canEdit(*dialog->state().bookmarkSections[size_t(theirs)]));

    // The delete button of an own entry: gone at once, then stored and sent.
    const int first = rowOf(*own->sections->at(0)->id);
    QTest::mouseClick(dialog->listView()->viewport(), Qt::LeftButton, {}, dialog->deleteRect(first).center());
    // Checked without waiting, as the entry must leave the list within the click itself, before
    // the upload.
    EXPECT_EQ(dialog->state().bookmarkSections.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return env.repo.items().at(*own->id).baseRevision == before + 1; }));
    env.settle();
    EXPECT_EQ(storedRevision(*own->id), before + 1);
    EXPECT_FALSE(serverSection(env, *own->id, 0)->bookMarkColor.has_value());
    EXPECT_FALSE(serverSection(env, *own->id, 0)->bookMarkText.has_value());
    // The other bookmark of the same book must survive the upload.
    EXPECT_EQ(serverSection(env, *own->id, 2)->bookMarkColor, "green");

    // Remove All, confirmed: only the entries of books the user may edit go.
    dialog->removeAllButton()->click();
    auto *alert = env.waitForDialog<CommonAlertDialog>();
    ASSERT_NE(alert, nullptr);
    alert->okButton()->click();
    // Of the two entries left, the green one goes and the shared book's purple one stays.
    ASSERT_TRUE(waitUntil([&] { return dialog->state().bookmarkSections.size() == 1; }));
    EXPECT_EQ(dialog->state().bookmarkSections.front()->id, sharedSection->id);
    ASSERT_TRUE(waitUntil([&] { return env.repo.items().at(*own->id).baseRevision == before + 2; }));
    env.settle();
    EXPECT_EQ(storedRevision(*own->id), before + 2);
    EXPECT_FALSE(serverSection(env, *own->id, 2)->bookMarkColor.has_value());
    // The rows agree with the list: the shared book's mark is still stored here.
    EXPECT_EQ(runTask(SQLIteService::getInstance().getBookmarkSections()).size(), 1u);

    // A row opens its section through the navigation handed in.
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(dialog->listView()->viewport(), Qt::LeftButton, {}, dialog->rowRect(0).center());
    // The dialog's task ends once a row is chosen, and by then the opener has been called.
    ASSERT_TRUE(waitUntil([&] { return open->done; }));
    EXPECT_EQ(opened, (QStringList{*shared->id, *sharedSection->id}));
}
