// Two workgroups of one owner are told apart on the sharing screens: the
// share dialog's chips and the Sharing page's chips show each group's name as
// the local server gives it.

#include "workgroups/workgroup_fixture.h"
#include "app/shell/wiring/sharing_wiring.h"

#include "app/sharing/share_dialog.h"
#include "app/sharing/share_item.h"
#include "app/sharing/share_page.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "net/records/sharing_book.h"

#include <QApplication>
#include <QPushButton>

namespace {

using namespace WorkgroupFixture;

class GroupNames : public WorkgroupServerTest {
protected:
    static constexpr const char *kShared = "5B0C1D2E-3F40-4152-8364-758697A8B9C0";
    static constexpr const char *kUnshared = "5B0C1D2E-3F40-4152-8364-758697A8B9C1";

    void SetUp() override
    {
        // Two groups of Ann's: only their names tell them apart.
        Json walk = group("W", ann, Json::array({person(bob, "reader")}));
        walk["name"] = "Walk Team";
        Json readers = group("R", ann, Json::array({person(carl, "reader")}));
        readers["name"] = "Readers";
        server.putWorkgroup(walk);
        server.putWorkgroup(readers);
        server.repository().putBook(ids[ann], Json{{"id", kShared}, {"title", "Walks"}});
        server.repository().putBook(ids[ann], Json{{"id", kUnshared}, {"title", "Recipes"}});
        // Shared with both by the program, which sends what it was offered.
        SharingBook book(ann, {}, QString::fromLatin1(kShared));
        for (const char *id : {"W", "R"}) {
            SharedGroups entry;
            entry.enabled = true;
            entry.groupId = QString::fromLatin1(id);
            entry.groupName = ann;
            entry.permission = 1;
            entry.isWorkgroup = true;
            book.sharedGroups.push_back(entry);
        }
        ASSERT_TRUE(runTask(ApiService::_getInstance().setFolvaneSharing(book, false)).ok());
    }

    static QStringList chipTexts(const ShareDialog &dialog)
    {
        QStringList texts;
        for (const QPushButton *chip : dialog.groupChips()->findChildren<QPushButton *>())
            texts << chip->text();
        texts.sort();
        return texts;
    }
};

} // namespace

TEST_F(GroupNames, TheShareDialogsChipsShowEachGroupsName)
{
    ShareModel model(SharingWiring::server());
    // A book not shared yet: both groups are offered, and a click on one
    // picks that one.
    ShareDialog offer(model, QString::fromLatin1(kUnshared), QStringLiteral("Recipes"), {});
    offer.resize(800, 700);
    offer.show();
    ASSERT_TRUE(waitUntil([&] { return offer.state().candidateGroups.size() == 2u; }));
    ASSERT_TRUE(waitUntil([&] { return chipTexts(offer).size() == 2; }));
    EXPECT_EQ(chipTexts(offer), (QStringList{QStringLiteral("\u2610 Readers"), QStringLiteral("\u2610 Walk Team")}));
    QPushButton *readers = nullptr;
    for (QPushButton *chip : offer.groupChips()->findChildren<QPushButton *>(QStringLiteral("groupChip")))
        if (chip->text().endsWith(QStringLiteral("Readers")))
            readers = chip;
    ASSERT_NE(readers, nullptr);
    // Clicked as its keyboard would: the dialog's add pane need not be open.
    readers->click();
    QApplication::processEvents();
    ASSERT_EQ(offer.state().selectedGroups.size(), 1u);
    EXPECT_EQ(offer.state().selectedGroups.front().groupId, QStringLiteral("R"));

    // The book shared with both: its greyed chips name them too.
    ShareDialog shared(model, QString::fromLatin1(kShared), QStringLiteral("Walks"), {});
    shared.resize(800, 700);
    shared.show();
    ASSERT_TRUE(waitUntil([&] { return shared.state().book.sharedGroups.size() == 2u; }));
    ASSERT_TRUE(waitUntil([&] { return chipTexts(shared).size() == 2; }));
    EXPECT_EQ(chipTexts(shared), (QStringList{QStringLiteral("Readers"), QStringLiteral("Walk Team")}));
}

TEST_F(GroupNames, TheSharingPagesChipsShowEachGroupsName)
{
    SharePagePorts ports = SharingWiring::sharePage();
    ports.localBooks = []() -> QCoro::Task<std::vector<BookWrapperPtr>> { co_return std::vector<BookWrapperPtr>(); };
    SharePage page(std::make_unique<ShareModel>(SharingWiring::server()), ports, {});
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.loads() == 1; }));
    ShareItemList &list = *page.list();
    int row = -1;
    for (int i = 0; i < list.rows()->rowCount(); ++i)
        if (list.rows()->book(i)->uuid == QString::fromLatin1(kShared))
            row = i;
    ASSERT_GE(row, 0);
    ASSERT_TRUE(waitUntil([&] { return list.visualRect(list.rows()->index(row)).height() > 0; }));
    QStringList groups;
    for (const ShareItemGeometry::Chip &chip : list.items()->geometry(row).chips)
        if (chip.group)
            groups << chip.text;
    groups.sort();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Readers"), QStringLiteral("Walk Team")}));
}
