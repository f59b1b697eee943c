/*
 * Decides whether a file matches a search text, trying the cheap test on name and title before any
 * content. For content, planFor picks one route from the extension and the state of the text
 * cache: plain text is streamed, a current cache is searched, a PDF goes to PdfUtil, and an Office
 * document is unpacked, folded and cached. File reading for the text, cache and Office routes runs
 * on the ContentRead pool, while the coroutines wait for the answer. Searches that ask for the
 * same Office document at once share one read through a map of running reads.
 */
#include "search/file_content_matching.h"

#include "search/office_parts.h"
#include "search/pdf_util.h"
#include "base/search_text.h"
#include "books/text_cache.h"
#include "base/async.h"
#include "base/formats/bounded_zip_entry.h"
#include "base/formats/html_entities.h"
#include "base/workers/worker_task.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QPromise>
#include <QXmlStreamReader>

#include <QCoroFuture>

#include <quazip.h>

#include <atomic>

const QStringList FileContentMatching::searchableFileAttachementTypes = {
    QStringLiteral("PDF"), QStringLiteral("Text"), QStringLiteral("Word"), QStringLiteral("PPT"), QStringLiteral("Excel")};
const QStringList FileContentMatching::searchableFileTypes = {
    QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("docx"), QStringLiteral("pptx"), QStringLiteral("xlsx")};

namespace {
// Atomic because officeText runs on worker threads, possibly several at once.
std::atomic<int> extractions{0};

// The text and CDATA of one XML part, in document order; none when it is
// not well-formed.
std::optional<QString> innerText(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString text;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    // The reader also stops at an error, so the text gathered up to there is dropped, not passed
    // off as the whole part.
    if (reader.hasError())
        return std::nullopt;
    // The reader has already resolved XML's own escapes; this handles what is left. For example,
    // "&amp;nbsp;" in the part arrives here as "&nbsp;".
    return decodeHtmlEntities(text);
}

// Documents being read now, so two searches of one document share one read.
QHash<QString, QFuture<std::optional<QString>>> &inFlight()
{
    // No lock guards this map. It is touched by readOffice and officeAnswer on the searching side,
    // never inside the worker's job, so those two must stay on one thread.
    static QHash<QString, QFuture<std::optional<QString>>> map;
    return map;
}

} // namespace

int FileContentMatching::officeExtractions() { return extractions.load(); }

std::optional<QString> FileContentMatching::officeText(const QString &path, const QString &extension)
{
    // Counted before the archive is opened, so a document that cannot be opened counts too.
    ++extractions;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return std::nullopt;
    // One budget is handed to every part's read, so the limit covers the document as a whole and
    // not each part anew.
    qint64 budget = maxTotalSize;
    const auto current = [&]() -> std::optional<QString> {
        const std::optional<QByteArray> xml = BoundedZipEntry::readWhole(zip, budget, maxPartSize);
        if (!xml)
            return std::nullopt;
        return innerText(*xml);
    };
    const bool word = extension == QStringLiteral("docx");
    const QString folder = OfficeParts::partsFolder(extension);
    const QString sharedStrings = extension == QStringLiteral("xlsx") ? OfficeParts::sharedStrings() : QString();
    bool hasFolder = false;
    QString text;
    // Held apart from the sheets' text because the archive may list the shared strings before,
    // between or after the sheets; they are appended once the walk is over.
    std::optional<QString> shared;
    // One walk over the entries in the order the archive lists them: finding
    // an entry by its name walks the list from the start, which for every
    // slide or sheet would cost the square of the number of entries.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        if (word) {
            if (name == OfficeParts::wordDocument())
                return current();
            continue;
        }
        if (name == sharedStrings && !shared) {
            shared = current();
            if (!shared)
                return std::nullopt;
            continue;
        }
        // Any entry below the folder proves it exists, even one in a subfolder that is not read. A
        // presentation with the folder but no slides directly in it thus gives empty text, not a
        // failure.
        if (name.startsWith(folder))
            hasFolder = true;
        if (!OfficeParts::directlyIn(name, folder))
            continue;
        const std::optional<QString> inner = current();
        if (!inner)
            return std::nullopt;
        text += *inner;
        // Keeps words of neighbouring parts apart: "end" followed by "start" must not match a
        // search for "endstart".
        text += QLatin1Char(' ');
    }
    // A Word document that gets here had no body part. The walk also stops when moving to the next
    // entry fails, and only the archive's error code tells that from the regular end of the list.
    if (word || !hasFolder || zip.getZipError() != UNZ_OK)
        return std::nullopt;
    if (shared)
        text += *shared;
    return text;
}

bool FileContentMatching::matchesByName(const File &file, const QString &text)
{
    // Both sides are folded the same way, so the comparison works on like forms.
    const QString wanted = SearchText::fold(text);
    return (file.originalFileName && SearchText::fold(*file.originalFileName).contains(wanted))
        || (file.title && SearchText::fold(*file.title).contains(wanted));
}

QCoro::Task<bool> FileContentMatching::isFileMatching(SearchFileObject object)
{
    const Match match = co_await matchFile(std::move(object));
    co_return match.matches;
}

QCoro::Task<FileContentMatching::Match> FileContentMatching::matchFile(SearchFileObject object)
{
    if (!object.file || !QFileInfo(object.path).isFile())
        co_return Match{};
    // A match by name needs no content read and therefore carries no page, even for a PDF.
    if (matchesByName(*object.file, object.text))
        co_return Match{true, std::nullopt};
    const Match match = co_await findTextInFile(object.text, object.file, object.path);
    co_return match;
}

namespace {
// What reading a file's content takes; worked out before any wait, so the
// coroutine below only awaits (g++ 12 mishandles some locals of coroutines).
struct ContentPlan {
    enum Kind { None, PlainText, Cache, Pdf, Office } kind = None;
    QString extension;
    QString cachePath;
    TextCache::Stamp stamp;
};

// Chooses the route without reading the document's text. The kind stays None for a missing file,
// an extension outside the list, or a document without a cache path or stamp; findTextInFile
// answers None with no match.
ContentPlan planFor(const FilePtr &file, const QString &path)
{
    ContentPlan plan;
    if (!file || !QFileInfo(path).isFile())
        return plan;
    // Takes what follows the last dot of the whole path, case kept: "/b/notes.v2.docx" gives
    // "docx", while "/b.d/readme" gives "d/readme", which is not in the list.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        plan.extension = path.mid(dot + 1);
    if (!FileContentMatching::searchableFileTypes.contains(plan.extension))
        return plan;
    if (plan.extension == QStringLiteral("txt")) {
        plan.kind = ContentPlan::PlainText;
        return plan;
    }
    const std::optional<QString> cache = TextCache::cachePath(*file);
    const std::optional<TextCache::Stamp> stamp = TextCache::stampOf(path, file->md5);
    if (!cache || !stamp)
        return plan;
    plan.cachePath = *cache;
    plan.stamp = *stamp;
    // A current cache serves PDF and Office alike; only a stale or absent one leads to the
    // document itself.
    if (TextCache::isCurrent(plan.cachePath, plan.stamp))
        plan.kind = ContentPlan::Cache;
    else
        plan.kind = plan.extension == QStringLiteral("pdf") ? ContentPlan::Pdf : ContentPlan::Office;
    return plan;
}

// Content reads run on their own pool, off the event loop; a few at a time.
// Files and caches are read a window at a time: a file of hundreds of
// megabytes never lies in memory whole.
QCoro::Task<FileContentMatching::Match> readPlainText(const QString &path, const QString &text)
{
    // Captures copies, since the job runs on another thread and must not depend on the caller's
    // references.
    auto read = [path, text] {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return FileContentMatching::Match{};
        const std::optional<SearchText::Found> found = SearchText::findInStream(in, text, false);
        return FileContentMatching::Match{found && found->found, std::nullopt};
    };
    return onWorker<FileContentMatching::Match>(std::move(read), WorkerPool::ContentRead);
}

QCoro::Task<FileContentMatching::Match> readCache(const ContentPlan &plan, const QString &text)
{
    auto read = [cachePath = plan.cachePath, stamp = plan.stamp, text, pdf = plan.extension == QStringLiteral("pdf")] {
        const std::optional<TextCache::Lookup> lookup = TextCache::find(cachePath, stamp, text);
        FileContentMatching::Match match;
        // An entry marked as failed is a plain "no match", so a document known to be unreadable is
        // not unpacked again while its cache is current.
        match.matches = lookup && !lookup->failed && lookup->found.found;
        if (match.matches && pdf)
            match.pdfPage = lookup->found.page;
        return match;
    };
    return onWorker<FileContentMatching::Match>(std::move(read), WorkerPool::ContentRead);
}

// The document's folded text, read once however many searches ask at the
// same time; the cache is written as it is read.
QFuture<std::optional<QString>> readOffice(const QString &path, const ContentPlan &plan)
{
    // A read already under way, or finished but not yet collected, is joined instead of started
    // again.
    const auto it = inFlight().constFind(path);
    if (it != inFlight().constEnd())
        return it.value();
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> read = promise->future();
    // Registered before the job is started, so the next search for this path finds it.
    inFlight().insert(path, read);
    // The reading answers the promise itself; what it throws, every search
    // waiting for it gets.
    auto readAndAnswer = [promise, path, extension = plan.extension, cachePath = plan.cachePath, at = plan.stamp] {
        try {
            const std::optional<QString> content = FileContentMatching::officeText(path, extension);
            if (!content) {
                // The failure is cached as well, with the flag readCache looks at.
                TextCache::write(cachePath, at, TextCache::Entry{true, QString()});
                promise->addResult(std::nullopt);
            } else {
                QString folded = SearchText::fold(*content);
                // Written before the promise is answered, so whoever is waiting resumes after the
                // cache has been dealt with.
                TextCache::write(cachePath, at, TextCache::Entry{false, folded});
                promise->addResult(std::move(folded));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Needed after an exception too: waiting searches resume only when the future is finished.
        promise->finish();
    };
    runOnWorker(std::move(readAndAnswer), WorkerPool::ContentRead);
    return read;
}

bool officeAnswer(const QFuture<std::optional<QString>> &read, const QString &path, const QString &text)
{
    const auto it = inFlight().find(path);
    // Several searches may wait for one read, and the first to resume removes it. A later search
    // may since have registered a new read under the same path; being unfinished, that one stays.
    if (it != inFlight().end() && it.value().isFinished())
        inFlight().erase(it);
    const std::optional<QString> content = read.result();
    return content && SearchText::containsFolded(*content, text);
}

PdfSearchObject pdfSearch(const QString &path, const QString &text, const ContentPlan &plan, const FilePtr &file)
{
    PdfSearchObject search;
    search.pdfFile = path;
    search.text = text;
    search.txtPath = plan.cachePath;
    search.md5 = file->md5;
    return search;
}
} // namespace

FileContentMatching::FirstLook FileContentMatching::firstLook(const FilePtr &file, const QString &path, const QString &text)
{
    if (!file || !QFileInfo(path).isFile())
        return FirstLook::Missing;
    if (matchesByName(*file, text))
        return FirstLook::ByName;
    // Only a PDF without a current cache waits for the index. Everything else is Content,
    // including extensions that are never read, for which findTextInFile then finds nothing.
    return planFor(file, path).kind == ContentPlan::Pdf ? FirstLook::WaitsForIndex : FirstLook::Content;
}

QCoro::Task<bool> FileContentMatching::isTextInFile(QString text, FilePtr file, QString path)
{
    const Match match = co_await findTextInFile(std::move(text), std::move(file), std::move(path));
    co_return match.matches;
}

QCoro::Task<FileContentMatching::Match> FileContentMatching::findTextInFile(QString text, FilePtr file, QString path)
{
    const ContentPlan plan = planFor(file, path);
    if (plan.kind == ContentPlan::None)
        co_return Match{};
    if (plan.kind == ContentPlan::Pdf) {
        const PdfSearchObject search = pdfSearch(path, text, plan, file);
        const SearchText::Found found = co_await PdfUtil::pdfFindText(search);
        Match match;
        match.matches = found.found;
        // The page is filled in only on a match, so a caller never sees a page without one.
        if (found.found)
            match.pdfPage = found.page;
        co_return match;
    }
    if (plan.kind == ContentPlan::Office) {
        const QFuture<std::optional<QString>> read = readOffice(path, plan);
        co_await read;
        co_return Match{officeAnswer(read, path, text), std::nullopt};
    }
    QCoro::Task<Match> answer;
    if (plan.kind == ContentPlan::PlainText)
        answer = readPlainText(path, text);
    else
        answer = readCache(plan, text);
    const Match match = co_await answer;
    co_return match;
}
