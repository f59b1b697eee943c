#pragma once

#include "app/booklist/book_list_core_ports.h"
#include "app/booklist/book_page_ports.h"
#include "app/kit/dialogs/export_result.h"
#include "books/book.h"
#include "questions/book_wrapper.h"
#include "questions/published_question_book.h"
#include "base/json.h"
#include "library/book_order.h"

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
    BookListCorePorts services;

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
    // A tap on an entry: in edit mode it is selected or unselected; in
    // normal mode it opens through `open` (the page's, handed in by the shell).
    QCoro::Task<> select(BookWrapperPtr entry, BookPagePorts::OpenEntry open = {});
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
    // The text the scanner read: an access-code link adds its code to the
    // account and sends the user record, a workgroup join link asks to join
    // through the server's join route (either reloads the list, which may
    // gain books or tabs); any other text is said and sends nothing.
    QCoro::Task<> actOnScan(QString text);

    // A book's size changed (its files came or went): the size sort measures
    // it again.
    void forgetSize(const QString &id);

    // The stored search history, most recent first.
    static QCoro::Task<QStringList> searchHistory();

private:
    BookOrder _order;

    QCoro::Task<> loadEntries();
    BookWrapperPtr normalEntryOf(const QString &id) const;
    QCoro::Task<> deleteOne(BookWrapperPtr entry);
};
