/*
 * Builds join links and takes them apart again. compose and parse share the path and the query
 * names, so a link with a non-empty id reads back for the same server base. parse checks the path
 * through isServerRoute but not the host, so a caller must also ask sameServer before treating the
 * link as this server's.
 */
#include "net/records/workgroup_join_link.h"

#include "base/format_util.h"

#include <QUrl>
#include <QUrlQuery>

namespace WorkgroupJoinLink {

namespace {

const QString joinPath = QStringLiteral("/join/workgroup");

QString encoded(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }


int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    // QUrl's own value for "no port", so two URLs of another scheme that both lack a port still
    // match in sameServer.
    return -1;
}

} // namespace

QString compose(const QString &serverBase, const QString &workgroupId, const QString &ownerName)
{
    return FormatUtil::withoutTrailingSlashes(serverBase) + joinPath + QStringLiteral("?id=") + encoded(workgroupId) + QStringLiteral("&name=")
        + encoded(ownerName);
}

std::optional<Parts> parse(const QString &link, const QString &serverBase)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    // The join route itself, not any route whose path happens to end the same
    // way ("/api/deleteUser/join/workgroup").
    if (!isServerRoute(url, serverBase, joinPath))
        return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("id")))
        return std::nullopt;
    Parts parts;
    parts.id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    parts.name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    // Catches "?id=" with nothing after it, which hasQueryItem accepts.
    if (parts.id.isEmpty())
        return std::nullopt;
    return parts;
}

bool sameServer(const QString &link, const QString &serverBase)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QUrl base(serverBase, QUrl::StrictMode);
    if (!url.isValid() || !base.isValid() || url.host().isEmpty())
        return false;
    if (!url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != base.scheme().toLower())
        return false;
    if (url.host().compare(base.host(), Qt::CaseInsensitive) != 0)
        return false;
    // An https URL without a port and one with ":443" both give 443 and match.
    return url.port(defaultPort(scheme)) == base.port(defaultPort(scheme));
}

bool isServerRoute(const QUrl &link, const QString &serverBase, const QString &route)
{
    // With a base path of "/api/" and the route "/join/workgroup", only "/api/join/workgroup"
    // matches; letter case counts.
    return link.path() == FormatUtil::withoutTrailingSlashes(QUrl(serverBase).path()) + route;
}

} // namespace WorkgroupJoinLink
