#include "search/pdf_text.h"

#include "base/search_text.h"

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
        QString text;
        for (int page = 0; page < document.pageCount(); ++page) {
            if (page > 0)
                text += QChar(SearchText::pageBreak);
            text += document.getAllText(page).text();
        }
        document.close();
        return TextCache::write(object.txtFile, object.stamp, TextCache::Entry{false, SearchText::fold(text)});
    } catch (...) {
        return false;
    }
}
