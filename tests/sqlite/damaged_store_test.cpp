// A books.db damaged on disk, and an application-support folder the program
// may not write: the store never makes things worse and says what is wrong.

#include "sqlite/store_alerts.h"
#include "books/store_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class DamagedStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        alerts = std::make_unique<StoreAlerts>();
    }
    void TearDown() override
    {
        alerts.reset();
        StoreTest::TearDown();
    }
    // What the program listens to; none found yet.
    std::unique_ptr<StoreAlerts> alerts;
};

// Runs `work` with the file-system rights of an ordinary user on this thread
// (root passes every permission check, so a read-only folder would not be).
template <typename Work>
void asOrdinaryUser(Work work)
{
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    work();
    if (root)
        ::setfsuid(0);
}

} // namespace

TEST_F(DamagedStoreTest, ACorruptPageStopsEveryWriteAndKeepsTheFileAsItWas)
{
    for (int i = 0; i < 400; ++i)
        runTask(store().insertConfig(DBConfigEntry(QStringLiteral("key%1").arg(i), QString(200, QLatin1Char('v')))));
    const qint64 root = db().queryValue("SELECT rootpage FROM sqlite_master WHERE name = 'Config'")->toLongLong();
    const qint64 pageSize = db().queryValue("PRAGMA page_size")->toLongLong();
    core.restart(); // closed: everything is in the file

    // One page of the Config table overwritten.
    {
        QFile file(dbPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((root - 1) * pageSize));
        file.write(QByteArray(pageSize, char(0x5a)));
    }
    const QByteArray damaged = digestOf(dbPath());

    QSignalSpy told(alerts.get(), &StoreAlerts::damaged);
    EXPECT_THROW(runTask(store().getConfig(QStringLiteral("key7"))), SqliteError);
    ASSERT_EQ(told.count(), 1);
    const auto damage = alerts->lastDamage();
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->file, dbPath());
    EXPECT_TRUE(damage->message.contains(QStringLiteral("is damaged"))) << damage->message.toStdString();
    EXPECT_TRUE(damage->message.contains(damage->copy));
    EXPECT_EQ(digestOf(damage->copy), damaged); // the copy for support

    // Writes of every kind are refused with what happened, not applied.
    try {
        runTask(store().insertConfig(DBConfigEntry(QStringLiteral("new"), QStringLiteral("v"))));
        ADD_FAILURE() << "a write went through";
    } catch (const SqliteError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("is damaged"))) << e.what();
    }
    EXPECT_THROW(runTask(store().setCoordinatorUrl(QStringLiteral("https://x.example"))), SqliteError);
    DbBatch batch = runTask(store().getBatch());
    batch.execute(QStringLiteral("DELETE FROM Book"));
    EXPECT_THROW(runTask(batch.commit()), SqliteError);
    EXPECT_THROW(db().execScript(QStringLiteral("DELETE FROM Config")), SqliteError);
    EXPECT_EQ(told.count(), 1); // told once

    core.restart();
    EXPECT_EQ(digestOf(dbPath()), damaged); // untouched, never recreated
}

TEST_F(DamagedStoreTest, AReadOnlyFolderNamesTheFileAndTheReason)
{
    const QString folder = FileUtil::appSupportPath;
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                           | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
        | QFile::ExeGroup;
    const auto writable = readOnly | QFile::WriteOwner;
    QString message;
    for (const bool fileExists : {false, true}) {
        core.restart();
        if (fileExists) {
            store().getInstance();
            runTask(store().insertConfig(DBConfigEntry(QStringLiteral("k"), QStringLiteral("v"))));
            core.restart();
            QFile::setPermissions(dbPath(), writable | QFile::WriteOther);
        }
        QFile::setPermissions(folder, readOnly);
        asOrdinaryUser([&] { store(); });
        QFile::setPermissions(folder, writable);
        try {
            runTask(store().getConfig(QStringLiteral("k")));
            ADD_FAILURE() << "the store opened in a read-only folder";
        } catch (const SqliteError &e) {
            message = e.message();
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dbPath()))) << e.what();
            EXPECT_TRUE(message.contains(QStringLiteral("is read-only"))) << e.what();
        }
    }
}
