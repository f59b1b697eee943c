/*
 * Runs the account side of the store on a real books.db in a temporary folder, with secure storage
 * replaced by one in memory that can be told to fail. Passwords end up in secure storage, while
 * the Encryption row holds only the key they are found under. Secrets that older files hold in
 * plain form move on upgrade or on first read, and the raw database files are then searched for
 * leftovers. A test that needs an old file must create it before its first use of the store, which
 * opens and upgrades it.
 */
#include "support/memory_secure_storage.h"
#include "old_books_db.h"
#include "store_fixture.h"

#include <QDirIterator>
#include <QFile>

namespace {

// Tests look into `secrets->values` to see what was really stored, and set `secrets->failing` to
// make secure storage refuse its work.
class UsersTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        secrets = MemorySecureStorage::install();
    }
    void TearDown() override
    {
        StoreTest::TearDown();
        // The replacement is set through a static call, so it would otherwise carry over into
        // later tests of the same process.
        SecureStorage::setStorageForTesting(nullptr);
    }

    static UserBean user(const QString &id, const QString &name, const QString &first = "F")
    {
        UserBean u;
        u.userId = id;
        u.userName = name;
        u.firstName = first;
        u.lastName = QStringLiteral("L");
        u.url = QStringLiteral("https://server.test");
        return u;
    }
    // A missing row and a NULL value both read as an empty string, so an empty result means that
    // neither a key nor a password is recorded.
    QString encryptionValue(const QString &id)
    {
        return db().queryValue("SELECT value FROM Encryption WHERE id = ?", {id}).value_or(QVariant()).toString();
    }
    // Whether any file of the database (main file, log, shared memory)
    // holds the bytes, once the store has let go of it.
    bool databaseFilesContain(const QByteArray &bytes)
    {
        core.restart();
        QDirIterator it(FileUtil::appSupportPath, {"books.db*"}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            // Raw bytes are compared, so text of a changed or deleted row that lingers in unused
            // space counts too, which no SQL query would show.
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes))
                return true;
        }
        return false;
    }

    MemorySecureStorage *secrets = nullptr;
};

TEST_F(UsersTest, InsertingAgainUpdatesTheRecordAndKeepsTheFetchTimes)
{
    // The two time setters below write to the row of the signed-in account; without a sign-in they
    // would match no row.
    signIn(uid(1));
    runTask(store().insertUser(user(uid(1), "b@x.test", "First")));
    runTask(store().setLastFetch());
    runTask(store().setLastAPICall());
    const auto before = db().queryFirst("SELECT lastFetch, lastAPICall FROM User");
    // Guards the comparison further down: two rows of NULL times would be equal as well.
    ASSERT_FALSE(before->isNull("lastFetch"));

    runTask(store().insertUser(user(uid(1), "b@x.test", "Changed")));
    // A record holding only some fields changes only their columns.
    UserBean tabsOnly;
    tabsOnly.userId = uid(1);
    tabsOnly.ignoreTabs = QStringList{"w1", "w2"};
    runTask(store().insertUser(tabsOnly));

    const UserBean stored = runTask(store().getUser(uid(1)));
    EXPECT_EQ(stored.firstName, "Changed");
    EXPECT_EQ(stored.userName, "b@x.test");
    EXPECT_EQ(stored.ignoreTabs, QStringList({"w1", "w2"}));
    // Had insertUser replaced the row instead of updating it, these two columns, which the record
    // does not carry, would have been lost.
    EXPECT_EQ(db().queryFirst("SELECT lastFetch, lastAPICall FROM User"), before);
    EXPECT_EQ(runTask(store().getLastFetch()), before->value("lastFetch").toString());
}

TEST_F(UsersTest, ListingAndLookingUpAccounts)
{
    runTask(store().insertUser(user(uid(1), "c@x.test")));
    runTask(store().insertUser(user(uid(2), "a@x.test")));
    runTask(store().insertUser(user(uid(3), "b@x.test")));
    QStringList names;
    for (const UserBean &u : runTask(store().getUsers()))
        names << *u.userName;
    // Inserted as c, a, b with rising ids, so this order can only come from sorting by user name.
    EXPECT_EQ(names, QStringList({"a@x.test", "b@x.test", "c@x.test"}));
    EXPECT_EQ(runTask(store().getUserByEmail("b@x.test"))->userId, uid(3));
    EXPECT_FALSE(runTask(store().getUserByEmail("nobody@x.test")));
    // Pasted into the statement, this text would match every row; taken as a plain address it
    // matches none.
    EXPECT_FALSE(runTask(store().getUserByEmail("' OR 1=1 --")));
    // An unknown id throws, while an unknown address above gives an empty result.
    EXPECT_THROW(runTask(store().getUser(uid(9))), AppError);
}

TEST_F(UsersTest, CurrentUserWritesTouchOnlyTheSignedInAccount)
{
    runTask(store().insertUser(user(uid(1), "a@x.test")));
    runTask(store().insertUser(user(uid(2), "b@x.test")));
    // Nobody signed in: no row matches.
    runTask(store().setUrl("https://nobody.test"));
    runTask(store().setLastFetch());
    // An empty result covers two cases: nobody signed in, as here, and an account that has never
    // fetched, as below.
    EXPECT_FALSE(runTask(store().getLastFetch()));
    EXPECT_EQ(db().queryValue("SELECT count(*) FROM User WHERE url = 'https://nobody.test'")->toInt(), 0);

    signIn(uid(2));
    EXPECT_FALSE(runTask(store().getLastFetch())); // never fetched
    runTask(store().setUrl("https://two.test"));
    runTask(store().setLastFetch());
    EXPECT_EQ(runTask(store().getUser(uid(2))).url, "https://two.test");
    EXPECT_EQ(runTask(store().getUser(uid(1))).url, "https://server.test");
    const auto fetched = runTask(store().getLastFetch());
    ASSERT_TRUE(fetched);
    // The time is UTC text, as the Z says, with three zeros right before it whatever the clock
    // shows.
    EXPECT_TRUE(fetched->endsWith("000Z"));
    // The fetch time belongs to the account and not to the store, so changing accounts must not
    // show that of uid(2).
    signIn(uid(1));
    EXPECT_FALSE(runTask(store().getLastFetch()));
}

TEST_F(UsersTest, PasswordsLiveInSecureStorageOnly)
{
    // An account without a stored password reads as an empty string and is no error.
    EXPECT_EQ(runTask(store().getPassword(uid(1))), "");
    runTask(store().setPassword("s3cret!", uid(1)));
    EXPECT_EQ(runTask(store().getPassword(uid(1))), "s3cret!");
    // The prefix and the account id form the entry's name in secure storage, and the Encryption
    // row holds this same name.
    const QString key = "FOLVANEXSECURESTORAGE-" + uid(1);
    EXPECT_EQ(encryptionValue(uid(1)), key);
    EXPECT_EQ(secrets->values.value(key), "s3cret!");

    // Unreadable storage reads as no password.
    secrets->failing = true;
    EXPECT_EQ(runTask(store().getPassword(uid(1))), "");
    // And a password that cannot be stored is not written anywhere else.
    EXPECT_THROW(runTask(store().setPassword("other", uid(2))), SecureStorageException);
    // The failed call leaves no row at all, neither the plain password nor a key that leads
    // nowhere.
    EXPECT_EQ(encryptionValue(uid(2)), "");
}

TEST_F(UsersTest, PlainPasswordInARowMovesOnFirstRead)
{
    const QByteArray plain = "plain-pw-Zq81xv";
    // Written past the store, because setPassword would leave only a key in the row.
    db().execute("INSERT INTO Encryption (id, value) VALUES (?, ?)", {uid(1), QString::fromLatin1(plain)});
    // Until secure storage can take it, it stays and is still usable.
    secrets->failing = true;
    EXPECT_EQ(runTask(store().getPassword(uid(1))), QString::fromLatin1(plain));
    EXPECT_EQ(encryptionValue(uid(1)), QString::fromLatin1(plain));

    secrets->failing = false;
    // Reading has a side effect here: it returns the password and also moves it, after which the
    // row holds the key.
    EXPECT_EQ(runTask(store().getPassword(uid(1))), QString::fromLatin1(plain));
    EXPECT_EQ(encryptionValue(uid(1)), "FOLVANEXSECURESTORAGE-" + uid(1));
    EXPECT_EQ(secrets->values.value("FOLVANEXSECURESTORAGE-" + uid(1)), QString::fromLatin1(plain));
    // This read finds a key in the row and has to follow it to the same password.
    EXPECT_EQ(runTask(store().getPassword(uid(1))), QString::fromLatin1(plain));
    // Overwriting the row is not enough, since the old text could remain in the log or in free
    // space. The search restarts the core, so it comes last.
    EXPECT_FALSE(databaseFilesContain(plain));
}

TEST_F(UsersTest, UpgradeMovesPasswordsOutOfTheFile)
{
    const QByteArray plain = "v5-plain-password-Kx7";
    // Version 5 gives the old Item table and no indexes or parked tables, but keeps ignoreTabs.
    // The file has to exist before the first db() call.
    OldBooksDb::create(dbPath(), 5);
    {
        // The block ends this connection before the store opens the same file.
        auto old = SqliteDatabase::open(dbPath());
        // One row of each kind: a plain password and a key whose password has already moved. Taken
        // for a password, the key would overwrite the real one in secure storage.
        old->execute("INSERT INTO Encryption (id, value) VALUES (?, ?)", {uid(1), QString::fromLatin1(plain)});
        old->execute("INSERT INTO Encryption (id, value) VALUES (?, ?)", {uid(2), "FOLVANEXSECURESTORAGE-" + uid(2)});
    }
    secrets->values.insert("FOLVANEXSECURESTORAGE-" + uid(2), "already-moved");
    // This first db() call runs the upgrade from 5 to 9. The checks on uid(1) read the table and
    // the storage directly, so no getPassword call can have done the move.
    EXPECT_EQ(db().userVersion(), 9);
    EXPECT_EQ(encryptionValue(uid(1)), "FOLVANEXSECURESTORAGE-" + uid(1));
    EXPECT_EQ(secrets->values.value("FOLVANEXSECURESTORAGE-" + uid(1)), QString::fromLatin1(plain));
    EXPECT_EQ(runTask(store().getPassword(uid(2))), "already-moved");
    EXPECT_FALSE(databaseFilesContain(plain));
}

TEST_F(UsersTest, FailingSecureStorageDoesNotStopTheUpgrade)
{
    OldBooksDb::create(dbPath(), 3);
    {
        auto old = SqliteDatabase::open(dbPath());
        old->execute("INSERT INTO Encryption (id, value) VALUES (?, 'pw')", {uid(1)});
    }
    // Set before the first db() call, so that the upgrade itself meets the failure.
    secrets->failing = true;
    EXPECT_EQ(db().userVersion(), 9);
    EXPECT_EQ(encryptionValue(uid(1)), "pw");
    secrets->failing = false;
    // The file is already at version 9, so the upgrade step is not there to try again; the first
    // read does the move instead.
    EXPECT_EQ(runTask(store().getPassword(uid(1))), "pw");
    EXPECT_EQ(encryptionValue(uid(1)), "FOLVANEXSECURESTORAGE-" + uid(1));
}

TEST_F(UsersTest, DeletingAnAccountRemovesItsRowsPasswordAndOldTabTable)
{
    signIn(uid(1));
    runTask(store().insertUser(user(uid(1), "a@x.test")));
    runTask(store().insertUser(user(uid(2), "b@x.test")));
    runTask(store().setPassword("one", uid(1)));
    runTask(store().setPassword("two", uid(2)));
    // The table name is a prefix and the id without its dashes: uid(1) gives
    // Tab00000000000040008000000000000001.
    const QString own = "Tab" + QString(uid(1)).remove('-');
    const QString other = "Tab" + QString(uid(2)).remove('-');
    const QString ownV2 = "TabV2" + QString(uid(1)).remove('-');
    for (const QString &t : {own, other, ownV2})
        db().execute("CREATE TABLE \"" + t + "\" (workgroupId TEXT PRIMARY KEY)");

    runTask(store().deleteUser(uid(2)));
    EXPECT_THROW(runTask(store().getUser(uid(2))), AppError);
    EXPECT_EQ(runTask(store().getPassword(uid(2))), "");
    // getPassword would also return an empty string if only the row were gone, so the entry in
    // secure storage is checked by itself.
    EXPECT_FALSE(secrets->values.contains("FOLVANEXSECURESTORAGE-" + uid(2)));
    EXPECT_FALSE(db().tableExists(other));
    // The signed-in account keeps everything.
    EXPECT_TRUE(db().tableExists(own));
    EXPECT_TRUE(db().tableExists(ownV2));
    EXPECT_EQ(runTask(store().getPassword(uid(1))), "one");

    // An id that could not name a table drops nothing and still removes rows.
    db().execute("INSERT INTO User (userId) VALUES ('x\"; DROP TABLE Book; --')");
    // A table name cannot be bound as a parameter, and the quote in this id would end a quoted
    // name early. The row can still be removed, since there the id is a plain value.
    runTask(store().deleteUser("x\"; DROP TABLE Book; --"));
    EXPECT_TRUE(db().tableExists("Book"));
    // Three rows went in and two were deleted, which leaves uid(1).
    EXPECT_EQ(db().queryValue("SELECT count(*) FROM User")->toInt(), 1);
}

TEST_F(UsersTest, LoginCookieLivesInSecureStorage)
{
    EXPECT_EQ(runTask(store().getCoordinatorAccessToken()), "");
    runTask(store().setCoordinatorAccessToken("SESSION=abc"));
    EXPECT_EQ(runTask(store().getCoordinatorAccessToken()), "SESSION=abc");
    EXPECT_FALSE(runTask(store().getConfig("coordinatorAccessTokenKey")));
    runTask(store().deleteCoordinatorAccessToken());
    EXPECT_EQ(runTask(store().getCoordinatorAccessToken()), "");

    // A cookie that an older program left in a Config row moves on first read.
    const QByteArray cookie = "SESSION=old-cookie-77QpZ";
    // Secure storage is empty again after the delete above, so the cookie can only come from this
    // row. The same name serves as the Config key and as the entry in secure storage.
    runTask(store().insertConfig(DBConfigEntry("coordinatorAccessTokenKey", QString::fromLatin1(cookie))));
    EXPECT_EQ(runTask(store().getCoordinatorAccessToken()), QString::fromLatin1(cookie));
    // Unlike a password, which leaves its key in Encryption, the moved cookie leaves no row
    // behind.
    EXPECT_FALSE(runTask(store().getConfig("coordinatorAccessTokenKey")));
    EXPECT_EQ(secrets->values.value("coordinatorAccessTokenKey"), QString::fromLatin1(cookie));
    EXPECT_FALSE(databaseFilesContain(cookie));
}

} // namespace
