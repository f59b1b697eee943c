/*
 * Finds which accounts own loopback TCP sockets by parsing the kernel's IPv4 and IPv6 socket
 * tables as text. One path gathers the owners of listeners on a port, for ownedBy to judge; the
 * other finds the owner of the server end of one established connection. The functions ending in
 * "In" do the work on given texts, and their counterparts read the live tables first. Rows that
 * cannot be parsed are skipped, and an unreadable table counts as empty, so failure yields no
 * owner.
 */
#include "platform/loopback_owner.h"

#include <QFile>

#include <unistd.h>

namespace {

// Compared as text with the state column, which the kernel prints as two upper-case hexadecimal
// digits.
constexpr const char *listenState = "0A";
constexpr const char *establishedState = "01";

QByteArray readTable(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The tables are generated on read: size() is 0, so read to the end.
    return file.readAll();
}

// Whether a local address of the table (hexadecimal, in the kernel's byte
// order) accepts connections to 127.0.0.1.
bool acceptsLoopback(const QByteArray &address)
{
    const QByteArray a = address.toUpper();
    if (a.size() == 8)
        return a == "0100007F" || a == "00000000";
    if (a.size() == 32)
        return a == "00000000000000000000000000000000" // ::
               || a == "0000000000000000FFFF00000100007F" // ::ffff:127.0.0.1
               || a == "0000000000000000FFFF000000000000"; // ::ffff:0.0.0.0
    return false;
}

void collect(const QByteArray &table, quint16 port, QList<uint> &out)
{
    const QList<QByteArray> lines = table.split('\n');
    // Starts at 1 because the first line holds the column titles.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified() removes the padding so the column indexes hold. In "0: 0100007F:1F91
        // 00000000:0000 0A 0:0 0:0 0 1000", field 1 is the local address with port 8081, field 3
        // the state and field 7 the uid. The blank last line fails the size check.
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || fields[3] != listenState)
            continue;
        const qsizetype colon = fields[1].indexOf(':');
        if (colon < 0)
            continue;
        bool ok = false;
        const uint localPort = fields[1].mid(colon + 1).toUInt(&ok, 16);
        if (!ok || localPort != port || !acceptsLoopback(fields[1].left(colon)))
            continue;
        // The uid is decimal, unlike the hexadecimal port.
        const uint uid = fields[7].toUInt(&ok, 10);
        if (ok)
            out.append(uid);
    }
}

// Narrower than acceptsLoopback: the ends of an established connection carry concrete addresses,
// so the wildcard forms do not count.
bool isLoopback(const QByteArray &address)
{
    const QByteArray a = address.toUpper();
    return a == "0100007F" || a == "0000000000000000FFFF00000100007F";
}

// An address field ("0100007F:1F91") split into its address and port.
bool splitEndpoint(const QByteArray &field, QByteArray &address, uint &port)
{
    const qsizetype colon = field.indexOf(':');
    if (colon < 0)
        return false;
    bool ok = false;
    // A failed parse leaves port at 0, so the outputs count only when the result is true.
    port = field.mid(colon + 1).toUInt(&ok, 16);
    address = field.left(colon);
    return ok;
}

void collectPeer(const QByteArray &table, quint16 serverPort, quint16 clientPort, QList<uint> &out)
{
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8 || fields[3] != establishedState)
            continue;
        QByteArray local;
        QByteArray remote;
        uint localPort = 0;
        uint remotePort = 0;
        if (!splitEndpoint(fields[1], local, localPort) || !splitEndpoint(fields[2], remote, remotePort))
            continue;
        // A loopback connection has one row per end, with local and remote swapped. For server
        // port 8081 and client port 50000, the row 1F91 to C350 is the far end and matches; our
        // own row, C350 to 1F91, does not.
        if (localPort != serverPort || remotePort != clientPort || !isLoopback(local) || !isLoopback(remote))
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok, 10);
        if (ok)
            out.append(uid);
    }
}

} // namespace

namespace LoopbackOwner {

std::optional<uint> connectionPeerUidIn(const QByteArray &tcp, const QByteArray &tcp6, quint16 serverPort,
                                        quint16 clientPort)
{
    QList<uint> found;
    collectPeer(tcp, serverPort, clientPort, found);
    collectPeer(tcp6, serverPort, clientPort, found);
    // One connection has one far end; two rows that disagree name no one.
    if (found.isEmpty())
        return std::nullopt;
    // Owners 1000 and 1000 give 1000; 1000 and 1001 give none.
    for (uint uid : found)
        if (uid != found.front())
            return std::nullopt;
    return found.front();
}

std::optional<uint> connectionPeerUid(quint16 serverPort, quint16 clientPort)
{
    return connectionPeerUidIn(readTable("/proc/net/tcp"), readTable("/proc/net/tcp6"), serverPort, clientPort);
}


QList<uint> listenerUidsIn(const QByteArray &tcp, const QByteArray &tcp6, quint16 port)
{
    // One entry per matching socket, IPv4 rows first; repeated uids are kept, which ownedBy
    // tolerates.
    QList<uint> out;
    collect(tcp, port, out);
    collect(tcp6, port, out);
    return out;
}

QList<uint> listenerUids(quint16 port)
{
    return listenerUidsIn(readTable("/proc/net/tcp"), readTable("/proc/net/tcp6"), port);
}

// The real uid, not the effective one.
uint currentUid() { return uint(::getuid()); }

bool ownedBy(const QList<uint> &owners, uint uid)
{
    // Without this check the loop would accept an empty list, and a missing listener or unreadable
    // table would pass as owned.
    if (owners.isEmpty())
        return false;
    for (uint owner : owners)
        if (owner != uid)
            return false;
    return true;
}

} // namespace LoopbackOwner
