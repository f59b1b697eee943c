/*
 * Answers whether a search text occurs in a library file, by its names first and then by its
 * content. isFileMatching tests the original file name and title and falls back to isTextInFile,
 * which picks a route by extension: plain text is read afresh each time, while PDF and Office
 * files go through the text cache. An Office document without a current cache entry is unzipped,
 * its XML parts reduced to text, folded and written to the cache. File reads started here run on a
 * small pool, and the map of running reads is touched only by the coroutine itself, never by its
 * workers.
 */
#include "tools/file_content_matching.h"

#include "tools/pdf_util.h"
#include "tools/search_text.h"
#include "tools/text_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrent>

#include <QCoroFuture>

#include <quazip.h>
#include <quazipfile.h>

#include <atomic>

const QStringList FileContentMatching::searchableFileAttachementTypes = {
    QStringLiteral("PDF"), QStringLiteral("Text"), QStringLiteral("Word"), QStringLiteral("PPT"), QStringLiteral("Excel")};
// Extensions without the dot, compared exactly with what isTextInFile cuts from the path.
const QStringList FileContentMatching::searchableFileTypes = {
    QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("docx"), QStringLiteral("pptx"), QStringLiteral("xlsx")};

namespace {
// Atomic because officeText runs on pool threads.
std::atomic<int> extractions{0};

// Content reads run here, off the event loop; a few at a time.
QThreadPool &readPool()
{
    // Never deleted, so no static destructor has to wait for a read that is still running at exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// The whole file as UTF-8; none when it cannot be read or is not UTF-8.
std::optional<QString> readUtf8(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder call yields a lazy proxy; converting it to QString does the decoding. hasError()
    // therefore has an answer only after this line, and one invalid sequence rejects the whole
    // file.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The text and CDATA of one XML part, in document order; none when it is
// not well-formed.
std::optional<QString> innerText(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString text;
    while (!reader.atEnd()) {
        // CDATA is reported as Characters too. Nothing is put between elements, so a word split
        // over two runs, "sea" and "rch", comes out as "search" and can be found.
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    // atEnd() is also true after an error, so leaving the loop does not yet mean the part was read
    // to its end.
    if (reader.hasError())
        return std::nullopt;
    return FileContentMatching::decodeHtmlEntities(text);
}

// One entry read whole, within the caps; none past them.
std::optional<QByteArray> readEntry(QuaZip &zip, qint64 &budget)
{
    // `budget` is what the whole archive may still unpack. It is reduced only when an entry was
    // read completely, and a caller reading several entries passes the same variable so that they
    // share one total.
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = entry.read(chunk, sizeof chunk);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        data.append(chunk, got);
        // The sizes in the archive's headers may lie: count what comes out.
        if (data.size() > FileContentMatching::maxPartSize || data.size() > budget)
            return std::nullopt;
    }
    entry.close();
    // The checksum of an entry is compared when it is closed, so damaged data shows up only here,
    // after all reads have succeeded.
    if (entry.getZipError() != UNZ_OK)
        return std::nullopt;
    budget -= data.size();
    return data;
}

// True for a file right inside `folder`, which must end in a slash. With "ppt/slides/",
// "ppt/slides/slide1.xml" passes, while "ppt/slides/_rels/slide1.xml.rels" (a further slash) and
// the folder entry itself (nothing after the prefix) do not.
bool directlyIn(const QString &name, const QString &folder)
{
    return name.startsWith(folder) && name.size() > folder.size() && !name.mid(folder.size()).contains(QLatin1Char('/'));
}

// Documents being read now, so two searches of one document share one read.
QHash<QString, QFuture<std::optional<QString>>> &inFlight()
{
    static QHash<QString, QFuture<std::optional<QString>>> map;
    return map;
}

// Arguments are taken by value because the coroutine outlives the call expression and the worker
// needs copies of its own. An entry that is unreadable or marked as failed counts as no match.
QCoro::Task<bool> cacheContains(QString cachePath, TextCache::Stamp stamp, QString text)
{
    const bool found = co_await QtConcurrent::run(&readPool(), [cachePath, stamp, text] {
        const auto entry = TextCache::read(cachePath, stamp);
        return entry && !entry->failed && SearchText::containsFolded(entry->text, text);
    });
    co_return found;
}
} // namespace

int FileContentMatching::officeExtractions() { return extractions.load(); }

// Replaces named and numeric entities in a single pass and leaves whatever it does not recognise
// as it stands. Output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
QString FileContentMatching::decodeHtmlEntities(const QString &text)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},     {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},      {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},    {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("copy"), QString(QChar(0xA9))},   {QStringLiteral("reg"), QString(QChar(0xAE))},
        {QStringLiteral("trade"), QString(QChar(0x2122))}, {QStringLiteral("hellip"), QString(QChar(0x2026))},
        {QStringLiteral("mdash"), QString(QChar(0x2014))}, {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("lsquo"), QString(QChar(0x2018))}, {QStringLiteral("rsquo"), QString(QChar(0x2019))},
        {QStringLiteral("ldquo"), QString(QChar(0x201C))}, {QStringLiteral("rdquo"), QString(QChar(0x201D))},
        {QStringLiteral("bull"), QString(QChar(0x2022))},  {QStringLiteral("middot"), QString(QChar(0xB7))},
        {QStringLiteral("times"), QString(QChar(0xD7))},   {QStringLiteral("divide"), QString(QChar(0xF7))},
        {QStringLiteral("deg"), QString(QChar(0xB0))},     {QStringLiteral("yen"), QString(QChar(0xA5))},
        {QStringLiteral("euro"), QString(QChar(0x20AC))},  {QStringLiteral("pound"), QString(QChar(0xA3))},
        {QStringLiteral("sect"), QString(QChar(0xA7))},    {QStringLiteral("para"), QString(QChar(0xB6))},
    };
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        const qsizetype semi = c == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        // Needs at least one character between "&" and ";" and allows at most eleven, so a stray
        // ampersand far from a semicolon is not taken for an entity.
        if (semi > i + 1 && semi - i <= 12) {
            const QString name = text.mid(i + 1, semi - i - 1);
            std::optional<QString> replacement;
            if (name.startsWith(QLatin1Char('#'))) {
                bool ok = false;
                const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
                // For "&#x2014;" the name is "#x2014", so the digits "2014" are read as
                // hexadecimal and give an em dash. Without digits `ok` stays false and the text is
                // kept.
                const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
                // Zero, surrogates and values past the end of Unicode are no characters and stay
                // as written.
                if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                    const char32_t unit = char32_t(code);
                    replacement = QString::fromUcs4(&unit, 1);
                }
            } else if (const auto it = named.find(name); it != named.end()) {
                replacement = it.value();
            }
            if (replacement) {
                out += *replacement;
                i = semi + 1;
                continue;
            }
        }
        // Only the current character is copied, even if it began a failed candidate. In "& &lt;"
        // the first "&" finds the name " &lt", which is unknown; the scan moves on by one and
        // still decodes the second, giving "& <".
        out += c;
        ++i;
    }
    return out;
}

// Extracts the unfolded text of a docx, pptx or, for every other extension, an xlsx. One part that
// is damaged or over the caps fails the whole document, so a partial text is never returned.
std::optional<QString> FileContentMatching::officeText(const QString &path, const QString &extension)
{
    // Counted before the archive is opened, so failed attempts are included.
    ++extractions;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return std::nullopt;
    qint64 budget = maxTotalSize;
    const QStringList names = zip.getFileNameList();
    // Moves the archive's current entry and draws on the shared budget, so parts have to be read
    // one after another.
    const auto part = [&](const QString &name) -> std::optional<QString> {
        if (!zip.setCurrentFile(name))
            return std::nullopt;
        const std::optional<QByteArray> xml = readEntry(zip, budget);
        if (!xml)
            return std::nullopt;
        return innerText(*xml);
    };
    if (extension == QStringLiteral("docx")) {
        if (!names.contains(QStringLiteral("word/document.xml")))
            return std::nullopt;
        return part(QStringLiteral("word/document.xml"));
    }
    const QString folder = extension == QStringLiteral("pptx") ? QStringLiteral("ppt/slides/") : QStringLiteral("xl/worksheets/");
    bool hasFolder = false;
    QString text;
    // Parts come in the order of the archive's listing, which need not be the slide or sheet
    // order.
    for (const QString &name : names) {
        if (name.startsWith(folder))
            hasFolder = true;
        if (!directlyIn(name, folder))
            continue;
        const std::optional<QString> inner = part(name);
        if (!inner)
            return std::nullopt;
        if (!inner->isEmpty())
            text += *inner;
        // Keeps the end of one part and the start of the next from forming a match together.
        text += QLatin1Char(' ');
    }
    // Without the folder this is not the expected kind of document. A folder with no direct parts
    // is accepted and gives an empty text.
    if (!hasFolder)
        return std::nullopt;
    // Cells usually hold only an index into this table, so the worksheets alone would miss most of
    // a workbook's words.
    if (extension == QStringLiteral("xlsx") && names.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        const std::optional<QString> shared = part(QStringLiteral("xl/sharedStrings.xml"));
        if (!shared)
            return std::nullopt;
        text += *shared;
    }
    return text;
}

QCoro::Task<bool> FileContentMatching::isFileMatching(SearchFileObject object)
{
    if (!object.file || !QFileInfo(object.path).isFile())
        co_return false;
    // An empty search text folds to an empty string, which every string contains, so it matches as
    // soon as a name or title is set.
    const QString wanted = SearchText::fold(object.text);
    if (object.file->originalFileName && SearchText::fold(*object.file->originalFileName).contains(wanted))
        co_return true;
    if (object.file->title && SearchText::fold(*object.file->title).contains(wanted))
        co_return true;
    co_return co_await isTextInFile(object.text, object.file, object.path);
}

QCoro::Task<bool> FileContentMatching::isTextInFile(QString text, FilePtr file, QString path)
{
    const QFileInfo info(path);
    if (!file || !info.isFile())
        co_return false;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1);
    if (!searchableFileTypes.contains(extension))
        co_return false;
    if (extension == QStringLiteral("txt")) {
        const bool found = co_await QtConcurrent::run(&readPool(), [path, text] {
            const std::optional<QString> content = readUtf8(path);
            return content && SearchText::containsFolded(SearchText::fold(*content), text);
        });
        co_return found;
    }
    const std::optional<QString> cache = TextCache::cachePath(*file);
    const std::optional<TextCache::Stamp> stamp = TextCache::stampOf(path, file->md5);
    if (!cache || !stamp)
        co_return false;
    // Serves PDF and Office files alike. Failures are cached as well, so an unreadable document
    // can be answered from its entry.
    if (TextCache::isCurrent(*cache, *stamp))
        co_return co_await cacheContains(*cache, *stamp, text);
    if (extension == QStringLiteral("pdf"))
        co_return co_await PdfUtil::pdfFileContainsText(PdfSearchObject{path, text, *cache, file->md5});

    // An Office document read for the first time (or changed since): one
    // read per document at a time, shared by every search that asks.
    QFuture<std::optional<QString>> read;
    // No co_await lies between this lookup and the insert below, so two searches on the event loop
    // cannot both start a read of the same path.
    if (const auto it = inFlight().constFind(path); it != inFlight().constEnd()) {
        read = it.value();
    } else {
        const QString cachePath = *cache;
        const TextCache::Stamp at = *stamp;
        read = QtConcurrent::run(&readPool(), [path, extension, cachePath, at]() -> std::optional<QString> {
            const std::optional<QString> content = officeText(path, extension);
            if (!content) {
                TextCache::write(cachePath, at, TextCache::Entry{true, QString()});
                return std::nullopt;
            }
            QString folded = SearchText::fold(*content);
            // The folded text is stored and returned, so searches joining this read need to fold
            // only their own search text.
            TextCache::write(cachePath, at, TextCache::Entry{false, folded});
            return folded;
        });
        inFlight().insert(path, read);
    }
    co_await read;
    // Several searches may resume from one read. The first removes the entry; a later one finds
    // nothing, or a newer read that isFinished() protects while it runs.
    if (const auto it = inFlight().find(path); it != inFlight().end() && it.value().isFinished())
        inFlight().erase(it);
    const std::optional<QString> content = read.result();
    co_return content && SearchText::containsFolded(*content, text);
}
