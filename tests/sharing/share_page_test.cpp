#include "app/kit/navigator.h"
#include "app/sharing/share_page.h"
#include "base/loading_manager.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QTest>

namespace {

SharingBook record(const QString &uuid, const QString &owner, bool shared, const QString &title = QString())
{
    SharingBook book;
    book.uuid = uuid;
    book.owner = owner;
    book.title = title.isEmpty() ? uuid : title;
    book.description = QStringLiteral("About ") + uuid;
    if (shared) {
        SharingUsers user;
        user.userName = QStringLiteral("bob@example.com");
        book.sharedUsers.push_back(user);
    }
    return book;
}

BookWrapperPtr localBook(const QString &id, const QString &title)
{
    Book::Args args;
    args.id = id;
    args.title = title;
    return std::make_shared<NormalBookWrapper>(Book::create(args));
}

// The server as the page sees it: the owner's list and the sends.
struct FakeSharing {
    std::optional<std::vector<SharingBook>> list;
    std::vector<BookWrapperPtr> local;
    QStringList refused; // ids whose send is refused
    QStringList sent;
    std::vector<SharingBook> sentRecords;

    SharingPorts ports()
    {
        SharingPorts p;
        p.signedInUserName = [] { return std::optional<QString>(QStringLiteral("ann@example.com")); };
        p.setSharing = [this](SharingBook book) -> QCoro::Task<ResponseBean> {
            sent << book.uuid.value_or(QString());
            sentRecords.push_back(book);
            ResponseBean reply;
            reply.code = refused.contains(book.uuid.value_or(QString())) ? 400 : 200;
            co_return reply;
        };
        return p;
    }
    SharePagePorts pagePorts()
    {
        SharePagePorts p;
        p.listSharing = [this]() -> QCoro::Task<std::optional<std::vector<SharingBook>>> {
            auto copy = list;
            co_return copy;
        };
        p.localBooks = [this]() -> QCoro::Task<std::vector<BookWrapperPtr>> {
            auto copy = local;
            co_return copy;
        };
        return p;
    }
};

QStringList ids(const std::vector<SharingBook> &books)
{
    QStringList out;
    for (const SharingBook &b : books)
        out << b.uuid.value_or(QString());
    return out;
}

} // namespace

TEST(SharePageLogic, JoinsTheOwnersRecordsToTheLocalBooks)
{
    FakeSharing server;
    SharingBook byCode = record(QStringLiteral("C"), QStringLiteral("ann@example.com"), false);
    byCode.accessCode = QStringLiteral("AB12");
    SharingBook emptyCode = record(QStringLiteral("E"), QStringLiteral("ann@example.com"), false);
    emptyCode.accessCode = QString();
    server.list = std::vector<SharingBook>{
        record(QStringLiteral("A"), QStringLiteral("ann@example.com"), true),
        record(QStringLiteral("X"), QStringLiteral("bob@example.com"), true), // another owner's
        record(QStringLiteral("Y"), QStringLiteral("Ann@example.com"), true), // case differs
        byCode,
        emptyCode,
        record(QStringLiteral("M"), QStringLiteral("ann@example.com"), true, QStringLiteral("Missing here")),
    };
    server.local = {localBook(QStringLiteral("A"), QStringLiteral("Local A")),
                    localBook(QStringLiteral("C"), QStringLiteral("Local C")),
                    localBook(QStringLiteral("E"), QStringLiteral("Local E"))};
    ShareModel model(server.ports());
    SharePageLogic logic(model, server.pagePorts());
    ASSERT_TRUE(testing_support::runTask(logic.getSharingBooks()));
    EXPECT_EQ(ids(model.sharedBooks), (QStringList{"A", "C", "M"}));
    EXPECT_EQ(ids(model.notSharedBooks), QStringList{"E"});
    EXPECT_EQ(model.sharedBooks[0].bookWrapper, server.local[0]);
    // A book this machine lacks: a placeholder from the server's record.
    const auto *missing = dynamic_cast<NormalBookWrapper *>(model.sharedBooks[2].bookWrapper.get());
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->book->id, QStringLiteral("M"));
    EXPECT_EQ(missing->book->title(), QStringLiteral("Missing here"));
    EXPECT_EQ(missing->book->description(), QStringLiteral("About M"));

    // A failed list leaves both lists empty and says so.
    server.list.reset();
    EXPECT_FALSE(testing_support::runTask(logic.getSharingBooks()));
    EXPECT_TRUE(model.sharedBooks.empty());
    EXPECT_TRUE(model.notSharedBooks.empty());
}

TEST(SharePageLogic, SettingsForSeveralBooksReachEveryBookAndTheFailuresAreReported)
{
    FakeSharing server;
    server.refused = {QStringLiteral("B")};
    ShareModel model(server.ports());
    SharePageLogic logic(model, server.pagePorts());
    int notified = 0;
    QObject::connect(&model, &ShareModel::changed, [&] { ++notified; });

    // Only the settings: nothing is sent, nothing reloads.
    EXPECT_TRUE(testing_support::runTask(logic.updateBooks({SharingBook()})).isEmpty());
    EXPECT_TRUE(server.sent.isEmpty());
    EXPECT_EQ(notified, 0);

    SharingBook settings;
    settings.enableAccessCode = true;
    settings.accessCode = QStringLiteral("AB12");
    const QStringList failed = testing_support::runTask(logic.updateBooks(
        {settings, record(QStringLiteral("A"), {}, false, QStringLiteral("Book A")),
         record(QStringLiteral("B"), {}, false, QStringLiteral("Book B")),
         record(QStringLiteral("C"), {}, false, QStringLiteral("Book C"))}));
    // The refusal for B does not keep C from its settings.
    EXPECT_EQ(server.sent, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(failed, QStringList{"Book B"});
    for (const SharingBook &sent : server.sentRecords)
        EXPECT_EQ(sent.accessCode, QStringLiteral("AB12"));
    EXPECT_EQ(notified, 1);
}

TEST(SharePages, StoppingAllSharingAsksFirstAndReportsARefusal)
{
    LoadingManager loading;
    Navigator nav;
    FakeSharing server;
    server.list = std::vector<SharingBook>{record(QStringLiteral("A"), QStringLiteral("ann@example.com"), true)};
    server.local = {localBook(QStringLiteral("A"), QStringLiteral("Local A"))};
    std::deque<bool> answers{false, true, true};
    QStringList asked;
    QStringList reports;
    SharePageHooks hooks;
    hooks.confirmStop = [&](QString title) -> QCoro::Task<bool> {
        asked << title;
        const bool yes = answers.front();
        answers.pop_front();
        co_return yes;
    };
    hooks.report = [&](QString text) { reports << text; };
    SharePage page(std::make_unique<ShareModel>(server.ports()), server.pagePorts(), hooks);
    page.resize(900, 600);
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 1; }));
    EXPECT_EQ(page.list()->model()->rowCount(), 1);
    EXPECT_EQ(LoadingManager::count(), 0);

    // Declined: nothing is sent.
    testing_support::runTask(page.stopRow(0));
    EXPECT_EQ(asked, QStringList{"Local A"});
    EXPECT_TRUE(server.sent.isEmpty());

    // Refused by the server: said, and the page reloads.
    server.refused = {QStringLiteral("A")};
    testing_support::runTask(page.stopRow(0));
    ASSERT_EQ(server.sentRecords.size(), 1u);
    EXPECT_TRUE(server.sentRecords[0].sharedUsers.empty());
    EXPECT_FALSE(server.sentRecords[0].hasAccessCode());
    EXPECT_EQ(reports.size(), 1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 2; }));

    // A load that fails: no rows, the overlay gone at once, the user told.
    server.list.reset();
    page.reload();
    ASSERT_TRUE(testing_support::waitUntil([&] { return page.loads() == 3; }));
    EXPECT_EQ(page.list()->model()->rowCount(), 0);
    EXPECT_EQ(LoadingManager::count(), 0);
    EXPECT_EQ(reports.size(), 2);
}

TEST(SharePages, TheColumnHeaderNeedsSixHundredPixels)
{
    FakeSharing server;
    server.list = std::vector<SharingBook>{};
    SharePage page(std::make_unique<ShareModel>(server.ports()), server.pagePorts());
    page.show();
    page.resize(599, 600);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.columnHeader()->isVisible());
    page.resize(600, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.columnHeader()->isVisible());
}
