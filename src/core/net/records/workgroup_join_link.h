#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The link that asks to join a workgroup: the server base URL, then
// "/join/workgroup?id=" and the workgroup id, "&name=" and the owner's user
// name, both percent-encoded (every character but the unreserved ones), so
// an address with "&", "+" or "#" reads back as it was.
namespace WorkgroupJoinLink {

struct Parts {
    QString id;
    QString name;
};

QString compose(const QString &serverBase, const QString &workgroupId, const QString &ownerName);

// The id and name of a join link, decoded; none when the text is not a URL
// whose path is the server base URL's path followed by "/join/workgroup"
// exactly, or has no "id". A missing "name" reads as empty. The link's origin
// is judged by sameServer.
std::optional<Parts> parse(const QString &link, const QString &serverBase);

// Whether the link goes to the same server as the base URL: the same scheme,
// host and port (the scheme's default when none is given), and no user part.
// Only such a link may be requested with the login cookie.
bool sameServer(const QString &link, const QString &serverBase);

// Whether the link's path is the server base URL's path followed by `route`
// exactly (not any path that happens to end the same way).
bool isServerRoute(const QUrl &link, const QString &serverBase, const QString &route);

} // namespace WorkgroupJoinLink
