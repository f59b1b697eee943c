#pragma once

#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class DbBatch;

// The operations on the sections of a book and on the files added to them.
// Every change is written to books.db in one batch (the book's times with
// it) and to the folder tree; the caller then sends the book. The book's
// list of sections in memory follows the rows once they are written.
//
// `wanted` is asked after each suspension before anything is stored: false
// (the page that asked has closed) stops the operation with nothing stored.
class SectionService {
public:
    using Wanted = std::function<bool()>;

    // Stores a section of `book`: a known one (`existing`) over its row, a
    // new one at its order (0 unless set), the sections at or after it moving
    // down one. Its items take their positions as orders; a new one's are
    // stored whole (headline records too), with it in one transaction.
    // False when not wanted any more (nothing stored).
    static QCoro::Task<bool> save(BookPtr book, SectionsPtr section, bool existing, Wanted wanted = {});
    // Stores new sections on top of the book's list, one after another (the
    // last one first), in memory and in one batch.
    static QCoro::Task<bool> saveNew(BookPtr book, std::vector<SectionsPtr> sections, Wanted wanted = {});
    // Marks sections deleted and takes their areas off the map view. Their
    // folders go once the rows say they are deleted: a failed commit leaves
    // every file with its row. The server's copies are removed by the merge
    // once the book's upload has been accepted.
    static QCoro::Task<bool> remove(BookPtr book, std::vector<SectionsPtr> sections, Wanted wanted = {});
    // Writes the book's list order as the sections' manual orders.
    static QCoro::Task<> storeOrder(BookPtr book);

    // The signed-in account's sections whose texts, items' titles or
    // headlines hold the text (none deleted here), each with its items not
    // deleted here and their files: what a search tile previews. Empty when
    // `wanted` turns false on the way.
    static QCoro::Task<std::vector<SectionsPtr>> search(QString text, Wanted wanted = {});
    // The signed-in account's bookmarked sections with their items.
    static QCoro::Task<std::vector<SectionsPtr>> bookmarked();

    // What copying sections into books asks for.
    struct CopyRequest {
        // The book the sections are in; its list is renumbered by manual
        // order (deleted sections keep their places) so that a copy into it
        // lands right after its source.
        BookPtr current;
        std::vector<SectionsPtr> sections;
        std::vector<BookPtr> targets;
        std::function<void(qint64 done, qint64 total)> progress;
        Wanted wanted;
    };
    struct CopyResult {
        // Not copied: a live file of theirs is not on this machine, and a
        // copy would hold items whose content exists nowhere.
        std::vector<SectionsPtr> notLocal;
        // The sections whose copy failed on disk (nothing was stored).
        std::vector<SectionsPtr> failed;
        // Stored: the books to send, when the account that asked is still
        // the one signed in (a copy of the previous account's books is sent
        // by that account's next synchronisation).
        bool intoCurrent = false;
        QStringList otherBooks;
        // The files of copies into the current book found in place.
        std::vector<FilePtr> present;
    };
    // Copies sections into the target books. Every copy's records are made
    // and its files copied on a worker (reporting the progress) before
    // anything is stored; a failure, another account signing in or the copy
    // no longer being wanted removes what was copied and leaves the books,
    // their rows and lists as they were. The rows are then built off the loop
    // and committed in one batch, the lists in memory follow, and the copied
    // files go to the upload queue of the account the copy began for.
    static QCoro::Task<CopyResult> copy(CopyRequest request);
    // The sections of which a live file is not on this machine.
    static QCoro::Task<std::vector<SectionsPtr>> withoutLocalFiles(std::vector<SectionsPtr> sections);
    // Hands the copied files of `user`'s books to the upload queue, this
    // many per turn of the event loop; queues none, or stops, once another
    // account is signed in.
    static constexpr size_t uploadsPerTurn = 250;
    // Items whose copy records a section copy makes per turn of the loop.
    static constexpr size_t recordsPerTurn = 1000;
    static QCoro::Task<> queueUploads(std::vector<AttachmentsPtr> items, QString user);

    // A file item copied into the book folder tree from a path picked or
    // dropped by the user: the file's name is its last path component, its
    // title the name without its extension. None when the name is not of a
    // kind the program shows or the copy failed (nothing is left behind).
    static QCoro::Task<AttachmentsPtr> importFile(QString bookId, SectionsPtr section, QString sourcePath,
                                                   std::optional<qint64> size);
    // Removes the folders of imported items that will never get their rows.
    static void discardImported(const std::vector<AttachmentsPtr> &items);

    // Adds the rows of a new section with every item to the batch.
    static void addSectionRows(DbBatch &batch, const SectionsPtr &section, bool headlines);
};
