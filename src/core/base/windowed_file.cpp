/*
 * Serves reads from a few cached stretches of the file. readData() copies from the window that
 * windowAt() finds or fills, then goes on to the next until the request is met or the data ends.
 * Requests of a window's size or more go through readAt() directly. The size taken in open()
 * bounds both ways.
 */
#include "base/windowed_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

// A window of at least one page still holds the wanted position after its start is rounded down,
// and windowAt() needs at least one window to exist.
WindowedFile::WindowedFile(const QString &path, qint64 windowSize, int windows)
    : _file(path), _windowSize(std::max<qint64>(windowSize, 4096)), _windows(size_t(std::max(windows, 1)))
{
}

WindowedFile::~WindowedFile() { close(); }

bool WindowedFile::open(OpenMode mode)
{
    if ((mode & QIODevice::ReadWrite) != QIODevice::ReadOnly || isOpen())
        return false;
    if (!_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    _size = _file.size();
    for (Window &w : _windows)
        w = Window();
    // Our own windows stand in for QIODevice's buffer.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void WindowedFile::close()
{
    if (!isOpen())
        return;
    QIODevice::close();
    _file.close();
    for (Window &w : _windows)
        w = Window();
}

// pread takes the offset itself, so the file's own position plays no part. An interrupted call is
// retried; a count below `size` means the end came first.
qint64 WindowedFile::readAt(qint64 pos, char *data, qint64 size)
{
    const int fd = _file.handle();
    qint64 done = 0;
    while (done < size) {
        ++_fileReads;
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), off_t(pos + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

const WindowedFile::Window *WindowedFile::windowAt(qint64 pos)
{
    // Unused windows have lastUse 0, so they are filled before one in use is replaced.
    Window *oldest = &_windows.front();
    for (Window &w : _windows) {
        if (w.start >= 0 && pos >= w.start && pos < w.start + w.bytes.size()) {
            w.lastUse = ++_clock;
            return &w;
        }
        if (w.lastUse < oldest->lastUse)
            oldest = &w;
    }
    // Windows start on page boundaries: a reader stepping back a little
    // (a header read again) stays inside the window it came from.
    const qint64 start = pos & ~qint64(4095);
    // With 256 KiB windows, position 10000 gives start 8192 and 262144 bytes, or fewer near the
    // end.
    const qint64 length = std::min(_windowSize, _size - start);
    if (length <= 0)
        return nullptr;
    // Marked empty before its bytes are overwritten, so a failed read leaves no window claiming
    // its old range.
    oldest->start = -1;
    oldest->bytes.resize(length);
    const qint64 got = readAt(start, oldest->bytes.data(), length);
    if (got < 0)
        return nullptr;
    oldest->bytes.resize(got);
    if (pos >= start + got)
        return nullptr;
    oldest->start = start;
    oldest->lastUse = ++_clock;
    return oldest;
}

qint64 WindowedFile::readData(char *data, qint64 maxSize)
{
    qint64 pos = this->pos();
    qint64 done = 0;
    // A read larger than a window goes straight into the caller's memory.
    if (maxSize >= _windowSize) {
        const qint64 n = readAt(pos, data, std::min(maxSize, std::max<qint64>(_size - pos, 0)));
        return n;
    }
    while (done < maxSize && pos < _size) {
        const Window *w = windowAt(pos);
        if (!w)
            return done > 0 ? done : (pos >= _size ? 0 : -1);
        const qint64 offset = pos - w->start;
        const qint64 n = std::min(maxSize - done, qint64(w->bytes.size()) - offset);
        if (n <= 0)
            break;
        std::memcpy(data + done, w->bytes.constData() + offset, size_t(n));
        done += n;
        pos += n;
    }
    return done;
}

qint64 WindowedFile::writeData(const char *, qint64) { return -1; }
