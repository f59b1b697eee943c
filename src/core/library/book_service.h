#pragma once

#include "base/records/record_ptr.h"
#include "sync/error_state.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The operations on the books of the signed-in account, as the book list and
// the section pages ask for them: each one stores what it changes in
// books.db and the folder tree first and sends it to the server after, so a
// refused or failed request leaves this machine's copy whole and the next
// synchronisation sends it again. The lists a screen shows are the screen's:
// these operations change the records, the store, the folders and the server.
class BookService {
public:
    // Bytes copied so far and in all.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Writes a book's archive to the given path; false when it failed.
    using ArchiveWriter = std::function<QCoro::Task<bool>(BookPtr, QString)>;

    // The stored books of the signed-in account.
    static QCoro::Task<std::vector<BookPtr>> storedBooks();
    // The stored books of these ids, whole (sections, items with their file
    // or headline, map view), ordered by id; ids not stored are left out.
    static QCoro::Task<std::vector<BookPtr>> storedBooks(QStringList ids);
    // One stored book, whole; none when it is not stored. `offLoop` reads it
    // through a worker's own connection while the event loop runs on (a book
    // of thousands of items takes tens of ms): it sees what is committed.
    static QCoro::Task<BookPtr> storedBook(QString id, bool offLoop = false);
    // The signed-in account's books whose title or description holds the
    // text, compared as every search compares.
    static QCoro::Task<std::vector<BookPtr>> search(QString text);
    // The files of the signed-in account's items that are not deleted here
    // (what a file search may show), read off the event loop.
    static QCoro::Task<std::vector<FilePtr>> searchableFiles();
    // The server's permission bits of the signed-in account's books, by id.
    static QCoro::Task<QMap<QString, int>> permissions();
    // Stores a book opened from the list: it is no longer new.
    static QCoro::Task<> markOpened(BookPtr book);
    // Stores a book's change time (its map view changed).
    static QCoro::Task<> stampChanged(QString id, QString time);
    // Takes the bookmarks off sections and answers the stored books they
    // changed, to be sent.
    static QCoro::Task<std::vector<BookPtr>> clearBookmarks(std::vector<SectionsPtr> sections);
    // Stores a book's place in the manual order.
    static QCoro::Task<> storeManualOrder(BookPtr book);
    // Marks the stored sections of books changed (so a failed upload is
    // retried by the next synchronisation instead of being lost) and sends
    // the books against their base revisions.
    static QCoro::Task<> sendChanged(std::vector<BookPtr> books);

    // Stores a book: a new one as the first of the manual order, a known one
    // over its row. Answers whether its cover differs from the one the
    // stored row names (the cover the server was last given); a new book's
    // cover always counts as changed.
    static QCoro::Task<bool> store(BookPtr book, bool isNew);
    // Merges a book with its stored rows and sends it against the revision
    // this machine's copy is based on. Its cover goes when `coverChanged`
    // and the server already holds the book (a book the server has never
    // accepted sends its cover from the merge); a book without a cover has
    // the server's cover cache dropped.
    static QCoro::Task<> send(BookPtr book, bool coverChanged);
    // Merges a book changed on its section or item page (with the server's
    // form when one is given) and sends its text, built off the loop, against
    // its base revision. With the server's form, the cover is fetched again.
    static QCoro::Task<UploadResult> sendWhole(BookPtr book, BookPtr server = nullptr);
    // Sends a book as it is in memory now (no merge) against its base
    // revision, for the account whose copy it is.
    static QCoro::Task<UploadResult> sendAsItIs(BookPtr book);
    // Sends the stored books of these ids against their base revisions.
    static QCoro::Task<> sendStored(QStringList ids);
    // The revision this machine's copy of a book is based on.
    static QCoro::Task<qint64> baseRevision(QString id);
    // Asks the server to delete the map view pictures a book no longer uses,
    // once it holds the book's new map view (its revision moved on from
    // `before`); until then other devices still read the old map view.
    static QCoro::Task<> dropReplacedPictures(QString id, qint64 before, QStringList pictures);

    // What the server's listing says of one book.
    struct Refresh {
        // otherAccount: another account signed in before the answer came;
        // nothing was written, and the book's own account fetches it at its
        // next synchronisation.
        enum class Outcome { unreachable, gone, unchanged, changed, otherAccount } outcome = Outcome::unreachable;
        // The server's form when it changed (none when it sent no metadata).
        BookPtr server;
    };
    // Asks the server for one book. Gone (or listed only as deleted): the
    // caller drops it from its lists. At the same revision: only its
    // permission is taken and stored. At another one: its stored item takes
    // the server's revision and the server's form comes back to be merged.
    static QCoro::Task<Refresh> refresh(BookPtr book);

    // Sends books the server has never had (imported ones), as new books.
    static QCoro::Task<> sendNew(std::vector<BookPtr> books);
    // Deletes a book here and on the server. Its folder goes at once (before
    // the first suspension); the rows go and the stored item is marked
    // deleted before the deletion is sent, against the revision the local
    // copy is based on (the server refuses a deletion based on revision 0 as
    // a conflict). A deletion the server does not take is sent again by the
    // next synchronisation, which finds the item marked deleted.
    static QCoro::Task<> remove(BookPtr book);
    // Removes an account's books from this machine, as when the account
    // itself goes: their rows (sections, items, files and headlines with
    // them) and their server index rows in one batch, then their folders.
    // Nothing is sent. A failed commit throws and leaves every row and
    // file in place; other accounts' books are never touched.
    static QCoro::Task<> removeAccountBooks(QString userId);

    // The outcome of a duplicate: the stored copy, or none with the reason
    // (empty when there was nothing to copy or the account changed).
    struct Duplicate {
        BookPtr copy;
        QString error;
    };
    // Copies a stored book with every section, item and file. The files are
    // copied on a worker (reporting `progress`) before anything is stored: a
    // copy that fails there, or finishes after another account signed in,
    // removes its folder and stores nothing. The copy is then stored whole
    // and, when the book synchronises, sent with its files and cover.
    static QCoro::Task<Duplicate> duplicate(QString id, Progress progress);
    // The title of a duplicate in the active language.
    static QString copyTitle(const QString &title);

    // Writes a book's archive into `folder` and answers its path; empty when
    // the book may not be exported (its export switch or its read permission
    // is off) or the writer failed. The archive leaves out the sections
    // deleted on this machine without touching the book itself; it is
    // written under a hidden temporary name and renamed, so no half archive
    // ever carries the book's name, and the name claimed never replaces nor
    // follows what is already there.
    static QCoro::Task<QString> exportBook(BookPtr book, QString folder, ArchiveWriter write);
    // A file name for an exported book that stays inside `folder`: the title
    // made path-safe ("Untitled" when empty) with `extension`, and "(n)"
    // before the extension when the name is taken.
    static QString exportPath(const QString &folder, const QString &title, const QString &extension);

    // Marks a book as kept on this machine and fetches its files: a file the
    // viewer has cached is moved from the cache (`placed` is told its book
    // id), any other one comes from the server.
    static void download(BookPtr book, std::function<void(QString)> placed);
    // Gives a book's files back to the cloud: the uploaded ones are deleted
    // here and their downloads stopped; a file never uploaded exists only
    // here and stays.
    static void returnToCloud(BookPtr book);

private:
    // The same as sendAsItIs, for the account the calling operation bound
    // when it began.
    static QCoro::Task<UploadResult> sendTextOf(BookPtr book, QString account);
};
