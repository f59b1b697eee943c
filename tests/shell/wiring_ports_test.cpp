// The shell's wiring fills every port it hands the features, the way the
// main page calls it at start-up: a port left empty would only show when a
// user pressed the button behind it, so it fails here instead.

#include "shell_fixture.h"

#include "app/booklist/book_page_ports.h"
#include "app/kit/navigator.h"
#include "app/sections/section_host.h"
#include "app/session/state_scope.h"
#include "app/shell/navigation_logic.h"
#include "app/shell/wiring/aggregation_wiring.h"
#include "app/shell/wiring/autoplay_wiring.h"
#include "app/shell/wiring/book_list_wiring.h"
#include "app/shell/wiring/core_wiring.h"
#include "app/shell/wiring/map_view_wiring.h"
#include "app/shell/wiring/media_widget_wiring.h"
#include "app/shell/wiring/messages_wiring.h"
#include "app/shell/wiring/question_book_wiring.h"
#include "app/shell/wiring/search_wiring.h"
#include "app/shell/wiring/section_wiring.h"
#include "app/shell/wiring/share_page_wiring.h"
#include "app/shell/wiring/studio_archive_wiring.h"
#include "app/shell/wiring/sharing_wiring.h"
#include "app/shell/wiring/studio_wiring.h"
#include "app/shell/wiring/transfer_wiring.h"
#include "app/shell/wiring/workgroup_wiring.h"

#include <QStringList>

#include <memory>
#include <string>

namespace {

// The main page's own openings; the wiring only keeps the pointer.
class NoPages : public PageOpener {
public:
    bool bookListShown() override { return true; }
    QCoro::Task<> openQuestionBook(PublishedQuestionBookPtr) override { co_return; }
    QCoro::Task<> openBook(BookPtr) override { co_return; }
    QCoro::Task<> openItemPage(BookPtr, SectionsPtr) override { co_return; }
    QCoro::Task<> openViewer(BookPtr, std::vector<FileOrWebSection>, int) override { co_return; }
};

// The names of the members of one struct of ports that are empty.
class Empty {
public:
    template <typename F>
    Empty &check(const char *name, const F &member)
    {
        if (!member)
            names << QString::fromLatin1(name);
        return *this;
    }
    // "" when every member is filled, else the empty ones' names.
    std::string empty() const { return names.join(QStringLiteral(", ")).toStdString(); }
    QStringList names;
};

class WiringPorts : public ShellTest {
protected:
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<StateScope> scope;

    void SetUp() override
    {
        ShellTest::SetUp();
        ownedConfig = std::make_unique<GlobalConfig>();
        ownedConfig->start();
        navigator = std::make_unique<Navigator>();
        scope = std::make_unique<StateScope>();
    }
    void TearDown() override
    {
        scope.reset();
        navigator.reset();
        ShellTest::TearDown();
    }
};

} // namespace

TEST_F(WiringPorts, TheBookListAndTheSectionPagesGetEveryPortTheShellFills)
{
    // As MainPage's constructor calls it.
    QObject owner;
    NoPages opener;
    NavigationLogic navigation(&ownedConfig->getGlobal(), &opener);
    std::shared_ptr<SectionHost> sections = makeSectionHost(&owner, &navigation);
    BookPagePorts books;
    installBookmarkList(&owner, &navigation, books);
    installMapViewHooks(*sections);
    installSearchWiring(&owner, &opener, *sections, books);
    installTransfer(*sections, books);
    installSharePageHooks(navigator.get(), books);

    // openEntry is the main page's own navigation, infoDialog the book
    // page's own dialog.
    Empty book;
    book.check("bookmarkList", books.bookmarkList)
        .check("quickShare", books.quickShare)
        .check("importFiles", books.importFiles)
        .check("scanner", books.scanner)
        .check("searchPage", books.searchPage);
    EXPECT_EQ(book.empty(), "");

    // The section and item pages put in their own editing dialogs and
    // pickers (sectionDialog, copyDialog, bookmarkDialog, pickMedia,
    // headlineDialog, pickFile).
    const SectionPorts &section = sections->sectionDialogs;
    Empty sectionEmpty;
    sectionEmpty.check("infoDialog", section.infoDialog)
        .check("mapViewEditor", section.mapViewEditor)
        .check("mapViewPlayer", section.mapViewPlayer)
        .check("mapViewInPage", section.mapViewInPage)
        .check("showsMapView", section.showsMapView)
        .check("autoplay", section.autoplay)
        .check("importSection", section.importSection);
    EXPECT_EQ(sectionEmpty.empty(), "");
    EXPECT_TRUE(sections->itemDialogs.infoDialog);
    EXPECT_TRUE(sections->exportSection);
}

TEST_F(WiringPorts, TheOtherFeaturesGetEveryPortTheShellFills)
{
    const StudioPorts studio = StudioWiring::ports(*scope);
    Empty studioEmpty;
    studioEmpty.check("showEditDialog", studio.showEditDialog)
        .check("showNewQuestionDialog", studio.showNewQuestionDialog)
        .check("startQuestionBookPreview", studio.startQuestionBookPreview)
        .check("openQuestionBookPage", studio.openQuestionBookPage)
        .check("exportQuestions", studio.exportQuestions)
        .check("importQuestions", studio.importQuestions)
        .check("exportQuestionBooks", studio.exportQuestionBooks)
        .check("importQuestionBooks", studio.importQuestionBooks);
    EXPECT_EQ(studioEmpty.empty(), "");

    const QuestionEditorPorts editor = StudioWiring::editorPorts();
    Empty editorEmpty;
    editorEmpty.check("alert", editor.alert).check("pickFile", editor.pickFile).check("store", editor.store);
    EXPECT_EQ(editorEmpty.empty(), "");

    // The studio's archive imports and exports, as its ports make them at
    // each press.
    const ExportQuestionsPorts exportQuestions = StudioArchiveWiring::exportQuestionsPorts();
    Empty exportQuestionsEmpty;
    exportQuestionsEmpty.check("chooseFolder", exportQuestions.chooseFolder)
        .check("exportArchive", exportQuestions.exportArchive)
        .check("showAlert", exportQuestions.showAlert);
    EXPECT_EQ(exportQuestionsEmpty.empty(), "");

    const ImportChoicePorts choices = StudioArchiveWiring::importChoicePorts(navigator.get());
    Empty choicesEmpty;
    choicesEmpty.check("importQuestions", choices.importQuestions)
        .check("importBooks", choices.importBooks)
        .check("importFromBooks", choices.importFromBooks)
        .check("removeFolder", choices.removeFolder)
        .check("showResult", choices.showResult)
        .check("showSuccess", choices.showSuccess)
        .check("showQuestionConflicts", choices.showQuestionConflicts)
        .check("showRemainingConflicts", choices.showRemainingConflicts)
        .check("showAlert", choices.showAlert);
    EXPECT_EQ(choicesEmpty.empty(), "");

    const QuestionImportPorts questionImport = StudioArchiveWiring::questionImportPorts(*scope);
    Empty questionImportEmpty;
    questionImportEmpty.check("importOldArchive", questionImport.importOldArchive)
        .check("reloadQuestions", questionImport.reloadQuestions)
        .check("showSuccess", questionImport.showSuccess)
        .check("showAlert", questionImport.showAlert)
        .check("existingQuestions", questionImport.existingQuestions)
        .check("existingBooks", questionImport.existingBooks)
        .check("importQuestionArchive", questionImport.importQuestionArchive)
        .check("listBookArchive", questionImport.listBookArchive)
        .check("showConflicts", questionImport.showConflicts)
        .check("showByBook", questionImport.showByBook)
        .check("removeFolder", questionImport.removeFolder);
    EXPECT_EQ(questionImportEmpty.empty(), "");

    const QuestionBookArchivePorts bookArchive = StudioArchiveWiring::questionBookArchivePorts(*scope);
    Empty bookArchiveEmpty;
    bookArchiveEmpty.check("chooseFolder", bookArchive.chooseFolder)
        .check("exportSelected", bookArchive.exportSelected)
        .check("existingBooks", bookArchive.existingBooks)
        .check("existingQuestions", bookArchive.existingQuestions)
        .check("importBooks", bookArchive.importBooks)
        .check("reloadBooks", bookArchive.reloadBooks)
        .check("reloadQuestions", bookArchive.reloadQuestions)
        .check("showSuccess", bookArchive.showSuccess)
        .check("showBookConflicts", bookArchive.showBookConflicts)
        .check("showQuestionConflicts", bookArchive.showQuestionConflicts)
        .check("showAlert", bookArchive.showAlert)
        .check("removeFolder", bookArchive.removeFolder);
    EXPECT_EQ(bookArchiveEmpty.empty(), "");

    // The clock is left to the system's on purpose.
    const SharingPorts sharing = SharingWiring::server();
    Empty sharingEmpty;
    sharingEmpty.check("getSharingBook", sharing.getSharingBook)
        .check("getGroups", sharing.getGroups)
        .check("getSharingCandidates", sharing.getSharingCandidates)
        .check("getProfileImage", sharing.getProfileImage)
        .check("generateAccessCode", sharing.generateAccessCode)
        .check("listAccessCodes", sharing.listAccessCodes)
        .check("removeAccessCode", sharing.removeAccessCode)
        .check("setSharing", sharing.setSharing)
        .check("signedInUserName", sharing.signedInUserName);
    EXPECT_EQ(sharingEmpty.empty(), "");

    const SharePagePorts sharePage = SharingWiring::sharePage();
    Empty sharePageEmpty;
    sharePageEmpty.check("listSharing", sharePage.listSharing)
        .check("skippedRecords", sharePage.skippedRecords)
        .check("failureReason", sharePage.failureReason)
        .check("localBooks", sharePage.localBooks);
    EXPECT_EQ(sharePageEmpty.empty(), "");

    const BookListCorePorts bookList = BookListWiring::corePorts();
    Empty bookListEmpty;
    bookListEmpty.check("loadQuestionBooks", bookList.loadQuestionBooks)
        .check("chooseFolder", bookList.chooseFolder)
        .check("writeArchive", bookList.writeArchive)
        .check("deleteQuestionBook", bookList.deleteQuestionBook)
        .check("saveQuestionBook", bookList.saveQuestionBook)
        .check("storeQuestionBookOrder", bookList.storeQuestionBookOrder)
        .check("updateSharing", bookList.updateSharing);
    EXPECT_EQ(bookListEmpty.empty(), "");

    const AggregationToolPorts aggregation = AggregationWiring::ports();
    EXPECT_FALSE(aggregation.installerUrl.isEmpty());
    EXPECT_TRUE(aggregation.tool);
    Empty aggregationEmpty;
    aggregationEmpty.check("openUrl", aggregation.openUrl)
        .check("programVersion", aggregation.programVersion)
        .check("userId", aggregation.userId)
        .check("writableBooks", aggregation.writableBooks)
        .check("chooseFolder", aggregation.chooseFolder);
    EXPECT_EQ(aggregationEmpty.empty(), "");

    const RunnerPorts runner = RunnerWiring::context(*scope, navigator.get());
    Empty runnerEmpty;
    runnerEmpty.check("scope", runner.scope.data())
        .check("navigator", runner.navigator.data())
        .check("pauses", runner.pauses)
        .check("sendResult", runner.sendResult)
        .check("newRandom", runner.newRandom)
        .check("userId", runner.userId)
        .check("environment", runner.environment)
        .check("media.make", runner.media.make);
    EXPECT_EQ(runnerEmpty.empty(), "");

    const WorkgroupPorts workgroups = WorkgroupWiring::ports();
    const WorkgroupPagePorts workgroupPage = WorkgroupWiring::pagePorts();
    Empty workgroupsEmpty;
    workgroupsEmpty.check("userName", workgroups.userName)
        .check("userKey", workgroups.userKey)
        .check("refreshTabs", workgroups.refreshTabs)
        .check("dedicatedServer", workgroupPage.dedicatedServer)
        .check("card.showQr", workgroupPage.card.showQr);
    EXPECT_EQ(workgroupsEmpty.empty(), "");

    const AutoPlayPorts autoplay = AutoPlayWiring::navigatorHost();
    Empty autoplayEmpty;
    autoplayEmpty.check("open", autoplay.open)
        .check("close", autoplay.close)
        .check("setFullScreen", autoplay.setFullScreen)
        .check("clock", autoplay.clock);
    EXPECT_EQ(autoplayEmpty.empty(), "");

    EXPECT_TRUE(MediaWidgetWiring::port().make);
    EXPECT_TRUE(MessagesWiring::ports().unreadCountChanged);
}

TEST_F(WiringPorts, TheCoreGetsEveryAnswerOfTheProgram)
{
    // The core's own answers (the published books' folder and store, the
    // device id) are the core's; every other member is the program's.
    const CorePorts core = CoreWiring::program([]() -> Navigator * { return nullptr; });
    Empty coreEmpty;
    coreEmpty.check("signedInUser", core.signedInUser)
        .check("signedInId", core.signedInId)
        .check("platformInfo", core.platformInfo)
        .check("languageCode", core.languageCode)
        .check("serverModel", core.serverModel)
        .check("storedServerUrl", core.storedServerUrl)
        .check("userRemoved", core.userRemoved)
        .check("renewLogin", core.renewLogin)
        .check("keyringUnavailable", core.keyringUnavailable)
        .check("loadedBooks", core.loadedBooks)
        .check("startSearchIndexForPdfs", core.startSearchIndexForPdfs)
        .check("booksLoaded", core.booksLoaded);
    EXPECT_EQ(coreEmpty.empty(), "");
}
