#pragma once

#include <QByteArray>
#include <QFile>

namespace peak_memory_detail {
// One "Vm...:" line of /proc/self/status, in KiB, or -1 where it cannot be read.
inline long statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace peak_memory_detail

// The process's peak resident set so far, in KiB (VmHWM), or -1 where it
// cannot be read.
inline long peakResidentKiB() { return peak_memory_detail::statusKiB("VmHWM"); }

// The process's resident set now, in KiB (VmRSS), or -1 where it cannot be
// read.
inline long residentKiB() { return peak_memory_detail::statusKiB("VmRSS"); }
