#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The files of a book that belong to one account's copy of it: the cover
// ("Cover.png") and the map view ("MapView.json"), both of which a copy
// changes in place under their fixed names. Every other file of the tree
// (item files, map-view pictures) is named by an id or a fresh name, never
// rewritten in place, and is the same for every copy.
//
// Two accounts of this computer may hold the same book (one shares it with
// the other), each with a copy of its own whose cover and map view may
// differ. So each copy keeps these files at an address of its own, in its
// account's folder:
//
//   <account id>/books/<book id>_book/Cover.png, MapView.json
//
// and nothing of them ever moves when a copy is parked or taken back
// (SQLIteService): only rows move, in one transaction. A book of no account
// (read while nobody is signed in) keeps them in the book folder.
//
// Folders of older versions are adopted once, when books.db is upgraded
// (adoptOlderPlaces): the files a live copy kept in the book folder, and
// those an older version moved to "<account id>/parkedBooks/<book id>_book"
// while the copy was parked.
//
// Synchronous file work, safe on any thread; nothing here reads books.db.
class BookCopyFiles {
public:
    static const QStringList &names();

    // Where the copy of `account` keeps its files: the account's folder of
    // book copies, or the book folder for no account. None when the book id
    // (or a given account) is not a plain id.
    static std::optional<QString> folderOf(const QString &bookId, const std::optional<QString> &account);
    static std::optional<QString> coverPath(const QString &bookId, const std::optional<QString> &account);
    static std::optional<QString> mapViewFilePath(const QString &bookId, const std::optional<QString> &account);

    // Forgets the files of `account`'s copy (the copy is gone).
    static bool remove(const QString &bookId, const QString &account);

    // Another account's copy of the book shows the picture `fileName` of the
    // book folder in its map view: the picture must stay even when the copy
    // of `account` no longer names it.
    static bool otherCopyShowsPicture(const QString &bookId, const QString &fileName, const QString &account);

    // The folder an older version parked a copy's files in.
    static std::optional<QString> olderParkedFolder(const QString &bookId, const QString &account);

    // Gives `holders` (the accounts holding a copy of the book, live or
    // parked) their files at their own address, from where an older version
    // kept them: a copy's older parked folder when there is one (it was
    // parked with its files, or a move of its files was cut short), else the
    // book folder. Once every holder has its own, the book folder's copies
    // go. Idempotent: a holder whose address exists already is left alone,
    // so a run cut short is finished by the next.
    static bool adoptOlderPlaces(const QString &bookId, const QStringList &holders);

    enum class Transfer { Move, Copy };
    // Puts `from` in place of `to`. A missing `from` changes nothing: the
    // target stays (it may be the only copy left of that file).
    static bool replaceFile(const QString &from, const QString &to, Transfer how);

    // The picture name the map view in `folder` shows; empty without one.
    static QString mapViewPictureIn(const QString &folder);
};
