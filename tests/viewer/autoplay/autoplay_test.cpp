/*
 * Checks autoplay in two parts: a run that opens viewers one after another, and the dialog state
 * that decides what such a run contains. The run tests hand a playlist to the queueing call
 * together with ports that push and pop pages on a real navigator, record full-screen requests and
 * take their time from a manual clock. Each test moves that clock, lets queued steps run and then
 * looks at the top route. The dialog tests build a book in memory and call the state directly,
 * with empty ports, so no page is opened there.
 */
#include "viewer/media_fixture.h"
#include "viewer/viewer_fixtures.h"

#include "support/run_task.h"

#include "app/kit/debounce_clock.h"
#include "app/kit/navigator.h"
#include "app/viewer/autoplay/autoplay_dialog_state.h"
#include "app/viewer/autoplay/autoplay_util.h"
#include "app/viewer/file_viewer.h"
#include "app/viewer/media/vlc_viewer_page.h"
#include "server/demo_media.h"
#include "base/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

using namespace viewer_test;

namespace {
// Builds one playlist entry around a local item, with a section of its own. The seconds are stored
// as given, so zero and huge values reach the code under test unchanged.
AutoPlayObjectPtr entryOf(const FileOrWebSection &item, int seconds)
{
    auto entry = std::make_shared<AutoPlayObject>();
    entry->file = item.file;
    entry->section = Sections::create();
    entry->section->title = QStringLiteral("Section");
    // This flag follows the attachment type, so the clip made with type "Video" gets false and is
    // not treated as a picture.
    entry->isImage = item.file->attachmentType == QStringLiteral("Image");
    entry->duration = seconds;
    return entry;
}
} // namespace

// A run over generated pictures and a clip, driven by a clock the test
// moves: each entry opens in a viewer of its own that replaces the one
// before; the pictures stay for their seconds, the clip until it ends.
class AutoplayRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(800, 600);
        dialog = new QWidget;
        // The order matters: home first, then the dialog, so that closing a viewer uncovers the
        // dialog the run was started from.
        nav->push(new QWidget, Navigator::homeRoute());
        nav->push(dialog, QStringLiteral("dialog"));
        nav->show();
        // The window's way as the wiring hands it, on the fixture's navigator.
        host.open = [this](QWidget *viewer) { nav->push(viewer); };
        // Popping stops at the first route that is not the given page. The page is therefore
        // removed when it is on top, and nothing is removed when something else is. A null page is
        // ignored.
        host.close = [this](QWidget *page) {
            if (page)
                nav->popUntil([page](const Navigator::Route &route) { return route.widget != page; });
        };
        host.clock = clock;
        // Only records the request and finishes at once; the real window is not changed here, so
        // tests can check the order of the calls.
        host.setFullScreen = [this](bool on) -> QCoro::Task<> {
            fullScreenCalls.push_back(on);
            co_return;
        };
    }
    // The navigator goes before the members are destroyed. Members die in reverse order, so
    // without this the call record and the dialog pointer would be gone while pages were still
    // closing.
    void TearDown() override { navigator.reset(); }

    // Gives null when the top route is not a viewer, for example when the dialog is showing. The
    // waits below rely on that.
    FileViewer *topViewer() const { return qobject_cast<FileViewer *>(nav->topRoute().widget); }
    // Runs queued steps.
    void settle() { QApplication::processEvents(); QApplication::processEvents(); }

    TempHome home;
    HeadlessPlayers players;
    // Shared with the ports, so advancing it here moves the same time the run waits on.
    std::shared_ptr<ManualDebounceClock> clock = std::make_shared<ManualDebounceClock>();
    // The fixture's navigator, on the test's clock, watching full screen.
    AutoPlayPorts host;
    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;
    QPointer<QWidget> dialog;
    std::vector<bool> fullScreenCalls;
};

TEST_F(AutoplayRunTest, PicturesAndAClipPlayOnceThenTheDialogShowsAgain)
{
    auto list = std::make_shared<AutoPlayList>();
    list->items = {entryOf(localItem("a.png", "Image", "A", png(64, 48)), 2),
                   entryOf(localItem("clip.wav", "Video", "Clip", DemoMedia::wav(0.3)), 5),
                   entryOf(localItem("b.png", "Image", "B", png(64, 48)), 1)};
    fireAndForget(AutoPlayUtil::queuePlaylistForVideo(list, dialog, true, host));
    settle();
    EXPECT_EQ(fullScreenCalls, std::vector<bool>{true});
    QPointer<FileViewer> first = topViewer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->model()->pageTitle().left(1), QStringLiteral("A"));
    EXPECT_TRUE(first->model()->isFullScreen());
    EXPECT_EQ(list->index, 0); // the dialog's list is never advanced

    // The first entry lasts 2 seconds, which is 2000 ms: at 1999 it must still be on top, and the
    // next millisecond ends it.
    clock->advance(1999);
    settle();
    EXPECT_EQ(topViewer(), first.data());
    clock->advance(1);
    settle();
    // The guarded pointer turns null only when the viewer is deleted, so this waits for the old
    // page to be really gone and not just covered.
    ASSERT_TRUE(waitUntil([&] { return !first; }));
    QPointer<FileViewer> clip = topViewer();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->model()->pageTitle().left(4), QStringLiteral("Clip"));
    // The clip's seconds do not count: it moves on when it has played.
    clock->advance(60000);
    // Playback takes real time, which the manual clock does not move, hence the long limit for a
    // clip of 0.3 seconds.
    ASSERT_TRUE(waitUntil([&] { return !clip; }, 20000));
    QPointer<FileViewer> last = topViewer();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->model()->pageTitle().left(1), QStringLiteral("B"));
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return !last; }));
    EXPECT_EQ(nav->topRoute().widget, dialog.data());
    // Three viewers were opened, yet full screen was requested once at the start and released once
    // at the end.
    EXPECT_EQ(fullScreenCalls, (std::vector<bool>{true, false}));
}

// One picture with repeat: its viewer is closed and opened again every
// period; a duration of 0 still waits a second instead of spinning.
TEST_F(AutoplayRunTest, RepeatAndTheShortestWait)
{
    auto list = std::make_shared<AutoPlayList>();
    list->repeat = true;
    list->items = {entryOf(localItem("a.png", "Image", "A", png(64, 48)), 0)};
    fireAndForget(AutoPlayUtil::queuePlaylistForVideo(list, dialog, true, host));
    settle();
    // Counted with one viewer open. An equal count after each round shows that the viewer was
    // replaced and not stacked on the last one.
    const int routes = nav->routeCount();
    for (int round = 0; round < 3; ++round) {
        QPointer<FileViewer> shown = topViewer();
        ASSERT_TRUE(shown);
        clock->advance(999);
        settle();
        EXPECT_EQ(topViewer(), shown.data());
        clock->advance(1);
        // Both halves are needed: the old viewer must be deleted and a new one on top, as the top
        // alone could still be the old one.
        ASSERT_TRUE(waitUntil([&] { return !shown && topViewer(); }));
        EXPECT_EQ(nav->routeCount(), routes);
    }
}

// Closing the viewer while a picture waits ends the run: nothing opens when
// the time would have been up, and no wait is left behind.
TEST_F(AutoplayRunTest, ClosingDuringAWaitEndsTheRun)
{
    auto list = std::make_shared<AutoPlayList>();
    list->repeat = true;
    list->items = {entryOf(localItem("a.png", "Image", "A", png(64, 48)), 3),
                   entryOf(localItem("b.png", "Image", "B", png(64, 48)), 3)};
    fireAndForget(AutoPlayUtil::queuePlaylistForVideo(list, dialog, true, host));
    settle();
    QPointer<FileViewer> viewer = topViewer();
    ASSERT_TRUE(viewer);
    // Half of the picture's 3000 ms, so the close arrives while the wait is still running.
    clock->advance(1500);
    emit viewer->closeRequested();
    ASSERT_TRUE(waitUntil([&] { return !viewer; }));
    EXPECT_EQ(clock->pending(), 0);
    // Far beyond the 1500 ms that were left. With repeat on and a second picture in the list, a
    // run that survived would have opened a viewer by now.
    clock->advance(10000);
    settle();
    EXPECT_EQ(nav->topRoute().widget, dialog.data());
}

// Leaving full screen during a run keeps the next entries out of it.
TEST_F(AutoplayRunTest, FullScreenFollowsTheUser)
{
    auto list = std::make_shared<AutoPlayList>();
    list->items = {entryOf(localItem("a.png", "Image", "A", png(64, 48)), 1),
                   entryOf(localItem("b.png", "Image", "B", png(64, 48)), 1)};
    fireAndForget(AutoPlayUtil::queuePlaylistForVideo(list, dialog, true, host));
    settle();
    QPointer<FileViewer> first = topViewer();
    ASSERT_TRUE(first && first->model()->isFullScreen());
    // Full screen was just confirmed as on, so inverting it turns it off, as a user would in the
    // middle of a run.
    first->invertFullScreen();
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return !first && topViewer(); }));
    EXPECT_FALSE(topViewer()->model()->isFullScreen());
    EXPECT_TRUE(list->fullScreen); // the dialog's list starts the next run in full screen
}

// A duration whose milliseconds would not fit an int waits the longest a
// picture is shown (a day), then the run goes on.
TEST_F(AutoplayRunTest, AHugeDurationWaitsADayNotForeverOrNotAtAll)
{
    auto list = std::make_shared<AutoPlayList>();
    // 2147484 seconds are 2147484000 ms, 353 more than the largest 32-bit int, 2147483647.
    list->items = {entryOf(localItem("a.png", "Image", "A", png(64, 48)), 2147484),
                   entryOf(localItem("b.png", "Image", "B", png(64, 48)), 1)};
    fireAndForget(AutoPlayUtil::queuePlaylistForVideo(list, dialog, true, host));
    settle();
    QPointer<FileViewer> first = topViewer();
    ASSERT_TRUE(first);
    // One second is the shortest wait. A product that wrapped to a negative number and was then
    // held to that minimum would end the picture here.
    clock->advance(1000);
    settle();
    EXPECT_EQ(topViewer(), first.data());
    // Together with the 1000 ms already passed this comes to exactly the longest wait, 86400000
    // ms.
    clock->advance(StoragePlayList::longestSeconds * 1000 - 1000);
    ASSERT_TRUE(waitUntil([&] { return !first && topViewer(); }));
    EXPECT_EQ(topViewer()->model()->pageTitle().left(1), QStringLiteral("B"));
}

// Escape leaves full screen as the button does: the window and the next
// entries stay out of it.
TEST_F(AutoplayRunTest, EscapeLeavesFullScreenForTheRestOfTheRun)
{
    auto list = std::make_shared<AutoPlayList>();
    list->items = {entryOf(localItem("a.png", "Image", "A", png(64, 48)), 1),
                   entryOf(localItem("b.png", "Image", "B", png(64, 48)), 1),
                   entryOf(localItem("c.png", "Image", "C", png(64, 48)), 1)};
    fireAndForget(AutoPlayUtil::queuePlaylistForVideo(list, dialog, true, host));
    settle();
    QPointer<FileViewer> first = topViewer();
    ASSERT_TRUE(first && first->model()->isFullScreen());
    // A widget has keyboard focus only in the active window, so the window must be activated, and
    // the activation awaited, before the focus widget is read.
    QApplication::setActiveWindow(nav);
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
    settle();
    QWidget *focus = QApplication::focusWidget();
    // The key press has to start inside the viewer; sent to another widget it would not test the
    // viewer's handling of Escape.
    ASSERT_TRUE(focus && (focus == first || first->isAncestorOf(focus)));
    QTest::keyClick(focus, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(first->model()->isFullScreen());
    // The window's own state is checked besides the model's flag, because the recording port
    // cannot change it.
    EXPECT_FALSE(nav->window()->windowState() & Qt::WindowFullScreen);
    for (const char *next : {"B", "C"}) {
        QPointer<FileViewer> shown = topViewer();
        // The guarded pointer is taken before the clock moves, so the wait below can tell the old
        // viewer from its successor.
        clock->advance(1000);
        ASSERT_TRUE(waitUntil([&] { return !shown && topViewer(); })) << next;
        FileViewer *viewer = topViewer();
        EXPECT_EQ(viewer->model()->pageTitle().left(1), QString::fromLatin1(next));
        EXPECT_FALSE(viewer->model()->isFullScreen()) << next;
        // Lets queued steps run first, so that a late switch to full screen would be seen by the
        // check.
        settle();
        EXPECT_FALSE(nav->window()->windowState() & Qt::WindowFullScreen) << next;
    }
}

// ---- the dialog's rules ----

class AutoplayDialogStateTest : public ::testing::Test {
protected:
    // Adds a section to the book under test. With a link it stands for a web section; a status of
    // -1 marks one that must not be offered.
    SectionsPtr section(const QString &title, const std::optional<QString> &url = std::nullopt, int status = 0)
    {
        SectionsPtr s = Sections::create();
        s->id = newId().toUpper();
        s->title = title;
        s->webUrl = url;
        s->status = status;
        book->sections->push_back(s);
        return s;
    }
    // The type also names the file, and the attachment shares the file's id. The file is returned
    // so that a test can look it up by that id in a stored list.
    FilePtr item(const SectionsPtr &s, const QString &type, int status = 0)
    {
        FilePtr file = fileRecord(type + QStringLiteral(".bin"), type, type);
        AttachmentsPtr a = Attachments::create();
        a->id = file->id;
        a->file = file;
        a->status = status;
        s->attachments.push_back(a);
        return file;
    }
    // The list of sections is optional and has to exist before the first section is added to it.
    void SetUp() override { book->sections = std::vector<SectionsPtr>{}; }

    BookPtr book = Book::create();
};

TEST_F(AutoplayDialogStateTest, OfferedEntriesAndRestoredSettings)
{
    book->id = newId().toUpper();
    SectionsPtr pictures = section(QStringLiteral("Pictures"));
    const FilePtr image = item(pictures, QStringLiteral("Image"));
    const FilePtr video = item(pictures, QStringLiteral("Video"));
    item(pictures, QStringLiteral("Audio"));
    item(pictures, QStringLiteral("PDF"));
    // A second picture in the same section, differing by its status of -1. If it were offered, the
    // names below would hold "Pictures/Image" twice.
    item(pictures, QStringLiteral("Image"), -1);
    SectionsPtr tube = section(QStringLiteral("Talk"), QStringLiteral("https://www.youtube.com/watch?v=abc"));
    section(QStringLiteral("Short"), QStringLiteral("https://youtu.be/abc"));
    section(QStringLiteral("Other link"), QStringLiteral("https://example.com/video"));
    SectionsPtr deleted = section(QStringLiteral("Deleted"), QStringLiteral("https://youtu.be/x"), -1);

    AutoplayDialogState state(book, AutoPlayPorts{});
    state.loadAttachements();
    QStringList names;
    for (const auto &entry : state.offeredItems)
        names << AutoplayDialogState::_getEntryName(*entry);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Pictures/Image"), QStringLiteral("Pictures/Video"),
                                  QStringLiteral("Talk"), QStringLiteral("Short")}));
    // After loading, everything offered is also selected: two files and two video links make 4.
    EXPECT_EQ(state.playlist->items.size(), 4u);

    // A stored list selects by file id, and a video link by its section id.
    StoragePlayList stored;
    stored.repeatPlay = true;
    stored.items.insert(*image->id, 7);
    stored.items.insert(*tube->id, 3);
    StoragePlayListMap map;
    map.insert(*book->id, stored);
    // A list stored for another book shares the map and must have no influence on this one.
    map.insert(QStringLiteral("OTHER"), StoragePlayList{});
    state.setStoragePlaylist(map);
    // The stored list sets no common duration, so the entries keep their own seconds, such as 7
    // for the picture.
    EXPECT_FALSE(state.useSameDuration);
    EXPECT_TRUE(state.playlist->repeat);
    ASSERT_EQ(state.playlist->items.size(), 2u);
    EXPECT_EQ(state.playlist->items[0]->duration, 7);
    EXPECT_EQ(state.playlist->items[1]->section, tube);

    // Typed durations: a comma changes nothing, 0 is held to one second.
    state.setUseSameDuration(true);
    state.handleDurationTextInput(QStringLiteral("1,5"));
    EXPECT_EQ(state.generalDuration, 5);
    state.handleDurationTextInput(QStringLiteral("0"));
    EXPECT_EQ(state.generalDuration, 1);
    // Stepping down from 1 would give 0, so the lower bound holds for the buttons as well as for
    // typed text.
    state.stepGeneralDuration(-1);
    EXPECT_EQ(state.generalDuration, 1);
    // Durations are bounded to a day, however many digits are typed.
    for (const char *text : {"2147484", "99999999999999999999999", "86401"}) {
        // The three texts are a value too big once turned into milliseconds, one too long for any
        // built-in integer, and one just a single second over the limit.
        state.handleDurationTextInput(QString::fromLatin1(text));
        EXPECT_EQ(state.generalDuration, StoragePlayList::longestSeconds) << text;
        // Goes back to a small value, so that each text has to reach the limit by itself and
        // cannot pass on what the one before left.
        state.handleDurationTextInput(QStringLiteral("3"));
    }
    state.handleDurationTextInput(QStringLiteral("86400"));
    // Starts exactly on the limit, 86400, where one step up must change nothing.
    state.stepGeneralDuration(1);
    EXPECT_EQ(state.generalDuration, StoragePlayList::longestSeconds);
    // This is 2 to the power of 32, which would become 0 if it were cut to 32 bits.
    state.setEntryDurationText(0, QStringLiteral("4294967296"));
    EXPECT_EQ(state.offeredItems[0]->duration, StoragePlayList::longestSeconds);
    state.stepEntryDuration(0, 1);
    EXPECT_EQ(state.offeredItems[0]->duration, StoragePlayList::longestSeconds);
    state.handleDurationTextInput(QStringLiteral("0"));
    const StoragePlayList built = state.buildStoragePlayList();
    EXPECT_EQ(built.sameDuration, 1);
    // Editing durations leaves the selection alone: the same two ids come back out, the file's for
    // the picture and the section's for the link.
    EXPECT_EQ(built.items.keys(), (QStringList{*image->id, *tube->id}));
    Q_UNUSED(video);
    Q_UNUSED(deleted);
}

TEST_F(AutoplayDialogStateTest, DeselectAllPlaysNothing)
{
    book->id = newId().toUpper();
    item(section(QStringLiteral("Pictures")), QStringLiteral("Image"));
    int started = 0;
    AutoplayDialogState state(book, AutoPlayPorts{});
    // Takes the place of the real start, so a run is only counted and no viewer opens.
    state.starter = [&](AutoPlayListPtr, QWidget *) { ++started; };
    state.loadAttachements();
    // Everything is selected after loading, so the first call clears the selection and the second
    // one, further down, restores it.
    state.handleSelection();
    EXPECT_FALSE(state.allSelected);
    EXPECT_TRUE(state.buildStoragePlayList().items.isEmpty());
    EXPECT_FALSE(state.startAutoPlay(nullptr));
    state.handleSelection();
    EXPECT_TRUE(state.startAutoPlay(nullptr));
    // Exactly one start: the attempt with an empty selection returned false and never reached the
    // starter.
    EXPECT_EQ(started, 1);
}
