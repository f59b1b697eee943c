#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// Small view states a page keeps for its controls across their rebuilds
// (whether a block is open, say), by a key per control.
class PageStateStorage {
public:
    QVariant readState(const QString &key) const { return values_.value(key); }
    void writeState(const QString &key, const QVariant &value) { values_.insert(key, value); }

private:
    QHash<QString, QVariant> values_;
};
