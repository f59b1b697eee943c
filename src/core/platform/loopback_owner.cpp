#include "platform/loopback_owner.h"

#include <QFile>

#include <unistd.h>

namespace {

constexpr const char *listenState = "0A";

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
    for (qsizetype i = 1; i < lines.size(); ++i) {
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
        const uint uid = fields[7].toUInt(&ok, 10);
        if (ok)
            out.append(uid);
    }
}

} // namespace

namespace LoopbackOwner {

QList<uint> listenerUidsIn(const QByteArray &tcp, const QByteArray &tcp6, quint16 port)
{
    QList<uint> out;
    collect(tcp, port, out);
    collect(tcp6, port, out);
    return out;
}

QList<uint> listenerUids(quint16 port)
{
    return listenerUidsIn(readTable("/proc/net/tcp"), readTable("/proc/net/tcp6"), port);
}

uint currentUid() { return uint(::getuid()); }

bool ownedBy(const QList<uint> &owners, uint uid)
{
    if (owners.isEmpty())
        return false;
    for (uint owner : owners)
        if (owner != uid)
            return false;
    return true;
}

} // namespace LoopbackOwner
