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

// Reads every page's text of the PDF and writes it, folded, to the cache;
// a PDF the library cannot open is written as a failed entry. True when the
// text was extracted. Runs on a worker thread; throws nothing.
bool exportPDFFileToText(const PdfIndexObject &object);
