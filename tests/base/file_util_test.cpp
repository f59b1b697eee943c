/*
 * Tests file saving, naming, picking, zip packing and unpacking, and the per-user cache path,
 * mostly on real files inside a TempHome. Coroutine functions are driven to their end by runTask,
 * so each test reads as plain sequential code. For the unpacking tests, RawEntry lists go through
 * zipBytes into an archive on disk, and unzipError unpacks it and turns a FileSystemException into
 * text to compare. FakePicker answers in place of a file dialog. The unpack limits are static
 * values of ZipUtil, which is why a test that lowers them holds an UnzipLimitsGuard.
 */
#include "account/current_user.h"
#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "base/file_util.h"
#include "account/user_cache.h"
#include "platform/file_picking.h"
#include "base/loading_manager.h"
#include "archives/zip_util.h"
#include "base/core_ports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStorageInfo>

#include <quazip.h>

#include <zlib.h>

using fixtures::readFile;
using fixtures::writeFile;

namespace {
// Sorted, so a comparison does not depend on the order inside the archive. An archive that cannot
// be opened gives an empty list.
QStringList entryNames(const QString &archive)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    QStringList names = zip.getFileNameList();
    names.sort();
    return names;
}

// Lists everything below a folder as sorted relative paths, folders with a trailing slash so that
// empty ones show. Hidden names are included to catch leftover temporary files. A missing folder
// gives an empty list, the same as an empty one.
QStringList treeOf(const QString &folder)
{
    QStringList out;
    QDir dir(folder);
    // Without FollowSymlinks a linked folder is listed but not entered, so files behind a link do
    // not appear in the tree.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out << dir.relativeFilePath(p) + (QFileInfo(p).isDir() ? QStringLiteral("/") : QString());
    }
    out.sort();
    return out;
}

class FakePicker : public FilePicker {
public:
    // No value plays a cancelled dialog.
    std::optional<QList<PickedFile>> answer;
    // The starting text tells "never called" apart from "called without a filter", which leaves
    // the optional empty.
    std::optional<QStringList> askedExtensions = QStringList{QStringLiteral("never asked")};
    bool askedMultiple = false;
    QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(std::optional<QStringList> extensions,
                                                            bool allowMultiple) override
    {
        askedExtensions = extensions;
        askedMultiple = allowMultiple;
        // Returns a copy, so one answer serves several picks.
        co_return std::optional<QList<PickedFile>>(answer);
    }
    QCoro::Task<std::optional<QString>> getDirectoryPath() override { co_return QStringLiteral("/chosen"); }
};
} // namespace

TEST(FileUtil, SavingWithRenameTakesTheNextFreeNameAndKeepsExistingFiles)
{
    TempHome home;
    const QString dir = home.path() + QStringLiteral("/d");
    writeFile(dir + QStringLiteral("/a.png"), "first");
    writeFile(dir + QStringLiteral("/a(1).png"), "second");

    // a.png and a(1).png are taken, so the first free number is 2. The returned path is the one
    // really written, which the caller cannot know beforehand.
    EXPECT_EQ(runTask(FileUtil::saveWithBytes("third", dir + QStringLiteral("/a.png"), true)),
              dir + QStringLiteral("/a(2).png"));
    EXPECT_EQ(readFile(dir + QStringLiteral("/a(2).png")), "third");

    const QString source = writeFile(home.path() + QStringLiteral("/src.bin"), "copied");
    // The save above took a(2).png, so copying from a file goes on with 3: both ways of saving
    // share one numbering.
    EXPECT_EQ(runTask(FileUtil::saveFile(dir + QStringLiteral("/a.png"), source, true)),
              dir + QStringLiteral("/a(3).png"));
    EXPECT_EQ(readFile(dir + QStringLiteral("/a(3).png")), "copied");
    EXPECT_EQ(readFile(dir + QStringLiteral("/a.png")), "first");
    EXPECT_EQ(readFile(dir + QStringLiteral("/a(1).png")), "second");

    // Without renaming the destination is overwritten.
    EXPECT_EQ(runTask(FileUtil::saveWithBytes("over", dir + QStringLiteral("/a.png"))), dir + QStringLiteral("/a.png"));
    EXPECT_EQ(readFile(dir + QStringLiteral("/a.png")), "over");
}

TEST(FileUtil, FreeNameLooksForTheExtensionInTheFileNameOnly)
{
    TempHome home;
    // The dot in the folder's name is the trap: splitting the whole path at its last dot would put
    // the number into "a.b" instead of after "report".
    const QString dir = home.path() + QStringLiteral("/a.b");
    writeFile(dir + QStringLiteral("/report"), "x");
    EXPECT_EQ(runTask(FileUtil::saveWithBytes("y", dir + QStringLiteral("/report"), true)),
              dir + QStringLiteral("/report(1)"));
    // report(1) exists since the save above, so the next free number is 2. A name nobody holds
    // comes back unchanged, as the next check shows.
    EXPECT_EQ(FileUtil::freeFileName(dir + QStringLiteral("/report")), dir + QStringLiteral("/report(2)"));
    EXPECT_EQ(FileUtil::freeFileName(dir + QStringLiteral("/new.txt")), dir + QStringLiteral("/new.txt"));
}


TEST(FileUtil, ANameHeldByALinkIsTakenAndNeverWrittenThrough)
{
    TempHome home;
    const QString dir = home.path() + QStringLiteral("/target");
    const QString outside = home.path() + QStringLiteral("/outside");
    QDir().mkpath(dir);
    QDir().mkpath(outside);
    // Dangling links of the names a save would choose, and a link to a folder.
    for (const char *name : {"report.pdf", "report(1).pdf", "a.png"})
        ASSERT_TRUE(QFile::link(outside + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".landed"),
                                dir + QLatin1Char('/') + QLatin1String(name)));
    ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral("/folder")));

    // QFile::exists follows links and reports a dangling one as absent, so an existence check
    // alone would offer report.pdf. Both linked names count as taken, which leads to 2.
    EXPECT_EQ(FileUtil::freeFileName(dir + QStringLiteral("/report.pdf")), dir + QStringLiteral("/report(2).pdf"));
    EXPECT_EQ(FileUtil::freeFileName(dir + QStringLiteral("/folder")), dir + QStringLiteral("/folder(1)"));

    const QString source = writeFile(home.path() + QStringLiteral("/src.pdf"), "content");
    EXPECT_EQ(runTask(FileUtil::saveFile(dir + QStringLiteral("/report.pdf"), source, true)),
              dir + QStringLiteral("/report(2).pdf"));
    // Only a.png is held by a link here, so 1 is free.
    EXPECT_EQ(runTask(FileUtil::saveWithBytes("bytes", dir + QStringLiteral("/a.png"), true)),
              dir + QStringLiteral("/a(1).png"));
    // A finished file moved to a linked name takes the next free one.
    const QString finished = writeFile(dir + QStringLiteral("/.done.part"), "finished");
    // report(2).pdf was written by saveFile above, so the move lands on 3.
    EXPECT_EQ(FileUtil::moveToFreeName(finished, dir + QStringLiteral("/report.pdf")),
              dir + QStringLiteral("/report(3).pdf"));
    EXPECT_EQ(readFile(dir + QStringLiteral("/report(3).pdf")), "finished");

    // Writing through a dangling link would create its ".landed" target here, so an empty folder
    // proves that no link was followed.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "nothing lands outside the folder";
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/report.pdf")).isSymLink()) << "the links are left alone";
    EXPECT_EQ(treeOf(dir).filter(QStringLiteral(".part")), QStringList()) << "no temporary file is left";
    // A saved file is as readable as any new file, not owner-only.
    const QString plain = writeFile(home.path() + QStringLiteral("/plain.bin"), "x");
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/a(1).png")).permissions(), QFileInfo(plain).permissions());
}

TEST(FileUtil, NamesAreCutOnWholeCharactersWithinTheByteLimit)
{
    const QString emoji = QStringLiteral("\U0001F4DA");                         // two UTF-16 units, 4 bytes
    const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");                // one character of four units
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // joined: one character
    // The character limit counts UTF-16 units, the byte limit UTF-8 bytes, and the cut name has to
    // keep both.
    struct Case {
        QString name;
        int chars;
        int bytes;
        QString cut;
    };
    // 119 letters and the emoji make 121 units, so the emoji goes whole and 119 remain; with 118
    // letters it ends exactly at 120 and stays. The joined family takes 8 units, so after "ab" it
    // cannot fit into 6. For the three-byte characters the byte limit decides: 240 / 3 = 80.
    const Case cases[] = {
        {QStringLiteral("Atlas"), 120, 255, QStringLiteral("Atlas")},
        {QString(119, QLatin1Char('a')) + emoji, 120, 255, QString(119, QLatin1Char('a'))},
        {QString(118, QLatin1Char('a')) + emoji + QLatin1Char('b'), 120, 255, QString(118, QLatin1Char('a')) + emoji},
        {QString(117, QLatin1Char('a')) + flag, 120, 255, QString(117, QLatin1Char('a'))},
        {QStringLiteral("ab") + family + QStringLiteral("c"), 6, 255, QStringLiteral("ab")},
        {QStringLiteral("e\u0301t\u00e9"), 1, 255, QString()}, // e with its accent is one character
        {QString(120, QChar(0x65E5)), 120, 240, QString(80, QChar(0x65E5))}, // 3 bytes each
        {QString(), 120, 255, QString()},
    };
    for (const Case &c : cases) {
        const QString cut = FileUtil::cutName(c.name, c.chars, c.bytes);
        EXPECT_EQ(cut, c.cut) << c.name.toStdString();
        EXPECT_LE(cut.toUtf8().size(), c.bytes);
        // Half a surrogate pair cannot be encoded in UTF-8 and would come back as a replacement
        // character, so the round trip would differ.
        EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut) << "no half of a surrogate pair is left";
    }
}
TEST(FileUtil, SaveFileWithMissingSourceWritesNothing)
{
    TempHome home;
    const QString dest = home.path() + QStringLiteral("/not/yet/here.pdf");
    // An empty path is how saveFile reports failure.
    EXPECT_EQ(runTask(FileUtil::saveFile(dest, home.path() + QStringLiteral("/missing.pdf"))), QString());
    // Not even the first missing folder may appear, so the source has to be checked before folders
    // are made.
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/not")));
}

TEST(FileUtil, SaveFileCreatesMissingFoldersAlsoWithRename)
{
    TempHome home;
    const QString source = writeFile(home.path() + QStringLiteral("/s.pdf"), QByteArray(300000, 'p'));
    for (bool rename : {false, true}) {
        // Each pass gets its own folder, so the second one starts with missing folders too.
        // Nothing holds the name yet, so renaming must leave it as it is.
        const QString dest = home.path() + QStringLiteral("/x%1/y/z.pdf").arg(rename);
        EXPECT_EQ(runTask(FileUtil::saveFile(dest, source, rename)), dest);
        EXPECT_EQ(readFile(dest), readFile(source));
    }
}

TEST(FileUtil, CopyingAFileOntoItselfKeepsItsContent)
{
    TempHome home;
    const QString path = writeFile(home.path() + QStringLiteral("/same.txt"), "precious");
    // Opening a destination for writing normally empties it; with source and destination the same
    // file, the content would be gone before it was read. Both the task and the synchronous
    // version have to notice this.
    EXPECT_EQ(runTask(FileUtil::saveFile(path, path)), path);
    FileUtil::saveFileSync(path, path);
    EXPECT_EQ(readFile(path), "precious");
}

TEST(FileUtil, SaveFileSyncCopiesWholeFilesAndReplacesOldContent)
{
    TempHome home;
    // A source without content must still give a file, although there is no chunk to write.
    const QString empty = writeFile(home.path() + QStringLiteral("/empty"), QByteArray());
    FileUtil::saveFileSync(home.path() + QStringLiteral("/out/empty"), empty);
    EXPECT_TRUE(FileUtil::fileExist(home.path() + QStringLiteral("/out/empty")));
    EXPECT_EQ(QFileInfo(home.path() + QStringLiteral("/out/empty")).size(), 0);

    // 12 MiB: two full chunks and a partial one.
    QByteArray big(12 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 131) >> 7);
    const QString source = writeFile(home.path() + QStringLiteral("/big"), big);
    // One MiB longer than the source, so old bytes left behind the new end would show in the
    // comparison.
    const QString dest = writeFile(home.path() + QStringLiteral("/dest"), QByteArray(13 * 1024 * 1024, 'z'));
    FileUtil::saveFileSync(dest, source);
    EXPECT_EQ(readFile(dest), big);

    // A missing source is passed over by the synchronous version: no exception, and no destination
    // file.
    FileUtil::saveFileSync(home.path() + QStringLiteral("/never"), home.path() + QStringLiteral("/missing"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/never")));
}

TEST(FileUtil, FileNamesAreMadeSafe)
{
    // Forbidden and control characters are dropped, and the special names are judged afterwards:
    // "/.." loses its slash, becomes ".." and gets the fallback name, as does an empty result.
    // "..." is an ordinary name and stays.
    struct Case { const char *in; const char *out; };
    for (const Case &c : std::initializer_list<Case>{
             {"a/b:c?", "abc"},
             {"?", "QRCode"},
             {".", "QRCode"},
             {"..", "QRCode"},
             {"/..", "QRCode"},
             {".\\.", "QRCode"},
             {"", "QRCode"},
             {"\"<q>|*", "q"},
             {"line\nbreak\ttab\x01", "linebreaktab"},
             {"card 日本.png", "card 日本.png"},
             {"...", "..."},
         })
        EXPECT_EQ(FileUtil::makeFileNamePathSafe(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(FileUtil, AttachmentTypesComeFromTheExtension)
{
    struct Case { const char *name; const char *type; }; // nullptr: none
    for (const Case &c : std::initializer_list<Case>{
             {"a.pdf", "PDF"}, {"a.JPG", "Image"}, {"a.jpeg", "Image"}, {"a.png", "Image"},
             {"a.mp4", "Video"}, {"a.mp3", "Audio"}, {"a.txt", "Text"}, {"page.html", "Text"},
             {"t.csv", "Text"}, {"a.doc", "Word"}, {"REPORT.DOCX", "Word"}, {"a.xls", "Excel"},
             {"a.xlsx", "Excel"}, {"a.ppt", "PPT"}, {"a.pptx", "PPT"}, {"a.zip", ""},
             {"README", nullptr}, {"book.fvx", nullptr}, {"dir.pdf/README", nullptr}, {"trailing.", nullptr},
         }) {
        // Three outcomes are told apart: a named type, an empty text for a known extension without
        // a type of its own (zip), and no value for an unknown or missing extension. Case is
        // ignored, and a dot in a folder's name does not count.
        const auto type = FileUtil::getAttachmentType(QString::fromUtf8(c.name));
        if (c.type) {
            ASSERT_TRUE(type.has_value()) << c.name;
            EXPECT_EQ(*type, QString::fromUtf8(c.type)) << c.name;
        } else {
            EXPECT_FALSE(type.has_value()) << c.name;
        }
    }
    EXPECT_EQ(FileUtil::getMineType(QStringLiteral("/x/y.PPTX")),
              QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"));
}

TEST(FileUtil, PickingFiltersByPurpose)
{
    // Creating the fake is enough for FilePicking to use it; it is not handed over anywhere.
    auto picker = std::make_unique<FakePicker>();
    // One name whose last extension is not an image's, one in upper case, and one that has no dot
    // at all.
    const QList<PickedFile> photos = {{QStringLiteral("photo.JPG.bak"), QStringLiteral("/p/photo.JPG.bak")},
                                      {QStringLiteral("photo.JPG"), QStringLiteral("/p/photo.JPG")},
                                      {QStringLiteral("png"), QStringLiteral("/p/png")}};
    picker->answer = photos;

    QStringList toasts;
    QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast,
                     [&toasts](const QString &message, int) { toasts << message; });
    auto picked = runTask(FilePicking::pickFile(QStringLiteral("image"), true));
    EXPECT_EQ(picked, (QList<PickedFile>{photos[1], photos[2]})); // a name without "." is compared whole
    // The one left out is named, once.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.front().contains(QStringLiteral("photo.JPG.bak"))) << toasts.front().toStdString();
    // The message names the file but must not show the folder it came from.
    EXPECT_FALSE(toasts.front().contains(QStringLiteral("/p/"))) << toasts.front().toStdString();
    // The dialog gets the filter as well, yet the result is checked again, since a dialog may
    // return files outside it.
    EXPECT_EQ(picker->askedExtensions, (QStringList{QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("png")}));
    EXPECT_TRUE(picker->askedMultiple);

    // A purpose outside the table: unfiltered dialog, every file kept.
    EXPECT_EQ(runTask(FilePicking::pickFile(QStringLiteral("spreadsheets"))), photos);
    EXPECT_FALSE(picker->askedExtensions.has_value());

    // No purpose: the general list.
    runTask(FilePicking::pickFile());
    ASSERT_TRUE(picker->askedExtensions.has_value());
    EXPECT_EQ(picker->askedExtensions->size(), 13);
    EXPECT_TRUE(picker->askedExtensions->contains(QStringLiteral("pptx")));

    picker->answer.reset(); // cancelled
    EXPECT_TRUE(runTask(FilePicking::pickFile(QStringLiteral("image"))).isEmpty());
    EXPECT_EQ(runTask(FilePicking::getDirectoryPath()), QStringLiteral("/chosen"));

    // Destroying the fake leaves FilePicking without a dialog; both calls must then return empty
    // results instead of failing.
    picker.reset(); // no dialog at all reads as cancelled
    EXPECT_TRUE(runTask(FilePicking::pickFile()).isEmpty());
    EXPECT_FALSE(runTask(FilePicking::getDirectoryPath()).has_value());
}

// ---- archives built byte by byte ----

struct RawEntry {
    QByteArray name;
    QByteArray data;     // uncompressed content
    bool deflated = false;
    // Written to the upper half of the external attributes in the directory record; the local
    // header has no field for it.
    quint32 unixMode = 0; // e.g. 0120777 for a symbolic link
    // An index into the same list; -1 means the entry has its own data, as 0 is a valid index. The
    // entry pointed at must have a local header of its own, because its offset is the one used.
    int sameDataAs = -1;  // the central entry points at another entry's local header
    // Puts the wrong checksum into both headers while the data stays intact.
    bool badCrc = false;
};

// Zip numbers are little-endian, lowest byte first.
void put16(QByteArray &out, quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); }
void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

QByteArray rawDeflate(const QByteArray &data)
{
    z_stream s{};
    // Negative window bits leave out the zlib header and trailer, since a zip entry holds the bare
    // deflate stream.
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, so a single Z_FINISH call can finish; total_out then gives the
    // real length.
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// A zip file written header by header, so that hostile shapes (entries that
// share their data, wrong checksums, link entries) can be made exactly.
QByteArray zipBytes(const QList<RawEntry> &entries)
{
    QByteArray out;
    QList<quint32> offsets;
    QList<QByteArray> stored;
    QList<quint32> crcs;
    for (const RawEntry &e : entries) {
        const QByteArray body = e.deflated ? rawDeflate(e.data) : e.data;
        quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
        // Flipping every bit makes sure that the result differs from the true checksum.
        if (e.badCrc)
            crc ^= 0xffffffffu;
        // All three lists get an item for every entry, including those without a local header, so
        // that their positions match the entry numbers in the directory pass below.
        offsets << quint32(out.size());
        stored << body;
        crcs << crc;
        if (e.sameDataAs >= 0)
            continue; // no local header of its own
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, e.deflated ? 8 : 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, quint32(body.size()));
        put32(out, quint32(e.data.size()));
        put16(out, quint16(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += body;
    }
    const quint32 directory = quint32(out.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RawEntry &e = entries[i];
        // For {"b.txt", {}, false, 0, 0} the source is entry 0: the record carries b.txt's name
        // and mode, but the method, checksum, sizes and offset of entry 0, so two names claim the
        // same bytes.
        const qsizetype source = e.sameDataAs >= 0 ? e.sameDataAs : i;
        const RawEntry &d = entries[source];
        put32(out, 0x02014b50);
        // The high byte 3 marks a Unix host, so that the external attributes are read as a file
        // mode.
        put16(out, quint16((3 << 8) | 20));
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, d.deflated ? 8 : 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crcs[source]);
        put32(out, quint32(stored[source].size()));
        put32(out, quint32(d.data.size()));
        put16(out, quint16(e.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, e.unixMode << 16);
        put32(out, offsets[source]);
        out += e.name;
    }
    // Has to be worked out before the end record is appended, as it is the distance from the
    // directory's start to the current end.
    const quint32 size = quint32(out.size()) - directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, size);
    put32(out, directory);
    put16(out, 0);
    return out;
}

// Restores the unpack limits a test changed.
struct UnzipLimitsGuard {
    // Runs on each way out of the test, also after a failed ASSERT, so lowered limits cannot reach
    // later tests.
    ~UnzipLimitsGuard()
    {
        ZipUtil::unzipSizeCap = ZipUtil::defaultUnzipSizeCap;
        ZipUtil::unzipMaxEntries = ZipUtil::defaultUnzipMaxEntries;
        ZipUtil::unzipMaxRatio = ZipUtil::defaultUnzipMaxRatio;
        ZipUtil::unzipFreeSpaceReserve = ZipUtil::defaultUnzipFreeSpaceReserve;
    }
};

// The error of unpacking `entries` into home/out/dest/, or "" when it worked.
QString unzipError(const TempHome &home, const QList<RawEntry> &entries)
{
    // Every call overwrites the same a.zip, so a test can try many archives in turn.
    const QString archive = writeFile(home.path() + QStringLiteral("/a.zip"), zipBytes(entries));
    try {
        // The destination is not cleared first: files and links a test has put there take part in
        // the unpacking.
        runTask(ZipUtil::unZipFileInDirectory(archive, home.path() + QStringLiteral("/out/dest/")));
        return {};
    } catch (const FileSystemException &e) {
        return e.message();
    }
}

TEST(FileUtil, UnzipExtractsAWellFormedArchiveAndReplacesExistingFiles)
{
    TempHome home;
    writeFile(home.path() + QStringLiteral("/out/dest/book/ok.txt"), "old");
    // The folder "win" has no entry of its own and comes from the backslash name, where the
    // backslash counts as a separator. The zeros compress enormously but stay below the size from
    // which the ratio is checked.
    EXPECT_EQ(unzipError(home, {{"book/", {}},
                                {"book/ok.txt", "fine"},
                                {"win\\style.txt", "backslash"},
                                {"zeros.bin", QByteArray(512 * 1024, '\0'), true}}),
              QString());
    EXPECT_EQ(treeOf(home.path() + QStringLiteral("/out/dest")),
              (QStringList{QStringLiteral("book/"), QStringLiteral("book/ok.txt"), QStringLiteral("win/"),
                           QStringLiteral("win/style.txt"), QStringLiteral("zeros.bin")}));
    EXPECT_EQ(readFile(home.path() + QStringLiteral("/out/dest/book/ok.txt")), "fine");
    EXPECT_EQ(readFile(home.path() + QStringLiteral("/out/dest/zeros.bin")), QByteArray(512 * 1024, '\0'));
}

TEST(FileUtil, AHostileArchiveFailsWholeAndLeavesNothingBehind)
{
    TempHome home;
    UnzipLimitsGuard limits;
    // Lies beside "out", which is emptied before each case, so anything that escapes to here stays
    // visible.
    const QString outside = home.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    const QString dest = home.path() + QStringLiteral("/out/dest");
    struct Case {
        const char *name;
        QList<RawEntry> entries;
        const char *error;
        // Prepares what the case needs, a planted link or a lowered limit. An empty function means
        // no preparation, and only such cases are also tried in the empty folder.
        std::function<void()> before;
        // Into an empty folder, when the error differs there.
        const char *emptyError = nullptr;
    };
    QList<RawEntry> many;
    // Six entries, one more than the limit of 5 that the matching case sets.
    for (int i = 0; i < 6; ++i)
        many << RawEntry{QByteArray("f") + QByteArray::number(i), "x"};
    // Each entry at the size below which an entry may compress freely: 12
    // MiB of zeros in an archive of a few KiB.
    QList<RawEntry> smallBombs;
    for (int i = 0; i < 12; ++i)
        smallBombs << RawEntry{QByteArray("z") + QByteArray::number(i), QByteArray(1024 * 1024, '\0'), true};
    // Many cases begin with a good entry, so that something valid comes before the refusal and has
    // to be undone or held back. In the size case each file of 600 bytes fits the cap of 1000 and
    // only their sum of 1200 does not. The free-space case reserves the disk's whole capacity, so
    // no archive can fit. The last two values of "bad.txt" are sameDataAs and badCrc.
    const Case cases[] = {
        {"climbs with ..", {{"ok.txt", "fine"}, {"../escape1.txt", "bad"}}, "leave the destination", {}},
        {"climbs from a folder", {{"ok.txt", "fine"}, {"book/../../escape2.txt", "bad"}}, "leave the destination", {}},
        {"climbs with backslashes", {{"ok.txt", "fine"}, {"book\\..\\..\\escape3.txt", "bad"}}, "leave the destination", {}},
        {"absolute name", {{"ok.txt", "fine"}, {(home.path() + QStringLiteral("/outside/abs.txt")).toUtf8(), "bad"}},
         "leave the destination", {}},
        {"drive letter", {{"ok.txt", "fine"}, {"C:/Windows/evil.txt", "bad"}}, "leave the destination", {}},
        {"link entry", {{"ok.txt", "fine"}, {"book/link", "/etc/passwd", false, 0120777}}, "symbolic link", {}},
        {"parent is a link", {{"ok.txt", "fine"}, {"linkdir/x.txt", "bad"}}, "through a link",
         [&] {
             QDir().mkpath(dest);
             QFile::link(outside, dest + QStringLiteral("/linkdir"));
         }},
        {"entries share their data", {{"a.txt", "shared data"}, {"b.txt", {}, false, 0, 0}}, "overlap", {}},
        {"compression past the ratio", {{"ok.txt", "fine"}, {"bomb.bin", QByteArray(4 * 1024 * 1024, '\0'), true}},
         "ratio", {}},
        {"many small entries past the ratio", smallBombs, "Archive is compressed beyond the allowed ratio", {}},
        {"more than the disk has free", {{"ok.txt", "fine"}}, "Not enough free disk space",
         [&] { ZipUtil::unzipFreeSpaceReserve = QStorageInfo(home.path()).bytesTotal(); }},
        {"too many entries", many, "more than 5 entries", [] { ZipUtil::unzipMaxEntries = 5; }},
        {"too much content", {{"a.bin", QByteArray(600, 'a')}, {"b.bin", QByteArray(600, 'b')}}, "size limit",
         [] { ZipUtil::unzipSizeCap = 1000; }},
        {"corrupt entry after good ones", {{"ok.txt", "fine"}, {"sub/two.txt", "two"}, {"bad.txt", "crc", false, 0, -1, true}},
         "Corrupt archive entry", {}},
        // A folder already looked at is not looked at again: a file the
        // archive itself puts in a folder's place is still caught (when
        // files take their names at the end, by the folder in its way).
        {"a file of the archive on the way", {{"sub/ok.txt", "fine"}, {"sub/two/", {}}, {"file", "x"}, {"file/x.txt", "bad"}},
         "Cannot create file", {}, "through a link or a file"},
        {"a link below a folder already made", {{"deep/ok.txt", "fine"}, {"deep/linkdir/x.txt", "bad"}}, "through a link",
         [&] {
             QDir().mkpath(dest + QStringLiteral("/deep"));
             QFile::link(outside, dest + QStringLiteral("/deep/linkdir"));
         }},
    };
    for (const Case &c : cases) {
        // Removes the links and files of the case before, so that every case starts without a
        // destination.
        QDir(home.path() + QStringLiteral("/out")).removeRecursively();
        // The defaults come back before the case's own preparation runs; the other way round they
        // would undo the limit it sets. The ratio is left out because no case changes it.
        ZipUtil::unzipSizeCap = ZipUtil::defaultUnzipSizeCap;
        ZipUtil::unzipMaxEntries = ZipUtil::defaultUnzipMaxEntries;
        ZipUtil::unzipFreeSpaceReserve = ZipUtil::defaultUnzipFreeSpaceReserve;
        if (c.before)
            c.before();
        // Taken after the preparation, because a planted link or folder belongs to the state that
        // must survive.
        const QStringList existing = treeOf(dest);
        const QString error = unzipError(home, c.entries);
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
        // Nothing written: the destination is as it was, nothing outside.
        EXPECT_EQ(treeOf(dest), existing) << c.name;
        EXPECT_EQ(treeOf(outside), QStringList()) << c.name;
        // From out/dest, "../escape1.txt" would land in "out", which neither of the two trees
        // covers.
        EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/out/escape1.txt"))) << c.name;

        // The same into a new empty folder, where files are created under
        // their names at once: refused alike, and the folder left empty.
        if (c.before)
            continue;
        // Cases with a preparation have been skipped: their links lie in the other destination.
        const QString empty = home.path() + QStringLiteral("/out/empty");
        QDir().mkpath(empty);
        const QString archive = writeFile(home.path() + QStringLiteral("/a.zip"), zipBytes(c.entries));
        QString emptyError;
        try {
            runTask(ZipUtil::unZipFileInEmptyDirectory(archive, empty));
        } catch (const FileSystemException &e) {
            // Stays empty when unpacking succeeds, and the text check below then fails, as every
            // case expects a message.
            emptyError = e.message();
        }
        EXPECT_TRUE(emptyError.contains(QLatin1String(c.emptyError ? c.emptyError : c.error))) << c.name << " (empty folder): " << emptyError.toStdString();
        EXPECT_EQ(treeOf(empty), QStringList()) << c.name;
        EXPECT_EQ(treeOf(outside), QStringList()) << c.name;
    }
}

TEST(FileUtil, AFailedUnpackKeepsTheFilesItWouldHaveReplaced)
{
    TempHome home;
    const QString dest = home.path() + QStringLiteral("/out/dest/");
    writeFile(dest + QStringLiteral("ok.txt"), "mine");
    // The corrupt entry comes last, after one that would replace a file and one that would add a
    // folder. Existing files may therefore be replaced only once every entry has proved good.
    EXPECT_FALSE(unzipError(home, {{"ok.txt", "theirs"}, {"new/file.txt", "new"}, {"bad.txt", "x", false, 0, -1, true}})
                     .isEmpty());
    EXPECT_EQ(readFile(dest + QStringLiteral("ok.txt")), "mine");
    // The new folder has to be gone as well, not just the file inside it.
    EXPECT_EQ(treeOf(dest), QStringList{QStringLiteral("ok.txt")});
}

TEST(FileUtil, UnzipOfABrokenArchiveIsAClearError)
{
    TempHome home;
    // Begins with the signature of a local header but has no directory, so the failure has to come
    // from reading the archive, not from a look at the first bytes.
    const QString archive = writeFile(home.path() + QStringLiteral("/broken.zip"), "PK\x03\x04 not really a zip");
    EXPECT_THROW(runTask(ZipUtil::unZipFileInDirectory(archive, home.path() + QStringLiteral("/o/"))),
                 FileSystemException);
    // A missing archive raises the same exception type, so callers need one handler for both.
    EXPECT_THROW(runTask(ZipUtil::unZipFileInDirectory(home.path() + QStringLiteral("/none.zip"),
                                                        home.path() + QStringLiteral("/o/"))),
                 FileSystemException);
}

TEST(FileUtil, ZipThenUnzipRecreatesTheFolderContent)
{
    TempHome home;
    const QString folder = home.path() + QStringLiteral("/book");
    writeFile(folder + QStringLiteral("/Cover.png"), "cover");
    writeFile(folder + QStringLiteral("/s1_section/f1_file/日本語.pdf"), QByteArray(200000, 'x'));
    // No file path mentions this folder, so it survives only if the archive holds an entry for it.
    QDir().mkpath(folder + QStringLiteral("/empty_section"));

    const QString archive = home.path() + QStringLiteral("/book.fvx");
    ZipUtil::zipFolderInFile(folder, archive);
    // Names are relative to the zipped folder, without "book/" in front, and folders end in a
    // slash. "Cover.png" sorts first because upper-case letters come before lower-case ones.
    EXPECT_EQ(entryNames(archive),
              (QStringList{QStringLiteral("Cover.png"), QStringLiteral("empty_section/"), QStringLiteral("s1_section/"),
                           QStringLiteral("s1_section/f1_file/"), QStringLiteral("s1_section/f1_file/日本語.pdf")}));

    runTask(ZipUtil::unZipFileInDirectory(archive, home.path() + QStringLiteral("/copy/")));
    // Comparing the whole trees covers the empty folder and the non-ASCII name too.
    EXPECT_EQ(treeOf(home.path() + QStringLiteral("/copy")), treeOf(folder));
    EXPECT_EQ(readFile(home.path() + QStringLiteral("/copy/s1_section/f1_file/日本語.pdf")), QByteArray(200000, 'x'));
}

TEST(FileUtil, ZipRefusesAnArchiveInsideTheFolderItZips)
{
    TempHome home;
    const QString folder = home.path() + QStringLiteral("/logs");
    writeFile(folder + QStringLiteral("/a.log"), "line");
    // An archive inside its own source folder would be among the files to pack while it is being
    // written.
    EXPECT_THROW(ZipUtil::zipFolderInFile(folder, folder + QStringLiteral("/logs.zip")), FileSystemException);
    // "sub" does not exist, so the path has to be cleaned as text before it is compared; a plain
    // look at the folder part would miss that it leads back inside.
    EXPECT_THROW(ZipUtil::zipFolderInFile(folder, folder + QStringLiteral("/sub/../logs.zip")), FileSystemException);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/logs.zip")));
    // Beside the folder (even with a name that starts the same) is fine.
    ZipUtil::zipFolderInFile(folder, home.path() + QStringLiteral("/logs2.zip"));
    EXPECT_EQ(entryNames(home.path() + QStringLiteral("/logs2.zip")), QStringList{QStringLiteral("a.log")});
}

TEST(FileUtil, FoldersAndSizes)
{
    TempHome home;
    const QString root = home.path() + QStringLiteral("/root");
    writeFile(root + QStringLiteral("/one.txt"), "12345");
    writeFile(root + QStringLiteral("/two.txt"), "123");
    writeFile(root + QStringLiteral("/sub/deep/three.bin"), QByteArray(1000, 'x'));

    // Despite its name, getFiles returns folders only: the two text files are not in the result.
    const QFileInfoList dirs = FileUtil::getFiles(root);
    ASSERT_EQ(dirs.size(), 1);
    EXPECT_EQ(dirs.first().fileName(), QStringLiteral("sub"));
    EXPECT_TRUE(FileUtil::getFiles(root + QStringLiteral("/missing")).isEmpty());

    // Adds up the whole tree: 5 + 3 + 1000 = 1008. For a file it gives that file's size, and for a
    // missing path 0 instead of an error.
    EXPECT_EQ(FileUtil::getFileSize(root), 1008);
    EXPECT_EQ(FileUtil::getFileSize(root + QStringLiteral("/one.txt")), 5);
    EXPECT_EQ(FileUtil::getFileSize(root + QStringLiteral("/missing")), 0);

    // The parent is passed with its trailing slash, the old and new names separately.
    EXPECT_TRUE(runTask(FileUtil::renameFolder(root + QStringLiteral("/"), QStringLiteral("sub"), QStringLiteral("moved"))));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/moved/deep/three.bin")).isFile());
    // "sub" was renamed just above, so a missing source is reported as false, not thrown.
    EXPECT_FALSE(runTask(FileUtil::renameFolder(root + QStringLiteral("/"), QStringLiteral("sub"), QStringLiteral("x"))));

    runTask(FileUtil::deleteDirectory(root + QStringLiteral("/moved")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/moved")));
    runTask(FileUtil::deleteDirectory(root + QStringLiteral("/moved"))); // gone already: nothing happens
    FileUtil::deleteDirectorySync(root);
    EXPECT_FALSE(QFileInfo::exists(root));

    // getFile creates the missing folders and an empty file, then returns the path.
    const QString created = FileUtil::getFile(home.path() + QStringLiteral("/a/b/c.txt"));
    EXPECT_TRUE(FileUtil::fileExist(created));
    EXPECT_EQ(FileUtil::getFileData(created), QByteArray());
    FileUtil::deleteFile(created);
    EXPECT_FALSE(FileUtil::fileExist(created));
    // Unlike getFileSize, reading a missing file throws, so it cannot be mistaken for an empty
    // one.
    EXPECT_THROW(FileUtil::getFileData(created), FileSystemException);
}

TEST(FileUtil, PathsAreNormalised)
{
    // Backslashes become slashes, doubled slashes shrink to one and a trailing slash is dropped.
    EXPECT_EQ(FileUtil::getFormatPath(QStringLiteral("a\\b//c/")), QStringLiteral("a/b/c"));
    EXPECT_EQ(FileUtil::getFormatPath(QStringLiteral("/home/u\\books")), QStringLiteral("/home/u/books"));
}

TEST(FileUtil, ImageSizes)
{
    TempHome home;
    const QString png = home.path() + QStringLiteral("/p.png");
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    EXPECT_EQ(runTask(FileUtil::getImageFileSize(png)), QSizeF(30, 20));
    // A missing or undecodable picture gives 1 x 1 instead of an error, so callers get a size that
    // is not zero. Only the asset version throws.
    EXPECT_EQ(runTask(FileUtil::getImageFileSize(home.path() + QStringLiteral("/missing.png"))), QSizeF(1, 1));
    const QString junk = writeFile(home.path() + QStringLiteral("/junk.png"), "not a picture");
    EXPECT_EQ(runTask(FileUtil::getImageFileSize(junk)), QSizeF(1, 1));
    EXPECT_THROW(runTask(FileUtil::getImageAssetsSize(QStringLiteral("assets/no/such.png"))), FileSystemException);
}

TEST(FileUtil, CacheFollowsTheSignedInUser)
{
    TempHome home;
    std::optional<QString> user = QStringLiteral("42");
    // The callback refers to the local variable, so the assignments below change the signed-in
    // user without a new host.
    const CoreHost host({.signedInId = [&] { return user; }});
    EXPECT_EQ(UserCache::cacheFiles(), FileUtil::filesPath + QStringLiteral("/42"));
    // The id becomes a folder name, so one that would climb out of the files folder gives no path
    // at all.
    user = QStringLiteral("../../etc");
    EXPECT_FALSE(UserCache::cacheFiles().has_value());
    user.reset();
    // Having no user is a different case from an unusable id: it has a folder of its own,
    // literally named "null".
    EXPECT_EQ(UserCache::cacheFiles(), FileUtil::filesPath + QStringLiteral("/null"));
}
