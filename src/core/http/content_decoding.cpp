/*
 * Undoes the content encodings of HTTP bodies with zlib and brotli, and makes gzip and zlib data
 * for the other direction. decode walks the header's codings and feeds each result into the next
 * step. Both decompressors work through a 64 KiB buffer, check the output size after each round,
 * and free their library state before reporting a failure by exception.
 */
#include "http/content_decoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <QList>

namespace {

// Throws, so callers must release their zlib or brotli state before calling it.
[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("Invalid compressed reply: ") + what);
}

// Inflates one or more concatenated streams of the given window format.
QByteArray zlibInflate(const QByteArray &data, int windowBits, bool multiMember)
{
    QByteArray out;
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        fail("zlib initialisation failed");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    char buffer[64 * 1024];
    int rc = Z_OK;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        // Every round offers an empty output buffer, so Z_BUF_ERROR can only mean that input ran
        // out; an empty body ends here as truncated.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&stream);
            fail(rc == Z_BUF_ERROR ? "truncated stream" : "corrupt stream");
        }
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // Checked after each round, so the output passes the limit by at most one buffer before it
        // is refused.
        if (out.size() > ContentDecoding::maxDecodedSize) {
            inflateEnd(&stream);
            fail("decoded body too large");
        }
        if (rc == Z_STREAM_END) {
            // A gzip body may consist of several members. The reset keeps the window format and
            // the input position, so the next member is appended to the same output; bytes that
            // are no member then fail as corrupt.
            if (multiMember && stream.avail_in > 0) {
                inflateReset(&stream);
                continue;
            }
            break;
        }
        // Input is used up and the buffer still has room, so nothing is pending and the end marker
        // never came. With a full buffer, more output may be waiting and the loop goes round
        // again.
        if (stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            fail("truncated stream");
        }
    }
    inflateEnd(&stream);
    return out;
}

QByteArray zlibDeflate(const QByteArray &data, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail("zlib initialisation failed");
    QByteArray out;
    // deflateBound gives the worst-case size, which lets a single deflate call with Z_FINISH
    // complete the stream; the surplus is cut off afterwards.
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        fail("compression failed");
    out.resize(qsizetype(stream.total_out));
    return out;
}

} // namespace

// Adding 16 to the window bits makes zlib expect a gzip header and trailer.
QByteArray ContentDecoding::gunzip(const QByteArray &data) { return zlibInflate(data, 16 + MAX_WBITS, true); }

QByteArray ContentDecoding::inflate(const QByteArray &data)
{
    // RFC 9110 says zlib format; some servers send raw deflate. The zlib
    // header's check bits tell them apart.
    const bool zlibWrapped = data.size() >= 2 && (quint8(data[0]) & 0x0f) == 8
        && ((quint8(data[0]) << 8) | quint8(data[1])) % 31 == 0;
    // The bytes 0x78 0x9C pass: the low four bits are 8, and 0x789C is 30876, or 31 times 996.
    // Negative window bits select raw deflate.
    return zlibInflate(data, zlibWrapped ? MAX_WBITS : -MAX_WBITS, false);
}

QByteArray ContentDecoding::unbrotli(const QByteArray &data)
{
    BrotliDecoderState *state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        fail("brotli initialisation failed");
    QByteArray out;
    size_t availableIn = size_t(data.size());
    const uint8_t *nextIn = reinterpret_cast<const uint8_t *>(data.constData());
    uint8_t buffer[64 * 1024];
    BrotliDecoderResult result;
    // All input is offered at once, so the loop repeats only to drain output; a request for more
    // input means the stream was cut short.
    do {
        size_t availableOut = sizeof buffer;
        uint8_t *nextOut = buffer;
        result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        out.append(reinterpret_cast<const char *>(buffer), qsizetype(sizeof buffer - availableOut));
        if (out.size() > maxDecodedSize) {
            BrotliDecoderDestroyInstance(state);
            fail("decoded body too large");
        }
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
        fail("truncated stream");
    // Bytes left over after the end of the brotli stream also count as corruption.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || availableIn != 0)
        fail("corrupt stream");
    return out;
}

QByteArray ContentDecoding::gzip(const QByteArray &data) { return zlibDeflate(data, 16 + MAX_WBITS); }
QByteArray ContentDecoding::deflate(const QByteArray &data) { return zlibDeflate(data, MAX_WBITS); }

QByteArray ContentDecoding::decode(const QByteArray &body, const QByteArray &contentEncoding)
{
    // An empty header splits into one empty entry, which is skipped. For "deflate, gzip" gunzip
    // runs first and inflate second.
    QList<QByteArray> codings = contentEncoding.split(',');
    QByteArray data = body;
    // Codings are listed in the order they were applied: undo the last first.
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        const QByteArray coding = it->trimmed().toLower();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (coding == "gzip" || coding == "x-gzip")
            data = gunzip(data);
        else if (coding == "deflate")
            data = inflate(data);
        else if (coding == "br")
            data = unbrotli(data);
        else
            throw std::runtime_error("Unsupported content encoding: " + coding.toStdString());
    }
    return data;
}
