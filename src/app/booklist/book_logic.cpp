#include "app/booklist/book_logic.h"

#include "app/booklist/book_model.h"
#include "app/kit/dialogs/busy_progress.h"
#include "net/records/book_upload_request.h"
#include "app/session/global_config.h"
#include "books/book_duplicator.h"
#include "books/book_folder_tree.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/transfer_queue.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/file.h"
#include "questions/question_dirs.h"
#include "questions/published_question_book_database.h"
#include "questions/question_book_database.h"
#include "sync/question_book_sync.h"
#include "sync/synchronization_service.h"
#include "base/async.h"
#include "base/error_capture.h"
#include "base/file_copy_job.h"
#include "base/file_util.h"
#include "account/user_cache.h"
#include "platform/file_picking.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/loading_manager.h"
#include "base/path_safety.h"
#include "base/workers/worker_task.h"
#include "archives/import_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
GlobalConfig &config() { return GlobalConfig::getInitilazedInstance(); }
SQLIteService &store() { return SQLIteService::getInstance(); }

const NormalBookWrapper *asNormal(const BookWrapperPtr &entry)
{
    return entry && !entry->isQuestionBook() ? static_cast<const NormalBookWrapper *>(entry.get()) : nullptr;
}
const QuestionBookWrapper *asQuestion(const BookWrapperPtr &entry)
{
    return entry && entry->isQuestionBook() ? static_cast<const QuestionBookWrapper *>(entry.get()) : nullptr;
}

std::optional<QString> signedInId()
{
    if (!GlobalConfig::exists())
        return std::nullopt;
    const auto &user = config().user();
    return user ? user->userId : std::nullopt;
}

int manualOrderOf(const BookWrapperPtr &entry)
{
    if (const auto *normal = asNormal(entry))
        return normal->book ? normal->book->manualOrder.value_or(0) : 0;
    if (const auto *question = asQuestion(entry))
        return question->book ? question->book->manualOrder.value_or(0) : 0;
    return 0;
}

int permissionOf(const BookWrapperPtr &entry)
{
    if (const auto *normal = asNormal(entry))
        return normal->book ? normal->book->permission : 0;
    if (const auto *question = asQuestion(entry))
        return question->book ? question->book->permission : 0;
    return 0;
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

// Shown on the console too, as the book list's problems are the first a
// developer looks for.
const Log bookListLog(QString(), Log::Echo::info);

// Resets the load's flag and the overlay however the load ends.
struct LoadEnd {
    QPointer<BookModel> model;
    bool *busy;
    ~LoadEnd()
    {
        if (model)
            *busy = false;
        LoadingManager::dismiss();
    }
};

// A failure of one of the two parallel steps of a load is logged; the load
// goes on to show what the store holds.
QCoro::Task<> logged(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        bookListLog.entry(QStringLiteral("Book list load: ") + QString::fromUtf8(e.what()));
    }
}

const QStringList officeTypes = {QStringLiteral("Word"), QStringLiteral("PPT"), QStringLiteral("Excel")};
} // namespace

BookListServices BookListServices::defaults()
{
    BookListServices services;
    services.loadQuestionBooks = [](QString userId) -> QCoro::Task<std::vector<PublishedQuestionBookPtr>> {
        // Before the question tree is set up there is nothing to show; a
        // store that cannot be read costs the question books, not the list.
        if (!QuestionDirs::isInitialised())
            co_return {};
        try {
            PublishedQuestionBookDatabase database;
            std::vector<PublishedQuestionBookPtr> books = co_await database.getBooks(userId);
            co_return books;
        } catch (const std::exception &e) {
            bookListLog.entry(QStringLiteral("Published question books not read: ") + QString::fromUtf8(e.what()));
        }
        co_return {};
    };
    services.deleteQuestionBook = [](PublishedQuestionBookPtr book) -> QCoro::Task<bool> {
        const auto me = signedInId();
        if (!book || !book->id || !me || !QuestionDirs::isInitialised())
            co_return false;
        const QString id = *book->id;
        // The server first: a book it still holds would come back with the
        // next synchronisation, so the local copy stays until it is gone there.
        const QStringList ids{id};
        const QStringList failed = co_await QuestionBookSync::getInstance().deleteQuestionBooksFromServer(ids);
        if (!failed.isEmpty())
            co_return false;
        PublishedQuestionBookDatabase database;
        co_await database.deleteBook(id, *me);
        co_await book->deleteFile();
        if (book->originalId) {
            const QString originalId = *book->originalId;
            const QString owner = book->userId.value_or(*me);
            const QString now = FormatUtil::getTimeFormat();
            QuestionBookDatabase studio(owner);
            co_await studio.unPublish(originalId, owner, now);
        }
        co_return true;
    };
    services.saveQuestionBook = [](PublishedQuestionBookPtr book) -> QCoro::Task<bool> {
        if (!book || !book->id || !QuestionDirs::isInitialised())
            co_return false;
        DbRow values;
        values.insert(QStringLiteral("isCanSync"), book->isCanSync.value_or(false) ? 1 : 0);
        const QString id = *book->id;
        const QString userId = book->userId.value_or(QStringLiteral("-1"));
        PublishedQuestionBookDatabase database;
        co_await database.update(id, userId, values);
        if (book->isCanSync.value_or(false))
            co_await QuestionBookSync::getInstance().syncQuestionBook(book);
        co_return true;
    };
    services.storeQuestionBookOrder = [](PublishedQuestionBookPtr book, int order) {
        if (!book || !book->id || !QuestionDirs::isInitialised())
            return;
        DbRow values;
        values.insert(QStringLiteral("manualOrder"), order);
        PublishedQuestionBookDatabase database;
        fireAndForget(database.update(*book->id, book->userId.value_or(QStringLiteral("-1")), values));
    };
    services.chooseFolder = []() { return FilePicking::getDirectoryPath(); };
    services.writeArchive = [](BookPtr book, QString path) -> QCoro::Task<bool> {
        // Packed on a worker; the busy overlay shows how far it is.
        BusyProgress busy(tr2("Exporting…", "エクスポート中…"));
        ImportUtil::Progress progress = busy.reporter();
        co_await ImportUtil::writeFVXBook(std::move(book), std::move(path), std::move(progress));
        co_return true;
    };
    return services;
}

std::unique_ptr<BookModel> makeBookModel(QObject *parent)
{
    std::unique_ptr<BookModel> model(new BookModel(parent));
    model->_logic = std::make_shared<BookLogic>(*model);
    return model;
}

BookLogic::BookLogic(BookModel &model) : model(model)
{
    // Whatever redraws a tile may have changed the book's files: its size
    // is measured again when the list is sorted by size.
    QObject::connect(&model, &BookModel::tileChanged, &model, [this](const QString &id) { forgetSize(id); });
}

// ---------------------------------------------------------------- loading

QCoro::Task<> BookLogic::getBookList(bool syncWithServer)
{
    if (busy)
        co_return;
    busy = true;
    LoadingManager::show();
    LoadEnd end{QPointer<BookModel>(&model), &busy};
    if (syncWithServer && signedInId()) {
        // Both start now and run side by side.
        QCoro::Task<> syncRun = logged(SynchronizationService::getInstance().synchronizeWithServer());
        QCoro::Task<> tabsRun = logged(config().getTabs());
        co_await std::move(syncRun);
        co_await std::move(tabsRun);
        if (!end.model)
            co_return;
    }
    co_await loadEntries();
}

QCoro::Task<> BookLogic::getBookListWithoutSync() { co_await loadEntries(); }

QCoro::Task<> BookLogic::loadEntries()
{
    QPointer<BookModel> guard(&model);
    const auto loadQuestions = services.loadQuestionBooks;
    std::vector<BookPtr> stored = co_await store().getBookBeans();
    std::vector<PublishedQuestionBookPtr> questions;
    if (loadQuestions)
        questions = co_await loadQuestions(signedInId().value_or(QStringLiteral("-1")));
    if (!guard)
        co_return;
    model.allBooks.clear();
    model.controllers.clear();
    GlobalConfig &global = config();
    global.books.clear();
    for (const BookPtr &book : stored) {
        model.allBooks.push_back(std::make_shared<NormalBookWrapper>(book));
        global.books.push_back(book);
    }
    for (const PublishedQuestionBookPtr &book : questions)
        model.allBooks.push_back(std::make_shared<QuestionBookWrapper>(book));
    model.loaded = true;
    showBooks();
}

void BookLogic::showBooks()
{
    GlobalConfig &global = config();
    model.tabIndex = 0;
    const ManagedUserGroup *selected = nullptr;
    int count = 0;
    for (const ManagedUserGroup &tab : global.workgroupTabs) {
        const QString id = tab.workgroupId.value_or(QString());
        if (global.ignoreTabs.contains(id))
            continue;
        ++count;
        if (!selected && tab.workgroupId && id == global.tabName) {
            selected = &tab;
            model.tabIndex = count;
        }
    }
    model.books.clear();
    if (!selected) {
        model.books = model.allBooks;
    } else {
        // Each id's first slot, and for an id listed twice the slot after
        // it, so filling the tab is one pass over the entries; a
        // placeholder is made only for an id no entry took.
        const QStringList &ids = selected->sharedBooks;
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
        model.books.assign(size_t(ids.size()), nullptr);
        for (const BookWrapperPtr &entry : model.allBooks) {
            auto it = firstSlot.constFind(entryIdOf(*entry));
            if (it == firstSlot.constEnd())
                continue;
            for (int slot = *it; slot >= 0; slot = nextSlot[size_t(slot)]) {
                if (!model.books[size_t(slot)]) {
                    model.books[size_t(slot)] = entry;
                    break;
                }
            }
        }
        for (int i = 0; i < ids.size(); ++i)
            if (!model.books[size_t(i)])
                model.books[size_t(i)] = model.placeholderFor(ids[i]);
    }
    model.refresh();
}

// ---------------------------------------------------------------- order

bool BookLogic::sort()
{
    const GlobalConfig &global = config();
    const QString key = global.sort;
    enum class Kind { manual, name, created, updated, size } kind;
    if (key == QLatin1String("Manually")) {
        if (model.tabIndex != 0)
            return false; // a workgroup tab keeps the tab's order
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
    const size_t count = model.books.size();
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
        const BookWrapperPtr &entry = model.books[i];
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
            const QString id = entryIdOf(*entry);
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

    const bool asc = global.asc;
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
        _sorted.push_back(std::move(model.books[from]));
    }
    model.books.swap(_sorted);
    _sorted.clear();
    _sortTitles.clear();
    return moved;
}

qint64 BookLogic::timeKeyOf(const std::optional<QString> &text)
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

void BookLogic::forgetSize(const QString &id)
{
    _sizeKeys.remove(id);
    if (_measuring)
        _forgottenWhileMeasuring.insert(id);
}

void BookLogic::measureSizes(std::vector<std::pair<QString, QString>> folders)
{
    // The sort after this walk asks again for whatever is still unknown.
    if (_measuring)
        return;
    _measuring = true;
    _forgottenWhileMeasuring.clear();
    fireAndForget([](BookLogic *self, QPointer<BookModel> guard,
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
        if (!guard)
            co_return;
        self->_measuring = false;
        self->_sizeKeys.reserve(self->_sizeKeys.size() + qsizetype(folders.size()));
        for (size_t i = 0; i < folders.size(); ++i)
            if (!self->_forgottenWhileMeasuring.contains(folders[i].first))
                self->_sizeKeys.insert(folders[i].first, sizes[i]);
        self->_forgottenWhileMeasuring.clear();
        if (config().sort == QLatin1String("BookSize"))
            guard->refresh();
    }(this, QPointer<BookModel>(&model), std::move(folders)));
}

void BookLogic::resort(const QString &key)
{
    GlobalConfig &global = config();
    // Kept in the Config rows too: the chosen order is still the order
    // after a restart.
    if (key == global.sort) {
        model.setAsc(!global.asc);
    } else {
        model.setSort(key);
        model.setAsc(true);
    }
    model.refresh();
}

void BookLogic::resize(double width, double shortestSide)
{
    model.width = width;
    if (width == 0)
        return;
    const int step = BookModel::sizeStep();
    if (model.gridView) {
        model.spacing = 24;
        model.aspectRatio = 4.0 / 3.0;
        if (shortestSide >= 600) {
            model.maxBookSize = width < BookModel::bookWidthList[2] + 48   ? 1
                                : width < BookModel::bookWidthList[3] + 48 ? 2
                                                                           : 3;
            model.bookWidth = BookModel::bookWidthList[std::min(step, model.maxBookSize)];
        } else {
            model.maxBookSize = 1;
            model.bookWidth = (width >= 414 && step == 0) ? 171 : width >= 366 ? 366 : 268;
        }
        model.columns = std::max(1, int(std::floor((width - 8) / (model.bookWidth + 24))));
    } else {
        model.spacing = 16;
        if (shortestSide > 600) {
            model.columns = 2;
            model.bookWidth = (width - 96 - 16) / 2;
        } else {
            model.columns = 1;
            model.bookWidth = width - 96;
        }
        model.aspectRatio = model.bookWidth / 68;
    }
}

void BookLogic::reSetWidth(double step)
{
    if (step < 0 || step > model.maxBookSize)
        return;
    model.setCurrentState(int(step));
    model.refresh();
}

void BookLogic::changeView()
{
    model.gridView = !model.gridView;
    model.refresh();
}

// ---------------------------------------------------------------- modes

void BookLogic::edit()
{
    model.appBarModel.logic.setEdit();
    // The bar outlives one round of edit mode: its actions start from the
    // empty selection, not from the last round's.
    setSelect();
    model.refresh();
}

void BookLogic::save()
{
    model.appBarModel.logic.setNormal();
    model.selectedBooks.clear();
    model.refresh();
}

void BookLogic::reorder()
{
    model.appBarModel.logic.setReorder();
    refreshOrder();
    model.refresh();
}

void BookLogic::reorderDone()
{
    model.appBarModel.logic.setNormal();
    model.selectedBooks.clear();
    model.setSort(QStringLiteral("Manually"));
    model.setAsc(true);
    refreshOrder();
    model.refresh();
}

void BookLogic::tabReorderDone()
{
    model.appBarModel.logic.setNormal();
    model.selectedBooks.clear();
    model.setSort(QStringLiteral("Manually"));
    model.setAsc(true);
    GlobalConfig &global = config();
    for (ManagedUserGroup &tab : global.workgroupTabs) {
        if (!tab.workgroupId || *tab.workgroupId != global.tabName)
            continue;
        QStringList ids;
        for (const BookWrapperPtr &entry : model.books)
            ids << entryIdOf(*entry);
        tab.sharedBooks = ids;
        fireAndForget(store().updateTab(tab));
        break;
    }
    model.refresh();
}

void BookLogic::refreshOrder()
{
    for (size_t i = 0; i < model.books.size(); ++i) {
        const BookWrapperPtr &entry = model.books[i];
        // A placeholder has no row to renumber.
        if (isPlaceholder(entry) || manualOrderOf(entry) == int(i))
            continue;
        if (const auto *normal = asNormal(entry)) {
            normal->book->manualOrder = int(i);
            fireAndForget(store().updateBookManualOrder(normal->book));
        } else if (const auto *question = asQuestion(entry)) {
            question->book->manualOrder = int(i);
            if (services.storeQuestionBookOrder)
                services.storeQuestionBookOrder(question->book, int(i));
        }
    }
}

void BookLogic::moveBook(int from, int to)
{
    const int n = int(model.books.size());
    if (!model.isReorder() || from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    BookWrapperPtr entry = model.books[from];
    model.books.erase(model.books.begin() + from);
    model.books.insert(model.books.begin() + to, entry);
    model.refresh();
}

// ---------------------------------------------------------------- selection

QCoro::Task<> BookLogic::select(BookWrapperPtr entry)
{
    if (!entry)
        co_return;
    if (model.isEdit()) {
        auto it = std::find(model.selectedBooks.begin(), model.selectedBooks.end(), entry);
        if (it != model.selectedBooks.end())
            model.selectedBooks.erase(it);
        else
            model.selectedBooks.push_back(entry);
        setSelect();
    } else if (model.isNormal()) {
        // A book that is not on this machine has nothing to open.
        if (isPlaceholder(entry))
            co_return;
        const auto open = services.openEntry;
        if (open)
            co_await open(entry);
    }
}

void BookLogic::selectAll()
{
    if (model.isAllSelect()) {
        model.selectedBooks.clear();
    } else {
        for (const BookWrapperPtr &entry : model.books)
            if (!model.isSelected(entry))
                model.selectedBooks.push_back(entry);
    }
    setSelect();
    model.refresh();
}

void BookLogic::setSelect()
{
    const auto &selected = model.selectedBooks;
    const size_t n = selected.size();
    model.appBarModel.logic.setSelect(int(n), int(model.books.size()));
    const auto me = signedInId();
    auto all = [&](auto test) { return n >= 1 && std::all_of(selected.begin(), selected.end(), test); };
    const bool canDelete = all([&](const BookWrapperPtr &entry) {
        if (const auto *normal = asNormal(entry))
            return (normal->book->permission & 8) != 0;
        const auto *question = asQuestion(entry);
        return question && me && question->book->userId == me;
    });
    const bool canCopy = all([](const BookWrapperPtr &entry) {
        const auto *normal = asNormal(entry);
        return normal && (normal->book->permission & 4) && normal->book->download;
    });
    const auto *first = n == 1 ? asNormal(selected.front()) : nullptr;
    const bool canEdit = first && (first->book->permission & 2) && first->book->download;
    const bool canExport = all([](const BookWrapperPtr &entry) {
        const auto *normal = asNormal(entry);
        return normal && normal->book->isCanExport && (normal->book->permission & 4) && normal->book->download;
    });
    const bool info = n == 1;
    const bool canShare = n == 1 && permissionOf(selected.front()) == 15;
    if (EditBottomModel *bar = model.bottomModel())
        bar->logic().setEdit(canDelete, canCopy, canEdit, canExport, info, canShare);
}

// ---------------------------------------------------------------- operations

BookWrapperPtr BookLogic::normalEntryOf(const QString &id) const
{
    for (const BookWrapperPtr &entry : model.allBooks)
        if (asNormal(entry) && entryIdOf(*entry) == id)
            return entry;
    return nullptr;
}

QCoro::Task<> BookLogic::saveBook(BookPtr book)
{
    if (!book || !book->id)
        co_return;
    // The book of a placeholder is not this user's to store or send.
    if (model.isPlaceholderBook(book))
        co_return;
    QPointer<BookModel> guard(&model);
    forgetSize(*book->id);
    bool coverChanged = true;
    if (!normalEntryOf(*book->id)) {
        co_await store().insertBook(book, 0);
        if (!guard)
            co_return;
        model.allBooks.insert(model.allBooks.begin(), std::make_shared<NormalBookWrapper>(book));
        auto &loaded = config().books;
        loaded.insert(loaded.begin(), book);
        showBooks();
    } else {
        // The stored row still holds the cover time the server was last
        // given: an unchanged cover is not sent again.
        const BookPtr before = co_await store().getBookBean(*book->id);
        coverChanged = !before || before->coverUpdateTime != book->coverUpdateTime;
        co_await store().updateBook(book);
        if (!guard)
            co_return;
        model.redrawTile(*book->id);
    }
    if (book->isCanSync)
        co_await syncBook(book, coverChanged);
}

QCoro::Task<> BookLogic::syncBook(BookPtr book, bool coverChanged)
{
    QPointer<BookModel> guard(&model);
    SynchronizationService &sync = SynchronizationService::getInstance();
    // Read before the merge: a book the server has never accepted sends
    // its cover from the merge, and only from there.
    const qint64 revision = co_await store().getBaseRevisionById(*book->id);
    BookPtr merged = co_await sync.mergeBook(book, nullptr);
    const BookUploadRequest request = SynchronizationService::requestFor(*merged, revision, merged->updateTime);
    std::vector<BookUploadRequest> requests{request};
    co_await sync.uploadBooks(std::move(requests));
    if (!book->coverUpdateTime)
        fireAndForget(ApiService::_getInstance().deleteBookCoverCache(*book->id));
    else if (coverChanged && revision != 0)
        fireAndForget(TransferQueue::_getInstance()->uploadCover(book, SynchronizationService::getCoverUploadFilePath(*book)));
    if (guard)
        fireAndForget(getBookList(false));
}

QCoro::Task<> BookLogic::saveQuestionBook(PublishedQuestionBookPtr book)
{
    if (!book || !book->id)
        co_return;
    const auto save = services.saveQuestionBook;
    if (!save) {
        bookListLog.entry(QStringLiteral("Question books are not available: switch not stored. ID = ") + *book->id);
        co_return;
    }
    QPointer<BookModel> guard(&model);
    co_await save(book);
    if (guard)
        model.redrawTile(*book->id);
}

QCoro::Task<> BookLogic::syncImportBooks()
{
    QPointer<BookModel> guard(&model);
    QSet<QString> before;
    before.reserve(qsizetype(model.books.size()));
    for (const BookWrapperPtr &entry : model.books)
        before.insert(entryIdOf(*entry));
    co_await getBookListWithoutSync();
    if (!guard)
        co_return;
    std::vector<BookPtr> fresh;
    for (const BookWrapperPtr &entry : model.books)
        if (const auto *normal = asNormal(entry); normal && !isPlaceholder(entry) && !before.contains(entryIdOf(*entry)))
            fresh.push_back(normal->book);
    SynchronizationService &sync = SynchronizationService::getInstance();
    std::vector<BookUploadRequest> requests;
    for (const BookPtr &book : fresh) {
        BookPtr merged = co_await sync.mergeBook(book, nullptr);
        requests.push_back(SynchronizationService::requestFor(*merged, 0, merged->updateTime));
    }
    if (!requests.empty())
        co_await sync.uploadBooks(requests);
}

void BookLogic::deleteBooks(std::vector<BookWrapperPtr> entries)
{
    for (const BookWrapperPtr &entry : entries)
        fireAndForget(deleteOne(entry));
    showBooks();
}

QCoro::Task<> BookLogic::deleteOne(BookWrapperPtr entry)
{
    if (!entry)
        co_return;
    const QString id = entryIdOf(*entry);
    model.controllers.erase(id);
    // Nothing of a placeholder is on this machine, and its book is someone
    // else's: there is nothing to delete and nothing to send.
    if (isPlaceholder(entry))
        co_return;
    if (const auto *question = asQuestion(entry)) {
        PublishedQuestionBookPtr book = question->book;
        const auto me = signedInId();
        if (!me || book->owner != me) {
            bookListLog.entry(QStringLiteral("It is not own question book, so cannot be deleted. ID = ") + id);
            co_return;
        }
        const auto remove = services.deleteQuestionBook;
        if (!remove) {
            bookListLog.entry(QStringLiteral("Question books are not available: not deleted. ID = ") + id);
            co_return;
        }
        auto &all = model.allBooks;
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&](const BookWrapperPtr &e) { return e->isQuestionBook() && entryIdOf(*e) == id; }),
                  all.end());
        co_await remove(book);
        co_return;
    }
    BookPtr book = asNormal(entry)->book;
    if (book->hasCover())
        fireAndForget(ApiService::_getInstance().deleteBookCoverCache(id));
    auto &all = model.allBooks;
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const BookWrapperPtr &e) { return !e->isQuestionBook() && entryIdOf(*e) == id; }),
              all.end());
    auto &loaded = config().books;
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [&](const BookPtr &b) { return b && b->id == id; }),
                 loaded.end());
    if (PathSafety::isUuid(id))
        BookFolderTree::removeBookFolder(id);
    // The deletion is sent against the revision the local copy is based on:
    // the server refuses a deletion based on revision 0 as a conflict, which
    // would leave the book on the server.
    SQLIteService &db = store();
    const qint64 revision = co_await db.getBaseRevisionById(id);
    fireAndForget(db.deleteBook(book));
    fireAndForget(db.setItemDelete(id));
    BookUploadRequest::Args args;
    args.metatype = 1;
    args.baseRevision = revision;
    BookUploadRequest request(true, QString::fromStdString(book->toJson().dump()), book->updateTime, id, args);
    fireAndForget(ApiService::_getInstance().uploadBook(request));
}

QString BookLogic::copyTitle(const QString &title)
{
    return L10n::isJapanese() ? title + QStringLiteral("のコピー") : QStringLiteral("Copy Of") + title;
}

QCoro::Task<> BookLogic::duplicateBooks(std::vector<BookWrapperPtr> entries)
{
    LoadingManager::show();
    struct Dismiss {
        ~Dismiss() { LoadingManager::dismiss(); }
    } dismiss;
    QPointer<BookModel> guard(&model);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BookWrapperPtr &a, const BookWrapperPtr &b) { return manualOrderOf(a) < manualOrderOf(b); });
    // A question book here is a caller's mistake: nothing is copied.
    for (const BookWrapperPtr &entry : entries) {
        if (!entry || entry->isQuestionBook()) {
            ErrorCapture::report(std::make_exception_ptr(
                std::logic_error("Do not duplicate the question book on a normal book list page.")));
            co_return;
        }
    }
    for (const BookWrapperPtr &entry : entries) {
        if (isPlaceholder(entry))
            continue;
        const QString id = entryIdOf(*entry);
        BookPtr stored = co_await store().getBookBean(id);
        if (!guard)
            co_return;
        if (!stored)
            continue;
        BookPtr copy;
        FileCopies files;
        try {
            copy = BookDuplicator::duplicate(*stored, &files);
        } catch (const std::exception &e) {
            // The duplicator has removed what it wrote; the source is intact.
            bookListLog.entry(QStringLiteral("Duplicate of ") + id + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
            LoadingManager::showErrorSync(QString::fromUtf8(e.what()));
            continue;
        }
        // The contents are copied on a worker while the overlay shows the
        // progress; this thread only stores the finished copy. A failed copy
        // has removed its files, and the new folder goes with them.
        const FileCopyJob::Result copied = co_await FileCopyJob::run(std::move(files), [](qint64 done, qint64 total) {
            LoadingManager::setStatus(L10n::get().copy_progress(done, total));
        });
        if (!copied.ok || !guard) {
            BookFolderTree::removeBookFolder(*copy->id);
            if (!guard)
                co_return;
            bookListLog.entry(QStringLiteral("Duplicate of ") + id + QStringLiteral(" failed: ") + copied.error);
            LoadingManager::showErrorSync(copied.error);
            continue;
        }
        copy->setTitle(copyTitle(stored->title()));
        auto &all = model.allBooks;
        auto at = std::find_if(all.begin(), all.end(),
                               [&](const BookWrapperPtr &e) { return !e->isQuestionBook() && entryIdOf(*e) == id; });
        all.insert(at, std::make_shared<NormalBookWrapper>(copy));
        // The pages opened from the list find their book among the loaded
        // books: the copy goes there too, the same object, before its source.
        auto &loaded = config().books;
        loaded.insert(std::find_if(loaded.begin(), loaded.end(), [&](const BookPtr &b) { return b && b->id == id; }),
                      copy);
        co_await store().insertBook(copy, copy->manualOrder.value_or(0));
        co_await storeCopyTree(copy);
        if (!guard)
            co_return;
        if (copy->isCanSync) {
            BookUploadRequest::Args args;
            args.metatype = 1;
            BookUploadRequest request(false, QString::fromStdString(copy->toJson().dump()), copy->updateTime,
                                      copy->id, args);
            co_await ApiService::_getInstance().uploadBook(request);
            if (copy->coverUpdateTime)
                fireAndForget(
                    TransferQueue::_getInstance()->uploadCover(copy, SynchronizationService::getCoverUploadFilePath(*copy)));
            if (!guard)
                co_return;
        }
    }
    showBooks();
}

QCoro::Task<> BookLogic::storeCopyTree(BookPtr copy)
{
    if (!copy->sections)
        co_return;
    SQLIteService &db = store();
    for (const SectionsPtr &section : *copy->sections) {
        section->status = 0;
        co_await db.insertSection(section);
        for (const AttachmentsPtr &item : section->attachments) {
            co_await db.insertAttachment(item);
            if (item->headline) {
                co_await db.insertHeadline(item->headline);
            } else if (item->file) {
                co_await db.insertFile(item->file);
                FilePtr file = item->file;
                // The queue marks the File row uploaded; the tile follows the
                // progress and an Office file fetches its PDF rendition.
                TransferQueue::_getInstance()->uploadFile(file, [file](int done, int total) {
                    if (total == 0 || done != total)
                        return;
                    file->isUploaded = true;
                    SynchronizationService &sync = SynchronizationService::getInstance();
                    emit sync.fileTransferred(file->sectionId.value_or(QString()), file->id.value_or(QString()));
                    emit sync.bookTileChanged(file->bookId.value_or(QString()));
                    emit sync.sectionTileChanged(file->sectionId.value_or(QString()));
                    if (officeTypes.contains(file->attachmentType.value_or(QString())))
                        fireAndForget(sync.syncOffice(file));
                });
            }
        }
    }
}

QString BookLogic::exportPath(const QString &folder, const QString &title, const QString &extension)
{
    return ImportUtil::archivePath(folder, title, extension);
}

QCoro::Task<BookExportResult> BookLogic::exportBooks(std::vector<BookWrapperPtr> entries)
{
    BookExportResult result;
    const auto choose = services.chooseFolder;
    const auto write = services.writeArchive;
    if (choose) {
        std::optional<QString> picked = co_await choose();
        result.folder = picked;
    }
    if (!result.folder || result.folder->isEmpty()) {
        result.folder.reset();
        co_return result;
    }
    const QString folder = *result.folder;
    // A question book here is a caller's mistake: nothing is exported, and
    // the result says so.
    for (const BookWrapperPtr &entry : entries) {
        if (!entry || entry->isQuestionBook()) {
            ErrorCapture::report(std::make_exception_ptr(
                std::logic_error("Do not export the question book on a normal book list page.")));
            for (const BookWrapperPtr &e : entries)
                result.failed << (e ? entryIdOf(*e) : QString());
            co_return result;
        }
    }
    for (const BookWrapperPtr &entry : entries) {
        BookPtr book = asNormal(entry)->book;
        const QString shownName = book->title().isEmpty() ? QStringLiteral("Untitled") : book->title();
        if (isPlaceholder(entry) || !book->isCanExport || !(book->permission & 4)) {
            result.failed << shownName;
            continue;
        }
        if (book->sections) {
            auto &sections = *book->sections;
            sections.erase(std::remove_if(sections.begin(), sections.end(),
                                          [](const SectionsPtr &s) { return s->status < 0; }),
                           sections.end());
        }
        // Written under a hidden temporary name, then renamed, so a failed
        // or interrupted export never leaves a half archive under the
        // book's name.
        const QString temp = QDir(folder).filePath(QStringLiteral(".") + FormatUtil::getUUID() + QStringLiteral(".part"));
        bool ok = false;
        try {
            if (write)
                ok = co_await write(book, temp);
        } catch (const std::exception &e) {
            bookListLog.entry(QStringLiteral("Export failed: ") + QString::fromUtf8(e.what()));
            ok = false;
        }
        QString target;
        if (ok) {
            // The name is claimed without replacing or following any entry
            // already there (a link of that name would lead out of the folder).
            const QString wanted = exportPath(folder, book->title(), QStringLiteral(".fvx"));
            if (PathSafety::isInside(folder, wanted))
                target = FileUtil::moveToFreeName(temp, wanted);
            ok = !target.isEmpty();
        }
        if (ok) {
            result.written << target;
        } else {
            QFile::remove(temp);
            result.failed << shownName;
        }
    }
    co_return result;
}

void BookLogic::download(BookPtr book)
{
    if (!book)
        return;
    if (model.isPlaceholderBook(book))
        return;
    book->download = true;
    fireAndForget(store().updateBook(book));
    if (!book->sections)
        return;
    const auto cache = UserCache::cacheFiles();
    SynchronizationService &sync = SynchronizationService::getInstance();
    QPointer<BookModel> guard(&model);
    const QString bookId = book->id.value_or(QString());
    for (const SectionsPtr &section : *book->sections) {
        for (const AttachmentsPtr &item : section->attachments) {
            FilePtr file = item->file;
            if (!file)
                continue;
            const QString fileId = file->id.value_or(QString());
            const QString name = file->originalFileName.value_or(QString());
            const auto place = BookFolderTree::filePath(file->attachmentPath.value_or(QString()), name);
            QString cached;
            if (cache && PathSafety::isSafeName(fileId) && PathSafety::isSafeName(name))
                cached = QDir(*cache).filePath(fileId + QLatin1Char('/') + name);
            if (place && !cached.isEmpty() && QFileInfo::exists(cached) && !QFileInfo::exists(*place)) {
                fireAndForget([](QString to, QString from, QPointer<BookModel> model, QString id,
                                 FilePtr file) -> QCoro::Task<> {
                    QString written;
                    try {
                        written = co_await FileUtil::saveFile(to, from);
                    } catch (const std::exception &e) {
                        // Nothing is left at the file's place (the copy goes
                        // through a temporary file), so the server's copy is
                        // fetched instead.
                        bookListLog.entry(QStringLiteral("Copy from the view cache failed: ") + QString::fromUtf8(e.what()));
                        SynchronizationService::getInstance().downloadFile(file);
                        co_return;
                    }
                    if (written.isEmpty())
                        co_return;
                    if (model)
                        model->redrawTile(id);
                    FileUtil::deleteFile(from);
                }(*place, cached, guard, bookId, file));
            } else {
                sync.downloadFile(file);
            }
        }
    }
}

void BookLogic::deleteBooksLocal(BookPtr book)
{
    if (!book)
        return;
    if (model.isPlaceholderBook(book))
        return;
    if (book->sections) {
        for (const SectionsPtr &section : *book->sections) {
            for (const AttachmentsPtr &item : section->attachments) {
                const FilePtr &file = item->file;
                if (!file)
                    continue;
                const QString path = file->attachmentPath.value_or(QString());
                TransferQueue::_getInstance()->cancelDownload(path);
                // A file never uploaded exists only here: it stays.
                if (!file->isUploaded.value_or(false))
                    continue;
                if (const auto place = BookFolderTree::filePath(path, file->originalFileName.value_or(QString())))
                    FileUtil::deleteFile(*place);
            }
        }
    }
    book->download = false;
    forgetSize(book->id.value_or(QString()));
    fireAndForget(store().updateBook(book));
}

QCoro::Task<bool> BookLogic::updateSharingBook(Json sharing)
{
    const auto send = services.updateSharing;
    if (!send) {
        bookListLog.entry(QStringLiteral("Sharing is not available."));
        co_return false;
    }
    co_return co_await send(std::move(sharing));
}

QCoro::Task<QStringList> BookLogic::searchHistory()
{
    co_return co_await store().getSearchHistory();
}
