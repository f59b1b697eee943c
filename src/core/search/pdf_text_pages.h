#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>

class QPdfDocument;

// The text of a run of a PDF's pages, and the small program that extracts
// it in a process of its own ("folvanex-pdftext"). The PDF library takes one
// lock for all of its work in a process, so extracting on every core needs a
// process per core; the index talks to them over their standard input and
// output, one run of pages at a time:
//
//   request:  "<first> <end> <PDF path, UTF-8, in hex>\n"
//   reply:    "T <page count> <bytes>\n" and that many bytes of UTF-8 text,
//             or "F\n" when the PDF cannot be read (or has no page).
//
// The text is folded (SearchText::fold) with the pages separated by
// SearchText::pageBreak, none before the first: exactly the piece of the
// index's cache text that those pages make. A page's own text never holds a
// page break (a form feed in the PDF's text becomes a space), so the breaks
// are the page boundaries. A request for no page ("0 0 <path>") only opens
// the PDF: its reply carries the page count and no text, which is how the
// index counts pages without parsing any PDF in the program itself.
class PdfTextPages {
public:
    // Pages [first, end) of an open document (end clipped to its count).
    static QString extract(QPdfDocument &document, int first, int end);

    struct Request {
        QString pdfFile;
        int first = 0;
        int end = 0;
    };
    static QByteArray requestLine(const Request &request);
    // None when the line is no request.
    static std::optional<Request> parseRequest(const QByteArray &line);

    // The helper's whole work: answers requests until its input ends. The
    // last document asked for stays open for the next request. Returns the
    // process's exit code. `intercept`, when given, sees each request first
    // and answers it itself by returning true (a program standing in for
    // the helper builds on this loop).
    using Intercept = std::function<bool(const Request &request, std::FILE *out)>;
    static int serve(std::FILE *in, std::FILE *out, const Intercept &intercept = {});

    // What the helper does when the PDF library gives memory back to the
    // system (madvise MADV_DONTNEED, many times a page as its pools empty):
    // the range reads as zeros afterwards either way, but the pages that
    // are in memory are zeroed where they are, so the next page reuses them
    // instead of the kernel unmapping them (a TLB flush on every core the
    // process ran on) and faulting them in again a moment later. Pages not
    // in memory, and those that cannot be written, go to the kernel as
    // asked. Returns what madvise returns.
    static int releasePages(void *address, std::size_t length);
};
