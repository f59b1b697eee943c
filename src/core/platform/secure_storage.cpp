#include "platform/secure_storage.h"

#include "base/completion.h"
#include "base/core_ports.h"
#include "base/keyed_turns.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <qt6keychain/keychain.h>

#include <map>
#include <utility>

namespace {
std::unique_ptr<SecureStorageBackend> &handle()
{
    static std::unique_ptr<SecureStorageBackend> storage;
    return storage;
}

bool &memoryMode()
{
    static bool memory = false;
    return memory;
}

// The operations on one key run in the order they were asked for: a read
// asked for after a write answers what that write stored, and a write and a
// removal of the same key never swap places, however slowly the keyring
// answers each of them.
KeyedTurns &turns()
{
    static KeyedTurns line;
    return line;
}

// This process's memory, for a run without secure storage: gone when the
// program ends, never written to a file.
class SessionMemoryStorage : public SecureStorageBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = _values.find(key);
        if (it == _values.end())
            co_return std::nullopt;
        // A copy: QCoro moves from a non-const lvalue given to co_return.
        co_return std::optional<QString>(it->second);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        _values[key] = value;
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        _values.erase(key);
        co_return;
    }

private:
    std::map<QString, QString> _values;
};

// The first operation that found no secure storage: the rest of the run
// keeps secrets in memory, and the user is told once.
void turnMemoryOnly()
{
    if (memoryMode())
        return;
    memoryMode() = true;
    handle() = std::make_unique<SessionMemoryStorage>();
    if (const auto &told = CoreHost::ports().keyringUnavailable)
        told();
}

// What a keychain job answered.
struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Runs a keychain job to its end. The job belongs to QtKeychain, not to our
// coroutine frame: it deletes itself (auto-delete) once QtKeychain is done
// with it. Its answer is copied out into state shared with the waiting
// coroutine, which is resumed exactly once, from the event loop: neither
// side touches the other's memory, and no second report can resume a frame
// that has already moved on. A job destroyed without an answer counts as a
// failure rather than leaving its caller waiting for ever. The signals are
// connected before the job starts, so a job that fails at once is not missed.
QCoro::Task<Outcome> run(QKeychain::Job *job)
{
    Completion<Outcome> answer;
    QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job *ended) {
        Outcome answered;
        answered.error = ended->error();
        answered.errorString = ended->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(ended))
            answered.text = read->textData();
        answer.complete(std::move(answered));
    });
    QObject::connect(job, &QObject::destroyed, [answer] {
        Outcome lost;
        lost.error = QKeychain::OtherError;
        lost.errorString = QStringLiteral("The secure storage ended the request without an answer");
        answer.complete(std::move(lost));
    });
    job->setAutoDelete(true);
    job->start();
    const Outcome answered = co_await answer;
    co_return answered;
}

[[noreturn]] void fail(const char *what, const QString &key, const Outcome &outcome)
{
    const QString message =
        QStringLiteral("Secure storage: cannot %1 \"%2\": %3").arg(QLatin1String(what), key, outcome.errorString);
    if (outcome.error == QKeychain::NoBackendAvailable || !KeychainStorage::serviceReachable())
        throw SecureStorageUnavailable(message);
    throw SecureStorageException(message);
}
} // namespace

KeychainStorage::KeychainStorage(QString service) : _service(std::move(service)) {}

bool KeychainStorage::serviceReachable()
{
    const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> startable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return startable.isValid() && startable.value().contains(name);
}

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    const Outcome outcome = co_await run(job);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail("read", key, outcome);
    co_return outcome.text;
}

QCoro::Task<> KeychainStorage::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    const Outcome outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError)
        fail("write", key, outcome);
}

QCoro::Task<> KeychainStorage::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    const Outcome outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail("delete", key, outcome);
}

SecureStorageBackend &SecureStorage::getStorage()
{
    if (!handle())
        handle() = std::make_unique<KeychainStorage>();
    return *handle();
}

void SecureStorage::setStorageForTesting(std::unique_ptr<SecureStorageBackend> storage)
{
    handle() = std::move(storage);
    memoryMode() = false;
}

bool SecureStorage::memoryOnly() { return memoryMode(); }

// Each operation runs on the secure storage; when that finds there is none,
// the run turns memory-only and the operation runs again there. (No co_await
// may stand in a catch block: the retry comes after it.)
QCoro::Task<> SecureStorage::setValue(QString key, QString value)
{
    const KeyedTurns::Turn turn = turns().enter(key);
    co_await turn;
    bool unavailable = false;
    try {
        co_await getStorage().write(key, value);
    } catch (const SecureStorageUnavailable &) {
        unavailable = true;
    }
    if (unavailable) {
        turnMemoryOnly();
        co_await getStorage().write(key, value);
    }
}

QCoro::Task<std::optional<QString>> SecureStorage::getValue(QString key)
{
    std::optional<QString> value;
    try {
        value = co_await readValue(key);
    } catch (...) {
        value.reset();
    }
    co_return value;
}

QCoro::Task<std::optional<QString>> SecureStorage::readValue(QString key)
{
    const KeyedTurns::Turn turn = turns().enter(key);
    co_await turn;
    bool unavailable = false;
    try {
        co_return co_await getStorage().read(key);
    } catch (const SecureStorageUnavailable &) {
        unavailable = true;
    }
    if (unavailable)
        turnMemoryOnly();
    co_return co_await getStorage().read(key);
}

QCoro::Task<> SecureStorage::deleteValue(QString key)
{
    const KeyedTurns::Turn turn = turns().enter(key);
    co_await turn;
    bool unavailable = false;
    try {
        co_await getStorage().remove(key);
    } catch (const SecureStorageUnavailable &) {
        unavailable = true;
    }
    if (unavailable) {
        turnMemoryOnly();
        co_await getStorage().remove(key);
    }
}
