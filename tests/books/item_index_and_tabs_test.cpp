/*
 * Covers two kinds of data that the store keeps for each account: the Item rows about its books
 * and the table of workgroup tabs. Both depend on who is signed in, as Item rows are filtered by
 * the current user id and the tab table takes its name from it. The tests therefore sign in first
 * and switch accounts to show that one account's data stays apart from another's. Rows are written
 * through a batch, through the store or with plain SQL, and are then read back through the store.
 */
#include "store_fixture.h"

namespace {

class ItemIndexTest : public StoreTest {
protected:
    // The user is the account the row belongs to and the owner is whose book it is, so a row with
    // two different ids is a book shared with that user. Leaving out the revision stores none.
    void addItem(const QString &uuid, const QString &user, const std::optional<QString> &owner,
                 std::optional<qint64> revision = std::nullopt)
    {
        ResponseBookDBBean item;
        item.uuid = uuid;
        item.userId = user;
        item.ownerId = owner;
        item.deleted = false;
        item.baseRevision = revision;
        DbBatch batch = runTask(store().getBatch());
        batch.insert("Item", item.toDBJson(), ConflictAlgorithm::Replace);
        runTask(batch.commit());
    }
    // Takes the id first, while the ManagedUserGroup constructor takes the owner first. The
    // group's name stays unset, which the test of older tabs relies on.
    static ManagedUserGroup group(const QString &id, const QString &owner, QStringList books)
    {
        ManagedUserGroup g(owner, id);
        ManagedUser o;
        o.userName = owner;
        g.owner = o;
        g.sharedBooks = std::move(books);
        return g;
    }
};

TEST_F(ItemIndexTest, ItemsOfTheCurrentAccount)
{
    const QString me = uid(100);
    signIn(me);
    addItem(uid(1), me, me, 3);
    addItem(uid(2), me, uid(200));            // shared with me
    addItem(uid(3), me, uid(200));            // shared with me
    addItem(uid(4), uid(300), uid(200), 9);   // another account's row
    addItem(uid(5), me, std::nullopt);

    const auto items = runTask(store().getItems());
    // The row without an owner is listed too, because the user id alone decides whose row it is.
    // Row 4 belongs to another user and is missing.
    EXPECT_EQ(items.keys(), QStringList({uid(1), uid(2), uid(3), uid(5)}));
    EXPECT_EQ(items.value(uid(1)).baseRevision, 3);
    EXPECT_EQ(runTask(store().getBaseRevisionById(uid(1))), 3);
    EXPECT_EQ(runTask(store().getBaseRevisionById(uid(2))), 0); // null
    EXPECT_EQ(runTask(store().getBaseRevisionById(uid(4))), 0); // not mine
    EXPECT_EQ(runTask(store().getBaseRevisionById(uid(9))), 0); // never synchronised
    // Another account's row of a book is not this account's index.
    EXPECT_THROW(runTask(store().getItemById(uid(4))), AppError);
    EXPECT_EQ(runTask(store().getItemById(uid(1))).baseRevision, 3);
    EXPECT_THROW(runTask(store().getItemById(uid(9))), AppError);

    // Returns the ids of books owned by someone else, less the ids passed in. Row 1 is the
    // account's own and row 5 has no owner, so neither appears even when the list passed in is
    // empty.
    EXPECT_EQ(runTask(store().getNotSharedItems({uid(3)})), QStringList({uid(2)}));
    EXPECT_EQ(runTask(store().getNotSharedItems({})), QStringList({uid(2), uid(3)}));

    ResponseBookDBBean changed = items.value(uid(2));
    changed.baseRevision = 7;
    runTask(store().updateItem(changed));
    EXPECT_EQ(runTask(store().getBaseRevisionById(uid(2))), 7);
    // This only sets the flag, and the row can still be read. The row goes away with deleteItem
    // below.
    runTask(store().setItemDelete(uid(2)));
    EXPECT_EQ(runTask(store().getItemById(uid(2))).deleted, true);
    runTask(store().deleteItem(changed));
    runTask(store().deleteItemsById({uid(3), uid(5)}));
    // An empty list deletes nothing, so row 1 is still there afterwards.
    runTask(store().deleteItemsById({}));
    EXPECT_EQ(runTask(store().getItems()).keys(), QStringList({uid(1)}));

    // A revision that is not an integer fails rather than reading as 0.
    db().execute("UPDATE Item SET baseRevision = 'x' WHERE uuid = ?", {uid(1)});
    EXPECT_THROW(runTask(store().getBaseRevisionById(uid(1))), AppError);
}

TEST_F(ItemIndexTest, WorkgroupTabsPerAccount)
{
    signIn(uid(100));
    // The hyphens are removed from the id, leaving a name of letters and digits.
    EXPECT_EQ(store().getTabName(), "TabV2" + QString(uid(100)).remove('-'));
    // This read has to come before the check below, as it is what creates the table.
    EXPECT_TRUE(runTask(store().getTabs()).empty()); // made on first read
    EXPECT_TRUE(db().tableExists(store().getTabName()));

    // The position in the list becomes the stored order, so w3, w1 and w2 get 0, 1 and 2 and come
    // back in that order rather than by id.
    runTask(store().updateTabs({group("w3", "c@x.test", {}), group("w1", "a@x.test", {"B1", "B2"}),
                                group("w2", "b@x.test", {"B3"})}));
    auto tabs = runTask(store().getTabs());
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].workgroupId, "w3");
    EXPECT_EQ(tabs[1].workgroupId, "w1");
    EXPECT_EQ(tabs[1].sharedBooks, QStringList({"B1", "B2"}));
    EXPECT_EQ(tabs[1].owner->userName, "a@x.test");
    EXPECT_EQ(db().queryValue("SELECT manualOrder FROM \"" + store().getTabName() + "\" WHERE workgroupId = 'w2'")
                  ->toInt(),
              2);

    auto moved = tabs[2];
    // An order of -1 sorts before the 0 of w3, so updating this single tab moves it to the front
    // without rewriting the others.
    moved.manualOrder = -1;
    runTask(store().updateTab(moved));
    EXPECT_EQ(runTask(store().getTabs())[0].workgroupId, "w2");

    // Another account has its own table.
    signIn(uid(200));
    EXPECT_TRUE(runTask(store().getTabs()).empty());
    runTask(store().updateTabs({group("x", "x@x.test", {})}));
    // With an id, dropTab removes that account's table even though another account is signed in.
    // Without one, as further down, it removes the current account's table.
    runTask(store().dropTab(uid(100)));
    EXPECT_FALSE(db().tableExists("TabV2" + QString(uid(100)).remove('-')));
    EXPECT_EQ(runTask(store().getTabs()).size(), 1u);
    runTask(store().dropTab());
    EXPECT_FALSE(db().tableExists(store().getTabName()));

    // Nobody signed in: the table named with "null".
    signOut();
    EXPECT_EQ(store().getTabName(), "TabV2null");
    EXPECT_TRUE(runTask(store().getTabs()).empty());
}

TEST_F(ItemIndexTest, TabsStoredBeforeGroupsHadNamesStillLoadAndThenKeepNames)
{
    signIn(uid(100));
    const QString table = "\"" + store().getTabName() + "\"";
    // The table is made by hand before the store first reads it, so getTabs meets an existing
    // table of only these four columns. The workgroupName text comes back as the title while the
    // name stays empty.
    db().execute("CREATE TABLE " + table
                 + " (workgroupId TEXT PRIMARY KEY, workgroupName TEXT, sharedBooks TEXT, manualOrder INTEGER)");
    db().execute("INSERT INTO " + table + " VALUES ('w1', 'a@x.test', 'B1', 0)");
    auto tabs = runTask(store().getTabs());
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_FALSE(tabs[0].name);
    EXPECT_EQ(tabs[0].title(), "a@x.test");
    EXPECT_EQ(tabs[0].sharedBooks, QStringList({"B1"}));

    // The table takes the name from then on, by a whole list as by one tab.
    ManagedUserGroup walk = group("w2", "a@x.test", {});
    walk.name = QStringLiteral("Walk Team");
    runTask(store().updateTabs({tabs[0], walk}));
    tabs = runTask(store().getTabs());
    ASSERT_EQ(tabs.size(), 2u);
    // A tab saved without a name still has none after the table has begun to hold names.
    EXPECT_FALSE(tabs[0].name);
    EXPECT_EQ(tabs[1].title(), "Walk Team");
    tabs[0].name = QStringLiteral("Run Team");
    runTask(store().updateTab(tabs[0]));
    EXPECT_EQ(runTask(store().getTabs())[0].title(), "Run Team");
}

TEST_F(ItemIndexTest, AUserIdThatIsNoUuidNamesNoTable)
{
    const QString hostile = "x\"; DROP TABLE Book; --";
    signIn(hostile);
    // The name itself is refused, so the calls below that need it fail as well. The id contains a
    // double quote, which would end the quoted table name in a statement.
    EXPECT_THROW(store().getTabName(), AppError);
    EXPECT_THROW(runTask(store().getTabs()), AppError);
    EXPECT_THROW(runTask(store().updateTabs({})), AppError);
    runTask(store().dropTab(hostile)); // nothing to drop
    // The UUID is valid except for the newline at its end. The check must cover the whole text, as
    // a pattern ending in $ can match just before a final newline.
    signIn(uid(1) + "\n");
    EXPECT_THROW(runTask(store().getTabs()), AppError);
    EXPECT_TRUE(db().tableExists("Book"));
}

} // namespace
