// The online document preview the server offers at "/gview": a page that
// shows a stored document, reached with a storage URL this server issued.
// The document never leaves the server that holds it.
#include "folvanex_server.h"

#include "books/book_folder_tree.h"
#include "search/file_content_matching.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPdfDocument>
#include <QUrlQuery>

namespace {

// Pages of a rendition shown in the preview; a longer document shows its
// beginning.
constexpr int kMaxRenditionPages = 5;
// The text of a document shown at most (a preview, not the document).
constexpr qsizetype kMaxTextLength = 200000;

QByteArray page(const QString &title, const QString &body)
{
    // Everything from the document is escaped before it is placed here.
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped()
            + QStringLiteral("</title><style>body{margin:0;background:#f1f1f1;font-family:sans-serif;color:#222}"
                             "main{max-width:820px;margin:0 auto;padding:16px;background:white}"
                             "pre{white-space:pre-wrap;word-wrap:break-word;font-family:inherit;margin:0}"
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

// The text of an Office Open XML document, read with the same reader the
// content search uses; none when it cannot be read.
std::optional<QString> officeText(const QString &path, const QString &extension)
{
    if (!FileContentMatching::searchableFileTypes.contains(extension) || extension == QLatin1String("pdf")
        || extension == QLatin1String("txt"))
        return std::nullopt;
    return FileContentMatching::officeText(path, extension);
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
        std::lock_guard lock(_mutex);
        const bool ours = document.isValid() && document.scheme() == (_tls ? QLatin1String("https") : QLatin1String("http"))
            && document.host() == QLatin1String("127.0.0.1") && document.port() == int(_storagePort)
            && document.path().startsWith(QLatin1String("/storage/"));
        if (!ours || storageRefusal("GET", document))
            return message(403, QStringLiteral("This document link is not valid or has expired."));
        const QString key = storageKeyOf(document);
        const std::shared_ptr<QFile> stored = blobOnDisk(key);
        if (!stored)
            return message(404, QStringLiteral("The document is not on the server."));
        const QString name = key.section(QLatin1Char('/'), -1);
        const QString folder = key.left(key.size() - name.size());
        QString body;
        if (const std::shared_ptr<QFile> rendition = blobOnDisk(folder + BookFolderTree::pdfRenditionName(name)))
            body = renditionPages(rendition->fileName());
        if (body.isEmpty()) {
            if (std::optional<QString> text = officeText(stored->fileName(), QFileInfo(name).suffix().toLower())) {
                if (text->size() > kMaxTextLength)
                    text->truncate(kMaxTextLength);
                body = QStringLiteral("<pre>") + text->toHtmlEscaped() + QStringLiteral("</pre>");
            } else {
                body = QStringLiteral("<p>") + QStringLiteral("This document cannot be shown.").toHtmlEscaped()
                    + QStringLiteral("</p>");
            }
        }
        return htmlReply(200, page(name, body));
    });
}
