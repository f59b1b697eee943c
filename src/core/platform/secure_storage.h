#pragma once

#include "base/stack_trace.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// A failure of the operating system's secure storage (access refused, a
// locked keyring...). Secrets are never written anywhere else instead.
class SecureStorageException : public AppError {
public:
    using AppError::AppError;
};

// There is no secure storage at all on this desktop (no Secret Service on
// the session bus, or no session bus).
class SecureStorageUnavailable : public SecureStorageException {
public:
    using SecureStorageException::SecureStorageException;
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
// without a reachable keyring every operation fails, with
// SecureStorageUnavailable when no Secret Service exists at all.
class KeychainStorage : public SecureStorageBackend {
public:
    explicit KeychainStorage(QString service = QStringLiteral("Folvane X"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Whether a Secret Service is on the session bus (running or startable).
    static bool serviceReachable();

private:
    QString _service;
};

// The passwords of the accounts kept on this machine and the login cookie.
// When the desktop has no secure storage at all, the program still works for
// the run: from the first operation that finds none, secrets are kept in this
// process's memory only (never on disk), and the handler is told once, so
// the user learns that the sign-in will not be remembered.
class SecureStorage {
public:
    // Writes the value under the key; failures reach the caller.
    static QCoro::Task<> setValue(QString key, QString value);
    // The value; none when absent and also when reading fails for any reason.
    static QCoro::Task<std::optional<QString>> getValue(QString key);
    // The value; none when absent. A read that fails throws
    // SecureStorageException: the caller can tell a missing secret from one
    // it could not read.
    static QCoro::Task<std::optional<QString>> readValue(QString key);
    // Removes the key; failures reach the caller.
    static QCoro::Task<> deleteValue(QString key);
    // The storage handle, created on first call.
    static SecureStorageBackend &getStorage();
    // Replaces the handle (null: the default is created again on next use);
    // the run is no longer memory-only.
    static void setStorageForTesting(std::unique_ptr<SecureStorageBackend> storage);
    // Secrets are kept in memory for this run (no secure storage found); the
    // core's keyringUnavailable port is told once when the run turns so.
    static bool memoryOnly();
};
