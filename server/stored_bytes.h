#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The bytes each account keeps in stored files, counted as files are stored
// and removed, so a quota is judged without reading the index of every
// file. A file counts for the item its key lies under, and an item's files
// for the account it belongs to (its owner, or the account storing under an
// id still to come); an item that has changed hands since its last file
// moves all of its bytes to the new account at its next change or check.
class StoredBytes {
public:
    void clear();
    // `key` now holds `size` bytes (none: removed) and its item belongs to
    // `account` (empty: to no one).
    void record(const QString &key, std::optional<qint64> size, const QString &account);
    // The size recorded for `key` (none: no file).
    std::optional<qint64> sizeOf(const QString &key) const;
    // What `account` would keep were `key`, under an item of the account's,
    // to hold `size` bytes: a replaced file counts its new size only.
    qint64 keptWith(const QString &account, const QString &key, qint64 size) const;

private:
    struct ItemBytes {
        QString account;
        qint64 bytes = 0;
    };
    // Where the bytes of a key are counted: the item it lies under.
    static QString itemOf(const QString &key);
    QHash<QString, qint64> _files; // by key
    QHash<QString, ItemBytes> _items; // by item id
    QHash<QString, qint64> _accounts; // by account id
};
