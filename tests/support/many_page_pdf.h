#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>

// A small PDF of very many pages, written by hand: every page shares one
// content stream (a grey box on an A5-sized page), the page tree is
// balanced with at most 100 kids per node, and the cross-reference table is
// exact. 100,000 pages come to a few megabytes and take well under a second
// to write; a PDF library opens them as it would any long document. Each
// page is 420 x 595 points unless pageSize says otherwise.
namespace ManyPagePdf {

inline bool write(const QString &path, int pages, const std::function<QSizeF(int page)> &pageSize = {})
{
    QByteArray out("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qint64> offsets{0}; // object 0 is the free head of the table
    auto object = [&](int number, const QByteArray &body) {
        while (offsets.size() <= number)
            offsets << 0;
        offsets[number] = out.size();
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    constexpr int fanOut = 100;
    // 1: catalogue, 2: the shared content; then the page leaves, then the
    // tree's inner nodes, the root being numbered last.
    const QByteArray content("0.6 g 40 60 340 475 re f");
    object(2, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    int next = 3;
    QList<int> level;
    const int firstLeaf = next;
    next += pages;
    for (int page = 0; page < pages; ++page)
        level << firstLeaf + page;
    QList<int> parentOf(next + pages / fanOut * 2 + 16, 0);
    QList<int> countOf(parentOf.size(), 1);
    QList<std::pair<int, QList<int>>> nodes;
    do {
        QList<int> upper;
        for (int from = 0; from < level.size(); from += fanOut) {
            const int node = next++;
            if (parentOf.size() <= node) {
                parentOf.resize(node + 1);
                countOf.resize(node + 1);
            }
            const QList<int> kids = level.mid(from, fanOut);
            int count = 0;
            for (int kid : kids) {
                parentOf[kid] = node;
                count += countOf[kid];
            }
            countOf[node] = count;
            nodes << std::pair{node, kids};
            upper << node;
        }
        level = upper;
    } while (level.size() > 1);
    const int root = level.first();
    object(1, "<< /Type /Catalog /Pages " + QByteArray::number(root) + " 0 R >>");
    for (int page = 0; page < pages; ++page) {
        const QSizeF size = pageSize ? pageSize(page) : QSizeF(420, 595);
        object(firstLeaf + page, "<< /Type /Page /Parent " + QByteArray::number(parentOf[firstLeaf + page])
                                     + " 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + ' '
                                     + QByteArray::number(size.height())
                                     + "] /Contents 2 0 R /Resources << >> >>");
    }
    for (const auto &[node, kids] : nodes) {
        QByteArray body = "<< /Type /Pages /Kids [";
        for (int kid : kids)
            body += QByteArray::number(kid) + " 0 R ";
        body += "] /Count " + QByteArray::number(countOf[node]);
        if (node != root)
            body += " /Parent " + QByteArray::number(parentOf[node]) + " 0 R";
        object(node, body + " >>");
    }
    const qint64 table = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size()) + "\n0000000000 65535 f \n";
    for (int number = 1; number < offsets.size(); ++number)
        out += QByteArray::number(offsets[number]).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size()) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(table) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace ManyPagePdf
