#include "search/pdf_text_pages.h"

#include "base/search_text.h"

#include <QList>
#include <QPdfDocument>
#include <QPdfSelection>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

QString PdfTextPages::extract(QPdfDocument &document, int first, int end)
{
    end = std::min(end, document.pageCount());
    QString text;
    for (int page = std::max(first, 0); page < end; ++page) {
        if (page > first)
            text += QChar(SearchText::pageBreak);
        // A PDF's own text may hold form feeds: a page break inside a page
        // would move every later page's number, so the only breaks in the
        // text are the ones put between the pages here.
        QString own = document.getAllText(page).text();
        own.replace(QChar(SearchText::pageBreak), QLatin1Char(' '));
        text += own;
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

int PdfTextPages::serve(std::FILE *in, std::FILE *out, const Intercept &intercept)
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
        if (intercept && intercept(*request, out)) {
            if (std::fflush(out) != 0) {
                code = 3;
                break;
            }
            continue;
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

namespace {
long kernelRelease(void *address, std::size_t length)
{
    return ::syscall(SYS_madvise, address, length, MADV_DONTNEED);
}

// Writes zeros over the range through the kernel, which stops at a page
// that cannot be written instead of faulting. Returns the bytes written.
std::size_t zeroInPlace(char *address, std::size_t bytes)
{
    static const std::array<char, 64 * 1024> zeros{};
    std::array<iovec, 16> from;
    for (iovec &piece : from)
        piece = iovec{const_cast<char *>(zeros.data()), zeros.size()};
    std::size_t written = 0;
    while (written < bytes) {
        iovec to{address + written, bytes - written};
        const ssize_t done = ::process_vm_writev(::getpid(), from.data(), from.size(), &to, 1, 0);
        if (done <= 0)
            break;
        written += std::size_t(done);
    }
    return written;
}
} // namespace

int PdfTextPages::releasePages(void *address, std::size_t length)
{
    const std::size_t pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    if (length == 0 || reinterpret_cast<std::uintptr_t>(address) % pageSize != 0)
        return int(kernelRelease(address, length));
    char *const start = static_cast<char *>(address);
    const std::size_t pages = (length + pageSize - 1) / pageSize;
    std::array<unsigned char, 256> resident;
    for (std::size_t done = 0; done < pages;) {
        const std::size_t count = std::min(pages - done, resident.size());
        char *const chunk = start + done * pageSize;
        // Not all mapped, or not to be looked at: the kernel answers.
        if (::mincore(chunk, count * pageSize, resident.data()) != 0)
            return int(kernelRelease(chunk, (pages - done) * pageSize));
        for (std::size_t i = 0; i < count;) {
            const bool inMemory = resident[i] & 1;
            std::size_t end = i + 1;
            while (end < count && bool(resident[end] & 1) == inMemory)
                ++end;
            char *const from = chunk + i * pageSize;
            const std::size_t bytes = (end - i) * pageSize;
            // Pages not in memory read as zeros already unless swapped out;
            // the kernel drops those without a flush worth the name.
            const std::size_t zeroed = inMemory ? zeroInPlace(from, bytes) : 0;
            if (zeroed < bytes && kernelRelease(from + zeroed, bytes - zeroed) != 0)
                return -1;
            i = end;
        }
        done += count;
    }
    return 0;
}
