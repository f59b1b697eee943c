#pragma once

#include "base/json.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QSettings;

// The preferences store: JSON objects by key, kept in an INI file in the
// application-support folder. Its state is process-wide; an SPUtil object is
// only a handle onto it, usable once getInstance has completed.
class SPUtil {
public:
    static constexpr const char *notInitializedMessage = "SPUtil 尚未初始化，请先调用 getInstance()";

    // Opens the store once (the application folders must be known by then)
    // and returns the one instance. A failure to open reaches the caller and
    // leaves the store closed, so a later call tries again.
    static QCoro::Task<SPUtil *> getInstance();

    // Stores the JSON text of the value; the result is the store's success.
    QCoro::Task<bool> setObject(QString key, Json value);
    // The stored text decoded as a JSON object; none when the key is absent.
    // A stored value that is not a JSON object is an error.
    std::optional<Json> getObject(const QString &key);
    // Removes the key (the store's "delete").
    void delete_(const QString &key);

    // The INI file behind the store.
    static QString storePath();
    // Closes the store and forgets the instance (tests).
    static void resetForTesting();

private:
    void _checkInitialized() const;
};
