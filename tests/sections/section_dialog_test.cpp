// The section dialog: its rules without the widget (file rows, default
// titles, the tap guard, Done of each kind of section) against a real
// books.db and folder tree, the web link check through it against pages of
// the loopback server, and the whole add path from the section page to the
// server.

#include "sections/section_env.h"
#include "support/fake_picker.h"
#include "support/html_page.h"

#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/sections/section_dialog.h"
#include "app/sections/items/web_link_check.h"
#include "app/sections/section_dialog_state.h"
#include "app/kit/navigator.h"
#include "app/sections/section_page.h"
#include "app/session/connectivity.h"
#include "l10n/app_localizations.h"
#include "platform/file_picker.h"
#include "platform/location_service.h"
#include "base/async.h"
#include "media/common_util.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <memory>

namespace {
// A place service that counts how often the place was asked for.
class CountingLocation : public LocationService {
public:
    // The count goes up in isLocationServiceEnabled() alone. The permission, position and place
    // name questions that follow in the same lookup add nothing, so one complete lookup reads as
    // 1.
    int asked = 0;
    QCoro::Task<bool> isLocationServiceEnabled() override
    {
        ++asked;
        co_return true;
    }
    // Permission is granted from the start and the position is fixed, so a lookup reaches the
    // place name without a prompt or a wait.
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::whileInUse; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::whileInUse; }
    QCoro::Task<GeoPosition> getCurrentPosition(std::chrono::milliseconds) override { co_return GeoPosition{34.7, 135.5}; }
    QCoro::Task<QList<Place>> placemarkFromCoordinates(double, double) override
    {
        // The locality is the one field filled in, so a section titled by place can be recognised
        // by the exact text "Osaka".
        Place osaka;
        osaka.locality = QStringLiteral("Osaka");
        co_return QList<Place>{osaka};
    }
};

// The fixture of all the tests below. It adds to SectionEnv a scripted picker, a counting place
// service, a switchable network, a clock the test controls and a list of alerts. The rule tests
// make a bare SectionDialogState through dialogState(), while the page tests let the page open its
// own dialog and then call attach() on that dialog's state. The lambdas handed out capture this
// object, so it has to outlive the states it was attached to; the tests declare it first for that
// reason.
class DialogEnv : public SectionEnv {
public:
    std::unique_ptr<FakePicker> picker = std::make_unique<FakePicker>();
    std::unique_ptr<CountingLocation> location = std::make_unique<CountingLocation>();
    FixedConnectivity network{true};
    QStringList alerts;
    // The host's hook reads this at the time of the call, but dialogState() assigns it when the
    // state is made. A test that changes it has to do so before calling dialogState().
    QString defaultTitle = QStringLiteral("filename");
    // The dialogs' clock: a second passes at every reading unless frozen.
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(9, 0));
    // When set, readings of the clock return "now" unchanged and the test moves the time by hand,
    // which lets it place two taps an exact number of milliseconds apart.
    bool frozen = false;

    // The window the dialogs and pages open in.
    std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>();

    // How the dialogs made here check a web link.
    WebLinkCheck::Settings webLink;

    // The hook captures this object rather than a value, so a later change of defaultTitle reaches
    // the dialogs that ask the host for it.
    DialogEnv() { host().defaultTitle = [this] { return defaultTitle; }; }
    // Pages and dialogs go down in the destructor's body, while all members that their clock and
    // alert lambdas reach are still alive. Left to member order, webLink, which is declared after
    // the navigator, would be gone first.
    ~DialogEnv() { navigator.reset(); }

    // The test's clock and link settings, and alerts recorded instead of shown unless the
    // real ones are wanted.
    void attach(SectionDialogState &state, bool realAlerts = false)
    {
        // The settings are taken at this moment, so a test sets the time limit, the body cap or
        // the video hosts on the environment before it makes or attaches a state.
        state.webLink = webLink;
        state.clock = [this] {
            if (!frozen)
                now = now.addSecs(1);
            return now;
        };
        if (!realAlerts)
            state.alert = [this](QString message, std::optional<QString>) -> QCoro::Task<> {
            alerts << message;
            co_return;
        };
    }
    std::unique_ptr<SectionDialogState> dialogState(const SectionsPtr &section)
    {
        auto state = std::make_unique<SectionDialogState>(section);
        // A bare state has no dialog around it to pass the host's choice on, so it is set
        // directly.
        state->defaultTitle = defaultTitle;
        attach(*state);
        return state;
    }
    static SectionsPtr newFileSection(const BookPtr &book)
    {
        // With needId false the section starts without an id, which lets a test tell whether Done
        // has been carried out: the id is still absent after a refused one. As webUrl stays unset,
        // the dialog treats it as a section of new files.
        Sections::Args args;
        args.bookId = book->id;
        args.bookTitle = book->title();
        args.needId = false;
        return Sections::create(args);
    }
    static SectionsPtr newWebSection(const BookPtr &book)
    {
        SectionsPtr s = newFileSection(book);
        // An empty but present webUrl is what makes this a web section; without any value it would
        // be a file section.
        s->webUrl = QString();
        return s;
    }
    static QList<PickedFile> picks(const QStringList &paths)
    {
        // Each pick carries its whole path and, as its name, the last part of that path.
        QList<PickedFile> out;
        for (const QString &path : paths)
            out.append({QFileInfo(path).fileName(), path});
        return out;
    }
    static QByteArray localContent(const AttachmentsPtr &item)
    {
        // The path is built from the item's own record, so this reads the place the record claims.
        // A file that cannot be opened gives "<missing>", which keeps it apart from an empty file.
        // Both the attachment path and the original name must be set, as they are dereferenced
        // unchecked.
        QFile f(*BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // A page of the loopback server.
    void page(const QString &path, const QByteArray &html, int status = 200)
    {
        serveHtmlPage(server, path, html, status);
    }
};

// The file of the only item of a made section lies in the folder tree under
// that section's id and holds what the picked file held.
void expectCopiedInto(const SectionsPtr &section, const QByteArray &content)
{
    // The assertions that end early return from this helper, not from the test that called it; the
    // failure is recorded, but the caller goes on.
    ASSERT_EQ(section->attachments.size(), 1u);
    const AttachmentsPtr &item = section->attachments[0];
    ASSERT_TRUE(item->file);
    EXPECT_EQ(item->sectionId, section->id);
    EXPECT_EQ(item->file->sectionId, section->id);
    // The expected path is worked out from the ids of book, section and file, so this fails if the
    // record still names the folder the file was picked from.
    EXPECT_EQ(item->file->attachmentPath,
              BookFolderTree::attachmentPath(*section->bookId, *section->id, *item->file->id));
    EXPECT_EQ(DialogEnv::localContent(item), content);
}
} // namespace

// ---------------------------------------------------------------- rules

TEST(SectionDialogState, PickedFilesKeepTheirWholePathAndAreTitledUpToTheLastDot)
{
    // Checks the way of a picked file from row to section: addPicked() makes the rows and derives
    // titles from the path, then save() copies each accepted file into the book's folder tree and
    // returns the sections made.
    DialogEnv env;
    BookPtr book = env.publish(env.makeBook("Pick", 10));
    // The file sits in a folder named like itself: only the whole path
    // reaches it.
    const QString nested = env.outsideFile("report.pdf/report.pdf", "%PDF-nested");
    const QString dotted = env.outsideFile("a.b.txt", "dotted");
    const QString plain = env.outsideFile("README", "readme");
    const QString hidden = env.outsideFile(".profile", "profile");
    auto state = env.dialogState(DialogEnv::newFileSection(book));
    EXPECT_EQ(state->kind(), SectionDialogState::Kind::newFiles);
    EXPECT_EQ(state->heading(), " New Section");
    QList<PickedFile> picked = DialogEnv::picks({nested, dotted, plain, hidden});
    picked[0].name = QStringLiteral("other-name.pdf"); // the path's own name counts
    state->addPicked(picked);
    ASSERT_EQ(state->files.size(), 4u);
    QStringList titles, names;
    for (const FileListObject &row : state->files) {
        titles << row.title.value_or("<none>");
        names << row.fileName.value_or("<none>");
        EXPECT_EQ(row.state, FileListObject::added);
    }
    // The title is what stands before the last dot: "a.b.txt" gives "a.b", "README" has no dot and
    // stays whole, and ".profile", whose last dot is its first character, gives an empty title.
    EXPECT_EQ(titles, QStringList({"report", "a.b", "README", ""}));
    EXPECT_EQ(names, QStringList({"report.pdf", "a.b.txt", "README", ".profile"}));
    EXPECT_EQ(state->files[0].sourcePath, nested);
    // Until Done the attachment points at the source folder, with a closing slash. save() replaces
    // this with the path inside the folder tree, which expectCopiedInto() checks below.
    EXPECT_EQ(state->files[0].attachment->file->attachmentPath, QFileInfo(nested).absolutePath() + "/");

    // One section per file; the two names of no known kind are reported and
    // make no section.
    const auto result = runTask(state->save());
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 2u);
    // save() returns the sections in the order the files were picked. The reversed order seen on
    // the section page comes about later, when they are put on top of the list.
    EXPECT_EQ(SectionEnv::titles(*result), QStringList({"report", "a.b"}));
    expectCopiedInto((*result)[0], "%PDF-nested");
    expectCopiedInto((*result)[1], "dotted");
    for (const auto &s : *result) {
        EXPECT_EQ(s->bookId, book->id);
        EXPECT_EQ(s->bookTitle, book->title());
    }
    // The refused names are gathered into one message, so two bad files give a single toast that
    // names both.
    ASSERT_EQ(env.errorToasts.size(), 1);
    EXPECT_TRUE(env.errorToasts[0].contains("README") && env.errorToasts[0].contains(".profile"));
    EXPECT_EQ(env.location->asked, 0);
    EXPECT_EQ(LoadingManager::count(), 0);
}

// Runs each title mode over the same book with a fresh section. The mode applies to pictures and
// videos; the document keeps its file name as the title in all five cases. The place must be
// looked up once per save at most, and not at all if no picked file would use it.
TEST(SectionDialogState, DefaultTitlesOfPicturesAndVideosAskForThePlaceOnlyWhenUsed)
{
    DialogEnv env;
    BookPtr book = env.publish(env.makeBook("Titles", 10));
    const QString photo = env.outsideFile("photo.png", "png-bytes");
    const QString clip = env.outsideFile("clip.mp4", "mp4-bytes");
    const QString doc = env.outsideFile("doc.pdf", "%PDF-doc");
    struct Case {
        const char *mode;
        QStringList picked;
        QStringList titles; // "<time>": the date-and-time title
        int placeAsks;
    };
    // In the fourth case the photo and the clip both become "Osaka" while the count is 1, so one
    // lookup serves both files. The fifth case has the same mode but just a document, and the
    // count stays 0.
    const Case cases[] = {
        {"filename", {photo, doc}, {"photo", "doc"}, 0},
        {"untitled", {photo, doc}, {"Untitled", "doc"}, 0},
        {"Time", {photo, doc}, {"<time>", "doc"}, 0},
        {"gps", {photo, clip, doc}, {"Osaka", "Osaka", "doc"}, 1},
        // Nothing the place would title: it is not looked up.
        {"gps", {doc}, {"doc"}, 0},
    };
    for (const Case &c : cases) {
        // Set before dialogState(), which takes the value over when it makes the state.
        env.defaultTitle = QString::fromLatin1(c.mode);
        env.location->asked = 0;
        auto state = env.dialogState(DialogEnv::newFileSection(book));
        state->addPicked(DialogEnv::picks(c.picked));
        // The time title can change while save() runs, for instance if it starts just before the
        // clock moves on. One reading is taken on each side, and a title equal to either becomes
        // "<time>".
        const QString before = FormatUtil::getTimeTitle(QLocale(QStringLiteral("en")));
        const auto result = runTask(state->save());
        const QString after = FormatUtil::getTimeTitle(QLocale(QStringLiteral("en")));
        ASSERT_TRUE(result.has_value()) << c.mode;
        QStringList titles = SectionEnv::titles(*result);
        for (QString &t : titles)
            if (t == before || t == after)
                t = QStringLiteral("<time>");
        EXPECT_EQ(titles, c.titles) << c.mode;
        EXPECT_EQ(env.location->asked, c.placeAsks) << c.mode;
        // The file keeps its own title whatever the section is called.
        EXPECT_EQ(result->front()->attachments[0]->file->title, CommonUtil::getTitle(QFileInfo(c.picked[0]).fileName()));
        EXPECT_EQ(LoadingManager::count(), 0) << c.mode;
    }
}

// Takes one state through two refused saves, a rename given up, a rename carried out and then a
// successful save. This shows that a refusal leaves the rows and the section fit for the next try.
TEST(SectionDialogState, AllInOneNeedsATitleAndTakesDescriptionAndRenamedFiles)
{
    DialogEnv env;
    BookPtr book = env.publish(env.makeBook("One", 10));
    const QString a = env.outsideFile("one/a.pdf", "%PDF-a");
    const QString b = env.outsideFile("two/b.txt", "bee");
    SectionsPtr fresh = DialogEnv::newFileSection(book);
    auto state = env.dialogState(fresh);
    // Files that each become their own section are titled by themselves, so the title and
    // description fields appear only once all files go into one section.
    EXPECT_FALSE(state->showsTitleFields());
    state->setAllInOne(true);
    EXPECT_TRUE(state->showsTitleFields());
    state->addPicked(DialogEnv::picks({a, b}));

    // No title, or blanks alone: the alert, the dialog stays, nothing
    // copied or changed.
    EXPECT_FALSE(runTask(state->save()).has_value());
    // U+3000 is the ideographic space. It counts as blank like the plain space and the tab, so
    // trimming ASCII blanks alone would let this title through.
    state->title = QStringLiteral(" \u3000\t");
    EXPECT_FALSE(runTask(state->save()).has_value());
    EXPECT_EQ(env.alerts, QStringList({"Title can not be empty!", "Title can not be empty!"}));
    state->title = QString();
    // The section is still as newFileSection() made it, without an id or attachments, because a
    // refused Done must not have started to fill it.
    EXPECT_FALSE(fresh->id.has_value());
    EXPECT_TRUE(fresh->attachments.empty());
    // The book's folder may be absent or present and empty; the check fails only if it holds a
    // subfolder, which is where a section's files would go.
    EXPECT_FALSE(QDir(*BookFolderTree::bookFolder(*book->id)).exists()
                 && !QDir(*BookFolderTree::bookFolder(*book->id)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // The rename pane gives the second file a new title; Back changes nothing.
    state->startRename(1);
    EXPECT_FALSE(state->mainPane);
    EXPECT_EQ(state->renameText, "b");
    // The second file holds "bee", three bytes, so the pane must show the formatted size of 3.
    EXPECT_EQ(state->renamingSize(), FormatUtil::getSizeFormat(3));
    state->renameText = QStringLiteral("discarded");
    state->backFromRename();
    EXPECT_EQ(state->files[1].title, "b");
    state->startRename(1);
    state->renameText = QStringLiteral("Bee notes");
    state->finishRename();
    EXPECT_TRUE(state->mainPane);

    // A title, a description and the renamed file go in.
    state->title = QStringLiteral("Both");
    state->description = QStringLiteral("Both files");
    const auto result = runTask(state->save());
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 1u);
    // The section passed in is itself filled and returned, not a copy, so the checks below can go
    // on using "fresh".
    EXPECT_EQ(result->front(), fresh);
    ASSERT_TRUE(fresh->id.has_value());
    EXPECT_EQ(fresh->title, "Both");
    EXPECT_EQ(fresh->sectionDescription, "Both files");
    ASSERT_EQ(fresh->attachments.size(), 2u);
    // The rename touches the title of the second file alone. The first keeps "a", taken from its
    // file name.
    EXPECT_EQ(fresh->attachments[0]->file->title, "a");
    EXPECT_EQ(fresh->attachments[1]->file->title, "Bee notes");
    for (const auto &item : fresh->attachments) {
        EXPECT_EQ(item->sectionId, fresh->id);
        EXPECT_EQ(item->file->attachmentPath, BookFolderTree::attachmentPath(*book->id, *fresh->id, *item->file->id));
    }
    EXPECT_EQ(DialogEnv::localContent(fresh->attachments[1]), "bee");
    // Both alerts come from the two refused saves above; the successful one adds none.
    EXPECT_EQ(env.alerts.size(), 2);
}

// Removing a kept file is just a mark on its row until Done. Cancel drops the mark with the state,
// while Done deletes the folder and sets the item's status to -1. The test does the same removal
// twice, first cancelled and then saved.
TEST(SectionDialogState, EditingRemovesAKeptFileOnlyOnDone)
{
    DialogEnv env;
    BookPtr book = env.makeBook("Edit", 10);
    SectionsPtr s = env.addSection(book, "Kept", 10);
    AttachmentsPtr first = env.addFile(book, s, "first.pdf", "%PDF-1", 10);
    env.addFile(book, s, "second.pdf", "%PDF-2", 10);
    env.addHeadline(book, s, "A headline", 10);
    // The section and its item are looked up again in the book that publish() returns, so the
    // checks look at the objects the dialog will really edit.
    book = env.publish(book);
    s = (*book->sections)[0];
    first = s->attachments[0];
    // An item deleted here and not yet uploaded.
    env.addFile(book, s, "gone.pdf", "%PDF-3", 10, -1);
    // The folder is noted before any removal, so that its presence can be checked both after
    // Cancel and after Done.
    const QString firstFolder = *BookFolderTree::fileFolder(*first->file->attachmentPath);

    auto state = env.dialogState(s);
    EXPECT_EQ(state->kind(), SectionDialogState::Kind::existingFiles);
    EXPECT_EQ(state->heading(), "Kept");
    EXPECT_EQ(state->title, "Kept");
    // The section has four items: two files, a headline and the deleted file. That makes rows 0
    // and 1 for the files and row 2 for the deleted one, which exists but is not shown.
    ASSERT_EQ(state->files.size(), 3u); // the headline has no row
    EXPECT_EQ(state->files[2].state, FileListObject::removed); // deleted locally before
    EXPECT_EQ(state->shownRows(), (std::vector<int>{0, 1}));

    // Removed, then cancelled: the file and its item stay as they were.
    state->removeRow(0);
    // shownRows() gives indexes into files, not positions on screen. Marking row 0 leaves the
    // other indexes as they were, so {0, 1} becomes {1} and not {0}.
    EXPECT_EQ(state->shownRows(), (std::vector<int>{1}));
    // A true result means the dialog may close; a tap that comes too quickly gets false instead.
    EXPECT_TRUE(state->cancel());
    EXPECT_TRUE(QDir(firstFolder).exists());
    EXPECT_EQ(first->status, 0);

    // Again, with a picked file added and removed before Done.
    state = env.dialogState(s);
    state->removeRow(0);
    // Rows 0 to 2 are taken by the section's own files, the removed one included, so the new pick
    // becomes row 3.
    state->addPicked(DialogEnv::picks({env.outsideFile("new.pdf", "%PDF-new")}));
    // A file added in this same dialog has nothing stored behind it, so its row is dropped
    // outright and the count falls back to 3. A kept file's row stays and is marked instead,
    // because Done still has to act on it.
    state->removeRow(3);
    ASSERT_EQ(state->files.size(), 3u);
    state->addPicked(DialogEnv::picks({env.outsideFile("kept-new.txt", "kept")}));
    const QString before = s->updateTime.value_or(QString());
    const auto result = runTask(state->save());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->front(), s);
    EXPECT_FALSE(QDir(firstFolder).exists());
    EXPECT_EQ(first->status, -1);
    // Removed items stay in the list with status -1, so the count grows: first, second, the
    // headline and the earlier deleted file make four, and the new file is the fifth, at index 4.
    ASSERT_EQ(s->attachments.size(), 5u);
    EXPECT_EQ(s->attachments[4]->file->originalFileName, "kept-new.txt");
    EXPECT_EQ(DialogEnv::localContent(s->attachments[4]), "kept");
    EXPECT_NE(s->updateTime, before);
}

// Uses an all-in-one section without a title, so that each Done that gets past the tap guard
// leaves exactly one alert to count. The time stands still except where the test moves it.
TEST(SectionDialogState, QuickTapsAreIgnored)
{
    DialogEnv env;
    BookPtr book = env.publish(env.makeBook("Taps", 10));
    auto state = env.dialogState(DialogEnv::newFileSection(book));
    state->setAllInOne(true);
    env.frozen = true;
    // Two quick taps on Done: one alert.
    runTask(state->save());
    // The second Done comes 100 ms after the first and is ignored without an alert. The third, 700
    // ms after the first, is taken and raises the count to 2.
    env.now = env.now.addMSecs(100);
    EXPECT_FALSE(runTask(state->save()).has_value());
    EXPECT_EQ(env.alerts.size(), 1);
    env.now = env.now.addMSecs(600);
    runTask(state->save());
    EXPECT_EQ(env.alerts.size(), 2);

    // A tap on Done or Cancel just after the picker returned is ignored.
    env.now = env.now.addSecs(5);
    env.picker->answer = DialogEnv::picks({env.outsideFile("x.pdf", "%PDF-x")});
    // The return of the picker counts as a tap too. Cancel is refused 200 ms after it and accepted
    // at 600 ms, so the guard's limit lies somewhere between the two.
    runTask(state->addFile());
    EXPECT_EQ(env.picker->asked, 1);
    ASSERT_EQ(state->files.size(), 1u);
    env.now = env.now.addMSecs(200);
    EXPECT_FALSE(state->cancel());
    env.now = env.now.addMSecs(400);
    EXPECT_TRUE(state->cancel());

    // A cancelled picker adds nothing.
    env.now = env.now.addSecs(5);
    env.picker->answer.reset();
    // cancel() only tells its caller that the dialog may close, so the state can still be used
    // here. The one row from the earlier pick must be all there is.
    runTask(state->addFile());
    EXPECT_EQ(state->files.size(), 1u);
}

// ---------------------------------------------------------------- web

TEST(SectionDialogWeb, TheServedPageFillsTitleAndDescription)
{
    // Saves a web section once with nothing but a link, so that the texts come from the page, and
    // then once more through a new state on the same section, where the typed texts must win and
    // no request may go out.
    DialogEnv env;
    BookPtr book = env.publish(env.makeBook("Web", 10));
    env.page("/site", R"(<html><head><title>Plant rules</title>
        <meta name="description" content="How we work"></head><body></body></html>)");
    SectionsPtr s = DialogEnv::newWebSection(book);
    auto state = env.dialogState(s);
    EXPECT_EQ(state->kind(), SectionDialogState::Kind::web);
    EXPECT_EQ(state->heading(), " New Web Section");

    state->url = QString();
    // An empty link is refused before anything is read. takeLast() also removes the alert from the
    // list.
    EXPECT_FALSE(runTask(state->save()).has_value());
    EXPECT_EQ(env.alerts.takeLast(), "URL can not be empty!");

    state->url = env.server.url("/site");
    const auto result = runTask(state->save());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->front(), s);
    EXPECT_EQ(s->webUrl, env.server.url("/site"));
    EXPECT_EQ(s->title, "Plant rules");
    EXPECT_EQ(s->sectionDescription, "How we work");
    EXPECT_EQ(LoadingManager::count(), 0);

    // Editing it with the link unchanged reads nothing again.
    env.server.clearRequests();
    auto again = env.dialogState(s);
    EXPECT_EQ(again->url, env.server.url("/site"));
    again->title = QStringLiteral("Renamed");
    // With the link unchanged, an empty description counts as the user's wish and replaces "How we
    // work"; it is not filled from the page again.
    again->description = QString();
    ASSERT_TRUE(runTask(again->save()).has_value());
    EXPECT_EQ(s->title, "Renamed");
    EXPECT_EQ(s->sectionDescription, "");
    EXPECT_EQ(env.server.requestCount("/site"), 0);
}

// A refused link must leave three things behind: one alert naming the link, a section without url
// or title, and the text still in the field for correction. The loading count must be back at 0 as
// well, so that no busy sign stays up.
TEST(SectionDialogWeb, RefusedSlowAndBadLinksKeepTheDialogOpen)
{
    DialogEnv env;
    BookPtr book = env.publish(env.makeBook("Web", 10));
    env.page("/missing", "<html></html>", 404);
    env.page("/slow", "<html><head><title>late</title></head></html>");
    FolvanexServer::Fault slow;
    slow.delayMs = 3000;
    env.server.addFault("/slow", slow);
    // The page answers after 3000 ms and the limit is 200 ms, so the request runs into the limit
    // long before the answer comes.
    env.webLink.timeout = std::chrono::milliseconds(200);
    const QString missing = env.server.url("/missing");
    const QString late = env.server.url("/slow");
    // A link typed without a scheme is completed with "https://" in the
    // field, and the message names it so; the others stay as typed.
    const QString bare = QString(missing).remove(QStringLiteral("http://"));
    // Each link fails for a reason of its own: a 404 answer, the time limit, https spoken to a
    // server that serves plain http, an address without a host, and a scheme that is not a web
    // scheme.
    for (const QString &link : {missing, late, bare, QStringLiteral("http:///nohost"),
                                QStringLiteral("javascript:alert(1)")}) {
        env.alerts.clear();
        SectionsPtr s = DialogEnv::newWebSection(book);
        auto state = env.dialogState(s);
        state->url = link;
        EXPECT_FALSE(runTask(state->save()).has_value()) << link.toStdString();
        ASSERT_EQ(env.alerts.size(), 1) << link.toStdString();
        const QString checked = link == bare ? QStringLiteral("https://") + link : link;
        EXPECT_EQ(env.alerts[0], checked + " is not correctURL!");
        EXPECT_EQ(s->webUrl, QString()) << "the section is unchanged";
        // A title that is absent and one that is empty both pass, as either means that nothing was
        // written.
        EXPECT_FALSE(s->title.has_value() && !s->title->isEmpty());
        EXPECT_EQ(state->url, checked);
        EXPECT_EQ(LoadingManager::count(), 0);
    }
}

// Covers the two ways a link is accepted without its whole page: the body is cut at the cap, or,
// offline, the page is not requested at all.
TEST(SectionDialogWeb, OversizeIsReadUpToTheCapAndOfflineTakesTheLinkUnread)
{
    DialogEnv env;
    BookPtr book = env.publish(env.makeBook("Web", 10));
    QByteArray big = "<html><head><title>Big page</title></head><body>";
    // The body is 3 MiB against a cap of 64 KiB, but the title stands at the very start and so
    // falls within the part that is read.
    big += QByteArray(3 * 1024 * 1024, 'x');
    env.page("/big", big + "</body></html>");
    env.webLink.maxBodyBytes = 64 * 1024;
    SectionsPtr s = DialogEnv::newWebSection(book);
    auto state = env.dialogState(s);
    state->url = env.server.url("/big");
    ASSERT_TRUE(runTask(state->save()).has_value());
    EXPECT_EQ(s->title, "Big page");

    QString dead;
    {
        // The server stops at the end of this block and its port closes, so a request to the
        // address would fail. That the link is accepted further down therefore shows that none was
        // needed.
        FolvanexServer gone;
        ASSERT_TRUE(gone.start());
        dead = gone.url("/page");
    }
    env.network.connected = false;
    SectionsPtr offline = DialogEnv::newWebSection(book);
    state = env.dialogState(offline);
    state->url = dead;
    state->description = QStringLiteral("not applied unread");
    ASSERT_TRUE(runTask(state->save()).has_value());
    EXPECT_EQ(offline->webUrl, dead);
    // With no page read there is no title to take, so the link itself becomes the title. The typed
    // description is left out in this case.
    EXPECT_EQ(offline->title, dead);
    EXPECT_NE(offline->sectionDescription, "not applied unread");
    EXPECT_TRUE(env.alerts.isEmpty());
}

// A video link is handled in two steps that can differ: which page is read for the title, and
// which form of the link is stored. The title in each case shows which page was read.
TEST(SectionDialogWeb, VideoLinksAreStoredInTheirEmbeddableForm)
{
    DialogEnv env;
    BookPtr book = env.publish(env.makeBook("Video", 10));
    // The video site's hosts are settings; here they point at the loopback
    // server so its pages are what is read.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(env.server.port());
    env.webLink.videoHost = host;
    // One server plays both hosts, so the short host is told apart by the path "/v": the short
    // link of a video is the host, "/v/" and the id.
    env.webLink.videoShortHost = host + "/v";
    env.page("/watch", "<html><head><title>Clip</title></head></html>");
    env.page("/v/dQw4w9WgXcQ", "<html><head><title>Short</title></head></html>");
    struct Case {
        QString link;
        QString stored;
        const char *title;
    };
    // The first link loses "&t=42" and keeps http; the second, in the short form, is stored with
    // https although it was typed with http. In the last one the percent codes are no valid id, so
    // the link is kept whole, yet its page is still read for the title.
    const Case cases[] = {
        {"http://" + host + "/watch?v=dQw4w9WgXcQ&t=42", "http://" + host + "/embed/dQw4w9WgXcQ", "Clip"},
        {"http://" + host + "/v/dQw4w9WgXcQ", "https://" + host + "/embed/dQw4w9WgXcQ", "Short"},
        // An embed link: the watch page is read, the link kept.
        {"http://" + host + "/embed/dQw4w9WgXcQ", "http://" + host + "/embed/dQw4w9WgXcQ", "Clip"},
        // Not a video id: the link is stored as typed, never spliced.
        {"http://" + host + "/watch?v=%22%3E%3Cb%3E", "http://" + host + "/watch?v=%22%3E%3Cb%3E", "Clip"},
    };
    for (const Case &c : cases) {
        // Each case gets a new section with an empty link and no title, so no link counts as
        // unchanged and each page is really read.
        SectionsPtr s = DialogEnv::newWebSection(book);
        auto state = env.dialogState(s);
        state->url = c.link;
        ASSERT_TRUE(runTask(state->save()).has_value()) << c.link.toStdString();
        EXPECT_EQ(s->webUrl, c.stored) << c.link.toStdString();
        EXPECT_EQ(s->title, c.title) << c.link.toStdString();
    }
}

// ---------------------------------------------------------------- the page

namespace {
// Puts a section page into the environment's navigator and finds the dialogs it opens. It owns
// nothing itself: the model belongs to the page and the page to the navigator, which the
// environment takes down at the end.
struct PageHost {
    DialogEnv &env;
    SectionModel *model = new SectionModel(env.sections);
    QPointer<SectionPage> page;

    explicit PageHost(DialogEnv &e) : env(e)
    {
        Navigator *nav = env.navigator.get();
        nav->resize(1000, 760);
        page = new SectionPage(model);
        // The page needs the model in its constructor, so ownership can be handed over only
        // afterwards. From here on the model is deleted along with the page.
        model->setParent(page);
        nav->push(page, QStringLiteral("/section"));
        nav->show();
        QApplication::processEvents();
    }
    // The dialog the page opened, with the test's clock.
    SectionDialog *dialog()
    {
        SectionDialog *d = nullptr;
        // The page opens its dialog from a coroutine, so events are processed until it is on top,
        // for 100 rounds at most. If none appears the result is null, which the callers assert on.
        for (int i = 0; i < 100 && !d; ++i) {
            QApplication::processEvents();
            d = qobject_cast<SectionDialog *>(env.navigator->topDialog());
        }
        // Attached only once the dialog exists, so the test's clock and link settings apply from
        // here on. Alerts stay real, because a page test may want to see one lying over the
        // dialog.
        if (d)
            env.attach(d->state(), true);
        return d;
    }
    bool closed(int rounds = 500)
    {
        // Waits up to 500 rounds of 10 ms, about five seconds. It looks at the topmost dialog
        // alone, so it is meant for a Done or Cancel that is expected to succeed; an alert on top
        // would also end the wait.
        for (int i = 0; i < rounds; ++i) {
            if (!qobject_cast<SectionDialog *>(env.navigator->topDialog()))
                return true;
            QTest::qWait(10);
        }
        return false;
    }
};

int sectionFolders(const BookPtr &book)
{
    // A book folder that does not exist gives 0, since the listing of a missing directory is
    // empty.
    return QDir(*BookFolderTree::bookFolder(*book->id)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}
} // namespace

// Follows three picked files from the menu through the dialog and the folder tree to the server.
// They become three sections but must travel in one upload request, not three.
TEST(SectionDialogPage, AddFilesGivesThreeServerFilesInOneUploadRun)
{
    DialogEnv env;
    BookPtr book = env.publish(env.bookWithSections("Add", 1));
    PageHost host(env);
    env.picker->answer = DialogEnv::picks({env.outsideFile("p/one.pdf", "%PDF-one"),
                                           env.outsideFile("p/two.txt", "two"),
                                           env.outsideFile("p/three.png", "three")});
    // Publishing the book has already caused requests, so the log is emptied before the part that
    // is to be counted.
    env.server.clearRequests();
    // The menu task lasts as long as its dialog is open, so it is started without waiting;
    // awaiting it here would never reach the clicks below.
    fireAndForget(host.page->onMenuItemTap(QStringLiteral("files")));
    SectionDialog *dialog = host.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->headingLabel()->text(), " New Section");
    EXPECT_FALSE(dialog->titleField()->isVisibleTo(dialog));
    dialog->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->fileList()->model()->rowCount() == 3; }, 5000));
    dialog->doneButton()->click();
    ASSERT_TRUE(host.closed());
    ASSERT_TRUE(waitUntil([&] { return host.model->sections().size() == size_t(4); }, 5000));
    // The upload goes on after the sections have appeared in the list, so requests are counted
    // only once the environment has settled.
    env.settle();
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 1);
    // One section per file, on top, the last picked first.
    EXPECT_EQ(SectionEnv::titles(host.model->sections()), QStringList({"three", "two", "one", "S0"}));
    env.expectBothSidesAgree();
    int stored = 0;
    for (const auto &s : host.model->sections())
        for (const auto &item : s->attachments)
            stored += env.server.blob(FolvanexServer::storageKey(*item->file->attachmentPath, *item->file->originalFileName))
                          .has_value();
    EXPECT_EQ(stored, 4); // three new files and the one the book had
}

// Goes through the dialog twice with the same picks, first cancelled and then saved as one
// section. The picker's answer stays set, so the second round does not need to give it again.
TEST(SectionDialogPage, AllInOneMakesOneSectionAndCancelAddsNothing)
{
    DialogEnv env;
    BookPtr book = env.publish(env.bookWithSections("All", 1));
    PageHost host(env);
    env.picker->answer = DialogEnv::picks({env.outsideFile("q/a.pdf", "%PDF-a"), env.outsideFile("q/b.pdf", "%PDF-b")});
    // The book already has a section on disk, so the number of folders is compared with this
    // starting value and not with zero.
    const int foldersBefore = sectionFolders(book);

    // Cancel after picking: nothing saved, nothing copied.
    fireAndForget(host.page->onMenuItemTap(QStringLiteral("files")));
    SectionDialog *dialog = host.dialog();
    ASSERT_TRUE(dialog);
    dialog->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->fileList()->model()->rowCount() == 2; }, 5000));
    dialog->cancelButton()->click();
    ASSERT_TRUE(host.closed());
    QApplication::processEvents();
    EXPECT_EQ(host.model->sections().size(), 1u);
    EXPECT_EQ(sectionFolders(book), foldersBefore);

    env.server.clearRequests();
    fireAndForget(host.page->onMenuItemTap(QStringLiteral("files")));
    dialog = host.dialog();
    ASSERT_TRUE(dialog);
    dialog->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->fileList()->model()->rowCount() == 2; }, 5000));
    dialog->allInOneSwitch()->click();
    EXPECT_TRUE(dialog->titleField()->isVisibleTo(dialog));
    dialog->titleField()->setText(QStringLiteral("Both"));
    dialog->descriptionField()->setText(QStringLiteral("Two files"));
    dialog->doneButton()->click();
    ASSERT_TRUE(host.closed());
    ASSERT_TRUE(waitUntil([&] { return host.model->sections().size() == size_t(2); }, 5000));
    env.settle();
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 1);
    // A new section is put on top of the list, so the front one is the one just made.
    const SectionsPtr made = host.model->sections().front();
    EXPECT_EQ(made->title, "Both");
    EXPECT_EQ(made->sectionDescription, "Two files");
    EXPECT_EQ(made->attachments.size(), 2u);
    env.expectBothSidesAgree();
}

// Edits an existing section first, then adds a website whose first link is refused. The same
// dialog must survive the refusal and accept a corrected link.
TEST(SectionDialogPage, EditorAndWebsiteFromThePage)
{
    DialogEnv env;
    BookPtr book = env.publish(env.bookWithSections("Ed", 1));
    PageHost host(env);
    env.page("/missing", "<html></html>", 404);
    env.page("/ok", "<html><head><title>Supplier portal</title></head></html>");

    // Editor: the first selected section, its title changed.
    host.model->logic().edit();
    // The editor works on the model's selection, which the test fills directly in place of a tap
    // on the section.
    host.model->selection.push_back(host.model->sections()[0]);
    fireAndForget(host.page->onAction(1));
    SectionDialog *dialog = host.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->headingLabel()->text(), "S0");
    EXPECT_EQ(dialog->titleField()->text(), "S0");
    EXPECT_EQ(dialog->fileList()->model()->rowCount(), 1);
    dialog->titleField()->setText(QStringLiteral("Renamed"));
    dialog->doneButton()->click();
    ASSERT_TRUE(host.closed());
    env.settle();
    // Read from the environment's local record of the book rather than from the page's model, so
    // the new title must have been stored and not merely shown.
    EXPECT_EQ(env.local(*book->id)->sections->front()->title, "Renamed");
    EXPECT_TRUE(host.model->isNormal());

    // Website: a refused link shows the alert over the dialog, which stays.
    fireAndForget(host.page->onMenuItemTap(QStringLiteral("website")));
    dialog = host.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->urlField()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->fileList()->isVisibleTo(dialog));
    // Typed without its scheme: the field shows it completed.
    const QString bare = QString(env.server.url("/missing")).remove(QStringLiteral("http://"));
    dialog->urlField()->setFocus();
    // The link goes in as single key events, as a user would type it, and the completed form must
    // then replace what was typed.
    QTest::keyClicks(dialog->urlField(), bare);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    CommonAlertDialog *alert = nullptr;
    // While the link is being checked the section dialog is still on top and the cast gives null.
    // The loop ends when the alert takes its place, or after about five seconds.
    for (int i = 0; i < 500 && !alert; ++i) {
        QTest::qWait(10);
        alert = qobject_cast<CommonAlertDialog *>(env.navigator->topDialog());
    }
    ASSERT_TRUE(alert);
    EXPECT_EQ(dialog->urlField()->text(), QStringLiteral("https://") + bare);
    alert->okButton()->click();
    // The save that raised the alert ends only after OK. Waiting for both the dialog to be on top
    // and saving() to be over makes the next Done start a save of its own.
    ASSERT_TRUE(waitUntil([&] { return env.navigator->topDialog() == dialog && !dialog->state().saving(); }, 5000));
    dialog->urlField()->setText(env.server.url("/ok"));
    dialog->doneButton()->click();
    ASSERT_TRUE(host.closed());
    ASSERT_TRUE(waitUntil([&] { return host.model->sections().size() == size_t(2); }, 5000));
    const SectionsPtr web = host.model->sections().front();
    EXPECT_EQ(web->webUrl, env.server.url("/ok"));
    EXPECT_EQ(web->title, "Supplier portal");
    env.settle();
    env.expectBothSidesAgree();
}

// Uses a dialog on its own, without page or navigator, and puts the rows in through the state.
// What is tested is how keys in the list and in the rename field reach that state.
TEST(SectionDialogPage, KeyboardRenamesAndRemovesRows)
{
    DialogEnv env;
    BookPtr book = env.publish(env.bookWithSections("Keys", 1));
    SectionDialog dialog(DialogEnv::newFileSection(book));
    env.attach(dialog.state());
    dialog.resize(540, 620);
    dialog.show();
    dialog.state().addPicked(DialogEnv::picks({env.outsideFile("k/a.pdf", "%PDF-a"), env.outsideFile("k/b.pdf", "%PDF-b")}));
    QListView *list = dialog.fileList();
    ASSERT_EQ(list->model()->rowCount(), 2);

    // Enter on a row opens the rename pane; Enter in its field takes the title.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_FALSE(dialog.state().mainPane);
    EXPECT_EQ(dialog.renameField()->text(), "b");
    dialog.renameField()->setText(QStringLiteral("Second"));
    QTest::keyClick(dialog.renameField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.state().mainPane);
    EXPECT_EQ(dialog.state().files[1].title, "Second");

    // Escape in the rename pane goes back without closing or renaming.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    dialog.renameField()->setText(QStringLiteral("dropped"));
    QTest::keyClick(dialog.renameField(), Qt::Key_Escape);
    // Escape has two possible meanings here, leaving the pane or closing the dialog. In the rename
    // pane it must do the first and nothing more.
    EXPECT_TRUE(dialog.state().mainPane);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.state().files[0].title, "a");

    // Delete removes the current row.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(list->model()->rowCount(), 1);
    // Both rows were added in this dialog, so the deleted one leaves files altogether and "Second"
    // moves from index 1 to 0.
    EXPECT_EQ(dialog.state().files[0].title, "Second");
}

// "Add Photos and Videos" takes one picked picture or video as a new section;
// a cancelled pick adds nothing.
TEST(SectionDialogPage, APickedPhotoBecomesASectionOnTheServer)
{
    DialogEnv env;
    BookPtr book = env.publish(env.bookWithSections("Photo", 1));
    PageHost host(env);
    env.picker->answer = std::nullopt;
    // This menu entry opens no section dialog, so the task can be run to its end here instead of
    // being started and left.
    runTask(host.page->onMenuItemTap(QStringLiteral("photos")));
    EXPECT_EQ(env.picker->asked, 1);
    EXPECT_EQ(host.model->sections().size(), 1u);

    env.picker->answer = DialogEnv::picks({env.outsideFile("m/beach.jpg", "jpeg-bytes")});
    env.server.clearRequests();
    runTask(host.page->onMenuItemTap(QStringLiteral("photos")));
    ASSERT_TRUE(waitUntil([&] { return host.model->sections().size() == size_t(2); }, 5000));
    env.settle();
    const SectionsPtr made = host.model->sections().front();
    ASSERT_EQ(made->attachments.size(), 1u);
    EXPECT_EQ(made->attachments.front()->file->originalFileName, "beach.jpg");
    // The default title mode of the fixture is "filename", so "beach.jpg" gives "beach".
    EXPECT_EQ(made->title, "beach");
    EXPECT_EQ(DialogEnv::localContent(made->attachments.front()), "jpeg-bytes");
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 1);
    env.expectBothSidesAgree();
}
