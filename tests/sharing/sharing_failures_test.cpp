// Failures of the sharing screens seen as the user sees them, against the
// local server with its faults: what failed is said on screen long enough to
// be read, and the Sharing page keeps its rows through a failed load.

#include "workgroups/workgroup_fixture.h"
#include "kit/ui_fixture.h"

#include "app/kit/dialogs/toast.h"
#include "app/kit/load_failure_bar.h"
#include "app/shell/wiring/sharing_wiring.h"
#include "app/sharing/access_code_item.h"
#include "app/sharing/share_dialog.h"
#include "app/sharing/share_item.h"
#include "app/sharing/share_page.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"

#include <QPushButton>

namespace {

using namespace WorkgroupFixture;

// A book id of the program's form.
const QString bookId = QStringLiteral("6f1c2d3e-0a1b-4c2d-8e3f-000000000b01");

class SharingFailures : public UiTest, public WorkgroupEnv {
protected:
    std::unique_ptr<SharePage> page;

    void TearDown() override
    {
        page.reset();
        UiTest::TearDown();
    }

    // A book of Ann's on the server, shared with Bob.
    void sharedBook(const QString &uuid, const QString &title)
    {
        FolvanexServer::Item item;
        item.uuid = uuid;
        item.ownerId = ids[ann];
        item.metadata = QStringLiteral("{\"title\":\"%1\"}").arg(title);
        server.putItem(item);
        SharingBook book;
        book.uuid = uuid;
        SharingUsers user;
        user.enabled = true;
        user.userName = bob;
        user.permission = 1;
        book.sharedUsers.push_back(user);
        ASSERT_TRUE(runTask(ApiService::_getInstance().setFolvaneSharing(book)).ok());
    }

    // The Sharing page as the program makes it, its errors in the toasts.
    void openPage()
    {
        SharePagePorts ports = SharingWiring::sharePage();
        ports.localBooks = []() -> QCoro::Task<std::vector<BookWrapperPtr>> { co_return std::vector<BookWrapperPtr>(); };
        page = std::make_unique<SharePage>(std::make_unique<ShareModel>(SharingWiring::server()), ports);
        page->resize(900, 600);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->loads() == 1 && !page->loading(); }));
    }

    int rows() const { return page->list()->model()->rowCount(); }

    // Opens the row's share dialog with the mouse and waits for its record.
    ShareDialog *editFirstRow()
    {
        ShareItemList &list = *page->list();
        EXPECT_TRUE(waitUntil([&] { return list.visualRect(list.model()->index(0, 0)).height() > 0; }));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.editRect(0).center());
        EXPECT_TRUE(waitUntil([&] { return top<ShareDialog>() != nullptr; }));
        ShareDialog *dialog = top<ShareDialog>();
        if (dialog)
            EXPECT_TRUE(waitUntil([&] { return dialog->doneButton()->isEnabled(); }));
        // The avatars the member rows ask for cover the window while they
        // come: a click then goes nowhere, as it would for a person.
        QApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return !LoadingManager::isShown(); }));
        return dialog;
    }

    static FolvanexServer::Fault lost(int times)
    {
        FolvanexServer::Fault fault;
        fault.drop = true;
        fault.times = times;
        return fault;
    }
};

} // namespace

// Done with the server refusing, then out of reach: each time the user reads
// why (the server's own words for a 400), the rows stay, and "Try again"
// lists them afresh once the server is back.
TEST_F(SharingFailures, AFailedDoneKeepsTheSharingPageAndTryAgainLoadsItOnceTheServerIsBack)
{
    sharedBook(bookId, QStringLiteral("Walk Guide"));
    openPage();
    ASSERT_EQ(rows(), 1);
    ToastOverlay *toasts = BusyOverlay::installedToasts();
    ASSERT_NE(toasts, nullptr);

    // A 400 whose message names the sharing limit: the server's words, not
    // the fixed text of the limit.
    ShareDialog *dialog = editFirstRow();
    ASSERT_NE(dialog, nullptr);
    FolvanexServer::Fault limit;
    limit.body = Json{{"code", 400}, {"message", "too many book sharings"}};
    server.addFault(QStringLiteral("/api/setFolvaneSharing"), limit);
    errors.clear();
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 2 && !page->loading(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("too many book sharings"))) << errors.front().toStdString();
    EXPECT_FALSE(errors.front().contains(QStringLiteral("maximum number"))) << errors.front().toStdString();
    EXPECT_EQ(toasts->text(), errors.front());
    // Shown long enough to read the sentence.
    EXPECT_GT(toasts->remainingMs(), 3000);
    EXPECT_EQ(rows(), 1);
    toasts->dismiss();

    // The server out of reach: the send and the reload both fail.
    dialog = editFirstRow();
    ASSERT_NE(dialog, nullptr);
    server.addFault(QStringLiteral("/api/setFolvaneSharing"), lost(4));
    server.addFault(QStringLiteral("/api/sortFolvane"), lost(4));
    errors.clear();
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 3 && !page->loading(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("Walk Guide"))) << errors.front().toStdString();
    EXPECT_TRUE(toasts->isShowing());
    EXPECT_GT(toasts->remainingMs(), 3000);
    EXPECT_EQ(rows(), 1);
    ASSERT_EQ(page->model().sharedBooks.size(), 1u);
    EXPECT_EQ(page->model().sharedBooks.front().uuid, bookId);
    LoadFailureBar *bar = page->failureBar();
    ASSERT_FALSE(bar->isHidden());
    const QString prefix = QStringLiteral("The shared books could not be loaded: ");
    EXPECT_TRUE(bar->text().startsWith(prefix)) << bar->text().toStdString();
    EXPECT_GT(bar->text().size(), prefix.size() + 3) << bar->text().toStdString();

    // Still out of reach: trying again says so again, the rows still there.
    QTest::mouseClick(bar->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 4 && !page->loading(); }));
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(rows(), 1);

    // The server is back: the list is loaded again and the line goes.
    server.clearFaults();
    QTest::mouseClick(bar->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 5 && !page->loading(); }));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(rows(), 1);
}

// Generating an access code with the server out of reach tells the user,
// in a toast that stays long enough to be read; the dialog stays as it was.
TEST_F(SharingFailures, GeneratingAnAccessCodeWithoutTheServerSaysSo)
{
    sharedBook(bookId, QStringLiteral("Walk Guide"));
    openPage();
    ShareDialog *dialog = editFirstRow();
    ASSERT_NE(dialog, nullptr);
    dialog->state().setAccessCodeEnabled(true);
    QApplication::processEvents();
    auto *generate = dialog->accessCodeItem()->findChild<QPushButton *>(QStringLiteral("generateAccessCode"));
    ASSERT_NE(generate, nullptr);
    ASSERT_TRUE(waitUntil([&] { return generate->isVisible(); }));
    server.addFault(QStringLiteral("/api/generateAccessCode"), lost(4));
    errors.clear();
    QTest::mouseClick(generate, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_FALSE(errors.front().trimmed().isEmpty());
    ToastOverlay *toasts = BusyOverlay::installedToasts();
    EXPECT_TRUE(toasts->isShowing());
    EXPECT_EQ(toasts->kind(), ToastOverlay::Kind::Error);
    EXPECT_GT(toasts->remainingMs(), 3000);
    EXPECT_FALSE(dialog->state().accessCode.code.has_value());
    EXPECT_EQ(top<ShareDialog>(), dialog);
}
