#pragma once

#include "runner/result_data.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class SPUtil;

// The pause records of the runs, one per account and book, kept in the
// preferences store so that a paused run outlives the program. Made by
// whoever owns the runs (the window's wiring, a test) and handed to the start
// pages.
//
// A record belongs to the account that paused the run: another account on
// the same computer is never offered it, never resumes it and never deletes
// it, since its answers would otherwise go out under the wrong name. A record
// of an older version, kept under the book id alone, goes to the account that
// opens it first only when that account is the only one on this computer
// holding the book; otherwise it is left where it is and offered to nobody.
class ResultDataHandler {
public:
    ResultDataHandler() = default;

    // Opens the preferences store; a failure reaches the caller, and the
    // next call tries again.
    QCoro::Task<> waitForInit();
    // Stores the record of `userId` under its id, replacing that account's
    // earlier one for the book. Throws AppError when the store cannot write
    // it, or when no account is named (empty or "-1").
    QCoro::Task<> addData(QString userId, ResultData data);
    // The account's record of the book, none when there is none. Throws
    // PauseRecordError for a record that cannot be read.
    QCoro::Task<std::optional<ResultData>> getData(QString userId, QString bookId);
    // Removes the account's record of the book before it completes, so a
    // getData made after it never finds the record again.
    QCoro::Task<> deleteData(QString userId, QString bookId);

    // The preferences key of an account's record of a book.
    static QString storeKey(const QString &userId, const QString &bookId);

private:
    // Whether `userId` is the one account whose book list holds the book.
    static bool onlyAccountWithBook(const QString &userId, const QString &bookId);
    SPUtil *_spUtil = nullptr;
};
