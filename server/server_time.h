#pragma once

#include <QDateTime>
#include <QString>

// The server's date form of now (what FolvanexServer::now() answers), for the
// parts of the server that the server itself includes.
inline QString serverNow()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000Z");
}
