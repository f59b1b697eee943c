#pragma once

#include "books/text_cache.h"

#include <QString>

// One extraction: the PDF, the cache to write and the stamp the cache is
// written under.
struct PdfIndexObject {
    QString pdfFile;
    QString txtFile;
    TextCache::Stamp stamp;
};

// Reads every page's text of the PDF in this process and writes it, folded,
// to the cache in one piece; a PDF the library cannot open is written as a
// failed entry. True when the text was extracted. The index extracts on
// several workers instead (PdfTextExtraction) and writes the same cache.
// Blocking; throws nothing.
bool exportPDFFileToText(const PdfIndexObject &object);
