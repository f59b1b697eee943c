// A sign-in of a second account that does not end signed in (it must verify
// or change its password first) while the first is signed in: the first
// keeps its own session and server, so its synchronisation stays its own,
// and the second still finishes in a session of its own when it goes on.

#include "sign_in_fixture.h"

#include "support/local_books.h"

#include "books/book.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"
#include "base/format_util.h"

#include <functional>

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBob = QStringLiteral("bob@example.com");

// A book only this machine has, with a section not yet sent.
BookPtr storeUnsentBook(const QString &userId)
{
    const QString now = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
    Book::Args args;
    args.title = QStringLiteral("Ann's notes");
    args.updateTime = now;
    args.userId = userId;
    BookPtr book = Book::create(args);
    book->ownerId = userId;
    book->createTime = now;
    book->reorderUpdateTime = now;
    Sections::Args sectionArgs;
    sectionArgs.bookId = book->id;
    sectionArgs.title = QStringLiteral("Chapter");
    sectionArgs.createTime = now;
    sectionArgs.updateTime = now;
    sectionArgs.manualOrder = 0;
    SectionsPtr section = Sections::create(sectionArgs);
    section->reorderUpdateTime = now;
    section->status = 1;
    book->sections = std::vector<SectionsPtr>{section};
    storeBookLocally(book);
    return book;
}

} // namespace

class CrossAccountSignIn : public SignInTest {
protected:
    FolvanexServer other; // Bob's server
    QString ann;
    QString bob;

    void SetUp() override
    {
        SignInTest::SetUp();
        HttpService::useBookStore();
        ASSERT_TRUE(other.start());
        ann = server.addUser(kAnn, QStringLiteral("password1"));
        other.addUser(QStringLiteral("someone@example.com"), QStringLiteral("password0")); // ids unlike Ann's
        bob = other.addUser(kBob, QStringLiteral("password2"));
    }

    // The server and account the program's next request goes to and speaks as.
    QString serverInUse() { return runTask(ApiService::getServerUrl()); }
    std::optional<QString> sessionAccount()
    {
        const auto user = runTask(api().getUser());
        return user ? user->userId : std::nullopt;
    }
};

TEST_F(CrossAccountSignIn, ASecondAccountStillSettingUpLeavesTheFirstsSessionAndServer)
{
    struct Case {
        const char *what;
        std::function<void(FolvanexServer::User &)> state;
        LoginState screen;
        // Goes on with the second sign-in until it is signed in.
        std::function<void()> finish;
    };
    const std::vector<Case> cases = {
        {"not verified", [](FolvanexServer::User &u) { u.verified = false; }, LoginState::verify_code,
         [this] { runTask(flow->submit(other.verifyCodeOf(kBob))); }},
        {"must change its password", [](FolvanexServer::User &u) { u.pwNeedsChanged = true; },
         LoginState::change_password,
         [this] {
             model->newPassword = QStringLiteral("password3");
             model->verifyPassword = QStringLiteral("password3");
             runTask(flow->submit());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(other.editUser(kBob, c.state));
        if (c.screen == LoginState::verify_code)
            other.issueVerifyCode(kBob);

        newDialog();
        fill(LoginState::login, kAnn, QStringLiteral("password1"));
        runTask(flow->submit());
        ASSERT_TRUE(config().user() && config().user()->userId == ann);
        const BookPtr book = storeUnsentBook(ann);

        // Bob signs in on his server, gets as far as his next screen, and
        // the dialog is given up.
        newDialog();
        fill(LoginState::login, kBob, QStringLiteral("password2"));
        runTask(flow->login(other.baseUrl()));
        ASSERT_EQ(model->state, c.screen);
        newDialog();

        EXPECT_EQ(config().user()->userId, ann);
        EXPECT_EQ(serverInUse(), server.baseUrl());
        EXPECT_EQ(sessionAccount(), ann);
        // Ann's synchronisation runs as Ann, on her server.
        other.clearRequests();
        runTask(SynchronizationService::getInstance().synchronizeWithServer());
        EXPECT_TRUE(waitUntil([&] { return server.item(*book->id).has_value(); }))
            << "Ann's book did not reach her account";
        if (const auto item = server.item(*book->id)) {
            EXPECT_EQ(item->ownerId, ann);
        }
        EXPECT_EQ(other.requestCount(QStringLiteral("/api/downloadRepositoryItem")), 0);
        EXPECT_EQ(other.requestCount(QStringLiteral("/api/uploadRepositoryItem")), 0);

        // Bob tries again and this time goes on: he is signed in, in his own
        // session on his own server.
        newDialog();
        fill(LoginState::login, kBob, QStringLiteral("password2"));
        runTask(flow->login(other.baseUrl()));
        ASSERT_EQ(model->state, c.screen);
        const int closedBefore = closes;
        c.finish();
        EXPECT_EQ(closes, closedBefore + 1) << alerts.join(QLatin1Char('/')).toStdString();
        ASSERT_TRUE(config().user());
        EXPECT_EQ(config().user()->userId, bob);
        EXPECT_EQ(serverInUse(), other.baseUrl());
        EXPECT_EQ(sessionAccount(), bob);
        EXPECT_EQ(runTask(store().getCoordinatorUrl()), other.baseUrl());

        // Ready for the next case: Bob is an ordinary account again.
        runTask(account().logout());
        other.editUser(kBob, [](FolvanexServer::User &u) {
            u.verified = true;
            u.pwNeedsChanged = false;
            u.password = QStringLiteral("password2");
            u.passwordHash.clear();
        });
    }
}
