// folvanex-pdftext: extracts the text of PDF pages for the PDF text index,
// one process per core (search/pdf_text_pages.h has the exchange).
#include "search/pdf_text_pages.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return PdfTextPages::serve(stdin, stdout);
}
