/*
 * Exercises moving a single section between books as an archive file, with the real database and
 * file folders of an ArchiveEnv. The fixture stands in for the section page: its save callback
 * writes the rows and keeps each section it receives, so a test can compare what the importer
 * handed over with what the database returns. Exports go to env.out, and importInto reads them
 * back from there by name. A failing export or import is expected as an exception with a fixed
 * text, and a failed import must also leave the snapshot and the temporary entries as they were.
 */
#include "tools/archive_env.h"

namespace {

class SectionArchiveTest : public ::testing::Test {
protected:
    ArchiveEnv env;
    // Filled by save() in call order, so saved.at(1) is the section of a test's second successful
    // import. Imports given another callback add nothing here.
    std::vector<SectionsPtr> saved;

    // What the section page's save stores: the Section, Attachment and File
    // rows (no Headline rows), the items at 0, 1, 2 ...
    ImportUtil::SaveSection save()
    {
        // Captures the fixture by pointer, so the callback must not be used after the test object
        // is gone.
        return [this](SectionsPtr section) -> QCoro::Task<> {
            saved.push_back(section);
            section->status = 1;
            // A position chosen by the importer is kept; only a section that arrives without one
            // gets 0.
            if (!section->manualOrder)
                section->manualOrder = 0;
            // The rows are gathered in one batch and handed over with the single commit at the
            // end.
            DbBatch batch = co_await SQLIteService::getInstance().getBatch();
            batch.insert(QStringLiteral("Section"), section->toDBJson(), ConflictAlgorithm::Replace);
            int j = 0;
            for (const AttachmentsPtr &item : section->attachments) {
                item->manualOrder = j++;
                batch.insert(QStringLiteral("Attachment"), item->toDBJson(), ConflictAlgorithm::Replace);
                if (item->file)
                    batch.insert(QStringLiteral("File"), item->file->toDBJson(), ConflictAlgorithm::Replace);
            }
            co_await batch.commit();
        };
    }
    QString exportSection(const SectionsPtr &section, const QString &title)
    {
        // The writer may change the requested name, so the new archive is found by comparing the
        // folder before and after. The result is empty if no file was added.
        const QStringList before = QDir(env.out).entryList(QDir::Files);
        EXPECT_TRUE(runTask(ImportUtil::exportFVXSection(section, env.out, title)));
        for (const QString &name : QDir(env.out).entryList(QDir::Files))
            if (!before.contains(name))
                return name;
        return QString();
    }
    bool importInto(const BookPtr &book, const QString &name, ImportUtil::SaveSection saving = {})
    {
        // An empty callback tests false and is replaced by save(), so {} means the normal save.
        return runTask(ImportUtil::importFVXSection(book, env.out + QLatin1Char('/'), name,
                                                    saving ? saving : save()));
    }
};

TEST_F(SectionArchiveTest, ASectionMovesIntoAnotherBookAfterItsLastSection)
{
    BookPtr source = env.richBook();
    const SectionsPtr files = source->sections->front();
    const QString name = exportSection(files, QStringLiteral("Files"));
    EXPECT_EQ(name, QStringLiteral("Files.fvs"));

    BookPtr target = env.makeBook(QStringLiteral("Target"), 20);
    // Added from T4 down to T0, so the list starts in the reverse of its positions and the import
    // has to sort it.
    for (int i = 4; i >= 0; --i)
        env.addSection(target, QStringLiteral("T%1").arg(i), 20)->manualOrder = i;
    env.storeLocal(target);
    ASSERT_TRUE(importInto(target, name));
    // The book's list is sorted by position, the new section goes after it.
    QStringList order;
    for (const SectionsPtr &s : *target->sections)
        order << *s->title;
    EXPECT_EQ(order, (QStringList{QStringLiteral("T0"), QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"),
                                  QStringLiteral("T4")}));
    ASSERT_EQ(saved.size(), 1u);
    const SectionsPtr made = saved.front();
    // The positions 0 to 4 are taken, so the next free one is 5.
    EXPECT_EQ(made->manualOrder, 5);
    EXPECT_EQ(made->bookId, target->id);
    EXPECT_NE(made->id, files->id);

    // Read back from the database, because the section in saved is only the object the importer
    // passed on.
    const BookPtr stored = env.local(*target->id);
    SectionsPtr back;
    for (const SectionsPtr &s : *stored->sections)
        if (s->id == made->id)
            back = s;
    ASSERT_TRUE(back);
    ASSERT_EQ(back->attachments.size(), files->attachments.size());
    for (size_t i = 0; i < files->attachments.size(); ++i) {
        const AttachmentsPtr &was = files->attachments[i];
        const AttachmentsPtr &now = back->attachments[i];
        EXPECT_NE(now->id, was->id);
        // save() writes no Headline rows, so a headline found here was stored by the import
        // itself.
        if (was->headline) {
            // The headline record is stored too, so the item is listed.
            ASSERT_TRUE(now->headline);
            EXPECT_EQ(now->headline->headlineTitle, QStringLiteral("Part two"));
            continue;
        }
        ASSERT_TRUE(now->file);
        // A missing flag counts as uploaded here, so the test passes only if the import sets it to
        // false explicitly.
        EXPECT_EQ(now->file->isUploaded.value_or(true), false);
        EXPECT_EQ(ArchiveEnv::read(*BookFolderTree::filePath(*now->file->attachmentPath, *now->file->originalFileName)),
                  ArchiveEnv::read(*BookFolderTree::filePath(*was->file->attachmentPath, *was->file->originalFileName)));
    }

    // Twice into one book: two sections with their own ids; into a book
    // without sections: no position (the save puts it first).
    ASSERT_TRUE(importInto(target, name));
    EXPECT_NE(saved.at(1)->id, made->id);
    BookPtr empty = env.makeBook(QStringLiteral("Empty"), 21);
    env.storeLocal(empty);
    ASSERT_TRUE(importInto(empty, name));
    EXPECT_EQ(saved.at(2)->manualOrder, 0);
    EXPECT_EQ(ArchiveEnv::tempEntries(), QStringList());
}

TEST_F(SectionArchiveTest, ExportKeepsEarlierArchivesAndFailsCleanly)
{
    BookPtr source = env.richBook();
    const SectionsPtr files = source->sections->front();
    EXPECT_EQ(exportSection(files, QStringLiteral("Same")), QStringLiteral("Same.fvs"));
    EXPECT_EQ(exportSection(files, QStringLiteral("Same")), QStringLiteral("Same(1).fvs"));
    // A section without a folder of its own (a web link) cannot be packed.
    const SectionsPtr web = source->sections->at(1);
    // runTask passes on the exception the export ends with; reaching the next statement is itself
    // a failure.
    try {
        runTask(ImportUtil::exportFVXSection(web, env.out, QStringLiteral("Web")));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Failed to export FVX section");
    }
    // Only Same.fvs and Same(1).fvs may remain. Hidden files are listed too, so a leftover partial
    // file under a dot name would be counted.
    EXPECT_EQ(QDir(env.out).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(SectionArchiveTest, AFailedImportLeavesNoTrace)
{
    BookPtr source = env.richBook();
    const QString name = exportSection(source->sections->front(), QStringLiteral("Files"));
    BookPtr target = env.makeBook(QStringLiteral("Target"), 20);
    env.storeLocal(target);
    // Taken once the target is stored, so every failure below is measured against the same state.
    const auto before = env.snapshot();
    auto expectFailure = [&](const QString &archive, ImportUtil::SaveSection saving) {
        try {
            importInto(target, archive, saving);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), "Failed to import FVS section");
        }
        EXPECT_EQ(env.snapshot(), before);
        EXPECT_EQ(ArchiveEnv::tempEntries(), QStringList());
    };
    // The save is refused after the files were copied: they go again.
    expectFailure(name, [](SectionsPtr) -> QCoro::Task<> {
        // The co_return after the throw is never reached but makes the lambda a coroutine. The
        // exception is therefore kept in the task and appears when the importer awaits it, as with
        // a real save.
        throw std::runtime_error("refused");
        co_return;
    });
    // A book archive, an old archive, a broken file.
    ASSERT_TRUE(runTask(ImportUtil::exportFVXBook(source, env.out, QStringLiteral("Book"))));
    expectFailure(QStringLiteral("Book.fvx"), {});
    writeBytes(env.out + QStringLiteral("/old.fvz"),
               zipBytes({RawZipEntry::folder("root/"), RawZipEntry::file("root/overview.xml", "<overview/>")}));
    expectFailure(QStringLiteral("old.fvz"), {});
    // Starts with the two letters of a zip signature but holds no zip structure after them.
    writeBytes(env.out + QStringLiteral("/broken.fvs"), "PK broken");
    expectFailure(QStringLiteral("broken.fvs"), {});
}

} // namespace
