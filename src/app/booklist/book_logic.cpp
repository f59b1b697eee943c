/*
 * Loads the normal and question books into the page model, decides which are shown and in what
 * order, and carries out the user's actions on them. model.allBooks holds what was loaded and
 * model.books what the chosen tab shows; showBooks() derives the second from the first, so it has
 * to run after entries are added to or taken from allBooks. The normal books are also listed in
 * the global config as the same objects, and the two lists are changed together. Many methods are
 * coroutines that can outlive the model, so those that still need it after an await hold a
 * QPointer and test it first. Question books, sharing and the folder choice go through functions
 * in services that may be unset.
 */
#include "app/booklist/book_logic.h"

#include "app/booklist/book_model.h"
#include "app/session/global_config.h"
#include "library/book_permissions.h"
#include "library/book_service.h"
#include "library/library_settings.h"
#include "l10n/app_localizations.h"
#include "sync/synchronization_service.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "sharing/scanned_link.h"
#include "sharing/share_page_access_codes.h"
#include "base/async.h"
#include "base/error_capture.h"
#include "base/log.h"
#include "base/loading_manager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {
GlobalConfig &config() { return GlobalConfig::getInitilazedInstance(); }

const NormalBookWrapper *asNormal(const BookWrapperPtr &entry)
{
    // The kind is tested before the static_cast, which checks nothing itself. A null entry and an
    // entry of the other kind both give nullptr, so callers need a single test.
    return entry && !entry->isQuestionBook() ? static_cast<const NormalBookWrapper *>(entry.get()) : nullptr;
}
const QuestionBookWrapper *asQuestion(const BookWrapperPtr &entry)
{
    return entry && entry->isQuestionBook() ? static_cast<const QuestionBookWrapper *>(entry.get()) : nullptr;
}

std::optional<QString> signedInId()
{
    // Asked before config() is used, so that without a configuration the answer is simply that
    // nobody is signed in.
    if (!GlobalConfig::exists())
        return std::nullopt;
    const auto &user = config().user();
    return user ? user->userId : std::nullopt;
}

// Shown on the console too, as the book list's problems are the first a
// developer looks for.
const Log bookListLog(QString(), Log::Echo::info);

// Resets the load's flag however the load ends.
struct LoadEnd {
    QPointer<BookModel> model;
    // Points at a member of BookLogic, which the model keeps alive through its shared pointer. The
    // flag is therefore written only while the model still exists.
    bool *busy;
    ~LoadEnd()
    {
        if (model)
            *busy = false;
    }
};

// A failure of one of the two parallel steps of a load is logged; the load
// goes on to show what the store holds.
QCoro::Task<> logged(QCoro::Task<> task)
{
    // Only std::exception and types derived from it stop here; anything else thrown still reaches
    // the load that awaits this task.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        bookListLog.entry(QStringLiteral("Book list load: ") + QString::fromUtf8(e.what()));
    }
}

// The busy overlay over an operation that waits for the server. The window
// is held at most as long as a request may go unanswered, counted from the
// start or the last progress: past that the user gets the error and the
// window back, and the operation ends on its own (its list is shown when it
// does).
class ServerWaitOverlay {
public:
    ServerWaitOverlay()
    {
        LoadingManager::show();
        _limit.setSingleShot(true);
        // Qt's default coarse timer may be some percent off the interval, which is noticeable on a
        // wait of many seconds.
        _limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_limit, &QTimer::timeout, [this] {
            if (release())
                LoadingManager::showErrorSync(noAnswerText());
        });
        progressed();
    }
    ~ServerWaitOverlay() { release(); }
    // A copy would dismiss the overlay a second time, and the timer's handler holds the address of
    // this very object.
    ServerWaitOverlay(const ServerWaitOverlay &) = delete;
    ServerWaitOverlay &operator=(const ServerWaitOverlay &) = delete;

    // Something moved on (a file copied): the wait counts from now.
    void progressed()
    {
        // Starting a running timer restarts it, so the full time counts again from here. After the
        // release it stays stopped; otherwise late progress would bring up the error for a window
        // already given back.
        if (!_released)
            _limit.start(HttpService::receiveTimeout());
    }
    bool held() const { return !_released; }

    static QString noAnswerText()
    {
        return QCoreApplication::translate("BookLogic", "The server has not answered in time. Please try again later.");
    }

private:
    // Pairs the one show() with exactly one dismiss(), whether the timer or the destructor comes
    // first. Only the first call returns true, so the timeout shows its error only if it was the
    // one that ended the wait.
    bool release()
    {
        if (_released)
            return false;
        _released = true;
        _limit.stop();
        LoadingManager::dismiss();
        return true;
    }

    QTimer _limit;
    bool _released = false;
};

} // namespace

std::unique_ptr<BookModel> makeBookModel(QObject *parent)
{
    // Built in two steps because each side needs the other: the logic keeps a reference to the
    // model, and the model owns the logic. The model stays at its heap address when the unique_ptr
    // is moved, so the reference remains valid.
    std::unique_ptr<BookModel> model(new BookModel(parent));
    model->_logic = std::make_shared<BookLogic>(*model);
    return model;
}

BookLogic::BookLogic(BookModel &model) : model(model)
{
    // Sizes measured on a worker sort the list again.
    _order.measured = [this] {
        // Under any other sort key a newly measured size cannot change the order, so nothing is
        // redrawn.
        if (config().sort == QLatin1String("BookSize"))
            this->model.refresh();
    };
    // Whatever redraws a tile may have changed the book's files: its size
    // is measured again when the list is sorted by size.
    QObject::connect(&model, &BookModel::tileChanged, &model, [this](const QString &id) { forgetSize(id); });
}

// ---------------------------------------------------------------- loading

QCoro::Task<> BookLogic::getBookList(bool syncWithServer)
{
    // A second call during a load returns at once without waiting for the first, so its caller
    // can't take the return to mean that the list is fresh.
    if (busy)
        co_return;
    busy = true;
    ServerWaitOverlay overlay;
    LoadEnd end{QPointer<BookModel>(&model), &busy};
    if (syncWithServer && signedInId()) {
        // Both start now and run side by side.
        QCoro::Task<> syncRun = logged(SynchronizationService::getInstance().synchronizeWithServer());
        QCoro::Task<> tabsRun = logged(config().getTabs());
        // Both tasks are already running, so the order of the two awaits does not matter: the
        // total wait is that of the slower one. The entries are read only afterwards, so that they
        // include what the synchronization stored.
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
    // Copied before the first await, because services belongs to this object, which may be gone
    // when the coroutine resumes. The model is tested only after both reads, so up to there only
    // locals are used.
    const auto loadQuestions = services.loadQuestionBooks;
    std::vector<BookPtr> stored = co_await BookService::storedBooks();
    std::vector<PublishedQuestionBookPtr> questions;
    if (loadQuestions)
        questions = co_await loadQuestions(signedInId().value_or(QStringLiteral("-1")));
    if (!guard)
        co_return;
    // Nothing is awaited from here on, so no other code on this thread sees the lists half filled.
    // The controllers are dropped along with the entries they were made for.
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

// Picks the entries of the chosen tab. If the stored tab name matches no visible tab, tabIndex
// stays 0 and the whole list is shown.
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
        // Only tabs that are not ignored are counted, and from 1, as 0 means the whole list. With
        // tabs A, B and C, B ignored and C chosen, A makes the count 1 and C makes it 2, so
        // tabIndex is 2.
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
        // The tab's own list of ids sets the order here. The callback supplies a placeholder from
        // the model for an id, so a tab can show a book that is not among the loaded ones.
        model.books = BookOrder::inTabOrder(selected->sharedBooks, model.allBooks,
                                            [this](const QString &id) { return model.placeholderFor(id); });
    }
    model.refresh();
}

// ---------------------------------------------------------------- order

bool BookLogic::sort()
{
    const GlobalConfig &global = config();
    // A workgroup tab keeps the tab's order.
    if (global.sort == QLatin1String("Manually") && model.tabIndex != 0)
        return false;
    // Sorts model.books in place and leaves allBooks alone. Keys other than the manual one reorder
    // a workgroup tab as well.
    return _order.sort(model.books, global.sort, global.asc);
}

void BookLogic::forgetSize(const QString &id) { _order.forgetSize(id); }

void BookLogic::resort(const QString &key)
{
    GlobalConfig &global = config();
    // Kept in the Config rows too: the chosen order is still the order
    // after a restart.
    if (key == global.sort) {
        // Choosing the current key again turns the direction round; a new key starts ascending.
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
    // A view without a width yet keeps its former figures, as sizes computed from 0 would be
    // negative in the list.
    if (width == 0)
        return;
    const int step = BookModel::sizeStep();
    if (model.gridView) {
        model.spacing = 24;
        model.aspectRatio = 4.0 / 3.0;
        if (shortestSide >= 600) {
            // maxBookSize is the highest index into bookWidthList that this width allows. The
            // user's step is only capped by it, not overwritten, so a larger tile comes back when
            // the window grows again.
            model.maxBookSize = width < BookModel::bookWidthList[2] + 48   ? 1
                                : width < BookModel::bookWidthList[3] + 48 ? 2
                                                                           : 3;
            model.bookWidth = BookModel::bookWidthList[std::min(step, model.maxBookSize)];
        } else {
            model.maxBookSize = 1;
            // In a small window the step matters only from 414 pixels: step 0 gives 171, hence
            // (414 - 8) / 195 = 2.08, two columns. A width of 400 gives a tile of 366 and 392 /
            // 390, one column.
            model.bookWidth = (width >= 414 && step == 0) ? 171 : width >= 366 ? 366 : 268;
        }
        // The division can come out below one: at a width of 366 it is 358 / 390, which floors to
        // 0. The lower bound keeps one column, so nothing divides by zero or lays out an empty
        // row.
        model.columns = std::max(1, int(std::floor((width - 8) / (model.bookWidth + 24))));
    } else {
        model.spacing = 16;
        if (shortestSide > 600) {
            model.columns = 2;
            // The 96 is kept off the row's width and the 16 is the spacing between the two
            // columns. A width of 1000 gives (1000 - 112) / 2 = 444, and an aspect ratio of 444 /
            // 68, about 6.5.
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
    // The range is tested before the fraction is cut off: with a maximum of 2, a step of 1.5
    // becomes 1 while 2.5 is refused.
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
    // The order on screen becomes the manual order before the first move, so reordering starts
    // from what the user sees, whatever key it was sorted by.
    refreshOrder();
    model.refresh();
}

void BookLogic::reorderDone()
{
    model.appBarModel.logic.setNormal();
    model.selectedBooks.clear();
    model.setSort(QStringLiteral("Manually"));
    model.setAsc(true);
    // Runs before refresh(), so that a list sorted by the manual order comes out as the user left
    // it.
    refreshOrder();
    model.refresh();
}

// The counterpart of reorderDone() for a workgroup tab: the order is kept as a list of ids in the
// tab itself, and the books' own manual order is left alone. Placeholders are included, since an
// id is all that is stored. sort() then leaves the tab in this order.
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
        fireAndForget(LibrarySettings::storeTabOrder(tab));
        break;
    }
    model.refresh();
}

void BookLogic::refreshOrder()
{
    // A placeholder has no row to renumber.
    BookOrder::storeAsManualOrder(model.books, isPlaceholder, services.storeQuestionBookOrder);
}

void BookLogic::moveBook(int from, int to)
{
    const int n = int(model.books.size());
    // Calls outside reorder mode or with a row out of range are ignored, so callers may pass what
    // the pointer or keyboard gave them.
    if (!model.isReorder() || from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    BookWrapperPtr entry = model.books[from];
    model.books.erase(model.books.begin() + from);
    // `to` is the place the entry has after the move, counted once it has been taken out. Moving 0
    // to 2 in A B C D leaves B C D and then gives B C A D; moving 3 to 1 gives A D B C.
    model.books.insert(model.books.begin() + to, entry);
    model.refresh();
}

// ---------------------------------------------------------------- selection

QCoro::Task<> BookLogic::select(BookWrapperPtr entry, BookPagePorts::OpenEntry open)
{
    if (!entry)
        co_return;
    if (model.isEdit()) {
        // Compares the wrapper objects, not the ids, so the entry must be the one held by the
        // model's current list. A second tap on a selected entry takes it out again. In reorder
        // mode a tap does nothing here.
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
    // all_of is true for an empty range, so without the n >= 1 test an empty selection would
    // enable every action. One entry that fails a test disables that action for the whole
    // selection.
    auto all = [&](auto test) { return n >= 1 && std::all_of(selected.begin(), selected.end(), test); };
    const bool canDelete = all([&](const BookWrapperPtr &entry) { return BookPermissions::mayDelete(entry, me); });
    const bool canCopy = all(BookPermissions::mayCopy);
    const bool canEdit = n == 1 && BookPermissions::mayEdit(selected.front());
    const bool canExport = all(BookPermissions::mayExport);
    const bool info = n == 1;
    const bool canShare = n == 1 && BookPermissions::mayShare(selected.front());
    if (EditBottomModel *bar = model.bottomModel())
        bar->logic().setEdit(canDelete, canCopy, canEdit, canExport, info, canShare);
}

// ---------------------------------------------------------------- operations

BookWrapperPtr BookLogic::normalEntryOf(const QString &id) const
{
    // Searches allBooks rather than the shown list, so a book the current tab hides still counts
    // as known and is not added twice.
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
    // Found out before the await, as the store needs to know it and the list may change in the
    // meantime.
    const bool isNew = !normalEntryOf(*book->id);
    const bool coverChanged = co_await BookService::store(book, isNew);
    if (!guard)
        co_return;
    if (isNew) {
        model.allBooks.insert(model.allBooks.begin(), std::make_shared<NormalBookWrapper>(book));
        auto &loaded = config().books;
        loaded.insert(loaded.begin(), book);
        showBooks();
    } else {
        model.redrawTile(*book->id);
    }
    // By now the book is stored and shown, so the user sees the change before anything is sent.
    if (book->isCanSync)
        co_await syncBook(book, coverChanged);
}

QCoro::Task<> BookLogic::syncBook(BookPtr book, bool coverChanged)
{
    QPointer<BookModel> guard(&model);
    co_await BookService::send(book, coverChanged);
    // Reads the store again without another synchronization, and is not waited for. If a load is
    // already running, this one returns at once.
    if (guard)
        fireAndForget(getBookList(false));
}

QCoro::Task<> BookLogic::saveQuestionBook(PublishedQuestionBookPtr book)
{
    if (!book || !book->id)
        co_return;
    // The local copy keeps the function and whatever it captured alive until its coroutine has
    // finished, even if the model and its services go away first.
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
    // The ids on screen are noted before the reload, since it replaces all wrappers and only ids
    // can be compared across it. With a and b before and a, b and c after, only c is sent.
    QSet<QString> before;
    before.reserve(qsizetype(model.books.size()));
    for (const BookWrapperPtr &entry : model.books)
        before.insert(entryIdOf(*entry));
    co_await getBookListWithoutSync();
    if (!guard)
        co_return;
    // Only the books the list shows now and did not before are sent.
    std::vector<BookPtr> fresh;
    for (const BookWrapperPtr &entry : model.books)
        if (const auto *normal = asNormal(entry); normal && !isPlaceholder(entry) && !before.contains(entryIdOf(*entry)))
            fresh.push_back(normal->book);
    co_await BookService::sendNew(std::move(fresh));
}

void BookLogic::deleteBooks(std::vector<BookWrapperPtr> entries)
{
    // A task runs at once up to its first suspension, and deleteOne() takes the entry out of the
    // lists before it awaits anything. That is why showBooks() below already shows the shorter
    // list; an await placed earlier in deleteOne() would leave the deleted tiles on screen.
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
        // A question book is deleted only by its owner; with nobody signed in, nothing is removed.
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
    auto &all = model.allBooks;
    // Matches the kind as well as the id, so a question book with the same id stays in the list.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const BookWrapperPtr &e) { return !e->isQuestionBook() && entryIdOf(*e) == id; }),
              all.end());
    auto &loaded = config().books;
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [&](const BookPtr &b) { return b && b->id == id; }),
                 loaded.end());
    co_await BookService::remove(book);
}

QCoro::Task<> BookLogic::duplicateBooks(std::vector<BookWrapperPtr> entries)
{
    ServerWaitOverlay overlay;
    QPointer<BookModel> guard(&model);
    // Sorts the coroutine's own copy of the list, so the books are copied in their manual order,
    // whatever order they were selected in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BookWrapperPtr &a, const BookWrapperPtr &b) { return BookOrder::manualOrderOf(a) < BookOrder::manualOrderOf(b); });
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
        // The overlay shows how far the files are.
        BookService::Progress progress = [&overlay](qint64 done, qint64 total) {
            overlay.progressed();
            // After the time limit the copying goes on without an overlay, and its progress is no
            // longer displayed.
            if (overlay.held())
                LoadingManager::setStatus(L10n::get().copy_progress(done, total));
        };
        const BookService::Duplicate made = co_await BookService::duplicate(id, std::move(progress));
        if (!guard)
            co_return;
        if (!made.copy) {
            if (!made.error.isEmpty())
                LoadingManager::showErrorSync(made.error);
            // One failed copy does not stop the rest.
            continue;
        }
        const BookPtr copy = made.copy;
        auto &all = model.allBooks;
        // Looked up after the await, because the list may have changed while the files were
        // copied. Copying a in x a b gives x, the copy, a, b. If the source is gone by then, the
        // search ends at end() and the copy is appended.
        auto at = std::find_if(all.begin(), all.end(),
                               [&](const BookWrapperPtr &e) { return !e->isQuestionBook() && entryIdOf(*e) == id; });
        all.insert(at, std::make_shared<NormalBookWrapper>(copy));
        // The pages opened from the list find their book among the loaded
        // books: the copy goes there too, the same object, before its source.
        auto &loaded = config().books;
        loaded.insert(std::find_if(loaded.begin(), loaded.end(), [&](const BookPtr &b) { return b && b->id == id; }),
                      copy);
    }
    showBooks();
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
        // A cancelled choice and an empty path are reported alike, as a result without a folder
        // and with both lists empty. The caller can thus tell a cancelled export from a failed
        // one, where the folder is set.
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
        QString written;
        if (!isPlaceholder(entry))
            written = co_await BookService::exportBook(book, folder, write);
        // An empty path from the export means failure, and so does a placeholder, for which no
        // export is tried. Failures are listed by title and successes by the path written.
        if (written.isEmpty())
            result.failed << shownName;
        else
            result.written << written;
    }
    co_return result;
}

void BookLogic::download(BookPtr book)
{
    if (!book || model.isPlaceholderBook(book))
        return;
    QPointer<BookModel> guard(&model);
    // The callback may come after the page has closed, so it holds the guarded pointer and not
    // this object.
    BookService::download(book, [guard](const QString &id) {
        if (guard)
            guard->redrawTile(id);
    });
}

void BookLogic::deleteBooksLocal(BookPtr book)
{
    if (!book || model.isPlaceholderBook(book))
        return;
    forgetSize(book->id.value_or(QString()));
    BookService::returnToCloud(book);
}

// False covers both a refusal by the sending function and sharing not being available at all.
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
    co_return co_await LibrarySettings::searchHistory();
}

QCoro::Task<> BookLogic::actOnScan(QString text)
{
    QPointer<BookModel> guard(&model);
    // Takes the untranslated text and translates it when shown. The QT_TRANSLATE_NOOP at the calls
    // only marks the literals, so that Qt's tools collect them.
    const auto say = [](const char *message) {
        LoadingManager::showErrorSync(QCoreApplication::translate("BookLogic", message));
    };
    // The address every request goes to: a link of the program's own QR
    // codes starts with it.
    const QString server = co_await ApiService::getServerUrl();
    if (!guard)
        co_return;
    const ScannedLink::Reading reading = ScannedLink::read(text, server);
    switch (reading.kind) {
    case ScannedLink::Kind::other:
        say(QT_TRANSLATE_NOOP("BookLogic", "This QR code holds neither an access code nor a workgroup link."));
        co_return;
    case ScannedLink::Kind::workgroupJoin: {
        // The join request asks only the signed-in server's own join route,
        // and says itself why it does not.
        const bool joined = co_await ScannedLink::join(text);
        if (!joined || !guard)
            co_return;
        LoadingManager::showToast(QCoreApplication::translate("BookLogic", "Your request to join the workgroup was sent."));
        co_await getBookList(true);
        co_return;
    }
    case ScannedLink::Kind::accessCode:
        break;
    }
    if (!GlobalConfig::exists() || !config().user() || !config().user()->userName) {
        say(QT_TRANSLATE_NOOP("BookLogic", "Sign in to add an access code."));
        co_return;
    }
    // A copy, because the signed-in user may change during the request; the user name in it is
    // compared again afterwards.
    const UserBean account = *config().user();
    if (account.accessCodes && account.accessCodes->contains(reading.code)) {
        LoadingManager::showToast(QCoreApplication::translate("BookLogic", "This access code is already in your account."));
        co_return;
    }
    const std::optional<UserBean> updated = co_await AccessCodes::add(account, reading.code);
    if (!updated) {
        say(QT_TRANSLATE_NOOP("BookLogic", "The access code could not be added."));
        co_return;
    }
    // Someone else signed in meanwhile: their record is not replaced.
    if (!GlobalConfig::exists() || !config().user() || config().user()->userName != account.userName)
        co_return;
    config().assignUser(*updated);
    LoadingManager::showToast(QCoreApplication::translate("BookLogic", "The access code was added."));
    // The account is updated even if the book page has closed meanwhile, as it belongs to the
    // global config. Only the reload needs the model; it synchronizes, so that books the new code
    // opens up can arrive.
    if (guard)
        co_await getBookList(true);
}
