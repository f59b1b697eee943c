#include "library/book_order.h"

#include "base/async.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/workers/worker_task.h"
#include "books/book.h"
#include "books/book_folder_tree.h"
#include "library/book_service.h"
#include "questions/published_question_book.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {
const NormalBookWrapper *asNormal(const BookWrapperPtr &entry)
{
    return entry && !entry->isQuestionBook() ? static_cast<const NormalBookWrapper *>(entry.get()) : nullptr;
}
const QuestionBookWrapper *asQuestion(const BookWrapperPtr &entry)
{
    return entry && entry->isQuestionBook() ? static_cast<const QuestionBookWrapper *>(entry.get()) : nullptr;
}

// The server's own form, "yyyy-MM-ddTHH:mm:ss.f…Z", read without the general
// parser's pattern match (a first sort of 20,000 books reads 20,000 of them);
// anything else goes through the general parser.
std::optional<qint64> fastUtcKey(const QString &text)
{
    const qsizetype n = text.size();
    if (n < 22 || n > 32 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[10] != QLatin1Char('T')
        || text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':') || text[19] != QLatin1Char('.')
        || text[n - 1] != QLatin1Char('Z'))
        return std::nullopt;
    auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    for (qsizetype i = 20; i < n - 1; ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (number(0, 4) < 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    int ms = 0;
    for (qsizetype i = 20; i < 23; ++i)
        ms = ms * 10 + (i < n - 1 ? text[i].unicode() - u'0' : 0);
    return QDateTime(date, time.addMSecs(ms), Qt::UTC).toMSecsSinceEpoch();
}

// A time key; a text that is no date-time sorts before every real one.
qint64 parseTimeKey(const QString &text)
{
    if (const auto fast = fastUtcKey(text))
        return *fast;
    const QDateTime time = FormatUtil::parseServerTime(text);
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// The bytes under an entry's folder; run on a worker.
qint64 folderSize(const QString &folder) { return folder.isEmpty() ? 0 : FileUtil::getFileSize(folder); }

// The folder whose size is an entry's size key; empty for none.
QString sizeFolderOf(const BookWrapperPtr &entry)
{
    if (const auto *normal = asNormal(entry)) {
        if (!normal->book || !normal->book->id)
            return {};
        return BookFolderTree::bookFolder(*normal->book->id).value_or(QString());
    }
    if (const auto *question = asQuestion(entry))
        return question->book ? question->book->baseDirPath() : QString();
    return {};
}

// Up to this many unknown sizes are measured on the spot when a sort needs
// them; more go to a worker and the list is sorted again when they arrive.
constexpr int kSizesMeasuredInPlace = 64;
} // namespace

int BookOrder::manualOrderOf(const BookWrapperPtr &entry)
{
    if (const auto *normal = asNormal(entry))
        return normal->book ? normal->book->manualOrder.value_or(0) : 0;
    if (const auto *question = asQuestion(entry))
        return question->book ? question->book->manualOrder.value_or(0) : 0;
    return 0;
}

bool BookOrder::sort(std::vector<BookWrapperPtr> &entries, const QString &key, bool asc)
{
    enum class Kind { manual, name, created, updated, size } kind;
    if (key == QLatin1String("Manually")) {
        kind = Kind::manual;
    } else if (key == QLatin1String("Name")) {
        kind = Kind::name;
    } else if (key == QLatin1String("BookCreation")) {
        kind = Kind::created;
    } else if (key == QLatin1String("Updated")) {
        kind = Kind::updated;
    } else if (key == QLatin1String("BookSize")) {
        kind = Kind::size;
    } else {
        return false;
    }

    // Each key is taken once before sorting: a folder size measured again
    // at each comparison could change under the sort, and the comparison
    // below must stay a strict weak order for either direction. Entries are
    // sorted by position with their keys, the position breaking ties, so
    // equal keys keep their order in either direction.
    const size_t count = entries.size();
    const bool byText = kind == Kind::name;
    _sortKeys.clear();
    _sortIndexes.clear();
    _sortTitles.clear();
    _sortIndexes.reserve(count);
    if (byText)
        _sortTitles.reserve(count);
    else
        _sortKeys.reserve(count);
    struct UnknownSize {
        size_t index;
        QString id;
        BookWrapperPtr entry;
    };
    std::vector<UnknownSize> unknown;
    for (size_t i = 0; i < count; ++i) {
        const BookWrapperPtr &entry = entries[i];
        const auto *normal = asNormal(entry);
        const auto *question = asQuestion(entry);
        qint64 number = 0;
        switch (kind) {
        case Kind::manual:
            number = manualOrderOf(entry);
            break;
        case Kind::name:
            if (normal && normal->book)
                _sortTitles.push_back(normal->book->title());
            else if (question && question->book)
                _sortTitles.push_back(question->book->title());
            else
                _sortTitles.emplace_back();
            _sortIndexes.push_back(quint32(i));
            continue;
        case Kind::created:
            number = timeKeyOf(normal && normal->book       ? normal->book->createTime
                               : question && question->book ? question->book->createTime
                                                            : std::nullopt);
            break;
        case Kind::updated:
            number = timeKeyOf(normal && normal->book       ? normal->book->updateTime
                               : question && question->book ? question->book->updateTime
                                                            : std::nullopt);
            break;
        case Kind::size: {
            const QString id = entry->id().value_or(QString());
            if (auto known = _sizeKeys.constFind(id); known != _sizeKeys.constEnd())
                number = *known;
            else
                unknown.push_back({i, id, entry});
            break;
        }
        }
        _sortKeys.emplace_back(number, quint32(i));
    }
    if (unknown.size() <= size_t(kSizesMeasuredInPlace)) {
        for (const UnknownSize &u : unknown) {
            const qint64 size = folderSize(sizeFolderOf(u.entry));
            _sizeKeys.insert(u.id, size);
            _sortKeys[u.index].first = size;
        }
    } else {
        // Until the worker reports, the unmeasured entries sort as empty. A
        // book's folder is found from its id on the worker too (checking
        // 20,000 paths is itself work the loop should not wait for).
        std::vector<std::pair<QString, QString>> folders;
        folders.reserve(unknown.size());
        for (UnknownSize &u : unknown)
            folders.emplace_back(std::move(u.id), asQuestion(u.entry) ? sizeFolderOf(u.entry) : QString());
        measureSizes(std::move(folders));
    }

    if (byText) {
        const auto &titles = _sortTitles;
        std::sort(_sortIndexes.begin(), _sortIndexes.end(), [&](quint32 a, quint32 b) {
            const int order = asc ? QString::compare(titles[a], titles[b], Qt::CaseSensitive)
                                  : QString::compare(titles[b], titles[a], Qt::CaseSensitive);
            return order != 0 ? order < 0 : a < b;
        });
    } else {
        std::sort(_sortKeys.begin(), _sortKeys.end(), [asc](const auto &a, const auto &b) {
            if (a.first != b.first)
                return asc ? a.first < b.first : b.first < a.first;
            return a.second < b.second;
        });
        for (size_t i = 0; i < count; ++i)
            _sortIndexes.push_back(_sortKeys[i].second);
    }
    bool moved = false;
    _sorted.clear();
    _sorted.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const quint32 from = _sortIndexes[i];
        moved = moved || from != i;
        _sorted.push_back(std::move(entries[from]));
    }
    entries.swap(_sorted);
    _sorted.clear();
    _sortTitles.clear();
    return moved;
}

qint64 BookOrder::timeKeyOf(const std::optional<QString> &text)
{
    if (!text)
        return std::numeric_limits<qint64>::min();
    if (auto known = _timeKeys.constFind(*text); known != _timeKeys.constEnd())
        return *known;
    // Times are few next to the books; the bound only stops a store of
    // ever-new times from growing without end.
    if (_timeKeys.size() > 200000)
        _timeKeys.clear();
    return *_timeKeys.insert(*text, parseTimeKey(*text));
}

void BookOrder::forgetSize(const QString &id)
{
    _sizeKeys.remove(id);
    if (_measuring)
        _forgottenWhileMeasuring.insert(id);
}

void BookOrder::measureSizes(std::vector<std::pair<QString, QString>> folders)
{
    // The sort after this walk asks again for whatever is still unknown.
    if (_measuring)
        return;
    _measuring = true;
    _forgottenWhileMeasuring.clear();
    fireAndForget([](BookOrder *self, std::weak_ptr<int> alive,
                     std::vector<std::pair<QString, QString>> folders) -> QCoro::Task<> {
        auto walk = [folders] {
            std::vector<qint64> sizes;
            sizes.reserve(folders.size());
            for (const auto &[id, folder] : folders)
                sizes.push_back(folderSize(folder.isEmpty() ? BookFolderTree::bookFolder(id).value_or(QString())
                                                            : folder));
            return sizes;
        };
        const std::vector<qint64> sizes = co_await onWorker<std::vector<qint64>>(std::move(walk));
        if (alive.expired())
            co_return;
        self->_measuring = false;
        self->_sizeKeys.reserve(self->_sizeKeys.size() + qsizetype(folders.size()));
        for (size_t i = 0; i < folders.size(); ++i)
            if (!self->_forgottenWhileMeasuring.contains(folders[i].first))
                self->_sizeKeys.insert(folders[i].first, sizes[i]);
        self->_forgottenWhileMeasuring.clear();
        if (self->measured)
            self->measured();
    }(this, std::weak_ptr<int>(_alive), std::move(folders)));
}

std::vector<BookWrapperPtr> BookOrder::inTabOrder(const QStringList &ids, const std::vector<BookWrapperPtr> &entries,
                                                  const std::function<BookWrapperPtr(const QString &)> &placeholder)
{
    // Each id's first slot, and for an id listed twice the slot after it,
    // so filling the tab is one pass over the entries; a placeholder is made
    // only for an id no entry took.
    QHash<QString, int> firstSlot;
    QHash<QString, int> lastSlot;
    firstSlot.reserve(ids.size());
    lastSlot.reserve(ids.size());
    std::vector<int> nextSlot(size_t(ids.size()), -1);
    for (int i = 0; i < ids.size(); ++i) {
        if (auto last = lastSlot.find(ids[i]); last != lastSlot.end()) {
            nextSlot[size_t(*last)] = i;
            *last = i;
        } else {
            firstSlot.insert(ids[i], i);
            lastSlot.insert(ids[i], i);
        }
    }
    std::vector<BookWrapperPtr> shown(size_t(ids.size()), nullptr);
    for (const BookWrapperPtr &entry : entries) {
        auto it = firstSlot.constFind(entry->id().value_or(QString()));
        if (it == firstSlot.constEnd())
            continue;
        for (int slot = *it; slot >= 0; slot = nextSlot[size_t(slot)]) {
            if (!shown[size_t(slot)]) {
                shown[size_t(slot)] = entry;
                break;
            }
        }
    }
    for (int i = 0; i < ids.size(); ++i)
        if (!shown[size_t(i)])
            shown[size_t(i)] = placeholder(ids[i]);
    return shown;
}

void BookOrder::storeAsManualOrder(const std::vector<BookWrapperPtr> &entries,
                                   const std::function<bool(const BookWrapperPtr &)> &skip,
                                   const std::function<void(PublishedQuestionBookPtr, int)> &storeQuestion)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const BookWrapperPtr &entry = entries[i];
        if ((skip && skip(entry)) || manualOrderOf(entry) == int(i))
            continue;
        if (const auto *normal = asNormal(entry)) {
            normal->book->manualOrder = int(i);
            fireAndForget(BookService::storeManualOrder(normal->book));
        } else if (const auto *question = asQuestion(entry)) {
            question->book->manualOrder = int(i);
            if (storeQuestion)
                storeQuestion(question->book, int(i));
        }
    }
}
