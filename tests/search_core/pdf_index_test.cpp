#include "tools_fixture.h"

#include "search/file_content_matching.h"
#include "base/search_text.h"
#include "base/async.h"
#include "base/workers/worker_task.h"
#include "search/pdf_text_extraction.h"
#include "search/pdf_text_pages.h"

#include <QDateTime>
#include <QTest>
#include <QStandardPaths>
#include <QTimer>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

using namespace tools_test;

namespace {
bool matches(const FilePtr &file, const QString &text)
{
    return runTask(FileContentMatching::isFileMatching(SearchFileObject{*TextCache::filePath(*file), file, text}));
}
} // namespace

class PdfIndexTest : public ToolsTest {};

// One run walks every PDF: an unreadable one in the middle is remembered as
// failed and skipped, the run goes on; Japanese text extracted through a
// lossy font map still matches once folded.
TEST_F(PdfIndexTest, IndexesEnglishAndJapaneseAndSkipsAnUnreadablePdf)
{
    const FilePtr english = addFile(QStringLiteral("report.pdf"), QStringLiteral("PDF"),
                                    pdfWith({QStringLiteral("Annual Report"), QStringLiteral("Harbour ferry timetable")}));
    const FilePtr broken = addFile(QStringLiteral("broken.pdf"), QStringLiteral("PDF"), QByteArray("%PDF-1.4 not really"));
    const FilePtr japanese = addFile(QStringLiteral("shiryou.pdf"), QStringLiteral("PDF"),
                                     pdfWith({QStringLiteral("日本語の資料です")}, QStringLiteral("Noto Sans CJK JP")));
    store();
    runIndex();

    const auto englishEntry = cacheEntry(english);
    ASSERT_TRUE(englishEntry);
    EXPECT_FALSE(englishEntry->failed);
    EXPECT_TRUE(englishEntry->text.contains(QStringLiteral("harbour ferry")));
    const auto brokenEntry = cacheEntry(broken);
    ASSERT_TRUE(brokenEntry);
    EXPECT_TRUE(brokenEntry->failed);
    ASSERT_TRUE(cacheEntry(japanese));
    EXPECT_FALSE(cacheEntry(japanese)->failed);

    EXPECT_TRUE(matches(english, QStringLiteral("ANNUAL report")));
    EXPECT_TRUE(matches(english, QStringLiteral("ＡＮＮＵＡＬ"))); // full-width letters
    EXPECT_TRUE(matches(japanese, QStringLiteral("日本")));
    EXPECT_FALSE(matches(broken, QStringLiteral("really")));
    EXPECT_FALSE(matches(english, QStringLiteral("tramway")));

    // Nothing was written into the book folders: an export carries no cache.
    const QFileInfoList beside = QFileInfo(pathOf(english)).dir().entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    ASSERT_EQ(beside.size(), 1);
    EXPECT_EQ(beside.front().fileName(), QStringLiteral("report.pdf"));

    // Removing the book's folder removes its text caches too.
    ASSERT_TRUE(BookFolderTree::removeBookFolder(*book->id));
    EXPECT_FALSE(QFileInfo::exists(cacheOf(english)));
    EXPECT_TRUE(QFileInfo::exists(TextCache::rootFolder()));
}

// The cache follows the PDF: replaced after indexing, its new text is
// extracted on the next run and the old text no longer matches.
TEST_F(PdfIndexTest, APdfReplacedAfterIndexingIsIndexedAgain)
{
    const FilePtr file = addFile(QStringLiteral("minutes.pdf"), QStringLiteral("PDF"), pdfWith({QStringLiteral("Budget approved")}));
    store();
    runIndex();
    ASSERT_TRUE(matches(file, QStringLiteral("budget")));

    write(file, pdfWith({QStringLiteral("Meeting postponed to spring")}));
    QFile touched(pathOf(file));
    touched.open(QIODevice::ReadWrite);
    touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    touched.close();
    runIndex();
    EXPECT_TRUE(matches(file, QStringLiteral("postponed")));
    EXPECT_FALSE(matches(file, QStringLiteral("budget")));

    // A recorded MD5 that changes (same size and time) counts as well.
    file->md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(TextCache::isCurrent(cacheOf(file), *TextCache::stampOf(pathOf(file), file->md5)));
}

// The size limit is exact; a PDF not on the machine and a file not named
// .pdf are passed over; a capital .PDF is indexed.
TEST_F(PdfIndexTest, WhatTheRunPassesOver)
{
    const FilePtr atLimit = addFile(QStringLiteral("big.pdf"), QStringLiteral("PDF"), QByteArray("x"));
    const FilePtr belowLimit = addFile(QStringLiteral("almost.pdf"), QStringLiteral("PDF"), QByteArray("x"));
    QFile(pathOf(atLimit)).resize(SearchUtil::maxPdfSize);
    QFile(pathOf(belowLimit)).resize(SearchUtil::maxPdfSize - 1);
    const FilePtr missing = addFile(QStringLiteral("missing.pdf"), QStringLiteral("PDF"), std::nullopt);
    const FilePtr capital = addFile(QStringLiteral("SCAN.PDF"), QStringLiteral("PDF"), pdfWith({QStringLiteral("Scanned letter")}));
    const FilePtr misnamed = addFile(QStringLiteral("notes.bin"), QStringLiteral("PDF"), pdfWith({QStringLiteral("Hidden")}));
    store();
    runIndex();

    ASSERT_TRUE(cacheEntry(atLimit)); // recorded as skipped, never tried
    EXPECT_TRUE(cacheEntry(atLimit)->failed);
    ASSERT_TRUE(cacheEntry(belowLimit)); // tried (and failed: it is no PDF)
    EXPECT_TRUE(cacheEntry(belowLimit)->failed);
    EXPECT_FALSE(QFileInfo::exists(cacheOf(missing)));
    EXPECT_FALSE(QFileInfo::exists(cacheOf(misnamed)));
    ASSERT_TRUE(cacheEntry(capital));
    EXPECT_TRUE(cacheEntry(capital)->text.contains(QStringLiteral("scanned letter")));

    // Searching the skipped PDF reads that record: it neither waits for a
    // run nor starts one (a run per search of each large PDF otherwise).
    SearchUtil::instance().setEnable(true);
    ASSERT_TRUE(waitUntil([] { return !SearchUtil::instance().running(); }, 60000));
    int runs = 0;
    QObject::connect(&SearchUtil::instance(), &SearchUtil::runEnded, &SearchUtil::instance(), [&runs] { ++runs; });
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(runTask(FileContentMatching::isTextInFile(QStringLiteral("x"), atLimit, pathOf(atLimit)), 30000));
    QTest::qWait(50);
    QObject::disconnect(&SearchUtil::instance(), &SearchUtil::runEnded, &SearchUtil::instance(), nullptr);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(SearchUtil::instance().running());
}

// A run over caches that are all current still lets the event loop turn:
// the caches are checked off the loop, a slice at a time, and the run ends
// in a later turn than the first PDF it publishes.
TEST_F(PdfIndexTest, ARunOverCurrentCachesLetsTheLoopTurn)
{
    std::vector<FilePtr> files;
    for (std::size_t i = 0; i < SearchUtil::checkSlice + 20; ++i)
        files.push_back(addFile(QStringLiteral("p%1.pdf").arg(i), QStringLiteral("PDF"), QByteArray("x")));
    store();
    for (const FilePtr &file : files)
        ASSERT_TRUE(TextCache::write(cacheOf(file), *TextCache::stampOf(pathOf(file), file->md5),
                                     TextCache::Entry{false, QStringLiteral("text")}));
    bool turned = false;
    bool ended = false;
    bool turnedBeforeEnd = false;
    QObject guard;
    QObject::connect(&SearchUtil::instance(), &SearchUtil::pathDone, &guard, [&] {
        QTimer::singleShot(0, &guard, [&] { turned = true; });
    }, Qt::SingleShotConnection);
    QObject::connect(&SearchUtil::instance(), &SearchUtil::runEnded, &guard, [&] {
        ended = true;
        turnedBeforeEnd = turned;
    });
    SearchUtil::instance().setEnable(true);
    ASSERT_TRUE(waitUntil([&] { return ended; }, 60000));
    EXPECT_TRUE(turnedBeforeEnd);
}

// The index goes with the core that owns it: a run under way stops at its
// next step and writes no cache after it, and the index that is current
// then has not started and has both switches off.
TEST_F(PdfIndexTest, AnIndexThatGoesStopsItsRunAndLeavesNothingSwitchedOn)
{
    std::vector<FilePtr> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(addFile(QStringLiteral("g%1.pdf").arg(i), QStringLiteral("PDF"), pdfWith({QStringLiteral("Gone")})));
    store();
    auto own = std::make_unique<SearchUtil>();
    own->setEnable(true);
    ASSERT_TRUE(own->running());
    own.reset();
    QTest::qWait(500);
    for (const FilePtr &file : files)
        EXPECT_FALSE(QFileInfo::exists(cacheOf(file))) << pathOf(file).toStdString();
    EXPECT_FALSE(SearchUtil::instance().running());
    EXPECT_FALSE(SearchUtil::instance().enable());
    EXPECT_FALSE(SearchUtil::instance().allowBackgroundRunning());
}

// Neither switch on: a run (as the synchronisation starts one) does nothing,
// and a search that would wait for it is answered at once.
TEST_F(PdfIndexTest, NoRunWithoutTheSearchPageOrTheBackgroundSwitch)
{
    const FilePtr file = addFile(QStringLiteral("a.pdf"), QStringLiteral("PDF"), pdfWith({QStringLiteral("Alpha")}));
    store();
    runTask(SearchUtil::instance().startSearchIndexForPdfs());
    EXPECT_FALSE(SearchUtil::instance().running());
    EXPECT_FALSE(QFileInfo::exists(cacheOf(file)));
    EXPECT_FALSE(runTask(PdfUtil::pdfFileContainsText(PdfSearchObject{pathOf(file), QStringLiteral("alpha"), cacheOf(file), file->md5}), 5000));
}

// A search waiting for the index is answered when the run reaches its PDF;
// closing the search page answers the ones still waiting instead of leaving
// them suspended.
TEST_F(PdfIndexTest, WaitingSearchesAreAnsweredByTheRunOrByDispose)
{
    std::vector<FilePtr> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(addFile(QStringLiteral("doc%1.pdf").arg(i), QStringLiteral("PDF"),
                                pdfWith({QStringLiteral("Document number %1 about lighthouses").arg(QChar('A' + i))})));
    store();
    const FilePtr last = files.back();
    SearchUtil::instance().setEnable(true);
    ASSERT_TRUE(SearchUtil::instance().running());
    EXPECT_TRUE(runTask(FileContentMatching::isTextInFile(QStringLiteral("LIGHTHOUSES"), last, pathOf(last)), 60000));
    ASSERT_TRUE(waitUntil([] { return !SearchUtil::instance().running(); }, 60000));

    // Again with fresh files, disposed while the search waits.
    const FilePtr fresh = addFile(QStringLiteral("late.pdf"), QStringLiteral("PDF"), pdfWith({QStringLiteral("Lighthouse keeper")}));
    store();
    bool answered = false;
    bool answer = true;
    SearchUtil::instance().setEnable(true);
    ASSERT_TRUE(SearchUtil::instance().running());
    PdfSearchObject search;
    search.pdfFile = pathOf(fresh);
    search.text = QStringLiteral("keeper");
    search.txtPath = cacheOf(fresh);
    fireAndForget([](PdfSearchObject waiting, bool *done, bool *result) -> QCoro::Task<> {
        const bool found = co_await PdfUtil::pdfFileContainsText(waiting);
        *result = found;
        *done = true;
    }(search, &answered, &answer));
    ASSERT_EQ(PdfUtil::instance().waiting(), 1);
    PdfUtil::instance().dispose();
    ASSERT_TRUE(waitUntil([&] { return answered; }, 30000));
    EXPECT_FALSE(answer);
    EXPECT_EQ(PdfUtil::instance().waiting(), 0);
}

namespace {
// Pages that each name their number; `word` on the page `at` (from 0).
QStringList numberedPages(int count, int at = -1, const QString &word = QString())
{
    QStringList pages;
    for (int i = 0; i < count; ++i)
        pages << QStringLiteral("Page %1 of the manual").arg(i + 1) + (i == at ? QStringLiteral(" ") + word : QString());
    return pages;
}

// What an extraction reported, in the order it came.
struct Reported {
    std::vector<std::pair<std::size_t, int>> pages;
    std::vector<std::pair<std::size_t, bool>> done;
};

std::size_t extract(const std::vector<PdfIndexObject> &jobs, const PdfTextExtraction::Options &options,
                    Reported &reported, const PdfTextExtraction::Control &control = PdfTextExtraction::Control())
{
    std::mutex mutex;
    PdfTextExtraction::Listener listener;
    listener.pages = [&](std::size_t job, int first, const QString &) {
        const std::lock_guard lock(mutex);
        reported.pages.emplace_back(job, first);
    };
    listener.done = [&](std::size_t job, bool extracted) {
        const std::lock_guard lock(mutex);
        reported.done.emplace_back(job, extracted);
    };
    return runTask(onWorker<std::size_t>([&] { return PdfTextExtraction::run(jobs, options, control, listener); },
                                         WorkerPool::PdfText),
                   120000);
}
} // namespace

// Pages of one PDF on several workers (helper processes, or this process
// when there is no helper) make exactly the cache the whole PDF extracted in
// one piece makes, so caches written either way are current for the other;
// the pages come in reading order, PDF after PDF, and an unreadable PDF in
// the middle is recorded as such.
TEST_F(PdfIndexTest, PagesOnSeveralWorkersMakeTheSameCacheInReadingOrder)
{
    const FilePtr longPdf = addFile(QStringLiteral("manual.pdf"), QStringLiteral("PDF"),
                                    pdfWith(numberedPages(23, 20, QStringLiteral("Ünïcödé Straße"))));
    const FilePtr broken = addFile(QStringLiteral("broken.pdf"), QStringLiteral("PDF"), QByteArray("%PDF-1.4 nothing"));
    const FilePtr shortPdf = addFile(QStringLiteral("note.pdf"), QStringLiteral("PDF"), pdfWith(numberedPages(2)));
    const std::vector<FilePtr> files{longPdf, broken, shortPdf};
    std::vector<PdfIndexObject> jobs;
    for (const FilePtr &file : files)
        jobs.push_back(PdfIndexObject{pathOf(file), cacheOf(file), *TextCache::stampOf(pathOf(file), file->md5)});

    ASSERT_TRUE(exportPDFFileToText(jobs[0]));
    const QByteArray whole = [&] {
        QFile in(cacheOf(longPdf));
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }();
    ASSERT_TRUE(whole.contains("ünïcödé straße")) << whole.toStdString();

    const QString helper = PdfTextExtraction::helperPath();
    ASSERT_FALSE(helper.isEmpty()) << "the build puts folvanex-pdftext beside the program";
    const struct {
        const char *name;
        PdfTextExtraction::Options options;
    } cases[] = {
        {"helpers", {helper, 4, 3}},
        {"this process", {QString(), 2, 5}},
        {"one worker, one page a run", {helper, 1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const FilePtr &file : files)
            QFile::remove(cacheOf(file));
        Reported reported;
        EXPECT_EQ(extract(jobs, c.options, reported), jobs.size());
        QFile in(cacheOf(longPdf));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), whole);
        ASSERT_TRUE(cacheEntry(broken));
        EXPECT_TRUE(cacheEntry(broken)->failed);
        ASSERT_TRUE(cacheEntry(shortPdf));
        EXPECT_EQ(cacheEntry(shortPdf)->text, QStringLiteral("page 1 of the manual\fpage 2 of the manual"));

        const std::vector<std::pair<std::size_t, bool>> done{{0, true}, {1, false}, {2, true}};
        EXPECT_EQ(reported.done, done);
        std::vector<std::pair<std::size_t, int>> pages;
        for (int first = 0; first < 23; first += c.options.pagesPerRun)
            pages.emplace_back(0, first);
        for (int first = 0; first < 2; first += c.options.pagesPerRun)
            pages.emplace_back(2, first);
        EXPECT_EQ(reported.pages, pages);
    }
}

// A helper that dies on a PDF costs that PDF only, for this run (no cache
// is written, so the next run tries it again; the program never runs what
// killed it), and one that cannot be started leaves the work to this
// process.
TEST_F(PdfIndexTest, AHelperThatDiesOrIsMissing)
{
    const FilePtr file = addFile(QStringLiteral("a.pdf"), QStringLiteral("PDF"), pdfWith(numberedPages(4)));
    const std::vector<PdfIndexObject> jobs{{pathOf(file), cacheOf(file), *TextCache::stampOf(pathOf(file), file->md5)}};
    const QString dies = QStandardPaths::findExecutable(QStringLiteral("false"));
    ASSERT_FALSE(dies.isEmpty());
    const struct {
        QString helper;
        bool extracted;
    } cases[] = {{dies, false}, {home.path() + QStringLiteral("/no-such-helper"), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.helper.toStdString());
        QFile::remove(cacheOf(file));
        Reported reported;
        EXPECT_EQ(extract(jobs, {c.helper, 2, 1}, reported), 1u);
        const std::vector<std::pair<std::size_t, bool>> done{{0, c.extracted}};
        EXPECT_EQ(reported.done, done);
        EXPECT_EQ(cacheEntry(file).has_value(), c.extracted);
        if (c.extracted)
            EXPECT_FALSE(cacheEntry(file)->failed);
    }
}

// The helper answers the PDF library's MADV_DONTNEED itself: whatever the
// pages were (written, never touched, written then made read-only), the
// range reads as zeros afterwards, as after the kernel's own advice; a range
// the kernel refuses is refused the same way.
TEST_F(PdfIndexTest, PagesReleasedByTheHelperReadAsZeros)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = 300; // more than one residency look at a time
    char *const area = static_cast<char *>(
        ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    for (std::size_t i = 0; i < pages; ++i)
        if (i % 3 != 1) // every third page never touched
            std::memset(area + i * page, 0x5a, page);
    ASSERT_EQ(::mprotect(area + 5 * page, 2 * page, PROT_READ), 0);

    EXPECT_EQ(PdfTextPages::releasePages(area, pages * page - 100), 0); // the last page partly named
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < pages * page; ++i)
        nonZero += area[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    // Still the process's memory: written again, it keeps what is written.
    area[3 * page] = 7;
    EXPECT_EQ(area[3 * page], 7);

    errno = 0;
    EXPECT_EQ(PdfTextPages::releasePages(area + 1, page), -1);
    EXPECT_EQ(errno, EINVAL);
    ::munmap(area, pages * page);
}

// A search waiting for a long PDF is answered at the first page that holds
// the text, while the rest of the PDF is still being extracted, with the
// page of that first match; the run still writes the whole cache for the
// next search. A search whose text is on no page waits for the end.
TEST_F(PdfIndexTest, AWaitingSearchIsAnsweredByTheFirstPagesThatHoldIt)
{
    const FilePtr file = addFile(QStringLiteral("manual.pdf"), QStringLiteral("PDF"),
                                 pdfWith(numberedPages(40, 5, QStringLiteral("Lighthouse"))));
    store();
    SearchUtil::instance().extraction = {PdfTextExtraction::helperPath(), 2, 2};
    int searchesAtEnd = -1;
    QObject guard;
    QObject::connect(&SearchUtil::instance(), &SearchUtil::pathDone, &guard, [&](const QString &path) {
        if (path == pathOf(file))
            searchesAtEnd = PdfUtil::instance().waiting();
    });
    SearchUtil::instance().setEnable(true);
    ASSERT_TRUE(SearchUtil::instance().running());
    std::optional<SearchText::Found> early;
    std::optional<SearchText::Found> late;
    const auto ask = [&](const QString &text, std::optional<SearchText::Found> *into) {
        fireAndForget([](PdfSearchObject search, std::optional<SearchText::Found> *into) -> QCoro::Task<> {
            const SearchText::Found found = co_await PdfUtil::pdfFindText(search);
            *into = found;
        }(PdfSearchObject{pathOf(file), text, cacheOf(file), file->md5}, into));
    };
    ask(QStringLiteral("LIGHTHOUSE"), &early);
    ask(QStringLiteral("tramway"), &late);
    ASSERT_EQ(PdfUtil::instance().waiting(), 2);
    ASSERT_TRUE(waitUntil([&] { return early && late; }, 60000));
    EXPECT_TRUE(early->found);
    EXPECT_EQ(early->page, 5);
    EXPECT_FALSE(late->found);
    // Only the search whose text is on no page was still waiting when the
    // PDF was done.
    EXPECT_EQ(searchesAtEnd, 1);
    ASSERT_TRUE(waitUntil([] { return !SearchUtil::instance().running(); }, 60000));
    ASSERT_TRUE(cacheEntry(file));
    EXPECT_TRUE(cacheEntry(file)->text.contains(QStringLiteral("page 40 of the manual")));
}

// Caches written before (in one piece, as the index wrote them) are current:
// a run extracts nothing again.
TEST_F(PdfIndexTest, CachesWrittenInOnePieceAreKept)
{
    const FilePtr file = addFile(QStringLiteral("old.pdf"), QStringLiteral("PDF"), pdfWith(numberedPages(3)));
    store();
    ASSERT_TRUE(exportPDFFileToText({pathOf(file), cacheOf(file), *TextCache::stampOf(pathOf(file), file->md5)}));
    const QDateTime written = QFileInfo(cacheOf(file)).lastModified();
    int extracted = 0;
    QObject guard;
    QObject::connect(&SearchUtil::instance(), &SearchUtil::pagesExtracted, &guard, [&] { ++extracted; });
    runIndex();
    EXPECT_EQ(extracted, 0);
    EXPECT_EQ(QFileInfo(cacheOf(file)).lastModified(), written);
    EXPECT_TRUE(matches(file, QStringLiteral("page 3")));
}

namespace {
// A PDF written by hand whose pages show these PDF string bodies (escapes
// as PDF writes them: "\f" or "\014" is a form feed in the page's own text)
// in a standard font, which the PDF library extracts as written.
QByteArray handWrittenPdf(const QList<QByteArray> &pages)
{
    QByteArray out("%PDF-1.4\n");
    QList<qint64> offsets{0};
    auto object = [&](int number, const QByteArray &body) {
        while (offsets.size() <= number)
            offsets << 0;
        offsets[number] = out.size();
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages.size(); ++i) {
        const QByteArray content = "BT /F1 18 Tf 20 250 Td (" + pages[i] + ") Tj ET";
        object(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>");
        object(5 + 2 * i, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const qint64 table = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size()) + "\n0000000000 65535 f \n";
    for (qsizetype i = 1; i < offsets.size(); ++i)
        out += QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size()) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

PdfIndexObject jobOf(const FilePtr &file)
{
    return PdfIndexObject{*TextCache::filePath(*file), *TextCache::cachePath(*file),
                          *TextCache::stampOf(*TextCache::filePath(*file), file->md5)};
}
} // namespace

// Form feeds in a PDF's own text are not page breaks: a hit after them is
// on its own page, for a search waiting for the index (pages counted as
// they come), for one reading the cache, and in the cache written in this
// process; the form feeds read as spaces.
TEST_F(PdfIndexTest, FormFeedsInAPdfsOwnTextMoveNoPage)
{
    const FilePtr file = addFile(QStringLiteral("manual.pdf"), QStringLiteral("PDF"),
                                 handWrittenPdf({"Alpha\\fBeta one", "Gamma\\014\\014two", "Delta lighthouse three"}));
    store();
    const QString expected = QStringLiteral("alpha beta one\fgamma  two\fdelta lighthouse three");
    SearchUtil::instance().extraction = {PdfTextExtraction::helperPath(), 2, 1};
    SearchUtil::instance().setEnable(true);
    ASSERT_TRUE(SearchUtil::instance().running());
    std::optional<SearchText::Found> waiting;
    fireAndForget([](PdfSearchObject search, std::optional<SearchText::Found> *into) -> QCoro::Task<> {
        const SearchText::Found found = co_await PdfUtil::pdfFindText(search);
        *into = found;
    }(PdfSearchObject{pathOf(file), QStringLiteral("LIGHTHOUSE"), cacheOf(file), file->md5}, &waiting));
    ASSERT_TRUE(waitUntil([&] { return waiting && !SearchUtil::instance().running(); }, 60000));
    SearchUtil::instance().setEnable(false);
    EXPECT_TRUE(waiting->found);
    EXPECT_EQ(waiting->page, 2);
    ASSERT_TRUE(cacheEntry(file));
    EXPECT_EQ(cacheEntry(file)->text, expected);

    const FileContentMatching::Match match =
        runTask(FileContentMatching::findTextInFile(QStringLiteral("lighthouse"), file, pathOf(file)));
    EXPECT_TRUE(match.matches);
    EXPECT_EQ(match.pdfPage, std::optional<int>(2));
    EXPECT_TRUE(matches(file, QStringLiteral("alpha beta")));

    QFile::remove(cacheOf(file));
    ASSERT_TRUE(exportPDFFileToText(jobOf(file)));
    ASSERT_TRUE(cacheEntry(file));
    EXPECT_EQ(cacheEntry(file)->text, expected);
}

// A cache in the form written before page breaks were kept to the page
// boundaries may hold a PDF's own form feeds as breaks: it is not current,
// and the next run makes it again.
TEST_F(PdfIndexTest, ACacheOfTheFormerFormIsMadeAgain)
{
    const FilePtr file = addFile(QStringLiteral("old.pdf"), QStringLiteral("PDF"), pdfWith(numberedPages(2)));
    store();
    const TextCache::Stamp stamp = *TextCache::stampOf(pathOf(file), file->md5);
    QDir().mkpath(QFileInfo(cacheOf(file)).absolutePath());
    QFile old(cacheOf(file));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QStringLiteral("{\"size\":%1,\"modified\":%2,\"md5\":\"%3\",\"failed\":false,\"form\":2}\n")
                  .arg(stamp.size)
                  .arg(stamp.modified)
                  .arg(stamp.md5)
                  .toUtf8()
              + "page 1\fof the\fmanual\fpage 2 of the manual");
    old.close();
    EXPECT_FALSE(TextCache::isCurrent(cacheOf(file), stamp));
    runIndex();
    ASSERT_TRUE(cacheEntry(file));
    EXPECT_EQ(cacheEntry(file)->text, QStringLiteral("page 1 of the manual\fpage 2 of the manual"));
    const FileContentMatching::Match match =
        runTask(FileContentMatching::findTextInFile(QStringLiteral("page 2"), file, pathOf(file)));
    EXPECT_EQ(match.pdfPage, std::optional<int>(1));
}

#ifdef FOLVANEX_PDFTEXT_STUB
// Whatever a helper does on a PDF (hang while counting its pages or
// reading them, crash, write on without a header, announce more text than
// the program takes), the run goes on and costs that PDF only: a helper that
// did not answer or died leaves its PDF for the next run (no cache), too
// much text is recorded as unreadable. Pages are counted by the helper: a
// file the program itself could not parse is extracted when the helper can.
TEST_F(PdfIndexTest, AHelperThatHangsCrashesOrSaysTooMuchCostsOnlyItsPdf)
{
    const QByteArray pdf = pdfWith(numberedPages(2));
    const struct {
        QString name;
        QByteArray bytes;
        bool extracted;
        bool recorded;
    } cases[] = {
        {QStringLiteral("first.pdf"), pdf, true, true},
        {QStringLiteral("hangcount.pdf"), pdf, false, false},
        {QStringLiteral("hangpages.pdf"), pdf, false, false},
        {QStringLiteral("crashcount.pdf"), pdf, false, false},
        {QStringLiteral("crashpages.pdf"), pdf, false, false},
        {QStringLiteral("babble.pdf"), pdf, false, false},
        {QStringLiteral("flood.pdf"), pdf, false, true},
        {QStringLiteral("synthetic.pdf"), QByteArray("no PDF the program could read"), true, true},
        {QStringLiteral("last.pdf"), pdf, true, true},
    };
    std::vector<FilePtr> files;
    std::vector<PdfIndexObject> jobs;
    for (const auto &c : cases) {
        files.push_back(addFile(c.name, QStringLiteral("PDF"), c.bytes));
        jobs.push_back(jobOf(files.back()));
    }
    PdfTextExtraction::Options options{QStringLiteral(FOLVANEX_PDFTEXT_STUB), 2, 1};
    options.answerTimeout = std::chrono::seconds(3);
    options.maxReplyBytes = 64 * 1024;
    Reported reported;
    EXPECT_EQ(extract(jobs, options, reported), jobs.size());
    std::vector<std::pair<std::size_t, bool>> done;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        done.emplace_back(i, cases[i].extracted);
    EXPECT_EQ(reported.done, done);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        const std::optional<TextCache::Entry> entry = cacheEntry(files[i]);
        EXPECT_EQ(entry.has_value(), cases[i].recorded);
        if (entry)
            EXPECT_EQ(entry->failed, !cases[i].extracted);
    }
    EXPECT_EQ(cacheEntry(files[0])->text, QStringLiteral("page 1 of the manual\fpage 2 of the manual"));
    EXPECT_EQ(cacheEntry(files[7])->text, QStringLiteral("stub page one\fstub page two"));
}

// A helper with nothing to do is ended, so it gives back the memory it grew
// to, while the run goes on: here one worker's helper waits on a PDF held
// back, and the other's, done with its PDF, goes before the run ends.
TEST_F(PdfIndexTest, AHelperWithNothingToDoIsEnded)
{
    const FilePtr held = addFile(QStringLiteral("gate.pdf"), QStringLiteral("PDF"), pdfWith({QStringLiteral("Held back")}));
    const FilePtr loose = addFile(QStringLiteral("free.pdf"), QStringLiteral("PDF"), pdfWith({QStringLiteral("Free")}));
    const std::vector<PdfIndexObject> jobs{jobOf(held), jobOf(loose)};
    PdfTextExtraction::Options options{QStringLiteral(FOLVANEX_PDFTEXT_STUB), 2, 1};
    options.idleRelease = std::chrono::milliseconds(100);
    PdfTextExtraction::Control control;
    PdfTextExtraction::Listener listener;
    auto work = [&] { return PdfTextExtraction::run(jobs, options, control, listener); };
    QCoro::Task<std::size_t> running = onWorker<std::size_t>(work, WorkerPool::PdfText);

    const QString log = QFileInfo(pathOf(loose)).absolutePath() + QStringLiteral("/stub.log");
    const auto freeHelperEnded = [&] {
        QFile in(log);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = in.readAll().split('\n');
        for (const QByteArray &line : lines)
            if (line.endsWith(" 0 1 free.pdf"))
                return lines.contains(line.split(' ').front() + " exit");
        return false;
    };
    EXPECT_TRUE(waitUntil(freeHelperEnded, 30000));
    // Let the held PDF through whatever happened: the run uses this test's
    // locals until it ends.
    QFile gate(pathOf(held) + QStringLiteral(".go"));
    EXPECT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();
    EXPECT_EQ(runTask(std::move(running), 60000), 2u);
    ASSERT_TRUE(cacheEntry(held));
    EXPECT_EQ(cacheEntry(held)->text, QStringLiteral("held back"));
    ASSERT_TRUE(cacheEntry(loose));
    EXPECT_EQ(cacheEntry(loose)->text, QStringLiteral("free"));
}
#endif
