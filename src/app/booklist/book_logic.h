#pragma once

#include "app/kit/dialogs/export_result.h"
#include "books/book.h"
#include "questions/book_wrapper.h"
#include "questions/published_question_book.h"
#include "base/json.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookModel;
class QObject;

// The outcome of exporting books: the files written and the titles that
// failed.
using BookExportResult = ExportResult;

// Work the book list hands to parts of the program built elsewhere. Until
// a part is there its default answers "not available": nothing is done and
// nothing is reported as done.
struct BookListServices {
    // The published question books stored under a user id ("-1": nobody).
    std::function<QCoro::Task<std::vector<PublishedQuestionBookPtr>>(QString)> loadQuestionBooks;
    // Opens an entry (its section page or question book); completes when
    // the user comes back.
    std::function<QCoro::Task<>(BookWrapperPtr)> openEntry;
    // Asks the user for a folder; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    // Writes a book's archive to the given path; false when it failed.
    std::function<QCoro::Task<bool>(BookPtr, QString)> writeArchive;
    // Question-book side of deletions, switches and ordering.
    std::function<QCoro::Task<bool>(PublishedQuestionBookPtr)> deleteQuestionBook;
    std::function<QCoro::Task<bool>(PublishedQuestionBookPtr)> saveQuestionBook;
    std::function<void(PublishedQuestionBookPtr, int)> storeQuestionBookOrder;
    // Sends a book's sharing settings; false when not done.
    std::function<QCoro::Task<bool>(Json)> updateSharing;

    // Every service answering "not available" (folder chooser: the
    // program's own picker).
    static BookListServices defaults();
};

// A book list model with its logic (BookModel::logic).
std::unique_ptr<BookModel> makeBookModel(QObject *parent = nullptr);

// The operations of the book list page: loading, tabs, order, layout,
// modes, selection, and every book operation.
class BookLogic {
public:
    explicit BookLogic(BookModel &model);

    BookModel &model;
    // A synchronising load runs.
    bool busy = false;
    BookListServices services = BookListServices::defaults();

    // ---- loading, tabs and order ----
    QCoro::Task<> getBookList(bool syncWithServer = true);
    QCoro::Task<> getBookListWithoutSync();
    void showBooks();
    // Sorts model.books by the chosen key; true when their order changed.
    bool sort();
    void resort(const QString &key);
    // From the page's size: its width and the window's shortest side.
    void resize(double width, double shortestSide);
    void reSetWidth(double step);
    void changeView();

    // ---- modes and selection ----
    void edit();
    void save();
    void reorder();
    void reorderDone();
    void tabReorderDone();
    void refreshOrder();
    // Moves a shown entry during reorder mode.
    void moveBook(int from, int to);
    QCoro::Task<> select(BookWrapperPtr entry);
    void selectAll();
    void setSelect();

    // ---- book operations ----
    QCoro::Task<> saveBook(BookPtr book);
    // Merges and sends a book; its cover goes too when `coverChanged` (a
    // book the server has never accepted sends it from the merge).
    QCoro::Task<> syncBook(BookPtr book, bool coverChanged = true);
    QCoro::Task<> saveQuestionBook(PublishedQuestionBookPtr book);
    QCoro::Task<> syncImportBooks();
    void deleteBooks(std::vector<BookWrapperPtr> entries);
    QCoro::Task<> duplicateBooks(std::vector<BookWrapperPtr> entries);
    QCoro::Task<BookExportResult> exportBooks(std::vector<BookWrapperPtr> entries);
    void download(BookPtr book);
    void deleteBooksLocal(BookPtr book);
    QCoro::Task<bool> updateSharingBook(Json sharing);

    // A book's size changed (its files came or went): the size sort measures
    // it again.
    void forgetSize(const QString &id);

    // The title of a duplicate in the active language.
    static QString copyTitle(const QString &title);
    // A file name for an exported book that stays inside `folder`: the title
    // made path-safe ("Untitled" when empty) with `extension`, and "(n)"
    // before the extension when the name is taken.
    static QString exportPath(const QString &folder, const QString &title, const QString &extension);
    // The stored search history, most recent first.
    static QCoro::Task<QStringList> searchHistory();

private:
    qint64 timeKeyOf(const std::optional<QString> &text);
    // Measures folders on a worker (id and folder; no folder: the book
    // folder of that id); the size sort runs again after.
    void measureSizes(std::vector<std::pair<QString, QString>> folders);

    // Sort keys are taken once per change of the data, not at every
    // rebuild: times by their text, folder sizes by entry id until forgotten.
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

    QCoro::Task<> loadEntries();
    BookWrapperPtr normalEntryOf(const QString &id) const;
    QCoro::Task<> deleteOne(BookWrapperPtr entry);
};
