#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A small map from text keys to values that keeps the order in which keys
// were first inserted. Record forms fix the order of their keys and columns;
// the maps are short (a few dozen entries), so a linear search is the
// cheapest lookup.
template <class V>
class OrderedTextMap {
public:
    using value_type = std::pair<QString, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    OrderedTextMap() = default;
    OrderedTextMap(std::initializer_list<value_type> entries)
    {
        // Rows are built from lists like this one by the hundred thousand:
        // one allocation, not a series of growths (with room for the one or
        // two optional columns a record adds after the list).
        _entries.reserve(entries.size() + 2);
        for (const auto &e : entries)
            insert(e.first, e.second);
    }

    // Sets `key` to `value`: in place when the key is present, else at the end.
    void insert(const QString &key, const V &value)
    {
        if (V *v = find(key))
            *v = value;
        else
            _entries.emplace_back(key, value);
    }
    // Adds `key` at the end without looking for it, for a caller that knows
    // it is absent: reading thousands of keys (the scores of a book of
    // 10,000 questions) one linear search each took a third of a second.
    void append(const QString &key, const V &value) { _entries.emplace_back(key, value); }
    void reserve(qsizetype size) { _entries.reserve(static_cast<size_t>(size)); }
    // Adds `key` only when it is absent; true when it was added.
    bool insertIfAbsent(const QString &key, const V &value)
    {
        if (contains(key))
            return false;
        _entries.emplace_back(key, value);
        return true;
    }
    bool contains(const QString &key) const { return find(key) != nullptr; }
    V value(const QString &key, const V &fallback = V()) const
    {
        const V *v = find(key);
        return v ? *v : fallback;
    }
    const V *find(const QString &key) const
    {
        for (const auto &e : _entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    V *find(const QString &key)
    {
        for (auto &e : _entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    V &operator[](const QString &key)
    {
        if (V *v = find(key))
            return *v;
        _entries.emplace_back(key, V());
        return _entries.back().second;
    }
    bool remove(const QString &key)
    {
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if (it->first == key) {
                _entries.erase(it);
                return true;
            }
        }
        return false;
    }
    QStringList keys() const
    {
        QStringList out;
        out.reserve(static_cast<qsizetype>(_entries.size()));
        for (const auto &e : _entries)
            out << e.first;
        return out;
    }
    qsizetype size() const { return static_cast<qsizetype>(_entries.size()); }
    bool isEmpty() const { return _entries.empty(); }
    void clear() { _entries.clear(); }

    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }

    // Equal when the same keys hold equal values in the same order.
    bool operator==(const OrderedTextMap &other) const { return _entries == other._entries; }

private:
    std::vector<value_type> _entries;
};
