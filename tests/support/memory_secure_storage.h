#pragma once

#include "platform/secure_storage.h"

#include <QMap>

#include <memory>

// Secure storage kept in memory, for the store's tests: its contents can be
// inspected, and it can be made to fail like an unreachable keyring.
class MemorySecureStorage : public SecureStorageBackend {
public:
    QMap<QString, QString> values;
    bool failing = false;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        check();
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        check();
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        check();
        values.remove(key);
        co_return;
    }

    // Installs a new one as the program's secure storage; owned there.
    static MemorySecureStorage *install()
    {
        auto storage = std::make_unique<MemorySecureStorage>();
        MemorySecureStorage *raw = storage.get();
        SecureStorage::setStorageForTesting(std::move(storage));
        return raw;
    }

private:
    void check()
    {
        if (failing)
            throw SecureStorageException(QStringLiteral("keyring unreachable"));
    }
};
