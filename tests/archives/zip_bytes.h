/*
 * Builds an archive in memory in two buffers that grow side by side: one takes each entry's local
 * header and body, the other the matching directory record, and the directory with its end record
 * is appended once all entries are through. A caller describes entries as RawZipEntry values, for
 * instance through the three factories, passes them to zipBytes and can put the result on disk
 * with writeBytes. Declared sizes and checksums go into the headers only, so they may disagree
 * with the body that follows them.
 */
#pragma once

// Zip archives written byte by byte, so a test can make exactly the archive
// it needs, hostile ones included: any entry name, flags, attributes,
// declared sizes and checksums, and archives cut short.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <optional>
#include <stdexcept>
#include <vector>

struct RawZipEntry {
    QByteArray name;
    QByteArray data;            // the entry's content before compression
    bool deflate = true;        // method 8, else stored (0)
    quint16 flags = 0x0800;     // bit 0: encrypted, bit 11: UTF-8 names
    quint32 externalAttributes = 0;
    quint16 madeBy = 0x0314;    // Unix, so external attributes carry a mode
    // When empty, the headers carry data.size(). A set value goes into both the local header and
    // the directory record, while the compressed size stays the true body length.
    std::optional<quint32> declaredSize;  // uncompressed size in the headers
    std::optional<quint32> crc;

    static RawZipEntry folder(const QByteArray &name)
    {
        RawZipEntry e;
        e.name = name;
        e.deflate = false;
        // The upper 16 bits are the Unix mode (directory, 0755) and 0x10 is the DOS directory
        // attribute, so readers of either kind see a folder. The name is used as given, so a
        // trailing slash has to come from the caller.
        e.externalAttributes = (0040755u << 16) | 0x10;
        return e;
    }
    static RawZipEntry file(const QByteArray &name, const QByteArray &data)
    {
        RawZipEntry e;
        e.name = name;
        e.data = data;
        e.externalAttributes = 0100644u << 16;
        return e;
    }
    static RawZipEntry symlink(const QByteArray &name, const QByteArray &target)
    {
        RawZipEntry e;
        e.name = name;
        // A zip stores a link's target as the entry's content.
        e.data = target;
        e.deflate = false;
        e.externalAttributes = 0120777u << 16;
        return e;
    }
};

namespace zip_bytes {

inline void put16(QByteArray &out, quint32 v)
{
    // Zip fields are little-endian: 0x0314 becomes the bytes 14 03. Bits above the 16th are
    // dropped.
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}
inline void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

inline QByteArray rawDeflate(const QByteArray &data)
{
    z_stream stream{};
    // Negative window bits give a bare deflate stream without zlib header and trailer, which is
    // what zip method 8 holds.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is an upper limit for the output, so one deflate call with Z_FINISH has room
    // for everything; the buffer is then cut to total_out.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace zip_bytes

inline QByteArray zipBytes(const std::vector<RawZipEntry> &entries)
{
    using namespace zip_bytes;
    QByteArray out;
    QByteArray central;
    for (const RawZipEntry &e : entries) {
        const QByteArray body = e.deflate ? rawDeflate(e.data) : e.data;
        // The checksum covers the uncompressed data, whichever method stores it.
        const quint32 crc = e.crc.value_or(quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()),
                                                         uInt(e.data.size()))));
        const quint32 size = e.declaredSize.value_or(quint32(e.data.size()));
        // Must be taken before the local header is appended: the directory record points at the
        // header's first byte, 0 for the first entry.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.deflate ? 8 : 0);
        put16(out, 0);      // time
        put16(out, 0x5821); // date 2024-01-01
        put32(out, crc);
        put32(out, quint32(body.size()));
        put32(out, size);
        put16(out, quint32(e.name.size()));
        put16(out, 0);
        out.append(e.name);
        out.append(body);

        put32(central, 0x02014b50);
        put16(central, e.madeBy);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, e.deflate ? 8 : 0);
        put16(central, 0);
        put16(central, 0x5821);
        put32(central, crc);
        put32(central, quint32(body.size()));
        put32(central, size);
        put16(central, quint32(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.externalAttributes);
        put32(central, offset);
        central.append(e.name);
    }
    // Read before the directory is appended, since the end record needs the position where the
    // directory starts.
    const quint32 centralOffset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, so a test never goes on with an archive cut by
    // accident.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test archive");
}
