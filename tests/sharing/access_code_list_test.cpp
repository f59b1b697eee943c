// The owner's code list under the share dialog's access-code block, against
// the local server: which rows offer a delete button, what a deletion does
// on the server and in the list, how the list closes; and the block's own
// rules (a dismissed list reports the held code again, the narrow layout,
// a switched-off code keeps nothing).

#include "shell/shell_fixture.h"
#include "app/shell/wiring/sharing_wiring.h"

#include "app/kit/dialogs/popup_group_route.h"
#include "app/kit/navigator.h"
#include "app/sharing/access_code_item.h"
#include "app/sharing/access_code_list_popup.h"
#include "app/sharing/permission_item.h"
#include "base/async.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

class AccessCodeList : public ShellTest {
protected:
    std::unique_ptr<Navigator> navigator;

    void SetUp() override
    {
        ShellTest::SetUp();
        navigator = std::make_unique<Navigator>();
        navigator->resize(900, 700);
        navigator->push(new QWidget, Navigator::homeRoute());
        navigator->show();
    }
    void TearDown() override
    {
        navigator.reset();
        ShellTest::TearDown();
    }
    // Ann signed in, owning `codes`; carol holds `held`.
    void owner(const QStringList &codes, const QStringList &held = {})
    {
        start();
        server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
        server.addUser(QStringLiteral("carol@example.com"), QStringLiteral("pw"));
        server.editUser(QStringLiteral("ann@example.com"), [&](FolvanexServer::User &u) { u.issuedCodes << codes; });
        server.editUser(QStringLiteral("carol@example.com"), [&](FolvanexServer::User &u) { u.accessCodes << held; });
        ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    }
    QStringList serverCodes()
    {
        QStringList out;
        for (const AccessCodeBean &bean : runTask(SharingWiring::server().listAccessCodes()))
            out << bean.code.value_or(QString());
        return out;
    }
    // Opens the list as the block does, under `anchor`.
    std::shared_ptr<testing_support::TaskState<std::optional<QString>>> open(QWidget *anchor,
                                                                             std::optional<QString> current)
    {
        auto state = std::make_shared<testing_support::TaskState<std::optional<QString>>>();
        const SharingPorts ports = SharingWiring::server();
        testing_support::drive<std::optional<QString>>(
            AccessCodeListPopup::open(anchor, runTask(ports.listAccessCodes()), current, ports.removeAccessCode,
                                      navigator.get()),
            state);
        EXPECT_TRUE(waitUntil([&] { return popup() != nullptr; }));
        return state;
    }
    AccessCodeListPopup *popup() const { return navigator->findChild<AccessCodeListPopup *>(); }
};

} // namespace

TEST_F(AccessCodeList, OnlyUnusedCodesOtherThanTheCurrentOneCanBeDeleted)
{
    owner({QStringLiteral("FREE1"), QStringLiteral("HELD2"), QStringLiteral("MINE3"), QStringLiteral("LATE4")},
          {QStringLiteral("HELD2")});
    auto *anchor = new QWidget(navigator->currentPage());
    anchor->setGeometry(100, 50, 600, 200);
    anchor->show();
    const auto closed = open(anchor, QStringLiteral("MINE3"));
    AccessCodeListPopup *list = popup();

    // Placed 270 left of the anchor's right edge, 44 below its top.
    const QPoint anchorAt = anchor->mapTo(navigator.get(), QPoint(0, 0));
    const QRect box = list->geometry().adjusted(4, 4, -4, -4);
    EXPECT_EQ(box.topLeft(), QPoint(anchorAt.x() + 600 - 270, anchorAt.y() + 44));
    EXPECT_EQ(box.width(), AccessCodeListPopup::boxWidth);

    EXPECT_NE(list->deleteButton(QStringLiteral("FREE1")), nullptr);
    EXPECT_NE(list->deleteButton(QStringLiteral("LATE4")), nullptr);
    EXPECT_EQ(list->deleteButton(QStringLiteral("HELD2")), nullptr);
    EXPECT_EQ(list->deleteButton(QStringLiteral("MINE3")), nullptr);
    auto *using_ = list->row(QStringLiteral("HELD2"))->findChild<QLabel *>(QStringLiteral("usedBy"));
    ASSERT_NE(using_, nullptr);
    EXPECT_EQ(using_->text(), QStringLiteral("1 using"));
    // The current code has the check mark; a used one an empty cell.
    auto *current = list->row(QStringLiteral("MINE3"))->findChild<QLabel *>(QStringLiteral("currentMark"));
    auto *held = list->row(QStringLiteral("HELD2"))->findChild<QLabel *>(QStringLiteral("currentMark"));
    ASSERT_NE(current, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(current->pixmap().isNull());
    EXPECT_TRUE(held->pixmap().isNull());

    // Deleted on the server and from the list; the list stays open.
    list->deleteButton(QStringLiteral("FREE1"))->click();
    ASSERT_TRUE(waitUntil([&] { return list->row(QStringLiteral("FREE1")) == nullptr; }));
    EXPECT_FALSE(serverCodes().contains(QStringLiteral("FREE1")));
    EXPECT_EQ(list->codes().size(), 3u);
    EXPECT_FALSE(closed->done);

    // Taken into use since the list was fetched: the server refuses, the row
    // stays.
    server.editUser(QStringLiteral("carol@example.com"),
                    [](FolvanexServer::User &u) { u.accessCodes << QStringLiteral("LATE4"); });
    runTask(list->removeCode(QStringLiteral("LATE4")));
    EXPECT_NE(list->row(QStringLiteral("LATE4")), nullptr);
    EXPECT_TRUE(serverCodes().contains(QStringLiteral("LATE4")));

    // A tap on a row closes the list with its code.
    QTest::mouseClick(list->row(QStringLiteral("HELD2")), Qt::LeftButton, {}, QPoint(120, 20));
    ASSERT_TRUE(waitUntil([&] { return closed->done; }));
    EXPECT_EQ(*closed->value, QStringLiteral("HELD2"));
}

TEST_F(AccessCodeList, DeletingTheLastCodeLeavesTheGenerateLineWhichClosesWithNothing)
{
    owner({QStringLiteral("ONLY1")});
    const auto closed = open(navigator->currentPage(), std::nullopt);
    AccessCodeListPopup *list = popup();
    EXPECT_EQ(list->emptyLine(), nullptr);
    list->deleteButton(QStringLiteral("ONLY1"))->click();
    ASSERT_TRUE(waitUntil([&] { return list->emptyLine() != nullptr; }));
    EXPECT_TRUE(serverCodes().isEmpty());
    EXPECT_EQ(qobject_cast<QLabel *>(list->emptyLine())->text(), ShareDialogState::noCodeText());
    QTest::mouseClick(list->emptyLine(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed->done; }));
    EXPECT_FALSE(*closed->value);
}

TEST_F(AccessCodeList, TheBlockReportsTheHeldCodeWhenTheListIsDismissed)
{
    owner({QStringLiteral("HELD1"), QStringLiteral("NEXT2")});
    ShareModel model(SharingWiring::server());
    ShareDialogState state(model, std::nullopt, std::nullopt);
    auto *item = new AccessCodeItem(state, {}, navigator->currentPage());
    item->setGeometry(0, 0, 800, 300);
    state.setAccessCodeEnabled(true);
    item->refresh(false);
    item->show();
    int reported = 0;
    QObject::connect(&state, &ShareDialogState::changed, [&] { ++reported; });

    // A tap beside the list with no code held reports nothing.
    auto dismiss = [&] {
        ASSERT_TRUE(waitUntil([&] { return popup() != nullptr && popup()->isVisible(); }));
        QTest::mouseClick(navigator->topDialog(), Qt::LeftButton, {}, QPoint(5, 690));
    };
    QTest::mouseClick(item->codeButton(), Qt::LeftButton);
    dismiss();
    ASSERT_TRUE(waitUntil([&] { return popup() == nullptr; }));
    QTest::qWait(50);
    EXPECT_EQ(reported, 0);
    EXPECT_FALSE(state.accessCode.code);

    // Chosen from the list, then dismissed: the same code is reported again.
    fireAndForget(item->chooseCode());
    ASSERT_TRUE(waitUntil([&] { return popup() != nullptr && popup()->row(QStringLiteral("NEXT2")); }));
    QTest::mouseClick(popup()->row(QStringLiteral("NEXT2")), Qt::LeftButton, {}, QPoint(100, 20));
    ASSERT_TRUE(waitUntil([&] { return state.accessCode.code == QStringLiteral("NEXT2"); }));
    EXPECT_EQ(reported, 1);
    ASSERT_TRUE(waitUntil([&] { return popup() == nullptr; }));
    fireAndForget(item->chooseCode());
    dismiss();
    ASSERT_TRUE(waitUntil([&] { return reported == 2; }));
    EXPECT_EQ(state.accessCode.code, QStringLiteral("NEXT2"));
    ASSERT_TRUE(waitUntil([&] { return item->highlight() == 0.0; }));
}

TEST_F(AccessCodeList, TheBlockLaysOutNarrowAndKeepsNothingWhenSwitchedOff)
{
    ShareModel model(SharingPorts{});
    ShareDialogState state(model, std::nullopt, std::nullopt);
    AccessCodeItem item(state, {});
    state.setAccessCodeEnabled(true);
    item.resize(500, 300);
    item.refresh(true);
    item.show();
    QCoreApplication::processEvents();
    // Narrow: the permission control and the menu go under their labels.
    const QPoint narrowPermission = item.permission()->mapTo(item.body(), QPoint(0, 0));
    const QPoint narrowScope = item.scopeButton()->mapTo(item.body(), QPoint(0, 0));
    item.resize(800, 300);
    item.refresh(false);
    QCoreApplication::processEvents();
    const QPoint widePermission = item.permission()->mapTo(item.body(), QPoint(0, 0));
    const QPoint wideScope = item.scopeButton()->mapTo(item.body(), QPoint(0, 0));
    EXPECT_GT(item.body()->height(), 0);
    // Wide rows are shorter: label and control on one line.
    EXPECT_LT(widePermission.y(), narrowPermission.y());
    EXPECT_LT(wideScope.y(), narrowScope.y());

    // Whatever a switched-off record holds is gone at the next build.
    state.accessCode.enabled = false;
    state.accessCode.code = QStringLiteral("LEFT");
    state.accessCode.permission = Permission(7);
    state.accessCode.sharableTo = QStringLiteral("all");
    item.refresh(false);
    EXPECT_FALSE(state.accessCode.code);
    EXPECT_EQ(state.accessCode.permission.permission, Permission::view);
    EXPECT_EQ(state.accessCode.sharableTo, QStringLiteral("none"));
    EXPECT_FALSE(item.body()->isVisible());
}

// A code that other books of the owner are shared by says, in its row, that
// deleting it stops their sharing: read from the books the sharing page
// listed, leaving out the books of this dialog.
TEST_F(AccessCodeList, ARowSaysWhenDeletingItsCodeStopsOtherBooksBeingShared)
{
    owner({QStringLiteral("FREE1"), QStringLiteral("ONE2"), QStringLiteral("HERE3"), QStringLiteral("MINE4")});
    ShareModel model(SharingWiring::server());
    const auto book = [](const char *uuid, const char *code) {
        SharingBook b;
        b.uuid = QString::fromLatin1(uuid);
        b.accessCode = QString::fromLatin1(code);
        return b;
    };
    model.sharedBooks = {book("B1", "FREE1"), book("B2", "FREE1"), book("B3", "ONE2"), book("THIS", "HERE3"),
                         book("B5", "MINE4")};
    ShareDialogState state(model, QStringLiteral("THIS"), QStringLiteral("T"));
    auto *anchor = new QWidget(navigator->currentPage());
    anchor->setGeometry(100, 50, 600, 200);
    anchor->show();
    fireAndForget([](ShareDialogState &s, QWidget *a) -> QCoro::Task<> {
        co_await AccessCodeItem::popupCodeList(s, a, QStringLiteral("MINE4"));
    }(state, anchor));
    ASSERT_TRUE(waitUntil([&] { return popup() != nullptr && popup()->row(QStringLiteral("FREE1")); }));
    AccessCodeListPopup *list = popup();
    const auto note = [&](const char *code) {
        auto *label = qobject_cast<QLabel *>(list->otherBooksNote(QString::fromLatin1(code)));
        return label ? label->text() : QString();
    };
    // (The test program loads no catalogue: the English forms are the
    // source's.)
    EXPECT_EQ(note("FREE1"), QStringLiteral("Deleting it stops sharing 2 other book(s)"));
    EXPECT_EQ(note("ONE2"), QStringLiteral("Deleting it stops sharing 1 other book(s)"));
    // This dialog's own book is not another; the current code has no delete.
    EXPECT_EQ(note("HERE3"), QString());
    EXPECT_EQ(note("MINE4"), QString());
    EXPECT_NE(list->deleteButton(QStringLiteral("HERE3")), nullptr);
    QTest::mouseClick(navigator->topDialog(), Qt::LeftButton, {}, QPoint(5, 690));
    ASSERT_TRUE(waitUntil([&] { return popup() == nullptr; }));
}

// Ten thousand codes from the server: the list makes a bounded number of
// rows and says how many more there are.
TEST_F(AccessCodeList, AHostileNumberOfCodesMakesBoundedRows)
{
    QStringList codes;
    for (int i = 0; i < 10000; ++i)
        codes << QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0'));
    owner(codes);
    auto *anchor = new QWidget(navigator->currentPage());
    anchor->setGeometry(100, 50, 600, 200);
    anchor->show();
    open(anchor, std::nullopt);
    AccessCodeListPopup *list = popup();
    EXPECT_EQ(list->codes().size(), 10000u);
    EXPECT_EQ(list->rowsShown(), AccessCodeListPopup::maxRows);
    auto *more = qobject_cast<QLabel *>(list->moreLine());
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("… and %1 more").arg(10000 - AccessCodeListPopup::maxRows));
    EXPECT_LE(list->findChildren<QWidget *>().size(), 12 * AccessCodeListPopup::maxRows);
    EXPECT_EQ(list->boxHeight(), AccessCodeListPopup::maxHeight);
    // The first rows are there to choose from.
    EXPECT_NE(list->row(QStringLiteral("C00000")), nullptr);
    QTest::mouseClick(navigator->topDialog(), Qt::LeftButton, {}, QPoint(5, 690));
    ASSERT_TRUE(waitUntil([&] { return popup() == nullptr; }));
}
