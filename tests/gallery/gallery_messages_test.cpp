// The group picker of the message screens in both languages: the user's
// workgroups and their members to tick, two of them ticked already, and a
// search that hides the unticked rows without a match but keeps the ticked
// ones.

#include "gallery_fixture.h"

#include "app/messages/select_group_dialog.h"
#include "messages/message_rules.h"

#include <QLineEdit>
#include <QListWidget>

namespace {

ManagedUser galleryMember(const char *userName, const char *first, const char *firstJa, const char *last,
                          const char *lastJa)
{
    ManagedUser m;
    m.userName = QString::fromUtf8(userName);
    m.firstName = sampleText(first, firstJa);
    m.lastName = sampleText(last, lastJa);
    m.state = QStringLiteral("accepted");
    return m;
}

ManagedUserGroup galleryGroup(const char *id, const char *owner, std::vector<ManagedUser> members)
{
    ManagedUserGroup g;
    g.workgroupId = QString::fromUtf8(id);
    ManagedUser o;
    o.userName = QString::fromUtf8(owner);
    g.owner = o;
    g.members = std::move(members);
    return g;
}

std::vector<MessageRules::ReceiverModel> pickerEntries()
{
    std::vector<ManagedUserGroup> joined = {
        galleryGroup("WG-sales", "bob@example.com",
                     {galleryMember("bob@example.com", "Bob", "ボブ", "Berg", "ベルク"),
                      galleryMember("carl@example.com", "Carl", "カール", "Ito", "伊藤")}),
        galleryGroup("WG-training", "dora@example.com",
                     {galleryMember("dora@example.com", "Dora", "ドラ", "Sato", "佐藤"),
                      galleryMember("eve@example.com", "Eve", "イブ", "Kato", "加藤")})};
    // Dora's group has a name of its own; Bob's goes by his address.
    joined[1].name = sampleText("Training Team", "研修チーム");
    const std::vector<ManagedUserGroup> owned = {
        galleryGroup("WG-ann", "ann@example.com",
                     {galleryMember("finn@example.com", "Finn", "フィン", "Mori", "森"),
                      galleryMember("gus@example.com", "Gus", "ガス", "Abe", "阿部")})};
    return MessageRules::buildReceivers(joined, owned, std::nullopt);
}

class MessagesGallery : public GalleryTest {};

TEST_F(MessagesGallery, GroupPicker)
{
    Gallery::inEachLanguage([] {
        const std::vector<MessageRules::ReceiverModel> entries = pickerEntries();
        // The training workgroup and Eve are on the message already.
        std::vector<Receiver> chosen;
        for (const MessageRules::ReceiverModel &entry : entries)
            if (entry.id == QStringLiteral("WG-training") || entry.id == QStringLiteral("eve@example.com"))
                chosen.push_back(entry.toReceiver());
        ASSERT_EQ(chosen.size(), 2u);
        {
            SelectGroupDialog dialog(entries, chosen);
            EXPECT_EQ(dialog.list()->count(), int(entries.size()));
            Gallery::shoot(dialog, QStringLiteral("messages-group-picker"), 500, 620);
        }
        {
            SelectGroupDialog dialog(entries, chosen);
            dialog.searchField()->setText(QStringLiteral("bob"));
            // Bob's workgroup and Bob, and the two ticked rows.
            EXPECT_EQ(dialog.list()->count(), 4);
            Gallery::shoot(dialog, QStringLiteral("messages-group-picker-search"), 500, 620);
        }
    });
}

} // namespace
