#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// We advertise "gzip, deflate, br" ourselves, so the HTTP client leaves the
// bodies as they came; these undo the encodings a reply names.
//
// Decoding is a stream: the encoded body is fed as it arrives and decoded
// bytes go to a sink in small pieces, so neither the encoded nor the decoded
// body has to be held whole, and a body that decodes past its limit is
// refused the moment it crosses it (a tiny compressed reply can expand to
// gigabytes).
class ContentDecoder {
public:
    // Receives decoded bytes in order, a piece at a time.
    using Sink = std::function<void(const char *data, qsizetype size)>;

    // `contentEncoding` is the header value: a comma-separated list, applied
    // in order; "identity" or empty leaves the body as it is. `limit` bounds
    // the decoded size (and the size after each step); negative means none.
    // Throws std::runtime_error for an unknown encoding.
    ContentDecoder(const QByteArray &contentEncoding, qint64 limit, Sink sink);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder &) = delete;
    ContentDecoder &operator=(const ContentDecoder &) = delete;

    // Feeds the next part of the encoded body. Throws std::runtime_error for
    // a corrupt stream or once the decoded size passes the limit.
    void feed(const char *data, qsizetype size);
    void feed(const QByteArray &data) { feed(data.constData(), data.size()); }
    // The body is complete; throws std::runtime_error when a stream stopped
    // short.
    void finish();

    qint64 decodedSize() const { return _decoded; }
    // No coding to undo: the body may be kept as it comes, its size
    // counted with count() instead of being fed.
    bool isIdentity() const { return _stages.empty(); }
    // Counts `size` more decoded bytes; throws past the limit.
    void count(qsizetype size);

    class Stage;

private:
    std::vector<std::unique_ptr<Stage>> _stages; // the last applied coding first
    Sink _sink;
    qint64 _limit;
    qint64 _decoded = 0;
};

class ContentDecoding {
public:
    // Largest decoded body of a JSON reply. The biggest reply is the
    // repository listing of a first synchronisation: the 10,000-book
    // benchmark listing is about 57 MB on the wire. 256 MiB leaves room for
    // libraries four times that size while a hostile reply is refused long
    // before it can exhaust the machine. File downloads stream to disk and
    // are not bounded by it.
    static constexpr qint64 defaultMaxDecodedSize = qint64(256) << 20;

    // Decodes a whole body by its Content-Encoding header value, up to
    // `limit` decoded bytes. Throws std::runtime_error for an unknown
    // encoding, a corrupt or truncated stream, or a body past the limit.
    static QByteArray decode(const QByteArray &body, const QByteArray &contentEncoding,
                             qint64 limit = defaultMaxDecodedSize);

    // Encoders for the local server and benchmarks.
    static QByteArray gzip(const QByteArray &data);
    static QByteArray deflate(const QByteArray &data);
};
