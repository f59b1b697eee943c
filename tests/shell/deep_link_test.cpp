/*
 * Feeds deep links to a DeepLinkHandler and a NavigationLogic that run against a test server, and
 * checks what each link opened, asked, sent or toasted. The page opener is replaced by a recorder,
 * so a link's path ends in a string instead of a page. Tests call start, or startSignedIn, then
 * wire, and then deal, which returns once the handler's task has ended; the results are read from
 * the recorder, the ui fake, the toast list and the server's request counts. These records add up
 * from link to link, so a test clears them, or remembers a count, before the link it wants to
 * judge.
 */
#include "shell_fixture.h"

#include "app/mapview/kiosk_guard.h"
#include "app/mapview/map_view_state.h"
#include "app/shell/deep_link_handler.h"
#include "app/shell/navigation_logic.h"
#include "books/map_view.h"

namespace {

// Each open call appends one tagged string and finishes at once, so a test can compare target,
// order and number of openings as a plain string list.
class RecordingOpener : public PageOpener {
public:
    // The answer given to bookListShown. Set to false, it plays the case of another page being on
    // screen, where a book link may select the book list but must not open the book.
    bool shown = true;
    QStringList opened;
    bool bookListShown() override { return shown; }
    // The book itself is not recorded, only that the call came; the question book test checks
    // which one it was through the state holder.
    QCoro::Task<> openQuestionBook(PublishedQuestionBookPtr) override
    {
        opened << QStringLiteral("question");
        co_return;
    }
    QCoro::Task<> openBook(BookPtr book) override
    {
        opened << QStringLiteral("book:") + *book->id;
        co_return;
    }
    QCoro::Task<> openItemPage(BookPtr, SectionsPtr section) override
    {
        opened << QStringLiteral("items:") + *section->id;
        co_return;
    }
    // Files are written by original name and web entries by URL, with an empty string where that
    // is unset. A file a.pdf and a URL u, opened at the second, give "viewer:a.pdf,u@1".
    QCoro::Task<> openViewer(BookPtr, std::vector<FileOrWebSection> items, int initial) override
    {
        QStringList pages;
        for (const FileOrWebSection &item : items)
            pages << (item.isFile ? item.file->originalFileName.value_or(QString()) : item.url.value_or(QString()));
        opened << QStringLiteral("viewer:") + pages.join(QLatin1Char(',')) + QStringLiteral("@") + QString::number(initial);
        co_return;
    }
};

// The order of the members matters: links points to navigation and navigation to opener, and
// destruction runs in reverse, so each user goes before what it points to.
class DeepLinks : public ShellTest {
protected:
    RecordingOpener opener;
    std::unique_ptr<NavigationLogic> navigation;
    std::unique_ptr<DeepLinkHandler> links;
    QString ann;
    BookPtr book;
    QStringList toasts;
    // The context of the toast connection. It is declared after toasts and so destroyed before it,
    // which ends the connection before the list the lambda writes to is gone.
    QObject toastContext;

    // Wiring comes after the sign-in, so toasts raised by the sign-in itself are not in the list a
    // test starts with.
    void startSignedIn()
    {
        start();
        ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
        ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
        wire();
    }
    // Meant to be called once per test: a second call would add a second connection, and each
    // toast would then be recorded twice.
    void wire()
    {
        navigation = std::make_unique<NavigationLogic>(&config().getGlobal(), &opener);
        links = std::make_unique<DeepLinkHandler>(&config().getGlobal(), navigation.get());
        QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast, &toastContext,
                         [this](const QString &m, int) { toasts << m; });
    }
    // Needs ann, the book's owner, so it runs after startSignedIn. The sections get the fixed ids
    // S1 and S2 so that links can name them, and they have no attachments, which makes any
    // attachmentId a missing one.
    void storeBookWithSections()
    {
        Book::Args args;
        args.title = QStringLiteral("B");
        args.userId = ann;
        book = Book::create(args);
        runTask(store().insertBook(book));
        for (const char *id : {"S1", "S2"}) {
            Sections::Args s;
            s.id = QString::fromLatin1(id);
            s.bookId = book->id;
            runTask(store().insertSection(Sections::create(s)));
        }
    }
    // Blocks until the handler's task is done, so what the link did can be checked on the next
    // line.
    void deal(const QString &link) { runTask(links->dealUri(QUrl(link))); }
};

// Links to a missing target show their toast and close nothing; a link
// whose target exists closes the open pages and opens it.
TEST_F(DeepLinks, NavigationResolvesBeforeClosingAnything)
{
    startSignedIn();
    storeBookWithSections();
    const QString base = server.baseUrl();
    const QString id = *book->id;
    struct Case {
        QString link;
        QString toast;
        QStringList opened;
    };
    // The failing rows go one level deeper each time: no id, an unknown book, a known book with
    // unknown section S9, and known section S1 with unknown file F9. Each toast names the first
    // part that was not found. A section link that resolves is expected to open the book, not the
    // item page, and an unknown or empty path does nothing, without a toast.
    const std::vector<Case> cases = {
        {base + "/app-book", "Book ID is null", {}},
        {base + "/app-book?id=NOPE", "Book is not in local DB", {}},
        {base + "/app-section?bookId=" + id + "&sectionId=S9", "Section is not in local DB", {}},
        {base + "/app-file?bookId=" + id + "&sectionId=S1&attachmentId=F9", "File is not in local DB", {}},
        {"folvanex://app-book?id=" + id, "", {"book:" + id}},
        {base + "/app-section?bookId=" + id + "&sectionId=S2", "", {"book:" + id}},
        {base + "/unknown?id=" + id, "", {}},
        {base + "/", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        toasts.clear();
        opener.opened.clear();
        ui.pops = 0;
        deal(c.link);
        // Handles events still queued by this link, so that a late toast is counted for this case
        // and not for the next.
        QCoreApplication::processEvents();
        EXPECT_EQ(toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
        EXPECT_EQ(opener.opened, c.opened);
        // The pages are closed exactly once when something opens and not at all otherwise, so a
        // bad link leaves the user where they were.
        EXPECT_EQ(ui.pops, c.opened.isEmpty() ? 0 : 1);
    }
    // Another page shown: the book list is selected, the book not opened.
    opener.shown = false;
    opener.opened.clear();
    deal(base + "/app-book?id=" + id);
    EXPECT_EQ(config().getGlobal().selection, QStringLiteral("Folvane"));
    EXPECT_TRUE(opener.opened.isEmpty());
}

// Passes the gates one after another: signed out, a bad code, consent refused, consent given. The
// count of modifyUser requests is the proof, staying 0 until the last step and then becoming 1.
TEST_F(DeepLinks, AccessCodeNeedsAValidCodeASignedInUserAndConsent)
{
    start();
    wire();
    deal(server.baseUrl() + "/app-accesscode?code=ABC123");
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), 0);
    EXPECT_EQ(toasts.size(), 1) << toasts.join('|').toStdString();

    ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    // The code is absent, empty, or a%26b, which is a&b once decoded. All three must be turned
    // down before the user is asked anything.
    for (const QString &bad : {QStringLiteral("/app-accesscode"), QStringLiteral("/app-accesscode?code="),
                               QStringLiteral("/app-accesscode?code=a%26b")})
        deal(server.baseUrl() + bad);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), 0);
    EXPECT_TRUE(ui.questions.isEmpty());

    ui.answers = {false};
    deal(server.baseUrl() + "/app-accesscode?code=ABC123");
    EXPECT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), 0);
    EXPECT_EQ(ui.bookReloads, 0);

    // A code some owner was issued: the only kind the server lets an account hold.
    server.addUser(QStringLiteral("owner@example.com"), QStringLiteral("pw"));
    server.editUser(QStringLiteral("owner@example.com"),
                    [](FolvanexServer::User &user) { user.issuedCodes << QStringLiteral("ABC123"); });
    ui.answers = {true};
    deal(server.baseUrl() + "/app-accesscode?code=ABC123");
    // Fatal on failure, because the lines below dereference the last request to this path.
    ASSERT_EQ(server.requestCount(QStringLiteral("/api/modifyUser")), 1);
    // The code's books are listed: the book list loads again.
    EXPECT_EQ(ui.bookReloads, 1);
    const Json sent = server.lastRequest(QStringLiteral("/api/modifyUser"))->json();
    EXPECT_EQ(sent["userName"], "ann@example.com");
    EXPECT_EQ(sent["accessCodes"], Json::array({"ABC123"}));
    EXPECT_EQ(config().user()->accessCodes, QStringList{"ABC123"});
}

// Sign-up links: a known server opens the dialog at once; an unknown host
// is shown and the dialog opens only when the user accepts it.
TEST_F(DeepLinks, SignUpLinksOnlyToKnownServersWithoutAsking)
{
    start();
    wire();
    // Starting signed out opens a login by itself. Waiting for it here lets the loop clear it, so
    // it is not counted as the first link's.
    ASSERT_TRUE(waitUntil([&] { return !ui.logins.empty(); }));
    // asks is whether a question is expected, answer the reply prepared for it, and state the
    // dialog expected afterwards, with nullopt for none.
    struct Case {
        QString link;
        bool asks;
        bool answer;
        std::optional<LoginState> state;
    };
    const QString local = server.baseUrl();
    // A subdomain such as acme counts as known. The two foreign hosts only resemble the domain:
    // evilfolvanex.example.com ends in its text without a dot before it, and the other merely
    // begins with it. Both must ask, one refused and one accepted.
    const std::vector<Case> cases = {
        {local + "/app-signup?email=a@x.com", false, false, LoginState::sign_up},
        {"https://acme.folvanex.example.com/app-signup?email=a@x.com&invitationcode=INV", false, false,
         LoginState::login_with_coordinator},
        {"https://evilfolvanex.example.com/app-signup?email=a@x.com", true, false, std::nullopt},
        {"https://folvanex.example.com.evil.net/app-signup", true, true, LoginState::sign_up},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        ui.logins.clear();
        ui.questions.clear();
        ui.answers = {c.answer};
        deal(c.link);
        EXPECT_EQ(ui.questions.size(), c.asks ? 1 : 0);
        if (c.asks) {
            // The user decides by the host, so the question has to show it.
            EXPECT_TRUE(ui.questions[0].contains(QUrl(c.link).host()));
        }
        ASSERT_EQ(ui.logins.size(), c.state ? 1u : 0u);
        if (c.state) {
            EXPECT_EQ(ui.logins[0].state, c.state);
            EXPECT_EQ(ui.logins[0].server, DeepLinkHandler::linkServer(QUrl(c.link)));
        }
    }
    // The label is the part before the domain, here acme. Where acme runs straight into the domain
    // without a dot there is no label.
    EXPECT_EQ(DeepLinkHandler::serverLabel(QStringLiteral("https://acme.folvanex.example.com")), QStringLiteral("acme"));
    EXPECT_FALSE(DeepLinkHandler::serverLabel(QStringLiteral("acmefolvanex.example.com")));
}

// The link's e-mail decides the path. Ann's own address leads to the join question, the accept
// request and the Workgroup page; a different address leads to signing out and a login filled from
// the link.
TEST_F(DeepLinks, InvitationForTheSignedInUserAsksToJoin)
{
    startSignedIn();
    ui.answers = {true};
    deal(server.baseUrl() + "/app-signup?email=ann@example.com&invitationcode=INV");
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0], "Please confirm you want to join that Workgroup.");
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/acceptManagedUser")), 1);
    EXPECT_EQ(config().getGlobal().selection, QStringLiteral("Workgroup"));

    // Another e-mail: sign out and invite, only on yes.
    ui.questions.clear();
    ui.answers = {false};
    deal(server.baseUrl() + "/app-signup?email=zed@example.com&invitationcode=INV");
    EXPECT_TRUE(config().user());
    ui.answers = {true};
    ui.logins.clear();
    deal(server.baseUrl() + "/app-signup?email=zed@example.com&invitationcode=INV");
    EXPECT_FALSE(config().user());
    ASSERT_FALSE(ui.logins.empty());
    // The last login is read, so one opened earlier by the sign-out would not disturb the check.
    EXPECT_EQ(ui.logins.back().invitationCode, QStringLiteral("INV"));
    EXPECT_EQ(ui.logins.back().email, QStringLiteral("zed@example.com"));
}

TEST_F(DeepLinks, VerificationLinkOnlyForTheServerOfThisRun)
{
    start();
    wire();
    const QString link = "/app-login?verificationcode=123456&email=ann@example.com";
    deal(server.baseUrl() + link);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/getUser")), 0);

    ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    // The sign-in may have asked for the user already, so the next check compares with this count
    // and not with 0.
    const int asked = server.requestCount(QStringLiteral("/api/getUser"));
    // Another host, even one that ends like the server's, is not this run's.
    deal(QStringLiteral("http://x127.0.0.1") + link);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/getUser")), asked);

    Json unverified{{"userId", toStd(ann)}, {"userName", "ann@example.com"}, {"verified", false}};
    // Replaces the server's answer to getUser, so the signed-in account is reported as unverified
    // and the link has a code to ask for.
    server.addFault(QStringLiteral("/api/getUser"), bodyFault(Json{{"code", 200}, {"response", Json::array({unverified})}}));
    ui.logins.clear();
    deal(server.baseUrl() + link);
    ASSERT_EQ(ui.logins.size(), 1u);
    EXPECT_EQ(ui.logins[0].state, LoginState::verify_code);
    EXPECT_EQ(ui.logins[0].verificationCode, QStringLiteral("123456"));
    EXPECT_EQ(ui.logins[0].email, QStringLiteral("ann@example.com"));
}

} // namespace

#include "app/session/state_scope.h"

#include <memory>

namespace {

// Checks that opening a question book sets both holders itself: the book to start, and the flag to
// resume saved data.
TEST_F(DeepLinks, QuestionBookStartsFromTheNamedStateHolders)
{
    startSignedIn();
    StateScope scope;
    navigation->setStateScope(&scope);
    EXPECT_TRUE(scope.resumeWithSavedDataProvider.value());
    EXPECT_FALSE(scope.currentPublishedQuestionBookProvider.value());
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = QStringLiteral("q1");
    auto entry = std::make_shared<QuestionBookWrapper>(book);
    for (int i = 0; i < 2; ++i) {
        runTask(navigation->navigatorToBook(entry));
        EXPECT_TRUE(scope.resumeWithSavedDataProvider.value());
        // Without this the second pass would prove nothing, as the flag is true by default.
        // Lowering it shows that navigatorToBook raises it again at each opening.
        scope.resumeWithSavedDataProvider.set(false); // the start page used it
    }
    EXPECT_EQ(scope.currentPublishedQuestionBookProvider.value(), book);
    EXPECT_EQ(opener.opened, (QStringList{"question", "question"}));
}

} // namespace

// A link to a book prepares its map view before the section page opens, so
// a book shown as a map opens as its player; while a kiosk map view is open
// links are ignored: only the exit code leaves it.
TEST_F(DeepLinks, ABookLinkPreparesItsMapViewAndAKioskIgnoresLinks)
{
    startSignedIn();
    storeBookWithSections();
    auto mapState = std::make_unique<MapViewState>();
    MapViewConfig map;
    map.defaultImage = 2;
    map.exitCode = QStringLiteral("123456");
    // Saved before the link is dealt, because the link has to find the book's map configuration
    // and load it into the state.
    ASSERT_TRUE(MapViewService::saveSync(*book, map));
    const QString id = *book->id;
    deal("folvanex://app-book?id=" + id);
    EXPECT_EQ(opener.opened, QStringList{"book:" + id});
    const MapViewConfigModel &model = MapViewState::get().mapViewConfigModel.value();
    // Fatal on failure, since the next line reads through the model's book.
    ASSERT_TRUE(model.isSet());
    EXPECT_EQ(model.book->id, book->id);
    EXPECT_EQ(MapViewState::get().mapViewFrom.value(), MapViewFrom::Book);
    EXPECT_EQ(MapViewState::get().previewImage.value().imageWidth, 960);

    QWidget kiosk;
    kiosk.show();
    {
        // Links are ignored for as long as this guard lives, so the block's end is what lifts the
        // kiosk.
        KioskGuard guard(&kiosk);
        opener.opened.clear();
        deal("folvanex://app-book?id=" + id);
        EXPECT_TRUE(opener.opened.isEmpty());
        // Nor does a sign-up, an invitation or a verification link close the
        // pages or open the sign-in screen, whatever the user would answer.
        Json unverified{{"userId", toStd(ann)}, {"userName", "ann@example.com"}, {"verified", false}};
        // The same unverified answer that makes a verification link open the login elsewhere, so
        // here only the kiosk can be what stops it.
        server.addFault(QStringLiteral("/api/getUser"), bodyFault(Json{{"code", 200}, {"response", Json::array({unverified})}}));
        ui.pops = 0;
        ui.logins.clear();
        ui.questions.clear();
        for (const QString &link : QStringList{server.baseUrl() + "/app-signup?email=new@example.com",
                                    server.baseUrl() + "/app-signup?email=zed@example.com&invitationcode=INV",
                                    server.baseUrl() + "/app-signup?email=ann@example.com&invitationcode=INV",
                                    server.baseUrl() + "/app-login?verificationcode=123456&email=ann@example.com",
                                    QStringLiteral("folvanex://app-accesscode?code=ABC")}) {
            // Yes is prepared afresh for each link, so a refused question cannot be the reason
            // that nothing happened.
            ui.answers = {true, true, true};
            deal(link);
            EXPECT_EQ(ui.pops, 0) << link.toStdString();
            EXPECT_TRUE(ui.logins.empty()) << link.toStdString();
            EXPECT_TRUE(ui.questions.isEmpty()) << link.toStdString();
        }
        // Still signed in: the invitation for zed, which signs ann out when accepted, had no
        // effect.
        EXPECT_TRUE(config().user());
        EXPECT_NE(config().getGlobal().selection, QStringLiteral("Workgroup"));
        EXPECT_EQ(server.requestCount(QStringLiteral("/api/acceptManagedUser")), 0);
    }
    // The link that was ignored now works. The list holds exactly one opening, so links dealt
    // during the kiosk are dropped and not replayed later.
    deal("folvanex://app-book?id=" + id);
    EXPECT_EQ(opener.opened, QStringList{"book:" + id});
    mapState.reset();
}
