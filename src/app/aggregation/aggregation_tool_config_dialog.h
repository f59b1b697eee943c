#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "books/book.h"
#include "net/aggregation/sync_config.h"

#include <vector>

class QListView;
class QPushButton;
class TargetBookList;

// Chooses the book of a new job among the user's writable books. Done gives
// the job back with the book chosen (accepted); Cancel, Done without a book
// and any other close give nothing (rejected). The list paints only the
// rows in sight, so a library of thousands of books opens at once.
class AggregationToolConfigDialog : public BaseDialog {
    Q_OBJECT
public:
    AggregationToolConfigDialog(SyncConfig job, std::vector<BookPtr> books, QWidget *parent = nullptr);
    ~AggregationToolConfigDialog() override;

    const SyncConfig &job() const { return _job; }
    const std::vector<BookPtr> &books() const { return _books; }
    // Makes the book at `row` the job's target (a tap on the row).
    void choose(int row);

    QListView *list() const { return _list; }
    QPushButton *doneButton() const { return _done; }
    QPushButton *cancelButton() const { return _cancel; }

private:
    SyncConfig _job;
    std::vector<BookPtr> _books;
    QListView *_list = nullptr;
    TargetBookList *_model = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_done = nullptr;
};
