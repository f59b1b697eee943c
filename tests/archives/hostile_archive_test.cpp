/*
 * Builds small book archives byte by byte, spoils them in one way per case and checks that
 * ImportUtil::importFVXBook refuses them and leaves books, folders and temporary files as they
 * were. ArchiveParts holds the book as JSON and turns it into zip entries; a case changes either
 * that JSON before the entries are made or the entry list afterwards, and zipBytes() packs the
 * result. The tests compare a snapshot of the environment taken before the import with one taken
 * after it. The remaining tests pin down who owns an imported book, a cover that is skipped, and
 * the rollback when the database refuses the commit.
 */
#include "archives/archive_env.h"
#include "archives/hostile_zips.h"
#include "base/core_ports.h"

#include <functional>

namespace {

// A small book archive as bytes: one section with one file item, and
// whatever entries a case adds or changes.
struct ArchiveParts {
    QString bookId = FormatUtil::getUUID();
    QString sectionId = FormatUtil::getUUID();
    QString itemId = FormatUtil::getUUID();
    // Stays JSON until entries() dumps it, so a change made before that call ends up in
    // bookModel.json and a later one does not.
    Json book;

    ArchiveParts()
    {
        // The three ids go into the model here and into the folder names of root() and
        // fileFolder(), so model and zip entries agree until a case breaks them.
        Json file = {{"originalFileName", "a.txt"}, {"previewTitle", "a"}, {"sectionId", toStd(sectionId)},
                     {"fileSize", "1B"},           {"bookId", toStd(bookId)}, {"id", toStd(itemId)},
                     {"attachmentPath", toStd(BookFolderTree::attachmentPathText(bookId, sectionId, itemId))},
                     {"fileUpdateTime", nullptr},  {"title", "a"}, {"attachmentType", "Text"}};
        Json item = {{"bookId", toStd(bookId)}, {"id", toStd(itemId)}, {"sectionTitle", "S"},
                     {"sectionId", toStd(sectionId)}, {"file", file}};
        Json section = {{"bookTitle", "Hostile"}, {"id", toStd(sectionId)}, {"title", "S"},
                        {"attachments", Json::array({item})}, {"bookId", toStd(bookId)}};
        book = {{"title", "Hostile"}, {"id", toStd(bookId)}, {"sections", Json::array({section})}};
    }
    QByteArray root() const { return (bookId + QStringLiteral("_book/")).toUtf8(); }
    QByteArray fileFolder() const
    {
        return root() + (sectionId + QStringLiteral("_section/") + itemId + QStringLiteral("_file/")).toUtf8();
    }
    std::vector<RawZipEntry> entries() const
    {
        // The cases address these entries by position: 0 is the root folder, 1 the book model, 2
        // the file's folder and the last one a.txt. A new entry in between would make them spoil
        // the wrong one.
        return {RawZipEntry::folder(root()), RawZipEntry::file(root() + "bookModel.json", QByteArray::fromStdString(book.dump())),
                RawZipEntry::folder(fileFolder()), RawZipEntry::file(fileFolder() + "a.txt", "a")};
    }
};

// A PNG whose header claims the given size; it holds no picture data.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // PNG stores its numbers with the highest byte first: 100000 is 0x000186A0 and is appended as
    // 00 01 86 A0.
    auto be32 = [](QByteArray &out, quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xff));
    };
    // Holds the chunk's type and data together, because a PNG checksum covers both but not the
    // length before them.
    QByteArray chunk("IHDR");
    be32(chunk, width);
    be32(chunk, height);
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    chunk.append("\x08\x02\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // 13 counts the data alone: 4 bytes of width, 4 of height and the 5 above, without the 4
    // letters of the type.
    be32(png, 13);
    png.append(chunk);
    be32(png, quint32(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()))));
    be32(png, 0);
    png.append("IEND");
    be32(png, 0xAE426082);
    return png;
}

struct HostileCase {
    const char *name;
    std::function<QByteArray(ArchiveParts &)> build;
};

std::vector<HostileCase> hostileCases()
{
    // Changes the entry list after the model has been written into it, so a change to parts.book
    // in here would have no effect on the archive.
    auto with = [](std::function<void(ArchiveParts &, std::vector<RawZipEntry> &)> change) {
        return [change](ArchiveParts &parts) {
            std::vector<RawZipEntry> entries = parts.entries();
            change(parts, entries);
            return zipBytes(entries);
        };
    };
    // The counterpart for changes to the model: the change must run before entries(), which dumps
    // the JSON.
    auto withBook = [](std::function<void(ArchiveParts &)> change) {
        return [change](ArchiveParts &parts) {
            change(parts);
            return zipBytes(parts.entries());
        };
    };
    std::vector<HostileCase> cases = hostileZipCasesOver<HostileCase, ArchiveParts>();
    std::vector<HostileCase> own{
        {"empty archive", [](ArchiveParts &) { return zipBytes({}); }},
        {"first entry is a file",
         with([](auto &, auto &e) { e.insert(e.begin(), RawZipEntry::file("!readme.txt", "x")); })},
        {"book model missing", with([](auto &, auto &e) { e.erase(e.begin() + 1); })},
        {"book model malformed", with([](auto &p, auto &e) { e[1] = RawZipEntry::file(p.root() + "bookModel.json", "{\"id\": "); })},
        {"book model of the wrong kind",
         with([](auto &p, auto &e) { e[1] = RawZipEntry::file(p.root() + "bookModel.json", "[1, 2]"); })},
        {"book model nested too deeply",
         with([](auto &p, auto &e) {
             // The brackets match, so this is well-formed JSON and its depth is the only thing
             // wrong with it.
             e[1] = RawZipEntry::file(p.root() + "bookModel.json", QByteArray(100000, '[') + QByteArray(100000, ']'));
         })},
        {"duplicate section ids",
         withBook([](ArchiveParts &p) {
             Json second = p.book["sections"][0];
             // Without its items the copy repeats the section id alone; otherwise the item id
             // would be a duplicate too and could be the cause of the refusal.
             second["attachments"] = Json::array();
             p.book["sections"].push_back(second);
         })},
        {"item id shared across sections",
         withBook([](ArchiveParts &p) {
             Json second = p.book["sections"][0];
             // The reverse of the case above: a new section id, but the copied items keep theirs,
             // so one item id appears under two sections.
             second["id"] = toStd(FormatUtil::getUUID());
             p.book["sections"].push_back(second);
         })},
        {"item without id", withBook([](ArchiveParts &p) { p.book["sections"][0]["attachments"][0].erase("id"); })},
        {"item file missing from the archive", with([](auto &, auto &e) { e.pop_back(); })},
        {"item file that is a folder",
         with([](auto &p, auto &e) { e.back() = RawZipEntry::folder(p.fileFolder() + "a.txt/"); })},
        {"item file record without a name",
         withBook([](ArchiveParts &p) { p.book["sections"][0]["attachments"][0]["file"].erase("originalFileName"); })},
        {"file name that is a path",
         withBook([](ArchiveParts &p) {
             p.book["sections"][0]["attachments"][0]["file"]["originalFileName"] = "../../../escape.txt";
         })},
        {"file name with a backslash",
         withBook([](ArchiveParts &p) {
             p.book["sections"][0]["attachments"][0]["file"]["originalFileName"] = "..\\..\\escape.txt";
         })},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    return cases;
}

class HostileArchiveTest : public ::testing::Test {
protected:
    ArchiveEnv env;
    // Holds the lowered limits for as long as the fixture lives. The count case has 4 + 40 = 44
    // entries and exceeds the limit of 30.
    SmallUnzipLimits limits;
};

TEST_F(HostileArchiveTest, EveryHostileArchiveFailsWholeAndLeavesNoTrace)
{
    // The signed-in user's and another user's books, rows and folders.
    env.richBook();
    BookPtr others = env.makeBook(QStringLiteral("Bob's"), 4, env.otherId);
    others->userId = env.otherId;
    SectionsPtr s = env.addSection(others, QStringLiteral("B"), 4);
    env.addFile(others, s, QStringLiteral("b.pdf"), QByteArray("%PDF b"), 4);
    env.storeLocal(others);
    // Something of another program in the temporary folder, and a folder
    // named like the archive: neither is touched.
    ArchiveEnv::write(FileUtil::tempPath + QStringLiteral("/keep.txt"), "keep");
    ArchiveEnv::write(FileUtil::tempPath + QStringLiteral("/hostile/inside.txt"), "keep");
    // Taken after the two keep files are written, so they belong to the state that must not
    // change.
    const QStringList tempBefore = ArchiveEnv::tempEntries();
    const auto before = env.snapshot();

    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        ArchiveParts parts;
        const QString path = env.out + QStringLiteral("/hostile.fvx");
        writeBytes(path, c.build(parts));
        // The second name is nothing but the extension, which leaves an empty base name. Each
        // archive is therefore imported twice.
        for (const QString &name : {QStringLiteral("hostile.fvx"), QStringLiteral(".fvx")}) {
            const ImportResultPtr result = runTask(ImportUtil::importFVXBook(path, name));
            EXPECT_FALSE(result->isSuccess());
            EXPECT_FALSE(result->message.value_or(QString()).isEmpty());
        }
        EXPECT_EQ(env.snapshot(), before);
        EXPECT_EQ(ArchiveEnv::tempEntries(), tempBefore);
        // The folder has the archive's base name, so an import that unpacked into or cleared a
        // folder of that name would show here.
        EXPECT_EQ(ArchiveEnv::read(FileUtil::tempPath + QStringLiteral("/hostile/inside.txt")), QByteArray("keep"));
        // This and the next path are where the climbing and absolute names of the shared zip cases
        // point.
        EXPECT_FALSE(QFileInfo::exists(QDir(FileUtil::tempPath).filePath(QStringLiteral("../evil.txt"))));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil.txt")));
    }
}

// Whatever the archive says of the original's permission, the importer
// owns the new book.
TEST_F(HostileArchiveTest, TheImporterMayDoEverythingWithTheNewBook)
{
    ArchiveParts parts;
    parts.book["permission"] = 0;
    parts.book["ownerId"] = "someone-else";
    const QString path = env.out + QStringLiteral("/granted.fvx");
    writeBytes(path, zipBytes(parts.entries()));
    const ImportResultPtr result = runTask(ImportUtil::importFVXBook(path, QStringLiteral("granted.fvx")));
    ASSERT_TRUE(result->isSuccess()) << result->message.value_or(QString()).toStdString();
    const BookPtr book = env.local(*result->bookId);
    EXPECT_EQ(book->permission, 15);
    EXPECT_EQ(book->ownerId, env.userId);
}

TEST_F(HostileArchiveTest, AGiantCoverIsSkippedAndTheImportSucceeds)
{
    ArchiveParts parts;
    // Set so that the empty coverUpdateTime checked below proves that the import cleared it.
    parts.book["coverUpdateTime"] = "2026-01-01T00:00:00.000000Z";
    std::vector<RawZipEntry> entries = parts.entries();
    // The picture claims 100000 × 100000 pixels but is only 45 bytes long, so the unpack limits do
    // not stop it.
    entries.push_back(RawZipEntry::file(parts.root() + "Cover.png", pngClaiming(100000, 100000)));
    const QString path = env.out + QStringLiteral("/cover.fvx");
    writeBytes(path, zipBytes(entries));
    const ImportResultPtr result = runTask(ImportUtil::importFVXBook(path, QStringLiteral("cover.fvx")));
    ASSERT_TRUE(result->isSuccess()) << result->message.value_or(QString()).toStdString();
    const BookPtr book = env.local(*result->bookId);
    EXPECT_FALSE(QFileInfo::exists(book->cover()));
    EXPECT_FALSE(book->coverUpdateTime);
    // The item's file must still arrive, which shows that only the cover was dropped.
    EXPECT_EQ(ArchiveEnv::read(*BookFolderTree::filePath(*book->sections->front()->attachments.front()->file->attachmentPath,
                                                         QStringLiteral("a.txt"))),
              QByteArray("a"));
}

TEST_F(HostileArchiveTest, AFailureAfterTheFilesAreInPlaceRemovesTheNewBook)
{
    ArchiveParts parts;
    const QString path = env.out + QStringLiteral("/late.fvx");
    writeBytes(path, zipBytes(parts.entries()));
    const auto before = env.snapshot();
    // The published question books move only once the book is stored.
    QStringList booksWhenShifted;
    // Records the titles stored at the moment of the call. Called too early, it would find no book
    // and the list checked at the end would stay empty.
    const CoreHost host(env.core.withSignIn({.shiftPublishedQuestionBooks = [&](QString user) -> QCoro::Task<> {
        for (const BookPtr &b : runTask(SQLIteService::getInstance().getBooks(user)))
            booksWhenShifted << b->title();
        co_return;
    }}));
    // The database refuses the batch: the copied files go again.
    DbBatch::setCommitHookForTests([] { throw std::runtime_error("disk I/O error"); });
    const ImportResultPtr result = runTask(ImportUtil::importFVXBook(path, QStringLiteral("late.fvx")));
    // The hook is set on the class and outlives this import; left in place it would also fail the
    // second import below.
    DbBatch::setCommitHookForTests({});
    EXPECT_FALSE(result->isSuccess());
    EXPECT_EQ(result->message, QStringLiteral("disk I/O error"));
    EXPECT_EQ(env.snapshot(), before);
    EXPECT_EQ(ArchiveEnv::tempEntries(), QStringList());
    EXPECT_EQ(booksWhenShifted, QStringList());

    // The same archive now imports, so the failure came from the hook and left nothing behind that
    // blocks a new attempt.
    EXPECT_TRUE(runTask(ImportUtil::importFVXBook(path, QStringLiteral("late.fvx")))->isSuccess());
    EXPECT_EQ(booksWhenShifted, QStringList{QStringLiteral("Hostile")});
}

} // namespace
