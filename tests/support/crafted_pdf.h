#pragma once

// PDFs of a few kilobytes that take the PDF library minutes to draw: what a
// hostile account could store and ask a preview of.

#include <QByteArray>
#include <QList>

#include <optional>

namespace CraftedPdf {

// A PDF of the given objects (1: the catalog, 2: the page tree), each a
// dictionary and, for a stream, its content (compressed here).
struct PdfObject {
    QByteArray dictionary;
    std::optional<QByteArray> stream;
};

inline QByteArray pdfOf(const QList<PdfObject> &objects)
{
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n";
        const PdfObject &object = objects.at(i);
        if (object.stream) {
            // A zlib stream is what the flate filter reads.
            const QByteArray packed = qCompress(*object.stream, 9).mid(4);
            out += "<< " + object.dictionary + " /Filter /FlateDecode /Length " + QByteArray::number(packed.size())
                + " >>\nstream\n" + packed + "\nendstream\n";
        } else {
            out += object.dictionary + "\n";
        }
        out += "endobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Five pages that share one content stream (object 8) with `resources`;
// `more` are the objects from 9 on.
inline QByteArray fivePages(const QByteArray &content, const QByteArray &resources, const QList<PdfObject> &more = {})
{
    QList<PdfObject> objects{{"<< /Type /Catalog /Pages 2 0 R >>", {}},
                             {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>", {}}};
    for (int i = 0; i < 5; ++i)
        objects.append({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R /Resources << "
                            + resources + " >> >>",
                        {}});
    objects.append({"", content});
    objects += more;
    return pdfOf(objects);
}

// Pages of 200,000 stroked lines: minutes of drawing from a few kilobytes.
inline QByteArray strokedLines()
{
    QByteArray content = "0.1 w\n";
    for (int i = 0; i < 200000; ++i)
        content += "0 " + QByteArray::number(i % 792) + " m 612 " + QByteArray::number(791 - i % 792) + " l S\n";
    return fivePages(content, "");
}

// Pages drawing a form that draws the next one four times, ten deep: a
// million copies of the innermost form's lines.
inline QByteArray nestedForms()
{
    constexpr int depth = 10;
    QList<PdfObject> forms;
    for (int level = 0; level < depth; ++level) {
        const int object = 9 + level;
        const bool innermost = level == depth - 1;
        const QByteArray content = innermost ? QByteArray("0 0 m 612 792 l S 0 792 m 612 0 l S 0 396 m 612 396 l S\n")
                                             : QByteArray("/X Do /X Do /X Do /X Do\n");
        const QByteArray resources = innermost ? QByteArray()
                                               : "/XObject << /X " + QByteArray::number(object + 1) + " 0 R >>";
        forms.append({"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + resources + " >>", content});
    }
    return fivePages("/X Do\n", "/XObject << /X 9 0 R >>", forms);
}

} // namespace CraftedPdf
