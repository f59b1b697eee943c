#pragma once

#include "platform/secure_storage.h"

#include <QCoroTimer>
#include <QMap>

#include <chrono>
#include <memory>

// Secure storage that answers as a busy keyring does: a read or a removal
// takes a moment, a write lands long after it was asked for, and each
// answers with what is stored at the time it answers. Nothing orders one
// operation after another here: what needs an order must keep it itself.
class SlowKeyring : public SecureStorageBackend {
public:
    // What the keyring holds. Shared with the operations under way, which,
    // like a real keyring's, may land after this handle is gone (a test that
    // ends before a write has landed).
    std::shared_ptr<QMap<QString, QString>> stored = std::make_shared<QMap<QString, QString>>();
    std::chrono::milliseconds quick{10};
    std::chrono::milliseconds slow{800};
    // Reads fail as a locked keyring's do.
    bool refuseReads = false;

    bool holds(const QString &key) const { return stored->contains(key); }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto values = stored;
        const bool refuse = refuseReads;
        co_await QCoro::sleepFor(quick);
        if (refuse)
            throw SecureStorageException(QStringLiteral("The keyring is locked"));
        if (!values->contains(key))
            co_return std::nullopt;
        co_return std::optional<QString>(values->value(key));
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        const auto values = stored;
        co_await QCoro::sleepFor(slow);
        values->insert(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        const auto values = stored;
        co_await QCoro::sleepFor(quick);
        values->remove(key);
    }

    // Installs a new one as the program's secure storage; owned there.
    static SlowKeyring *install()
    {
        auto storage = std::make_unique<SlowKeyring>();
        SlowKeyring *raw = storage.get();
        SecureStorage::setStorageForTesting(std::move(storage));
        return raw;
    }
};
