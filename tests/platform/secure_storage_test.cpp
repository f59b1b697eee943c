#include "platform/secure_storage.h"
#include "support/run_task.h"
#include "support/slow_keyring.h"
#include "base/async.h"
#include "base/core_ports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

namespace {
// Keys of their own per test: tests share one keyring and run in parallel.
QString uniqueKey(const char *what)
{
    return QStringLiteral("test-%1-%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

bool keyringExpected() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

// Whether any file below the folder holds the text.
bool anyFileContains(const QString &folder, const QByteArray &text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}
} // namespace

TEST(SecureStorage, ValuesRoundTripThroughTheKeyring)
{
    if (!keyringExpected())
        GTEST_SKIP() << "no session bus: run under scripts/test or scripts/with-keyring";
    SecureStorage::setStorageForTesting(nullptr);
    const QString key = uniqueKey("roundtrip");
    EXPECT_FALSE(runTask(SecureStorage::getValue(key)).has_value());

    runTask(SecureStorage::setValue(key, QStringLiteral("p@ss wörd 日本")));
    EXPECT_EQ(runTask(SecureStorage::getValue(key)), QStringLiteral("p@ss wörd 日本"));
    runTask(SecureStorage::setValue(key, QStringLiteral("second")));
    EXPECT_EQ(runTask(SecureStorage::getValue(key)), QStringLiteral("second"));

    runTask(SecureStorage::deleteValue(key));
    EXPECT_FALSE(runTask(SecureStorage::getValue(key)).has_value());
    runTask(SecureStorage::deleteValue(key)); // deleting an absent key is no error
}

// Runs in a child process whose session bus leads nowhere (see below).
TEST(SecureStorage, ChildWithoutKeyring)
{
    if (qEnvironmentVariableIsEmpty("FOLVANEX_KEYRING_CHILD"))
        GTEST_SKIP() << "runs only as the child of WithoutAKeyringNothingIsStoredAnywhere";
    SecureStorage::setStorageForTesting(nullptr);
    int told = 0;
    const CoreHost host({.keyringUnavailable = [&told] { ++told; }});
    EXPECT_FALSE(KeychainStorage::serviceReachable());
    // The run goes on in memory: the session works, and the user is told
    // once that it will not be remembered.
    EXPECT_FALSE(runTask(SecureStorage::getValue(QStringLiteral("k"))).has_value());
    EXPECT_TRUE(SecureStorage::memoryOnly());
    runTask(SecureStorage::setValue(QStringLiteral("k"), QStringLiteral("cleartext-secret-4711")));
    EXPECT_EQ(runTask(SecureStorage::getValue(QStringLiteral("k"))), QStringLiteral("cleartext-secret-4711"));
    // Reading does not take the value away.
    EXPECT_EQ(runTask(SecureStorage::getValue(QStringLiteral("k"))), QStringLiteral("cleartext-secret-4711"));
    runTask(SecureStorage::deleteValue(QStringLiteral("k")));
    EXPECT_FALSE(runTask(SecureStorage::getValue(QStringLiteral("k"))).has_value());
    runTask(SecureStorage::setValue(QStringLiteral("k"), QStringLiteral("cleartext-secret-4711")));
    EXPECT_EQ(told, 1);
}

TEST(SecureStorage, WithoutAKeyringNothingIsStoredAnywhere)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FOLVANEX_KEYRING_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("FOLVANEX_HOME"), home.path() + QStringLiteral("/folvanex"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecureStorage.ChildWithoutKeyring")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    // Nothing was written anywhere: the memory of that run is gone with it.
    EXPECT_FALSE(anyFileContains(home.path(), "cleartext-secret-4711"));
}

// A keyring that is there but refuses (here: a backend that fails) is not
// "no keyring": the failure reaches the caller and nothing turns memory-only.
TEST(SecureStorage, AFailingKeyringIsNotTakenForNone)
{
    class Refusing : public SecureStorageBackend {
    public:
        QCoro::Task<std::optional<QString>> read(QString) override
        {
            refuse();
            co_return std::nullopt;
        }
        QCoro::Task<> write(QString, QString) override
        {
            refuse();
            co_return;
        }
        QCoro::Task<> remove(QString) override
        {
            refuse();
            co_return;
        }
        static void refuse() { throw SecureStorageException(QStringLiteral("locked")); }
    };
    SecureStorage::setStorageForTesting(std::make_unique<Refusing>());
    EXPECT_THROW(runTask(SecureStorage::setValue(QStringLiteral("k"), QStringLiteral("v"))), SecureStorageException);
    EXPECT_THROW(runTask(SecureStorage::deleteValue(QStringLiteral("k"))), SecureStorageException);
    EXPECT_FALSE(runTask(SecureStorage::getValue(QStringLiteral("k"))).has_value());
    EXPECT_FALSE(SecureStorage::memoryOnly());
    SecureStorage::setStorageForTesting(nullptr);
}

// On a keyring that takes its time with writes, the operations on one key
// still happen in the order they were asked for: a read asked for after a
// write answers what it wrote, and a removal after a write leaves nothing.
// Another key does not wait for them.
TEST(SecureStorage, OperationsOnOneKeyKeepTheirOrderOnASlowKeyring)
{
    SlowKeyring *keyring = SlowKeyring::install();
    fireAndForget(SecureStorage::setValue(QStringLiteral("cookie"), QStringLiteral("first")));
    EXPECT_EQ(runTask(SecureStorage::getValue(QStringLiteral("cookie"))), QStringLiteral("first"));

    fireAndForget(SecureStorage::setValue(QStringLiteral("cookie"), QStringLiteral("second")));
    runTask(SecureStorage::deleteValue(QStringLiteral("cookie")));
    EXPECT_FALSE(keyring->holds(QStringLiteral("cookie")));

    // A read of another key does not wait for this key's write.
    fireAndForget(SecureStorage::setValue(QStringLiteral("cookie"), QStringLiteral("third")));
    EXPECT_FALSE(runTask(SecureStorage::getValue(QStringLiteral("other"))).has_value());
    EXPECT_FALSE(keyring->holds(QStringLiteral("cookie")));
    EXPECT_EQ(runTask(SecureStorage::getValue(QStringLiteral("cookie"))), QStringLiteral("third"));
    SecureStorage::setStorageForTesting(nullptr);
}
