#pragma once

// Items for the file viewer: real files written into a temporary book
// folder (or only named, for files that are still on the server).

#include "support/temp_home.h"

#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/file_or_web_section.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUuid>
#include <QtEndian>

#include <zlib.h>

namespace viewer_test {

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A file record of a new item; its file is not written.
inline FilePtr fileRecord(const QString &name, const QString &type, const QString &title)
{
    File::Args args;
    args.id = newId();
    args.bookId = newId();
    args.sectionId = newId();
    args.attachmentPath = BookFolderTree::attachmentPathText(*args.bookId, *args.sectionId, *args.id);
    args.originalFileName = name;
    args.attachmentType = type;
    args.title = title;
    return File::create(args);
}

inline QString bookPathOf(const FilePtr &file)
{
    return *BookFolderTree::filePath(*file->attachmentPath, *file->originalFileName);
}

// An item whose file lies in the book folder with these bytes.
inline FileOrWebSection localItem(const QString &name, const QString &type, const QString &title,
                                  const QByteArray &bytes)
{
    const FilePtr file = fileRecord(name, type, title);
    const QString path = bookPathOf(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return FileOrWebSection::fromFile(file);
}

// A picture of w x h with a diagonal, so that it is not blank.
inline QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x80, 0xc0));
    QPainter p(&image);
    p.setPen(QPen(Qt::yellow, 6));
    p.drawLine(0, 0, w, h);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose header claims w x h pixels, followed by no picture data.
inline QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QByteArray ihdr("IHDR");
    char dims[8];
    qToBigEndian(w, dims);
    qToBigEndian(h, dims + 4);
    ihdr.append(dims, 8);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    char length[4], crc[4];
    qToBigEndian(quint32(13), length);
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(ihdr.constData()), uInt(ihdr.size()))), crc);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(length, 4) + ihdr + QByteArray(crc, 4);
}

// A PNG whose header claims w x h pixels, with far too little picture data
// after it: its size can be read, its pixels cannot.
inline QByteArray pngClaiming(quint32 w, quint32 h)
{
    const auto chunk = [](const QByteArray &typeAndData) {
        char length[4], crc[4];
        qToBigEndian(quint32(typeAndData.size() - 4), length);
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typeAndData.constData()), uInt(typeAndData.size()))),
                     crc);
        return QByteArray(length, 4) + typeAndData + QByteArray(crc, 4);
    };
    char dims[8];
    qToBigEndian(w, dims);
    qToBigEndian(h, dims + 4);
    const QByteArray ihdr = QByteArray("IHDR") + QByteArray(dims, 8) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray idat = QByteArray("IDAT") + qCompress(QByteArray(64, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk(ihdr) + chunk(idat) + chunk(QByteArray("IEND"));
}

} // namespace viewer_test
