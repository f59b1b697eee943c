#pragma once

#include <QByteArray>

#include <optional>
#include <stdexcept>

// We advertise "gzip, deflate, br" ourselves, so the HTTP client leaves the
// bodies as they came; these undo the encodings a reply names.
class ContentDecoding {
public:
    // Largest decoded body accepted; a bigger one is refused rather than
    // filling the memory (a tiny compressed reply can expand enormously).
    static constexpr qint64 maxDecodedSize = qint64(1) << 30;

    // Decodes a body by its Content-Encoding header value (a comma-separated
    // list, applied in order; "identity" or empty leaves it unchanged).
    // Throws std::runtime_error for an unknown encoding or a corrupt or
    // truncated stream.
    static QByteArray decode(const QByteArray &body, const QByteArray &contentEncoding);

    static QByteArray gunzip(const QByteArray &data);
    // zlib-wrapped deflate, or raw deflate as some servers send it.
    static QByteArray inflate(const QByteArray &data);
    static QByteArray unbrotli(const QByteArray &data);

    // Encoders for the test server and benchmarks.
    static QByteArray gzip(const QByteArray &data);
    static QByteArray deflate(const QByteArray &data);
};
