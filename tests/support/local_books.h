#pragma once

#include "support/run_task.h"

#include "sqlite/db_batch.h"
#include "books/store/sqlite_service.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"

namespace testing_support {

// Adds the rows of a book's sections and their items (files, headlines) to
// a batch, replacing rows with the same ids.
inline void addSectionRowsLocally(DbBatch &batch, const Book &book)
{
    for (const auto &section : *book.sections) {
        batch.insert(QStringLiteral("Section"), section->toDBJson(), ConflictAlgorithm::Replace);
        for (const auto &item : section->attachments) {
            batch.insert(QStringLiteral("Attachment"), item->toDBJson(), ConflictAlgorithm::Replace);
            if (item->file)
                batch.insert(QStringLiteral("File"), item->file->toDBJson(), ConflictAlgorithm::Replace);
            if (item->headline)
                batch.insert(QStringLiteral("Headline"), item->headline->toDBJson(), ConflictAlgorithm::Replace);
        }
    }
}

// Writes a book with its sections and their items to the local database in
// one batch, replacing rows with the same ids.
inline void storeBookLocally(const BookPtr &book)
{
    DbBatch batch = runTask(SQLIteService::getInstance().getBatch());
    batch.insert(QStringLiteral("Book"), book->toDBJson(), ConflictAlgorithm::Replace);
    addSectionRowsLocally(batch, *book);
    runTask(batch.commit());
}

} // namespace testing_support

using testing_support::storeBookLocally;
