#pragma once

#include "server/folvanex_server.h"

#include <QByteArray>
#include <QString>

// Serves `html` as a web page at `path` of the loopback server.
inline void serveHtmlPage(FolvanexServer &server, const QString &path, const QByteArray &html, int status = 200)
{
    server.route(path, [html, status](const FolvanexServer::Request &, const std::optional<QString> &) {
        FolvanexServer::Reply reply;
        reply.status = status;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = html;
        return reply;
    });
}
