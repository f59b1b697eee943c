// The online document preview the server offers at "/gview": a page that
// shows a stored document, reached with a storage URL this server issued.
// The document never leaves the server that holds it.
#include "folvanex_server.h"

#include "books/book_folder_tree.h"
#include "search/office_preview_text.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPdfDocument>
#include <QUrlQuery>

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

// The first pages of a PDF as pictures in the page; empty when it cannot be
// read.
QString renditionPages(const QString &pdf)
{
    QPdfDocument document;
    document.load(pdf);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return QString();
    QString body;
    for (int i = 0; i < std::min(document.pageCount(), kMaxRenditionPages); ++i) {
        const QSizeF points = document.pagePointSize(i);
        if (points.isEmpty())
            continue;
        const QSize size = points.scaled(QSizeF(800, 800 * 4), Qt::KeepAspectRatio).toSize();
        QImage image = document.render(i, size);
        if (image.isNull())
            continue;
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        body += QStringLiteral("<img alt=\"\" src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64())
            + QStringLiteral("\">");
    }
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
        // What is read from here on needs none of the server's state: the
        // server's lock is not held while a document is read.
        QString body;
        if (rendition)
            body = renditionPages(rendition->fileName());
        if (body.isEmpty()) {
            if (const std::optional<QString> text = officeBody(stored->fileName(), QFileInfo(name).suffix().toLower()))
                body = *text;
            else
                body = QStringLiteral("<p>") + QStringLiteral("This document cannot be shown.").toHtmlEscaped()
                    + QStringLiteral("</p>");
        }
        return htmlReply(200, page(name, body));
    });
}
