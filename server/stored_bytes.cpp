#include "server/stored_bytes.h"

#include "server/sync_repository.h"

void StoredBytes::clear()
{
    _files.clear();
    _items.clear();
    _accounts.clear();
}

QString StoredBytes::itemOf(const QString &key)
{
    // A key under no item (only the server itself stores such) is counted
    // on its own, for no one.
    return SyncRepository::itemOfKey(key).value_or(QStringLiteral("/") + key);
}

void StoredBytes::record(const QString &key, std::optional<qint64> size, const QString &account)
{
    const QString item = itemOf(key);
    ItemBytes &entry = _items[item];
    if (entry.account != account) {
        _accounts[entry.account] -= entry.bytes;
        _accounts[account] += entry.bytes;
        entry.account = account;
    }
    const qint64 delta = size.value_or(0) - _files.value(key, 0);
    entry.bytes += delta;
    _accounts[account] += delta;
    if (size)
        _files.insert(key, *size);
    else
        _files.remove(key);
    if (entry.bytes == 0 && !size)
        _items.remove(item);
}

std::optional<qint64> StoredBytes::sizeOf(const QString &key) const
{
    const auto it = _files.constFind(key);
    if (it == _files.constEnd())
        return std::nullopt;
    return *it;
}

qint64 StoredBytes::keptWith(const QString &account, const QString &key, qint64 size) const
{
    const auto entry = _items.constFind(itemOf(key));
    // Bytes of the item still counted for another account are this one's.
    const qint64 handedOver = entry != _items.constEnd() && entry->account != account ? entry->bytes : 0;
    return _accounts.value(account, 0) + handedOver - _files.value(key, 0) + size;
}
