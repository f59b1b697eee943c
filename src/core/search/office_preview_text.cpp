#include "search/office_preview_text.h"

#include "search/office_parts.h"

#include "base/formats/bounded_zip_entry.h"

#include <QXmlStreamReader>

#include <quazip.h>

#include <algorithm>
#include <functional>
#include <vector>

// Named, not anonymous: the build joins source files, and these names are
// common.
namespace office_preview_reading {

// Characters still to keep; a paragraph or cell costs one more than its
// text, so a flood of empty ones is bounded too.
struct Kept {
    qsizetype left;
    bool full = false;

    void add(QString &into, QStringView text)
    {
        if (full)
            return;
        if (text.size() > left) {
            into.append(text.first(left));
            left = 0;
            full = true;
            return;
        }
        into.append(text);
        left -= text.size();
    }
    void count()
    {
        if (left > 0)
            --left;
        else
            full = true;
    }
};

enum class Outcome { Done, Cut, Failed };

// The current entry's XML, token by token to `on` (false: enough kept),
// within the budget.
template <typename On>
Outcome parseCurrent(QuaZip &zip, qint64 &budget, On on)
{
    BoundedZipEntry entry(zip, budget);
    if (entry.failed())
        return Outcome::Failed;
    QXmlStreamReader reader(&entry);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            break;
        if (!on(reader))
            return Outcome::Cut;
    }
    if (entry.failed())
        return Outcome::Failed;
    if (entry.ranOut())
        return Outcome::Cut;
    return reader.hasError() ? Outcome::Failed : Outcome::Done;
}

// Paragraphs of a Word body or a slide: the text runs of each paragraph,
// a tab inside a run and a line break kept; the fallback copy Word keeps of
// a text box beside its drawing is left out, so its text shows once.
struct Paragraphs {
    explicit Paragraphs(Kept &k)
        : kept(k)
    {
    }
    Kept &kept;
    OfficePreviewText::Part part;
    QString current;
    int inText = 0;
    int inRun = 0;
    int inFallback = 0;

    void flush()
    {
        if (current.isEmpty())
            return;
        part.rows.append(QStringList{current});
        current.clear();
        kept.count();
    }
    bool operator()(const QXmlStreamReader &reader)
    {
        const QStringView name = reader.name();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (name == u"Fallback")
                ++inFallback;
            else if (inFallback)
                break;
            else if (name == u"p")
                flush();
            else if (name == u"t")
                ++inText;
            else if (name == u"r")
                ++inRun;
            else if (name == u"tab" && inRun)
                kept.add(current, u"\t");
            else if (name == u"br" || name == u"cr")
                kept.add(current, u"\n");
            break;
        case QXmlStreamReader::EndElement:
            if (name == u"Fallback")
                --inFallback;
            else if (inFallback)
                break;
            else if (name == u"p")
                flush();
            else if (name == u"t")
                --inText;
            else if (name == u"r")
                --inRun;
            break;
        case QXmlStreamReader::Characters:
            if (inText > 0 && !inFallback)
                kept.add(current, reader.text());
            break;
        default:
            break;
        }
        return !kept.full;
    }
};

// The shared strings of a workbook, in order; phonetic guides left out.
struct SharedStrings {
    explicit SharedStrings(Kept &k)
        : kept(k)
    {
    }
    Kept &kept;
    QStringList strings;
    QString current;
    int inText = 0;
    int inPhonetic = 0;

    bool operator()(const QXmlStreamReader &reader)
    {
        const QStringView name = reader.name();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (name == u"si")
                current.clear();
            else if (name == u"t")
                ++inText;
            else if (name == u"rPh")
                ++inPhonetic;
            break;
        case QXmlStreamReader::EndElement:
            if (name == u"si") {
                strings.append(current);
                kept.count();
            } else if (name == u"t") {
                --inText;
            } else if (name == u"rPh") {
                --inPhonetic;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inText > 0 && !inPhonetic)
                kept.add(current, reader.text());
            break;
        default:
            break;
        }
        return !kept.full;
    }
};

// The column of a cell reference ("C7": 2), at most the last column a sheet
// has; none without letters.
std::optional<qsizetype> columnOf(QStringView reference)
{
    constexpr qsizetype lastColumn = 16383;
    qsizetype column = 0;
    qsizetype letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        column = std::min(column * 26 + (u - u'A' + 1), lastColumn + 1);
        ++letters;
    }
    if (letters == 0)
        return std::nullopt;
    return column - 1;
}

// Rows of a sheet, each cell in its column: shared strings put in their
// place, inline strings read, other values (numbers, formulas' results)
// shown as stored.
struct SheetRows {
    SheetRows(Kept &k, const QStringList &strings, bool stringsCut)
        : kept(k)
        , shared(strings)
        , sharedCut(stringsCut)
    {
    }
    Kept &kept;
    const QStringList &shared;
    bool sharedCut;
    bool cut = false;
    OfficePreviewText::Part part;
    QStringList cells;
    QString type;
    std::optional<qsizetype> column;
    QString value;
    int inValue = 0;
    int inInline = 0;
    int inText = 0;
    int inPhonetic = 0;

    void cell()
    {
        QString text;
        if (type == u"s") {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            if (ok && index >= 0 && index < shared.size())
                text = shared.at(index);
            else if (sharedCut)
                cut = true;
        } else if (type == u"b") {
            text = value == u"1" ? QStringLiteral("TRUE") : value == u"0" ? QStringLiteral("FALSE") : value;
        } else {
            text = value;
        }
        if (text.isEmpty())
            return;
        const qsizetype at = column && *column >= cells.size() ? *column : cells.size();
        while (cells.size() < at && !kept.full) {
            cells.append(QString());
            kept.count();
        }
        QString shown;
        kept.add(shown, text);
        cells.append(shown);
        kept.count();
    }
    // What was read of a row the limits cut short.
    void finish()
    {
        if (!cells.isEmpty())
            part.rows.append(cells);
        cells.clear();
    }
    bool operator()(const QXmlStreamReader &reader)
    {
        const QStringView name = reader.name();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (name == u"row") {
                cells.clear();
            } else if (name == u"c") {
                type = reader.attributes().value(QLatin1String("t")).toString();
                column = columnOf(reader.attributes().value(QLatin1String("r")));
                value.clear();
            } else if (name == u"v") {
                ++inValue;
            } else if (name == u"is") {
                ++inInline;
            } else if (name == u"t") {
                ++inText;
            } else if (name == u"rPh") {
                ++inPhonetic;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (name == u"row") {
                finish();
            } else if (name == u"c") {
                cell();
            } else if (name == u"v") {
                --inValue;
            } else if (name == u"is") {
                --inInline;
            } else if (name == u"t") {
                --inText;
            } else if (name == u"rPh") {
                --inPhonetic;
            }
            break;
        case QXmlStreamReader::Characters:
            // A value longer than what may still be shown is not kept whole.
            if ((inValue > 0 || (inInline > 0 && inText > 0 && !inPhonetic)) && value.size() <= kept.left)
                value.append(reader.text().first(std::min(reader.text().size(), kept.left + 1 - value.size())));
            break;
        default:
            break;
        }
        return !kept.full;
    }
};

struct Entry {
    QString name;
    unz64_file_pos position;
};

// "slide2.xml" before "slide10.xml".
bool numberedOrder(const Entry &a, const Entry &b)
{
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
}

// Makes the entry at the position the current one. QuaZip opens only an
// entry it has gone to itself, so it is first sent to the first one.
bool goTo(QuaZip &zip, Entry &entry)
{
    return zip.goToFirstFile() && unzGoToFilePos64(zip.getUnzFile(), &entry.position) == UNZ_OK;
}

} // namespace office_preview_reading

std::optional<OfficePreviewText::Document> OfficePreviewText::read(const QString &path, const QString &extension,
                                                                   const Limits &limits)
{
    using namespace office_preview_reading;
    const bool word = extension == QLatin1String("docx");
    const bool slides = extension == QLatin1String("pptx");
    const bool sheets = extension == QLatin1String("xlsx");
    if (!word && !slides && !sheets)
        return std::nullopt;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return std::nullopt;

    Document document;
    document.sheets = sheets;
    // One walk over the list, keeping where the wanted parts lie: looking an
    // entry up by name walks the list from its start each time.
    const QString folder = OfficeParts::partsFolder(extension);
    std::vector<Entry> parts;
    std::optional<Entry> shared;
    bool hasFolder = false;
    int looked = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (++looked > limits.entries) {
            document.cut = true;
            break;
        }
        const QString name = zip.getCurrentFileName();
        const bool wanted = word ? name == OfficeParts::wordDocument() : OfficeParts::directlyIn(name, folder);
        const bool sharedStrings = sheets && name == OfficeParts::sharedStrings();
        hasFolder = hasFolder || (!word && name.startsWith(folder));
        if (!wanted && !(sharedStrings && !shared))
            continue;
        Entry entry{name, {}};
        if (unzGetFilePos64(zip.getUnzFile(), &entry.position) != UNZ_OK)
            return std::nullopt;
        if (sharedStrings)
            shared = entry;
        else if (!word || parts.empty())
            parts.push_back(entry);
    }
    if (zip.getZipError() != UNZ_OK)
        return std::nullopt;
    if (!document.cut && (word ? parts.empty() : !hasFolder))
        return std::nullopt;
    std::sort(parts.begin(), parts.end(), numberedOrder);

    qint64 budget = limits.unpacked;
    Kept kept{limits.text, false};
    QStringList strings;
    bool stringsCut = false;
    if (shared) {
        qint64 sharedBudget = limits.unpacked / 2;
        Kept sharedKept{limits.text, false};
        SharedStrings reading(sharedKept);
        if (!goTo(zip, *shared))
            return std::nullopt;
        const Outcome outcome = parseCurrent(zip, sharedBudget, std::ref(reading));
        if (outcome == Outcome::Failed)
            return std::nullopt;
        stringsCut = outcome == Outcome::Cut;
        strings = std::move(reading.strings);
        budget -= limits.unpacked / 2 - sharedBudget;
    }
    for (Entry &entry : parts) {
        if (kept.full || budget <= 0) {
            document.cut = true;
            break;
        }
        if (!goTo(zip, entry))
            return std::nullopt;
        Outcome outcome;
        Part part;
        if (sheets) {
            SheetRows reading(kept, strings, stringsCut);
            outcome = parseCurrent(zip, budget, std::ref(reading));
            reading.finish();
            part = std::move(reading.part);
            document.cut = document.cut || reading.cut;
        } else {
            Paragraphs reading(kept);
            outcome = parseCurrent(zip, budget, std::ref(reading));
            reading.flush();
            part = std::move(reading.part);
        }
        if (outcome == Outcome::Failed)
            return std::nullopt;
        document.cut = document.cut || outcome == Outcome::Cut;
        document.parts.append(std::move(part));
    }
    return document;
}
