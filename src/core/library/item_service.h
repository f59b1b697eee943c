#pragma once

#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class DbBatch;

// The writes of one section's items: adding, changing, deleting and
// reordering. Each change is written in one batch together with the
// renumbered orders (every item's order is its position, deleted entries
// included) and the section's and book's times; the caller then sends the
// book. One writer serves one open section: after a failed commit it writes
// every order the next time, not only those that changed.
//
// `wanted` is asked once the batch is there: false (the page that asked has
// closed) stops the change with nothing written and answers false.
class ItemService {
public:
    using Wanted = std::function<bool()>;

    // New items at `index` (clamped), with their rows.
    QCoro::Task<bool> insert(BookPtr book, SectionsPtr section, std::vector<AttachmentsPtr> items, int index,
                             Wanted wanted = {});
    // An item whose file or title changed.
    QCoro::Task<bool> update(BookPtr book, SectionsPtr section, AttachmentsPtr item, Wanted wanted = {});
    // A headline whose text changed.
    QCoro::Task<bool> updateHeadline(BookPtr book, SectionsPtr section, HeadlinePtr headline, Wanted wanted = {});
    // Marks items deleted. Their files go once the rows say so: a failed
    // commit leaves every file with its row. The server's copies are removed
    // by the merge once the book without the items has been accepted.
    QCoro::Task<bool> remove(BookPtr book, SectionsPtr section, std::vector<AttachmentsPtr> items, Wanted wanted = {});
    // The section's list order as the items' orders.
    QCoro::Task<bool> storeOrder(BookPtr book, SectionsPtr section, Wanted wanted = {});

private:
    // A commit failed after the list had been renumbered. Shared with the
    // commit under way, which may end after this writer has gone with its
    // page.
    std::shared_ptr<bool> _ordersUnsure = std::make_shared<bool>(false);

    void writeOrder(DbBatch &batch, Sections &section, const QString &time);
    static void writeTimes(DbBatch &batch, Book &book, Sections &section, const QString &time);
    static QCoro::Task<> commit(DbBatch &batch, std::shared_ptr<bool> ordersUnsure);
};
