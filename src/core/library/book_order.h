#pragma once

#include "questions/book_wrapper.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Sorts the entries of the library (books and question books) by one of the
// list's keys: "Manually", "Name", "BookCreation", "Updated" or "BookSize".
// Keys are taken once per change of the data, not at every sort: times by
// their text, folder sizes by entry id until forgotten. Sizes not known yet
// are measured on the spot when they are few, otherwise on a worker, and
// `measured` is told when they arrive so the list can be sorted again.
class BookOrder {
public:
    // Sorts `entries` by `key`, ascending or not, equal keys keeping their
    // order; true when the order changed. An unknown key changes nothing.
    bool sort(std::vector<BookWrapperPtr> &entries, const QString &key, bool asc);
    // An entry's size changed (its files came or went): it is measured again.
    void forgetSize(const QString &id);
    // Called on the loop once sizes measured on a worker have arrived.
    std::function<void()> measured;

    static int manualOrderOf(const BookWrapperPtr &entry);
    // Makes the entries' positions their manual order and stores each one
    // whose place changed (a question book through `storeQuestion`); the
    // entries `skip` picks have no row.
    static void storeAsManualOrder(const std::vector<BookWrapperPtr> &entries,
                                   const std::function<bool(const BookWrapperPtr &)> &skip,
                                   const std::function<void(PublishedQuestionBookPtr, int)> &storeQuestion);
    // A workgroup tab's entries in the tab's order: for each id the entry of
    // that id (an id listed twice takes a second entry of it when there is
    // one), or the placeholder made for an id no entry took.
    static std::vector<BookWrapperPtr> inTabOrder(const QStringList &ids, const std::vector<BookWrapperPtr> &entries,
                                                  const std::function<BookWrapperPtr(const QString &)> &placeholder);

private:
    qint64 timeKeyOf(const std::optional<QString> &text);
    // Measures folders on a worker (id and folder; no folder: the book
    // folder of that id).
    void measureSizes(std::vector<std::pair<QString, QString>> folders);

    QHash<QString, qint64> _timeKeys;
    QHash<QString, qint64> _sizeKeys;
    // The sort's working lists, kept from one sort to the next: a sort of
    // 20,000 books on every change of the data would otherwise take a
    // megabyte of fresh memory each time, and fresh memory is what costs
    // (a fault per page) more than the sorting itself.
    std::vector<std::pair<qint64, quint32>> _sortKeys;
    std::vector<quint32> _sortIndexes;
    std::vector<QString> _sortTitles;
    std::vector<BookWrapperPtr> _sorted;
    bool _measuring = false;
    QSet<QString> _forgottenWhileMeasuring;
    // Gone with this order: a measurement arriving later is dropped.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};
