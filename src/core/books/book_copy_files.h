#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The files of a book that belong to one account's copy of it: the cover
// ("Cover.png") and the map view ("MapView.json"), both of which a copy
// changes in place under their fixed names. Every other file of the tree is
// named by an id or a fresh name and is the same for every copy.
//
// The copy that is live (the one every query reads, see SQLIteService) keeps
// them in the book folder, where they have always been. A copy that is
// parked for an account keeps them in that account's folder of parked
// books:
//
//   <account id>/parkedBooks/<book id>_book/Cover.png, MapView.json
//
// That folder exists exactly while the copy is parked with its files, even
// when the copy has neither file (it then says so). A copy parked before its
// files followed it has no such folder; taking it back leaves the book
// folder's files as they are, as before.
//
// Synchronous file work, safe on any thread; nothing here reads books.db.
class BookCopyFiles {
public:
    static const QStringList &names();

    // <application support>/<account id>/parkedBooks/<book id>_book; none
    // when either id is not a plain id.
    static std::optional<QString> parkedFolder(const QString &bookId, const QString &userId);
    // Where `userId`'s copy keeps its files now: its parked folder while
    // there is one, else the book folder.
    static std::optional<QString> folderOf(const QString &bookId, const QString &userId);

    // The live copy, held by `holder`, is parked: its files leave the book
    // folder for the holder's parked folder (replacing what was parked
    // there). With `keepLive` they are copied instead, for a copy that takes
    // the book folder's files over (one parked before its files followed).
    static bool park(const QString &bookId, const QString &holder, bool keepLive = false);
    // `userId`'s parked copy becomes live again, in place of the copy held
    // by `liveHolder` (none: no copy is live; `userId` itself: its own live
    // copy, which the parked one replaces). The live copy's files are parked
    // with it (or dropped with it), the account's parked files go to the
    // book folder, and its parked folder goes.
    static bool takeBack(const QString &bookId, const QString &userId, const std::optional<QString> &liveHolder);
    // Forgets the files parked for `userId`'s copy.
    static bool drop(const QString &bookId, const QString &userId);
};
