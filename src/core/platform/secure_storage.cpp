#include "platform/secure_storage.h"

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <qt6keychain/keychain.h>

namespace {
std::unique_ptr<SecureStorageBackend> &handle()
{
    static std::unique_ptr<SecureStorageBackend> storage;
    return storage;
}

// Runs a keychain job to its end. The finished signal is connected before
// the job starts, so a job that fails at once is not missed.
QCoro::Task<> run(QKeychain::Job &job)
{
    QPromise<void> done;
    QFuture<void> finished = done.future();
    done.start();
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&done] { done.finish(); });
    job.setAutoDelete(false);
    job.start();
    co_await finished;
}

[[noreturn]] void fail(const char *what, const QString &key, const QKeychain::Job &job)
{
    throw SecureStorageException(QStringLiteral("Secure storage: cannot %1 \"%2\": %3")
                                     .arg(QLatin1String(what), key, job.errorString()));
}
} // namespace

KeychainStorage::KeychainStorage(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key)
{
    QKeychain::ReadPasswordJob job(_service);
    job.setKey(key);
    co_await run(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail("read", key, job);
    co_return job.textData();
}

QCoro::Task<> KeychainStorage::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(_service);
    job.setKey(key);
    job.setTextData(value);
    co_await run(job);
    if (job.error() != QKeychain::NoError)
        fail("write", key, job);
}

QCoro::Task<> KeychainStorage::remove(QString key)
{
    QKeychain::DeletePasswordJob job(_service);
    job.setKey(key);
    co_await run(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail("delete", key, job);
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
}

QCoro::Task<> SecureStorage::setValue(QString key, QString value)
{
    co_await getStorage().write(std::move(key), std::move(value));
}

QCoro::Task<std::optional<QString>> SecureStorage::getValue(QString key)
{
    try {
        co_return co_await getStorage().read(std::move(key));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> SecureStorage::deleteValue(QString key) { co_await getStorage().remove(std::move(key)); }
