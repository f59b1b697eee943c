#pragma once

#include "base/json.h"
#include "base/live_instance.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QSettings;

// The preferences store: JSON objects by key, kept in an INI file in the
// application-support folder. The live SPUtil (CoreServices owns it) is the
// program's store, usable once getInstance has opened it.
class SPUtil : public LiveInstance<SPUtil> {
public:
    SPUtil();
    ~SPUtil();

    static constexpr const char *notInitializedMessage = "SPUtil 尚未初始化，请先调用 getInstance()";

    // Opens the live store once (the application folders must be known by
    // then) and returns it. A failure to open reaches the caller and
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

private:
    void _checkInitialized() const;

    std::unique_ptr<QSettings> _settings;
};
