// The writes of a section's items without any screen, against a real
// books.db and folder tree, each with a failing commit half way.

#include "sync/sync_env.h"

#include "library/item_service.h"

#include "sqlite/db_batch.h"

#include <stdexcept>

namespace {
struct CommitFails {
    CommitFails() { DbBatch::setCommitHookForTests([] { throw std::runtime_error("injected commit failure"); }); }
    ~CommitFails() { DbBatch::setCommitHookForTests({}); }
};

// The stored items of a section in manual order, deleted ones left out.
QStringList storedItems(SyncEnv &env, const QString &bookId, const QString &sectionId)
{
    std::vector<std::pair<int, QString>> rows;
    const BookPtr book = env.local(bookId);
    for (const auto &section : *book->sections)
        if (section->id == sectionId)
            for (const auto &item : section->attachments)
                if (item->status >= 0)
                    rows.emplace_back(item->manualOrder.value_or(-1), item->file->originalFileName.value_or(QString()));
    std::stable_sort(rows.begin(), rows.end());
    QStringList names;
    for (const auto &[order, name] : rows)
        names << name;
    return names;
}

QString placeOf(const AttachmentsPtr &item)
{
    return *BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName);
}
} // namespace

// Items go in at their place and move the others; a deletion takes the files
// only once the rows say so; a failed commit leaves rows and files as they
// were, and the next write puts every order right.
TEST(ItemService, WritesAreWholeAndTheOrdersFollowTheList)
{
    SyncEnv env;
    BookPtr stored = env.makeBook(QStringLiteral("Book"), 1);
    SectionsPtr s = env.addSection(stored, QStringLiteral("S"), 1);
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        env.addFile(stored, s, QString::fromLatin1(name), QByteArray(name), 1);
    int order = 0;
    for (const auto &item : s->attachments)
        item->manualOrder = order++;
    env.storeLocal(stored);
    BookPtr book = env.local(*stored->id);
    SectionsPtr section = book->sections->front();
    std::stable_sort(section->attachments.begin(), section->attachments.end(),
                     [](const AttachmentsPtr &x, const AttachmentsPtr &y) { return x->manualOrder < y->manualOrder; });
    ItemService writer;

    // A moved item whose commit fails: nothing of it is stored.
    std::rotate(section->attachments.begin(), section->attachments.begin() + 2, section->attachments.end());
    {
        CommitFails failing;
        EXPECT_THROW(runTask(writer.storeOrder(book, section)), std::runtime_error);
    }
    EXPECT_EQ(storedItems(env, *book->id, *section->id), (QStringList{"a.txt", "b.txt", "c.txt"}));
    // The list already carries the new orders; the next write stores them all.
    EXPECT_TRUE(runTask(writer.storeOrder(book, section)));
    EXPECT_EQ(storedItems(env, *book->id, *section->id), (QStringList{"c.txt", "a.txt", "b.txt"}));

    // A new item at position 1.
    SectionsPtr scratch = env.addSection(stored, QStringLiteral("scratch"), 1);
    AttachmentsPtr added = env.addFile(stored, scratch, QStringLiteral("new.txt"), "new", 2);
    added->sectionId = section->id;
    added->file->sectionId = section->id;
    EXPECT_TRUE(runTask(writer.insert(book, section, {added}, 1)));
    EXPECT_EQ(storedItems(env, *book->id, *section->id), (QStringList{"c.txt", "new.txt", "a.txt", "b.txt"}));

    const AttachmentsPtr gone = section->attachments.back();
    ASSERT_TRUE(QFileInfo::exists(placeOf(gone)));
    {
        CommitFails failing;
        EXPECT_THROW(runTask(writer.remove(book, section, {gone})), std::runtime_error);
    }
    EXPECT_TRUE(QFileInfo::exists(placeOf(gone)));
    EXPECT_EQ(storedItems(env, *book->id, *section->id).size(), 4);
    EXPECT_TRUE(runTask(writer.remove(book, section, {gone})));
    EXPECT_FALSE(QFileInfo::exists(placeOf(gone)));
    EXPECT_EQ(storedItems(env, *book->id, *section->id), (QStringList{"c.txt", "new.txt", "a.txt"}));

    // Not wanted any more: nothing written.
    EXPECT_FALSE(runTask(writer.storeOrder(book, section, [] { return false; })));
}
