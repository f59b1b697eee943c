/*
 * Extracts one PDF in a single pass on the calling thread: load, fold all pages through
 * PdfTextPages, write one cache entry.
 */
#include "search/pdf_text.h"

#include "search/pdf_text_pages.h"

#include <QPdfDocument>

bool exportPDFFileToText(const PdfIndexObject &object)
{
    try {
        QPdfDocument document;
        // A document without a page is no readable PDF either.
        if (document.load(object.pdfFile) != QPdfDocument::Error::None || document.pageCount() < 1) {
            TextCache::write(object.txtFile, object.stamp, TextCache::Entry{true, QString()});
            return false;
        }
        QString text = PdfTextPages::extract(document, 0, document.pageCount());
        document.close();
        // False here means the cache write failed, though the PDF was readable.
        return TextCache::write(object.txtFile, object.stamp, TextCache::Entry{false, std::move(text)});
    } catch (...) {
        // Unlike a failed load, this path records no failed entry itself.
        return false;
    }
}
