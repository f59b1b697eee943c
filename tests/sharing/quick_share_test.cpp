/*
 * Checks sharing one book with one typed name, first through QuickShare::share alone and then
 * through the dialog around it. A fake server counts the reads and hands back a preset sharing
 * record, so the tests can tell a refusal made before any request from one made after a failed
 * read. A successful share returns the whole record to send, built from the one that was read. The
 * dialog test changes the server's answer between two presses of Done, which works because the
 * ports look the answer up at each call.
 */
#include "app/kit/controls/input_ahead_widget.h"
#include "app/kit/navigator.h"
#include "app/sharing/quick_share_dialog.h"
#include "sharing/share_page_quick_share.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

SharingUsers user(const QString &name, qint64 permission)
{
    SharingUsers u;
    u.enabled = true;
    u.userName = name;
    u.permission = permission;
    return u;
}

// The ports capture this object's address, so it must outlive whatever holds them and must not be
// moved once ports() was called. In return, a change to `reply` reaches ports already handed out.
struct FakeServer {
    SharingFetch reply;
    int fetches = 0;
    SharingPorts ports()
    {
        SharingPorts p;
        p.signedInUserName = [] { return std::optional<QString>(QStringLiteral("ann@example.com")); };
        p.getSharingBook = [this](QString) -> QCoro::Task<SharingFetch> {
            ++fetches;
            SharingFetch copy = reply;
            co_return copy;
        };
        return p;
    }
};

// Writes each user as "name:permission" in record order, so one comparison covers who is there,
// with which permission and in which place.
QStringList names(const SharingBook &book)
{
    QStringList out;
    for (const SharingUsers &u : book.sharedUsers)
        out << u.userName.value_or(QString()) + QLatin1Char(':') + QString::number(u.permission);
    return out;
}

} // namespace

TEST(QuickShare, RefusesWhatMustNotBeSentWithoutAskingTheServer)
{
    struct Case {
        QString name;
        bool fetchFails;
        bool asks; // the server is asked for the book's sharing
    };
    const Case cases[] = {
        {QString(), false, false},
        {QStringLiteral("   "), false, false},
        {QStringLiteral("ANN@Example.com"), false, false},
        // A failed read is never taken for "shared with nobody".
        {QStringLiteral("bob@example.com"), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A fresh server for each row, so that its count of reads starts at zero.
        FakeServer server;
        server.reply.failed = c.fetchFails;
        const QuickShareOutcome out =
            testing_support::runTask(QuickShare::share(server.ports(), QStringLiteral("B1"), c.name, Permission()));
        EXPECT_FALSE(out.book.has_value());
        EXPECT_FALSE(out.refusal.isEmpty());
        // The count separates the two kinds of refusal: blank names and the owner's own name, in
        // whatever letter case, stop before the read, while the last row is refused because of it.
        EXPECT_EQ(server.fetches, c.asks ? 1 : 0);
    }
}

TEST(QuickShare, AddsTheUserOnceToWhatTheBookHas)
{
    // Shared with nobody: a new record of the owner with the one user.
    FakeServer none;
    none.reply.failed = false;
    // The typed name has a space at each end; the record must hold it trimmed.
    QuickShareOutcome out = testing_support::runTask(
        QuickShare::share(none.ports(), QStringLiteral("B1"), QStringLiteral(" bob@example.com "), Permission(3)));
    ASSERT_TRUE(out.book);
    EXPECT_EQ(out.book->uuid, QStringLiteral("B1"));
    EXPECT_EQ(out.book->owner, QStringLiteral("ann@example.com"));
    EXPECT_EQ(names(*out.book), QStringList{"bob@example.com:3"});
    EXPECT_FALSE(out.book->hasAccessCode());

    // Shared by code and with users: the code is switched off, everything
    // else kept, and a user already there is replaced in place.
    FakeServer shared;
    shared.reply.failed = false;
    SharingBook book(QStringLiteral("ann@example.com"),
                     {user(QStringLiteral("Bob@example.com"), 1), user(QStringLiteral("cy@example.com"), 7)},
                     QStringLiteral("B1"));
    book.enableAccessCode = true;
    book.accessCode = QStringLiteral("AB12-CD34-EF56");
    book.sharingBeginsAt = QStringLiteral("2026-03-01T00:00:00.000000Z");
    shared.reply.book = book;
    out = testing_support::runTask(
        QuickShare::share(shared.ports(), QStringLiteral("B1"), QStringLiteral("bob@example.com"), Permission(5)));
    ASSERT_TRUE(out.book);
    EXPECT_EQ(out.book->enableAccessCode, false);
    EXPECT_EQ(out.book->accessCode, book.accessCode);
    EXPECT_EQ(out.book->sharingBeginsAt, book.sharingBeginsAt);
    EXPECT_EQ(names(*out.book), (QStringList{"bob@example.com:5", "cy@example.com:7"}));

    // A new user goes at the end.
    out = testing_support::runTask(
        QuickShare::share(shared.ports(), QStringLiteral("B1"), QStringLiteral("dee@example.com"), Permission()));
    ASSERT_TRUE(out.book);
    // Bob is back at permission 1 because the server still answers with its first record: share()
    // returns a changed copy and stores nothing. A default Permission() comes out as 1.
    EXPECT_EQ(names(*out.book), (QStringList{"Bob@example.com:1", "cy@example.com:7", "dee@example.com:1"}));
}

TEST(QuickShareDialogs, AFailedReadKeepsTheDialogOpenAndDoneThenClosesWithTheRecord)
{
    Navigator nav;
    nav.resize(900, 700);
    nav.push(new QWidget, Navigator::homeRoute());
    nav.show();
    FakeServer server; // fails until told otherwise
    QStringList alerts;
    QuickSharePorts hooks;
    hooks.alert = [&](QString text) -> QCoro::Task<> {
        alerts << text;
        co_return;
    };
    auto opened = std::make_shared<testing_support::TaskState<std::optional<SharingBook>>>();
    testing_support::drive<std::optional<SharingBook>>(
        QuickShareDialog::open(QStringLiteral("B1"), server.ports(), hooks, &nav), opened);
    // Looked up without waiting, so open() must have put the dialog up by the time drive()
    // returns.
    auto *dialog = qobject_cast<QuickShareDialog *>(nav.topDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->nameField()->field()->setText(QStringLiteral("bob@example.com"));
    dialog->doneButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_FALSE(opened->done);

    // The name field is left alone: the second press must work with the text that survived the
    // failed read.
    server.reply.failed = false;
    dialog->permission().press(Permission::edit);
    dialog->doneButton()->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return opened->done; }));
    // The first half asks whether a result arrived, the second whether it holds a record; the
    // double dereference below needs both.
    ASSERT_TRUE(opened->value && *opened->value);
    EXPECT_EQ(names(**opened->value), QStringList{"bob@example.com:3"});
}
