// A book of 1 GiB in 2,000 files (half text, half random data) exported as a
// book archive and imported back, beside `zip -r -q -6` and `unzip -q` over
// the same content. Also the most extra disk the export used beside the
// archive itself (a staging copy would double it) and the longest stretch the
// event loop was kept from running.
//
// Goals: export within 1.3x zip, extra disk during export at most 1.1x the
// archive, import within 2x unzip, the event loop never blocked more than
// 50 ms.
//
// FOLVANEX_BENCH_ARCHIVE_MB and FOLVANEX_BENCH_ARCHIVE_FILES make the book
// smaller (or larger) for a quick run.
//
// Then an old book archive (".fvz") of 40 chapters of 100 sections each
// (FOLVANEX_BENCH_OLD_SECTIONS in all), each section 4 KiB of HTML with
// named entities and a picture: its XML and HTML are parsed on a worker, so
// the goal is again an event loop never blocked more than 50 ms.

#include "report.h"
#include "bench_core.h"
#include "bare_baselines.h"
#include "loop_watch.h"
#include "support/local_books.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include "account/user_bean.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "archives/import_util.h"
#include "archives/zip_util.h"
#include "base/file_util.h"
#include "base/format_util.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

namespace {

// Adds up the lengths of the files below the folder, hidden ones included; the directories
// themselves count for nothing. During the export the disk timer calls this on the event loop that
// is being watched, so a slow walk here would lengthen the very blocks the bench measures.
qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The old archive of the bench below `folder`/old, zipped to `archive`.
void writeOldArchive(const QString &folder, const QString &archive, int sections)
{
    // QFile does not create missing folders, so the parent is made first. The file is closed when
    // the lambda returns, which means everything is on disk before the folder is zipped.
    auto write = [](const QString &path, const QByteArray &content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(content);
    };
    const QString root = folder + QStringLiteral("/old");
    const int chapters = 40;
    const int pictures = 200;
    // The list of attachments grows in the same loop that writes the pictures, so each path named
    // here has its file. The closing tags are added only when overview.xml is written.
    QByteArray overview = "<overview><folvane_ref>books/book0001.xml</folvane_ref><attachments>";
    for (int i = 0; i < pictures; ++i) {
        overview += "<attachment><path>p" + QByteArray::number(i) + ".png</path><name>Picture</name></attachment>";
        // Each picture is 2048 copies of one byte, its own index. With 200 pictures the index fits
        // in a byte, so no two files have the same content.
        write(root + QStringLiteral("/attachments/p%1.png").arg(i), QByteArray(2048, char(i)));
    }
    write(root + QStringLiteral("/overview.xml"), overview + "</attachments></overview>");
    QByteArray book = "<book><name>Old bench book</name>";
    QByteArray paragraph;
    // Whole snippets are added until the size reaches 4096, so the text ends slightly above that
    // and never in the middle of a tag. Every section holds it twice, which gives the 8 KiB
    // printed with the result.
    while (paragraph.size() < 4096)
        paragraph += "<p>Caf&eacute; &ndash; it&rsquo;s the <b>quick</b> brown fox&hellip; 5 &lt; 6 &amp; Q&A</p>";
    int written = 0;
    for (int c = 0; c < chapters; ++c) {
        const QByteArray chapterName = QByteArray("c") + QByteArray::number(c).rightJustified(6, '0') + ".xml";
        book += "<chapter_ref>" + chapterName + "</chapter_ref>";
        QByteArray chapter = "<chapter><name>Chapter " + QByteArray::number(c) + "</name>";
        // Spreads the remainder over the first chapters: 4000 sections give 100 in each of the 40,
        // 4010 give 101 in the first ten and 100 in the others, and 10 leave thirty chapters
        // empty.
        const int inChapter = sections / chapters + (c < sections % chapters ? 1 : 0);
        // The counter runs on across chapters, so section folder names stay unique in the whole
        // book.
        for (int i = 0; i < inChapter; ++i, ++written) {
            const QByteArray name = "s" + QByteArray::number(written);
            chapter += "<section_ref>" + name + "/section.xml</section_ref>";
            // The HTML sits in CDATA because named entities such as &eacute; and the bare
            // ampersand in "Q&A" would not be well-formed XML outside it. Pictures are reused in
            // turn: section 205 shows p5.png.
            write(root + QStringLiteral("/books/") + QString::fromLatin1(name) + QStringLiteral("/section.xml"),
                  "<section><name>Section " + QByteArray::number(written) + "</name><content><![CDATA[" + paragraph
                      + "<image name=\"p" + QByteArray::number(written % pictures) + ".png\" alt=\"Th&eacute;\"/>"
                      + paragraph + "]]></content></section>");
        }
        write(root + QStringLiteral("/books/") + QString::fromLatin1(chapterName), chapter + "</chapter>");
    }
    // The name must match the reference at the start of overview.xml. The chapter references were
    // collected in the loop above, so this file can only be written after it.
    write(root + QStringLiteral("/books/book0001.xml"), book + "</book>");
    ZipUtil::zipFolderInFile(folder, archive);
}

// Seconds.
double run(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    // runQuietly gives milliseconds and blocks until the program ends, so this is called only
    // while the loop watch is not running.
    return runQuietly(program, arguments, workingFolder) / 1000.0;
}

} // namespace

// Each baseline runs on the same content as the task it is compared with: zip reads the book's
// folder before the export, and unzip reads the exported archive before the import does.
int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin. A value already in the environment wins, so the bench can also run on a real
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    BenchCore core;
    TempHome home;
    const qint64 megabytes = qEnvironmentVariableIsSet("FOLVANEX_BENCH_ARCHIVE_MB")
        ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_ARCHIVE_MB")
        : 1024;
    const int fileCount = qEnvironmentVariableIsSet("FOLVANEX_BENCH_ARCHIVE_FILES")
        ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_ARCHIVE_FILES")
        : 2000;
    // Computed in 64 bits, as 2048 MiB would already overflow an int. With the defaults it is
    // 1073741824 / 2000 = 536870 bytes, the fraction dropped, so the book falls 1824 bytes short
    // of 1 GiB.
    const qint64 perFile = megabytes * 1024 * 1024 / fileCount;

    const QString userId = QStringLiteral("bench-user");
    UserBean user;
    user.userId = userId;
    user.firstName = QStringLiteral("Bench");
    user.lastName = QStringLiteral("User");
    // The same id goes into the book below, which makes the signed-in user its owner.
    core.user = user;

    // The book: 20 sections of 100 files, every other file random bytes.
    std::printf("Writing a book of %lld MiB in %d files...\n", megabytes, fileCount);
    Book::Args bookArgs;
    bookArgs.title = QStringLiteral("Bench book");
    bookArgs.userId = userId;
    BookPtr book = Book::create(bookArgs);
    // The loop dereferences this to append sections, so it must hold a list, even an empty one,
    // beforehand.
    book->sections = std::vector<SectionsPtr>{};
    QByteArray text;
    while (text.size() < perFile)
        text += "The quick brown fox jumps over the lazy dog, line " + QByteArray::number(text.size()) + ".\n";
    text.truncate(int(perFile));
    QByteArray random(int(perFile), Qt::Uninitialized);
    for (int i = 0; i < fileCount; ++i) {
        // True for the first file too, so there is a section by the time back() is called.
        if (i % 100 == 0) {
            Sections::Args args;
            args.bookId = book->id;
            args.title = QStringLiteral("Section %1").arg(i / 100);
            book->sections->push_back(Sections::create(args));
        }
        const SectionsPtr &section = book->sections->back();
        const bool isText = i % 2 == 0;
        const QString name = QStringLiteral("file%1.%2").arg(i).arg(isText ? QStringLiteral("txt") : QStringLiteral("bin"));
        File::Args fileArgs;
        // The file record and its attachment share this id, and the path on disk is built from it,
        // so it is set before the path is worked out.
        fileArgs.id = FormatUtil::getUUID();
        fileArgs.bookId = book->id;
        fileArgs.sectionId = section->id;
        fileArgs.originalFileName = name;
        fileArgs.attachmentPath = BookFolderTree::attachmentPathText(*book->id, *section->id, *fileArgs.id);
        Attachments::Args itemArgs;
        itemArgs.id = fileArgs.id;
        itemArgs.bookId = book->id;
        itemArgs.sectionId = section->id;
        itemArgs.file = File::create(fileArgs);
        section->attachments.push_back(Attachments::create(itemArgs));
        // The bytes go where the record's own attachment path and name lead, so the book finds
        // them there.
        const QString path = *BookFolderTree::filePath(*fileArgs.attachmentPath, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        // The buffer is refilled for every binary file, so these files neither compress nor repeat
        // one another; the text files all share one content.
        if (!isText)
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        out.write(isText ? text : random);
    }
    // Comes after the loop, when the sections, attachments and files are all in place.
    storeBookLocally(book);
    const QString bookFolder = *BookFolderTree::bookFolder(*book->id);
    const QString outFolder = home.path() + QStringLiteral("/out");
    QDir().mkpath(outFolder);

    // zip over the same folder.
    const double zipSeconds = run(QStringLiteral("zip"),
                                  {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-6"),
                                   outFolder + QStringLiteral("/reference.zip"), QFileInfo(bookFolder).fileName()},
                                  FileUtil::appSupportPath);
    const qint64 zipBytes = QFileInfo(outFolder + QStringLiteral("/reference.zip")).size();
    // The disk timer below counts everything in this folder, so a reference archive left here
    // would be taken for extra disk used by the export.
    QFile::remove(outFolder + QStringLiteral("/reference.zip"));

    // The export, watching the disk the temporary and target folders take.
    LoopWatch watch;
    qint64 peakExtra = 0;
    QTimer disk;
    // A peak that comes and goes between two ticks is not seen, and a blocked event loop delays
    // the tick as well.
    disk.setInterval(20);
    QObject::connect(&disk, &QTimer::timeout, [&] {
        peakExtra = qMax(peakExtra, folderBytes(FileUtil::tempPath) + folderBytes(outFolder));
    });
    watch.start();
    disk.start();
    QElapsedTimer t;
    t.start();
    const bool exported = runTask(ImportUtil::exportFVXBook(book, outFolder, book->title()), 3600 * 1000);
    const double exportSeconds = double(t.elapsed()) / 1000.0;
    disk.stop();
    const qint64 exportBlock = watch.stop();
    const QString exportGaps = watch.worstGaps();
    // The name comes from the book's title, which is passed to the export; change the two
    // together.
    const QString archive = outFolder + QStringLiteral("/Bench book.fvx");
    // The archive is itself part of the sampled peak and is subtracted below: a peak of 1400 MiB
    // with an archive of 700 leaves 700 extra, a ratio of 1.0. The difference is held at zero
    // because the archive may still grow after the last sample.
    const qint64 archiveBytes = QFileInfo(archive).size();
    // What the folders held beyond the finished archive at their fullest.
    const qint64 extra = qMax<qint64>(0, peakExtra - archiveBytes);

    // unzip of the same archive.
    const QString unzipFolder = home.path() + QStringLiteral("/unzip");
    QDir().mkpath(unzipFolder);
    // unzip extracts into its working folder, which is why an empty one is made for it.
    const double unzipSeconds = run(QStringLiteral("unzip"), {QStringLiteral("-q"), archive}, unzipFolder);
    QDir(unzipFolder).removeRecursively();

    watch.start();
    t.restart();
    // Reads the archive the export has just written, so this step depends on that one.
    const ImportResultPtr imported = runTask(ImportUtil::importFVXBook(archive, QStringLiteral("Bench book.fvx")),
                                             3600 * 1000);
    const double importSeconds = double(t.elapsed()) / 1000.0;
    const qint64 importBlock = watch.stop();
    const QString importGaps = watch.worstGaps();

    std::printf("\nBook archive, %lld MiB in %d files (archive %.1f MiB, zip -6 %.1f MiB)\n", megabytes, fileCount,
                archiveBytes / 1048576.0, zipBytes / 1048576.0);
    if (!exported)
        std::printf("  EXPORT FAILED\n");
    // The limit is relative to the time zip took on this machine: 20 s for zip allows 26 s here.
    benchreport::report(QStringLiteral("export of the book archive"), exportSeconds, QStringLiteral("s"),
                        benchreport::ratioAtMost(1.3), benchreport::Baseline{QStringLiteral("zip -r -q -6"), zipSeconds},
                        exported);
    std::printf("  (peak extra disk %.1f MiB sampled every 20 ms)\n", peakExtra / 1048576.0);
    benchreport::report(QStringLiteral("extra disk beside the archive"), extra / 1048576.0, QStringLiteral("MiB"),
                        benchreport::ratioAtMost(1.1),
                        benchreport::Baseline{QStringLiteral("the archive"), archiveBytes / 1048576.0});
    // The message is dereferenced only after a failed import.
    if (!imported->isSuccess())
        std::printf("  IMPORT FAILED: %s\n", qPrintable(*imported->message));
    benchreport::report(QStringLiteral("import of the book archive"), importSeconds, QStringLiteral("s"),
                        benchreport::ratioAtMost(2), benchreport::Baseline{QStringLiteral("unzip -q"), unzipSeconds},
                        imported->isSuccess());
    benchreport::report(QStringLiteral("longest event-loop block, export"), double(exportBlock), QStringLiteral("ms"),
                        benchreport::atMost(50));
    benchreport::report(QStringLiteral("longest event-loop block, import"), double(importBlock), QStringLiteral("ms"),
                        benchreport::atMost(50));
    if (!exportGaps.isEmpty())
        std::printf("    export gaps: %s\n", qPrintable(exportGaps));
    if (!importGaps.isEmpty())
        std::printf("    import gaps: %s\n", qPrintable(importGaps));

    // The old archive.
    const int oldSections = qEnvironmentVariableIsSet("FOLVANEX_BENCH_OLD_SECTIONS")
        ? qEnvironmentVariableIntValue("FOLVANEX_BENCH_OLD_SECTIONS")
        : 4000;
    const QString oldFolder = home.path() + QStringLiteral("/oldsource");
    const QString oldArchive = outFolder + QStringLiteral("/Old.fvz");
    writeOldArchive(oldFolder, oldArchive, oldSections);
    // The import works from the zipped file alone, so the source tree can go before timing starts.
    QDir(oldFolder).removeRecursively();
    watch.start();
    t.restart();
    const ImportResultPtr old = runTask(ImportUtil::importFVZ(oldArchive, QStringLiteral("Old.fvz")), 3600 * 1000);
    const double oldSeconds = double(t.elapsed()) / 1000.0;
    const qint64 oldBlock = watch.stop();
    const QString oldGaps = watch.worstGaps();
    std::printf("\nOld book archive, %d sections of 8 KiB of HTML and a picture each (archive %.1f MiB)\n", oldSections,
                QFileInfo(oldArchive).size() / 1048576.0);
    // There is no baseline tool for this format, so the time is printed without a goal; only the
    // event-loop block below has one.
    std::printf("  import        %8.2f s%s\n", oldSeconds,
                old->isSuccess() ? "" : qPrintable(QStringLiteral("   IMPORT FAILED: ") + *old->message));
    benchreport::report(QStringLiteral("longest event-loop block, old archive import"), double(oldBlock),
                        QStringLiteral("ms"), benchreport::atMost(50));
    std::printf("  (longest on the UI thread's CPU %lld ms)\n", watch.longestCpuMs());
    if (!oldGaps.isEmpty())
        std::printf("    gaps: %s\n", qPrintable(oldGaps));
    // The exit code follows from the export and both imports succeeding; a missed goal is not
    // considered here.
    return exported && imported->isSuccess() && old->isSuccess() ? 0 : 1;
}
