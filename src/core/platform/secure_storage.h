#pragma once

#include "util/stack_trace.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// A failure of the operating system's secure storage (no keyring reachable,
// access refused...). Secrets are never kept anywhere else instead.
class SecureStorageException : public AppError {
public:
    using AppError::AppError;
};

// Where secrets actually live. The program uses the Secret Service through
// QtKeychain; tests may put another store behind the same interface.
class SecureStorageBackend {
public:
    virtual ~SecureStorageBackend() = default;
    // The value, or none when the key is absent. Throws on any failure.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The operating system's secure credential storage, through QtKeychain
// (Secret Service on Linux). It never falls back to storing in the clear:
// without a reachable keyring every operation fails.
class KeychainStorage : public SecureStorageBackend {
public:
    explicit KeychainStorage(QString service = QStringLiteral("Folvane X"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};

// The passwords of the accounts kept on this machine and the login cookie.
class SecureStorage {
public:
    // Writes the value under the key; failures reach the caller.
    static QCoro::Task<> setValue(QString key, QString value);
    // The value; none when absent and also when reading fails for any reason.
    static QCoro::Task<std::optional<QString>> getValue(QString key);
    // Removes the key; failures reach the caller.
    static QCoro::Task<> deleteValue(QString key);
    // The storage handle, created on first call.
    static SecureStorageBackend &getStorage();
    // Replaces the handle (null: the default is created again on next use).
    static void setStorageForTesting(std::unique_ptr<SecureStorageBackend> storage);
};
