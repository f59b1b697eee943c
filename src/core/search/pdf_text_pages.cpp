#include "search/pdf_text_pages.h"

#include "base/search_text.h"

#include <QList>
#include <QPdfDocument>
#include <QPdfSelection>

#include <algorithm>
#include <cstdlib>

QString PdfTextPages::extract(QPdfDocument &document, int first, int end)
{
    end = std::min(end, document.pageCount());
    QString text;
    for (int page = std::max(first, 0); page < end; ++page) {
        if (page > first)
            text += QChar(SearchText::pageBreak);
        text += document.getAllText(page).text();
    }
    // A page break composes with nothing, so folding the pages of a run
    // apart gives what folding the whole text at once would.
    return SearchText::fold(text);
}

QByteArray PdfTextPages::requestLine(const Request &request)
{
    // The path in hex: whatever a file name holds (spaces, a line break)
    // cannot change where the request ends.
    return QByteArray::number(request.first) + ' ' + QByteArray::number(request.end) + ' '
        + request.pdfFile.toUtf8().toHex() + '\n';
}

std::optional<PdfTextPages::Request> PdfTextPages::parseRequest(const QByteArray &line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    bool firstOk = false;
    bool endOk = false;
    Request request;
    request.first = fields[0].toInt(&firstOk);
    request.end = fields[1].toInt(&endOk);
    const QByteArray path = QByteArray::fromHex(fields[2]);
    if (!firstOk || !endOk || request.first < 0 || request.end < request.first || path.isEmpty()
        || path.toHex() != fields[2].toLower())
        return std::nullopt;
    request.pdfFile = QString::fromUtf8(path);
    return request;
}

int PdfTextPages::serve(std::FILE *in, std::FILE *out)
{
    QPdfDocument document;
    QString open;
    bool readable = false;
    char *buffer = nullptr;
    std::size_t capacity = 0;
    int code = 0;
    for (;;) {
        const ssize_t got = ::getline(&buffer, &capacity, in);
        if (got <= 0)
            break;
        const std::optional<Request> request = parseRequest(QByteArray(buffer, qsizetype(got)));
        if (!request) {
            code = 2;
            break;
        }
        if (request->pdfFile != open) {
            document.close();
            open = request->pdfFile;
            readable = document.load(open) == QPdfDocument::Error::None && document.pageCount() > 0;
        }
        if (!readable) {
            std::fputs("F\n", out);
        } else {
            const QByteArray text = extract(document, request->first, request->end).toUtf8();
            std::fprintf(out, "T %d %lld\n", document.pageCount(), static_cast<long long>(text.size()));
            std::fwrite(text.constData(), 1, std::size_t(text.size()), out);
        }
        if (std::fflush(out) != 0) {
            code = 3;
            break;
        }
    }
    std::free(buffer);
    document.close();
    return code;
}
