#pragma once

#include "runner/result_data.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class SPUtil;

// The pause records of the runs, one per book id, kept in the preferences
// store so that a paused run outlives the program. Made by whoever owns the
// runs (the window's wiring, a test) and handed to the start pages.
class ResultDataHandler {
public:
    ResultDataHandler() = default;

    // Opens the preferences store; a failure reaches the caller, and the
    // next call tries again.
    QCoro::Task<> waitForInit();
    // Stores the record under its id, replacing the book's earlier one.
    // Throws AppError when the store cannot write it.
    QCoro::Task<> addData(ResultData data);
    // The book's record, none when there is none. Throws PauseRecordError
    // for a record that cannot be read.
    QCoro::Task<std::optional<ResultData>> getData(QString bookId);
    // Removes the book's record before it completes, so a getData made after
    // it never finds the record again.
    QCoro::Task<> deleteData(QString bookId);

private:
    SPUtil *_spUtil = nullptr;
};
