// What one page of the local server's document preview ("/gview") costs for
// documents that expand far: a 5 KB Word document holding 3.2 MB of
// "a &amp; " and a workbook of well under 1 MB whose sheets expand to 240 MB.
// For each: the page's time, how long another client's request waits for
// it, and the growth of the process's peak memory (the server runs on a
// thread of its own in this process). Then the character-reference decoder
// the content search uses, over 0.4, 1.6 and 3.2 MB of "a & " (one pass: the
// time grows with the size, not its square), and the search's reading of a
// presentation of 20,000 slides.

#include "peak_memory.h"
#include "report.h"
#include "search/file_content_matching.h"
#include "base/formats/html_entities.h"
#include "server/folvanex_server.h"
#include "support/office_document.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// The answer on a connection, read until its head and the body its
// Content-Length announces are in (or the connection ends).
QByteArray answerOn(QTcpSocket &socket)
{
    QByteArray answer;
    for (;;) {
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end >= 0) {
            static const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const QRegularExpressionMatch match = length.match(QString::fromLatin1(answer.left(end)));
            if (match.hasMatch() && answer.size() >= end + 4 + match.captured(1).toLongLong())
                return answer;
        }
        if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(120000))
            return answer + socket.readAll();
        answer += socket.readAll();
    }
}

// One request on a connection of its own; the answer's status (0: none).
int fetch(quint16 port, const QByteArray &target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const QByteArray answer = answerOn(socket);
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// Forgets the process's peak resident set, so the next peak is the work's
// that follows, not the building of its input.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QByteArray workbook(qint64 sheetBytes)
{
    const QByteArray row = "<row><c t=\"s\"><v>0</v></c><c><v>7</v></c></row>";
    const QByteArray sheet =
        "<worksheet><sheetData>" + row.repeated(int(sheetBytes / 2 / row.size())) + "</sheetData></worksheet>";
    return zipOf({{QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
                  {QStringLiteral("xl/worksheets/sheet2.xml"), sheet},
                  {QStringLiteral("xl/sharedStrings.xml"), "<sst><si><t>Total</t></si></sst>"}});
}

QByteArray ampersands(int times)
{
    return zipOf({{QStringLiteral("word/document.xml"), "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t xml:space=\"preserve\">"
                                                            + QByteArray("a &amp; ").repeated(times)
                                                            + "</w:t></w:r></w:p></w:body></w:document>"}});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ServerThread thread;
    if (!thread.start()) {
        std::fputs("the server did not start\n", stderr);
        return 1;
    }
    bool allMet = true;
    const struct {
        QString what;
        QString key;
        QByteArray bytes;
    } documents[] = {
        {QStringLiteral("docx of 3.2 MB of \"a &amp; \""), QStringLiteral("B_book/s/ampersands.docx"), ampersands(400000)},
        {QStringLiteral("xlsx of 240 MB of sheets"), QStringLiteral("B_book/s/sheets.xlsx"), workbook(240LL * 1000 * 1000)},
    };
    for (const auto &document : documents) {
        QString url;
        quint16 port = 0;
        thread.run([&](FolvanexServer &server) {
            server.putBlob(document.key, document.bytes);
            url = server.presign(document.key, "GET");
            port = server.port();
        });
        std::printf("%s: %lld KB stored\n", qPrintable(document.what), qint64(document.bytes.size() / 1000));
        const QByteArray target = "/gview?embedded=true&url=" + QUrl::toPercentEncoding(url);
        resetPeak();
        const long before = residentKiB();
        QElapsedTimer clock;
        clock.start();
        // The page, and another client's small request sent while it is made.
        QTcpSocket page;
        page.connectToHost(QHostAddress::LocalHost, port);
        page.waitForConnected(5000);
        page.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        page.flush();
        QElapsedTimer other;
        other.start();
        const int otherStatus = fetch(port, "/api/getUser");
        const double otherMs = double(other.nsecsElapsed()) / 1e6;
        const QByteArray answer = answerOn(page);
        const double pageMs = double(clock.nsecsElapsed()) / 1e6;
        const double growth = double(peakResidentKiB() - before) / 1024;
        const bool shown = answer.startsWith("HTTP/1.1 200") && answer.contains("only the beginning of the document");
        std::printf("  page: %lld KB, cut and said so: %s\n", qint64(answer.size() / 1000), shown ? "yes" : "NO");
        allMet &= benchreport::report(QStringLiteral("/gview %1: page").arg(document.what), pageMs, QStringLiteral("ms"),
                                      benchreport::atMost(1000), std::nullopt, shown);
        allMet &= benchreport::report(QStringLiteral("/gview %1: another client's request").arg(document.what), otherMs,
                                      QStringLiteral("ms"), benchreport::atMost(1000), std::nullopt, otherStatus != 0);
        allMet &= benchreport::report(QStringLiteral("/gview %1: peak memory growth").arg(document.what), growth,
                                      QStringLiteral("MiB"), benchreport::atMost(128), std::nullopt, shown);
    }

    // The decoder over "&" without ";" after it, the input that costs a scan
    // to the end of the text per "&" when the ";" is looked for unbounded.
    double perMegabyte[3] = {};
    const int sizes[3] = {100000, 400000, 800000};
    for (int i = 0; i < 3; ++i) {
        const QString text = QStringLiteral("a & ").repeated(sizes[i]);
        // The best of five, so that a busy machine's pauses weigh less.
        double ms = 0;
        QString decoded;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            decoded = decodeHtmlEntities(text);
            const double took = double(clock.nsecsElapsed()) / 1e6;
            ms = run == 0 ? took : std::min(ms, took);
        }
        perMegabyte[i] = ms / (double(text.size()) / 1e6);
        std::printf("decoding %.1f MB of \"a & \": %.1f ms%s\n", double(text.size()) / 1e6, ms, decoded == text ? "" : " (WRONG)");
    }
    allMet &= benchreport::report(QStringLiteral("decoding 3.2 MB beside 0.4 MB, per MB"), perMegabyte[2], QStringLiteral("ms"),
                                  benchreport::ratioAtMost(3), benchreport::Baseline{QStringLiteral("0.4 MB"), perMegabyte[0]});

    // The search's reading of a presentation of many slides: one walk over
    // the archive's list.
    QTemporaryDir folder;
    std::vector<std::pair<QString, QByteArray>> slides;
    for (int i = 1; i <= 20000; ++i)
        slides.emplace_back(QStringLiteral("ppt/slides/slide%1.xml").arg(i), "<sld><t>s" + QByteArray::number(i) + "</t></sld>");
    const QString deck = folder.filePath(QStringLiteral("deck.pptx"));
    QFile out(deck);
    if (!out.open(QIODevice::WriteOnly) || out.write(zipOf(slides)) < 0)
        return 1;
    out.close();
    QElapsedTimer clock;
    clock.start();
    const std::optional<QString> text = FileContentMatching::officeText(deck, QStringLiteral("pptx"));
    const double deckMs = double(clock.nsecsElapsed()) / 1e6;
    allMet &= benchreport::report(QStringLiteral("search text of a pptx of 20,000 slides"), deckMs, QStringLiteral("ms"),
                                  benchreport::atMost(5000), std::nullopt, text && text->contains(QStringLiteral("s20000 ")));
    return allMet ? 0 : 1;
}
