// Stands in for folvanex-pdftext in the PDF index's tests: the same helper
// (PdfTextPages::serve) except for PDFs whose file names ask for something
// else, so a test can see what the index does with a helper that hangs,
// crashes or answers too much, without any of that in the real helper:
//
//   "hangcount", "hangpages"    never answers the count / a run of pages
//   "crashcount", "crashpages"  aborts on the count / a run of pages
//   "flood"                     announces and sends 1 MiB of text for a run
//   "babble"                    writes on without ever ending its header
//   "synthetic"                 two pages, whatever the file holds
//   "gate"                      answers a run of pages once "<pdf>.go" exists
//
// Every request is logged as "<pid> <first> <end> <file name>" to stub.log
// beside the PDF, and the end of the process as "<pid> exit".
#include "base/search_text.h"
#include "search/pdf_text_pages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
QString logPath;

void log(const QByteArray &line)
{
    if (logPath.isEmpty())
        return;
    QFile out(logPath);
    if (out.open(QIODevice::Append))
        out.write(QByteArray::number(qint64(::getpid())) + ' ' + line + '\n');
}

[[noreturn]] void hang()
{
    for (;;)
        ::pause();
}

bool answer(const PdfTextPages::Request &request, std::FILE *out)
{
    const QFileInfo pdf(request.pdfFile);
    const QString name = pdf.fileName();
    logPath = pdf.absolutePath() + QStringLiteral("/stub.log");
    log(QByteArray::number(request.first) + ' ' + QByteArray::number(request.end) + ' ' + name.toUtf8());
    const bool count = request.first == request.end;
    if (name.contains(count ? QStringLiteral("hangcount") : QStringLiteral("hangpages")))
        hang();
    if (name.contains(count ? QStringLiteral("crashcount") : QStringLiteral("crashpages")))
        std::abort();
    if (!count && name.contains(QStringLiteral("flood"))) {
        const QByteArray text(1024 * 1024, 'a');
        std::fprintf(out, "T 1 %lld\n", static_cast<long long>(text.size()));
        std::fwrite(text.constData(), 1, std::size_t(text.size()), out);
        return true;
    }
    if (!count && name.contains(QStringLiteral("babble"))) {
        const QByteArray text(1024 * 1024, 'b');
        std::fwrite(text.constData(), 1, std::size_t(text.size()), out);
        std::fflush(out);
        hang();
    }
    if (name.contains(QStringLiteral("synthetic"))) {
        const QStringList pages{QStringLiteral("stub page one"), QStringLiteral("stub page two")};
        QStringList wanted;
        for (int page = request.first; page < std::min<int>(request.end, pages.size()); ++page)
            wanted << pages[page];
        const QByteArray text = wanted.join(QChar(SearchText::pageBreak)).toUtf8();
        std::fprintf(out, "T %lld %lld\n", static_cast<long long>(pages.size()), static_cast<long long>(text.size()));
        std::fwrite(text.constData(), 1, std::size_t(text.size()), out);
        return true;
    }
    if (!count && name.contains(QStringLiteral("gate")))
        while (!QFileInfo::exists(request.pdfFile + QStringLiteral(".go")))
            QThread::msleep(10);
    return false;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int code = PdfTextPages::serve(stdin, stdout, answer);
    log("exit");
    return code;
}
