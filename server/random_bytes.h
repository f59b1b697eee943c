#pragma once

#include <QByteArray>
#include <QRandomGenerator>

// `size` bytes (a multiple of four) from the system's generator: for
// tokens, salts and names nobody can guess.
inline QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// The same, as hexadecimal text.
inline QByteArray randomHex(int size) { return randomBytes(size).toHex(); }
