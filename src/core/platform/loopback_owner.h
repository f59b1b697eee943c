#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Who listens on a local TCP port. A program that hands a password to a
// service on the loopback interface must first know that the service runs
// under the same operating-system account: any account on the machine can
// open a listener on a free port and wait for the password to arrive.
//
// On Linux the answer comes from the kernel's socket tables (/proc/net/tcp
// and /proc/net/tcp6), whose rows carry the owner's uid.
namespace LoopbackOwner {

// The owners (uids) of every listening socket on `port` that accepts
// connections to 127.0.0.1: bound to 127.0.0.1, to any IPv4 address, to
// ::1 mapped or to any IPv6 address. Empty when there is none or the tables
// cannot be read.
QList<uint> listenerUids(quint16 port);

// The same, read from the given table texts (the format of /proc/net/tcp and
// /proc/net/tcp6).
QList<uint> listenerUidsIn(const QByteArray &tcp, const QByteArray &tcp6, quint16 port);

// The owner (uid) of the far end of one connection of ours: the socket that
// sits on 127.0.0.1:serverPort and is connected to our 127.0.0.1:clientPort.
// An accepted connection belongs to the account that opened the listener,
// so this names who took the connection that is about to carry a secret,
// even when the listener changed hands since it was last looked at. None
// when the tables hold no such connection or cannot be read.
std::optional<uint> connectionPeerUid(quint16 serverPort, quint16 clientPort);

// The same, read from the given table texts.
std::optional<uint> connectionPeerUidIn(const QByteArray &tcp, const QByteArray &tcp6, quint16 serverPort,
                                        quint16 clientPort);

// The uid this process runs under.
uint currentUid();

// True when at least one listener accepts 127.0.0.1:port and every one of
// them belongs to `uid`.
bool ownedBy(const QList<uint> &owners, uint uid);

} // namespace LoopbackOwner
