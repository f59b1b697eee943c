#include "archives/archive_env.h"

#include "library/section_service.h"

namespace {

class SectionArchiveTest : public ::testing::Test {
protected:
    ArchiveEnv env;
    std::vector<SectionsPtr> saved;

    // The section page's save: the section with its items, in one
    // transaction.
    ImportUtil::SaveSection save(BookPtr book)
    {
        return [this, book](SectionsPtr section) -> QCoro::Task<> {
            saved.push_back(section);
            co_await SectionService::save(book, section, false);
        };
    }
    QString exportSection(const SectionsPtr &section, const QString &title)
    {
        const QStringList before = QDir(env.out).entryList(QDir::Files);
        EXPECT_TRUE(runTask(ImportUtil::exportFVXSection(section, env.out, title)));
        for (const QString &name : QDir(env.out).entryList(QDir::Files))
            if (!before.contains(name))
                return name;
        return QString();
    }
    bool importInto(const BookPtr &book, const QString &name, ImportUtil::SaveSection saving = {})
    {
        return runTask(ImportUtil::importFVXSection(book, env.out + QLatin1Char('/'), name,
                                                    saving ? saving : save(book)));
    }
};

TEST_F(SectionArchiveTest, ASectionMovesIntoAnotherBookAfterItsLastSection)
{
    BookPtr source = env.richBook();
    const SectionsPtr files = source->sections->front();
    const QString name = exportSection(files, QStringLiteral("Files"));
    EXPECT_EQ(name, QStringLiteral("Files.fvs"));

    BookPtr target = env.makeBook(QStringLiteral("Target"), 20);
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
    EXPECT_EQ(made->manualOrder, 5);
    EXPECT_EQ(made->bookId, target->id);
    EXPECT_NE(made->id, files->id);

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
        if (was->headline) {
            // The headline record is stored too, so the item is listed.
            ASSERT_TRUE(now->headline);
            EXPECT_EQ(now->headline->headlineTitle, QStringLiteral("Part two"));
            continue;
        }
        ASSERT_TRUE(now->file);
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
    try {
        runTask(ImportUtil::exportFVXSection(web, env.out, QStringLiteral("Web")));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Failed to export FVX section");
    }
    EXPECT_EQ(QDir(env.out).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(SectionArchiveTest, AFailedImportLeavesNoTrace)
{
    BookPtr source = env.richBook();
    const QString name = exportSection(source->sections->front(), QStringLiteral("Files"));
    BookPtr target = env.makeBook(QStringLiteral("Target"), 20);
    env.storeLocal(target);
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
        throw std::runtime_error("refused");
        co_return;
    });
    // A book archive, an old archive, a broken file.
    ASSERT_TRUE(runTask(ImportUtil::exportFVXBook(source, env.out, QStringLiteral("Book"))));
    expectFailure(QStringLiteral("Book.fvx"), {});
    writeBytes(env.out + QStringLiteral("/old.fvz"),
               zipBytes({RawZipEntry::folder("root/"), RawZipEntry::file("root/overview.xml", "<overview/>")}));
    expectFailure(QStringLiteral("old.fvz"), {});
    writeBytes(env.out + QStringLiteral("/broken.fvs"), "PK broken");
    expectFailure(QStringLiteral("broken.fvs"), {});

    // The headlines cannot be stored: nothing of the section is.
    SqliteDatabase *db = runTask(SQLIteService::getInstance().database());
    db->execute(QStringLiteral("CREATE TRIGGER refuse_headline BEFORE INSERT ON Headline "
                               "BEGIN SELECT RAISE(FAIL, 'disk I/O error'); END"));
    expectFailure(name, {});
    db->execute(QStringLiteral("DROP TRIGGER refuse_headline"));

    // An item whose file is not in the archive, or whose record names no
    // file that could be there. The archive holds the section's other files
    // (but no PDF rendition of its Word file, which is made again).
    const SectionsPtr files = source->sections->front();
    auto archiveWith = [&](const std::function<void(Json &)> &change, bool withPdf) {
        Json section = files->toJson();
        for (Json &item : section["attachments"])
            if (item.contains("file") && item["file"]["originalFileName"] == "a.pdf")
                change(item["file"]);
        std::vector<RawZipEntry> entries;
        const QByteArray root = (*files->id + QStringLiteral("_section/")).toUtf8();
        entries.push_back(RawZipEntry::folder(root));
        entries.push_back(RawZipEntry::file(root + "sectionModel.json", QByteArray::fromStdString(section.dump())));
        for (const AttachmentsPtr &item : files->attachments) {
            if (!item->file || (!withPdf && item->file->originalFileName == QStringLiteral("a.pdf")))
                continue;
            const QByteArray folder = root + (*item->id + QStringLiteral("_file/")).toUtf8();
            entries.push_back(RawZipEntry::folder(folder));
            const QString path = *BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName);
            entries.push_back(RawZipEntry::file(folder + item->file->originalFileName->toUtf8(), ArchiveEnv::read(path)));
        }
        writeBytes(env.out + QStringLiteral("/partial.fvs"), zipBytes(entries));
        return QStringLiteral("partial.fvs");
    };
    const struct {
        const char *name;
        std::function<void(Json &)> change;
    } broken[] = {
        {"file missing", [](Json &) {}},
        {"no file name", [](Json &file) { file.erase("originalFileName"); }},
        {"empty file name", [](Json &file) { file["originalFileName"] = ""; }},
    };
    for (const auto &b : broken) {
        SCOPED_TRACE(b.name);
        expectFailure(archiveWith(b.change, false), {});
    }
    ASSERT_TRUE(importInto(target, archiveWith([](Json &) {}, true)));
    EXPECT_EQ(env.local(*target->id)->sections->size(), 1u);
    EXPECT_EQ(saved.back()->attachments.size(), files->attachments.size());
}

} // namespace
