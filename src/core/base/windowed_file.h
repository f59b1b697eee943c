#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <vector>

// A file opened for reading through a few large windows held in memory.
// A zip reader jumps between the central directory and each entry's local
// header and data thousands of times, in reads of a few bytes to 16 KiB;
// through QFile every one of those seeks and reads is a system call of its
// own, which made the system calls most of an unpack's time. Here a read
// inside a window costs a copy, and a window is filled with one read.
//
// Read-only and random access; the size is the file's size when opened, so
// a file cut short meanwhile reads as ending early (never past its end).
class WindowedFile : public QIODevice {
public:
    explicit WindowedFile(const QString &path, qint64 windowSize = 256 * 1024, int windows = 4);
    ~WindowedFile() override;

    // Only QIODevice::ReadOnly; false when the file cannot be opened.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return _size; }

    // Reads from the file so far (tests: the windows really spare them).
    int fileReads() const { return _fileReads; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    struct Window {
        qint64 start = -1;
        QByteArray bytes;
        quint64 lastUse = 0;
    };
    // The window holding `pos`, filled when none does; null on a read error
    // or at the end of the file.
    const Window *windowAt(qint64 pos);
    // Reads up to `size` bytes at `pos` straight from the file.
    qint64 readAt(qint64 pos, char *data, qint64 size);

    QFile _file;
    qint64 _windowSize;
    qint64 _size = 0;
    std::vector<Window> _windows;
    quint64 _clock = 0;
    int _fileReads = 0;
};
