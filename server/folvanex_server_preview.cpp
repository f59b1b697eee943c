// The online document preview the server offers at "/gview": a page that
// shows a stored document, reached with a storage URL this server issued.
// The document never leaves the server that holds it.
#include "folvanex_server.h"

#include "books/book_folder_tree.h"
#include "search/office_preview_text.h"

#include "base/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Pages of a rendition shown in the preview; a longer document shows its
// beginning.
constexpr int kMaxRenditionPages = 5;

QByteArray page(const QString &title, const QString &body)
{
    // Everything from the document is escaped before it is placed here.
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped()
            + QStringLiteral("</title><style>body{margin:0;background:#f1f1f1;font-family:sans-serif;color:#222}"
                             "main{max-width:820px;margin:0 auto;padding:16px;background:white}"
                             "p{white-space:pre-wrap;word-wrap:break-word;margin:0 0 8px 0}"
                             "p.cut{color:#666;font-style:italic}"
                             "table{border-collapse:collapse;margin:0 0 8px 0}"
                             "td{border:1px solid #ccc;padding:2px 6px;white-space:pre-wrap;vertical-align:top}"
                             "img{display:block;width:100%;margin:0 0 8px 0}</style></head><body><main>")
            + body + QStringLiteral("</main></body></html>"))
        .toUtf8();
}

FolvanexServer::Reply htmlReply(int status, const QByteArray &body)
{
    FolvanexServer::Reply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    // The page runs nothing and loads nothing but its own inline pictures.
    reply.headers.append(qMakePair(QByteArray("Content-Security-Policy"),
                                   QByteArray("default-src 'none'; img-src data:; style-src 'unsafe-inline'")));
    reply.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    reply.body = body;
    return reply;
}

FolvanexServer::Reply message(int status, const QString &text)
{
    return htmlReply(status, page(text, QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>")));
}

// Where the page drawer is: beside the running program, else where this
// build put it; empty when there is none.
QString drawerProgram()
{
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/folvanex-pdfpages"));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
#ifdef FOLVANEX_PDFPAGES_HELPER
    const QFileInfo built(QStringLiteral(FOLVANEX_PDFPAGES_HELPER));
    if (built.isFile() && built.isExecutable())
        return built.absoluteFilePath();
#endif
    return QString();
}

// The most a drawer may send back: five pictures of 800 pixels' width are
// far less, whatever the PDF holds.
constexpr qsizetype kMaxDrawnBytes = 64 * 1024 * 1024;

struct Drawn {
    QList<QByteArray> pngs;
    bool late = false; // the time was up before every page was drawn
};

// The first pages of a PDF drawn as PNGs in a process of its own, which is
// ended when `deadline` passes or `abandoned` says no one waits any more.
// The PDF library can spend minutes on one crafted page and cannot be
// stopped inside it; a process can.
Drawn drawPages(const QString &pdf, const QDeadlineTimer &deadline, const std::function<bool()> &abandoned)
{
    Drawn drawn;
    if (deadline.hasExpired()) {
        drawn.late = true;
        return drawn;
    }
    const QString program = drawerProgram();
    if (program.isEmpty()) {
        Log::consoleWarning(QStringLiteral("folvanex-server: folvanex-pdfpages is missing; previews show no pages"));
        return drawn;
    }
    QProcess drawer;
    drawer.setStandardErrorFile(QProcess::nullDevice());
    drawer.start(program, {pdf, QString::number(kMaxRenditionPages), QStringLiteral("800")});
    QByteArray out;
    if (!drawer.waitForStarted(int(std::clamp<qint64>(deadline.remainingTime(), 1, 5000)))) {
        drawn.late = deadline.hasExpired();
        return drawn;
    }
    while (drawer.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || abandoned() || out.size() > kMaxDrawnBytes) {
            drawn.late = deadline.hasExpired();
            drawer.kill();
            drawer.waitForFinished(5000);
            break;
        }
        drawer.waitForFinished(int(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
        out += drawer.readAllStandardOutput();
    }
    out += drawer.readAllStandardOutput();
    // Every whole picture counts, even of a drawer ended on the way.
    qsizetype at = 0;
    while (at + 4 <= out.size()) {
        const auto *length = reinterpret_cast<const uchar *>(out.constData() + at);
        const qsizetype size = qsizetype(quint32(length[0]) << 24 | quint32(length[1]) << 16 | quint32(length[2]) << 8 | length[3]);
        if (at + 4 + size > out.size())
            break;
        if (size > 0)
            drawn.pngs.append(out.mid(at + 4, size));
        at += 4 + size;
    }
    return drawn;
}

QString pictures(const QList<QByteArray> &pngs)
{
    QString body;
    for (const QByteArray &png : pngs)
        body += QStringLiteral("<img alt=\"\" src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64())
            + QStringLiteral("\">");
    return body;
}

// The text of an Office document as paragraphs (a sheet as a table), within
// limits that bound what one page may cost whatever the document expands
// to; none when it cannot be read.
std::optional<QString> officeBody(const QString &path, const QString &extension)
{
    const std::optional<OfficePreviewText::Document> document = OfficePreviewText::read(path, extension);
    if (!document)
        return std::nullopt;
    QString body;
    for (qsizetype i = 0; i < document->parts.size(); ++i) {
        if (i > 0)
            body += QStringLiteral("<hr>");
        const OfficePreviewText::Part &part = document->parts.at(i);
        if (document->sheets && !part.rows.isEmpty()) {
            body += QStringLiteral("<table>");
            for (const QStringList &row : part.rows) {
                body += QStringLiteral("<tr>");
                for (const QString &cell : row)
                    body += QStringLiteral("<td>") + cell.toHtmlEscaped() + QStringLiteral("</td>");
                body += QStringLiteral("</tr>");
            }
            body += QStringLiteral("</table>");
        } else if (!document->sheets) {
            for (const QStringList &row : part.rows)
                body += QStringLiteral("<p>") + row.join(QLatin1Char(' ')).toHtmlEscaped() + QStringLiteral("</p>");
        }
    }
    if (document->cut)
        body += QStringLiteral("<p class=\"cut\">")
            + QStringLiteral("This preview shows only the beginning of the document.").toHtmlEscaped() + QStringLiteral("</p>");
    return body;
}

} // namespace

void FolvanexServer::registerDocumentPreview()
{
    _routes.insert(QStringLiteral("/gview"), [this](const Request &request, const std::optional<QString> &) {
        const QString address = QUrlQuery(request.url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
        if (address.isEmpty())
            return message(400, QStringLiteral("No document was named."));
        // Only a storage URL of this server, still valid for reading, is
        // shown: anything else would make this page a way around the
        // signatures (or a way to fetch other addresses).
        const QUrl document(address, QUrl::StrictMode);
        std::shared_ptr<QFile> stored;
        std::shared_ptr<QFile> rendition;
        QString name;
        {
            std::lock_guard lock(_mutex);
            const bool ours = document.isValid()
                && document.scheme() == (_tls ? QLatin1String("https") : QLatin1String("http"))
                && document.host() == QLatin1String("127.0.0.1") && document.port() == int(_storagePort)
                && document.path().startsWith(QLatin1String("/storage/"));
            if (!ours || storageRefusal("GET", document))
                return message(403, QStringLiteral("This document link is not valid or has expired."));
            const QString key = storageKeyOf(document);
            stored = blobOnDisk(key);
            if (!stored)
                return message(404, QStringLiteral("The document is not on the server."));
            name = key.section(QLatin1Char('/'), -1);
            rendition = blobOnDisk(key.left(key.size() - name.size()) + BookFolderTree::pdfRenditionName(name));
        }
        // Drawing and reading the document need none of the server's state:
        // they run on the preview pool, with the server's lock released, so
        // every other request is served meanwhile; a drawing past the
        // preview's time is ended and the page goes without its pictures.
        Reply reply;
        reply.offThreadPool = Reply::Pool::previews;
        reply.offThread = [stored, rendition, name, deadline = QDeadlineTimer(_limits.previewTime),
                           liveness = _liveness]() -> std::function<Reply()> {
            const auto abandoned = [liveness] {
                std::lock_guard lock(liveness->mutex);
                return liveness->server == nullptr;
            };
            QString body;
            bool late = false;
            if (rendition) {
                const Drawn drawn = drawPages(rendition->fileName(), deadline, abandoned);
                body = pictures(drawn.pngs);
                late = drawn.late;
            }
            if (body.isEmpty()) {
                if (const std::optional<QString> text = officeBody(stored->fileName(), QFileInfo(name).suffix().toLower()))
                    body = *text;
                else if (!late)
                    body = QStringLiteral("<p>") + QStringLiteral("This document cannot be shown.").toHtmlEscaped()
                        + QStringLiteral("</p>");
            }
            if (late)
                body += QStringLiteral("<p class=\"cut\">")
                    + QStringLiteral("The pages of this document took too long to draw.").toHtmlEscaped()
                    + QStringLiteral("</p>");
            return [name, body] { return htmlReply(200, page(name, body)); };
        };
        return reply;
    });
}
