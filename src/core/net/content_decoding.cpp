/*
 * Undoes HTTP content codings as a stream and offers one-shot gzip and deflate encoders. The
 * constructor turns the header value into a chain of stages, and each fed piece runs through that
 * chain synchronously. What leaves the chain is counted against the limit before it reaches the
 * sink. finish() has to follow the last feed, since a stream that stopped short is noticed only
 * there. Corrupt, truncated or oversized data surfaces as std::runtime_error.
 */
#include "net/content_decoding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <QList>

namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("Invalid compressed reply: ") + what);
}

using Out = std::function<void(const char *, qsizetype)>;

// Each stage keeps a buffer of this size on the stack while it calls the next one, so two stacked
// codings hold two at once.
constexpr size_t pieceSize = 64 * 1024;

} // namespace

// One coding to undo. feed() may call `out` several times or not at all, and the bytes it passes
// are valid only during that call.
class ContentDecoder::Stage {
public:
    virtual ~Stage() = default;
    virtual void feed(const char *data, qsizetype size, const Out &out) = 0;
    // The body is complete: fails when the stream stopped short.
    virtual void finish() = 0;
};

namespace {

// gzip (one or more members), or deflate: zlib-wrapped or raw, as some
// servers send it.
class ZlibStage : public ContentDecoder::Stage {
public:
    explicit ZlibStage(bool gzip) : _gzip(gzip) {}
    ~ZlibStage() override
    {
        // inflateInit2 runs only once input has arrived, so after an empty body there is no zlib
        // state to free.
        if (_initialised)
            inflateEnd(&_stream);
    }

    void feed(const char *data, qsizetype size, const Out &out) override
    {
        if (size <= 0)
            return;
        _seenInput = true;
        if (!_initialised) {
            if (_gzip) {
                // Adding 16 makes zlib expect a gzip header and trailer.
                start(16 + MAX_WBITS);
            } else {
                // RFC 9110 says zlib format; some servers send raw deflate.
                // The zlib header's check bits tell them apart.
                _head.append(data, size);
                // The check needs two bytes, and a first piece may hold just one; it waits in
                // _head for the next feed.
                if (_head.size() < 2)
                    return;
                // For example 0x78 0x9c: the low nibble of 0x78 is 8, the deflate method, and
                // 0x789c is 30876 = 31 * 996, so the stream is zlib-wrapped.
                const bool zlibWrapped = (quint8(_head[0]) & 0x0f) == 8
                    && ((quint8(_head[0]) << 8) | quint8(_head[1])) % 31 == 0;
                // Negative window bits tell zlib to expect neither header nor trailer.
                start(zlibWrapped ? MAX_WBITS : -MAX_WBITS);
                // _head already contains this call's data, so it is decoded instead of `data`;
                // falling through to the run below would feed those bytes twice.
                const QByteArray head = std::move(_head);
                run(head.constData(), head.size(), out);
                return;
            }
        }
        run(data, size, out);
    }

    void finish() override
    {
        // An empty body encodes nothing; a lone byte of deflate is too short
        // to be a stream.
        if (_seenInput && (!_initialised || !_ended))
            fail("truncated stream");
    }

private:
    void start(int windowBits)
    {
        if (inflateInit2(&_stream, windowBits) != Z_OK)
            fail("zlib initialisation failed");
        _initialised = true;
    }

    void run(const char *data, qsizetype size, const Out &out)
    {
        _stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        _stream.avail_in = uInt(size);
        char buffer[pieceSize];
        for (;;) {
            // _ended outlives the call: a gzip member may end exactly with one piece and the next
            // member start with a later one, which clears the flag again until that member ends
            // too.
            if (_ended) {
                // gzip allows several members one after the other; deflate
                // ignores what follows its end.
                if (!_gzip || _stream.avail_in == 0)
                    return;
                inflateReset(&_stream);
                _ended = false;
            }
            _stream.next_out = reinterpret_cast<Bytef *>(buffer);
            _stream.avail_out = sizeof buffer;
            const int rc = inflate(&_stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, for instance when the previous
            // round filled the buffer exactly and nothing was left.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                fail("corrupt stream");
            const qsizetype produced = qsizetype(sizeof buffer - _stream.avail_out);
            if (produced > 0)
                out(buffer, produced);
            if (rc == Z_STREAM_END) {
                _ended = true;
                continue;
            }
            // A full output buffer means zlib may still hold decoded bytes, so the loop goes on
            // even when the input is used up.
            if (rc == Z_BUF_ERROR || (_stream.avail_in == 0 && _stream.avail_out != 0))
                return; // needs more input
        }
    }

    bool _gzip;
    bool _initialised = false;
    bool _ended = false;
    bool _seenInput = false;
    QByteArray _head;
    z_stream _stream{};
};

class BrotliStage : public ContentDecoder::Stage {
public:
    BrotliStage() : _state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
        // Throwing here skips the destructor, so it never sees a null state.
        if (!_state)
            fail("brotli initialisation failed");
    }
    ~BrotliStage() override { BrotliDecoderDestroyInstance(_state); }

    void feed(const char *data, qsizetype size, const Out &out) override
    {
        if (size <= 0)
            return;
        _seenInput = true;
        if (_done)
            fail("corrupt stream"); // bytes after the end of the stream
        size_t availableIn = size_t(size);
        const uint8_t *nextIn = reinterpret_cast<const uint8_t *>(data);
        uint8_t buffer[pieceSize];
        for (;;) {
            size_t availableOut = sizeof buffer;
            uint8_t *nextOut = buffer;
            const BrotliDecoderResult result =
                BrotliDecoderDecompressStream(_state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            const qsizetype produced = qsizetype(sizeof buffer - availableOut);
            if (produced > 0)
                out(reinterpret_cast<const char *>(buffer), produced);
            if (result == BROTLI_DECODER_RESULT_SUCCESS) {
                _done = true;
                if (availableIn != 0)
                    fail("corrupt stream");
                return;
            }
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                return;
            // More output is pending: the next round continues with an emptied buffer and the
            // input position the decoder left.
            if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
                fail("corrupt stream");
        }
    }

    void finish() override
    {
        if (_seenInput && !_done)
            fail("truncated stream");
    }

private:
    BrotliDecoderState *_state;
    bool _done = false;
    bool _seenInput = false;
};

QByteArray zlibDeflate(const QByteArray &data, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail("zlib initialisation failed");
    QByteArray out;
    // deflateBound gives the worst-case size for these settings, so a single deflate call with
    // Z_FINISH can complete the stream.
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    // Released before the result is checked, because fail() throws and would leak the state.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        fail("compression failed");
    out.resize(qsizetype(stream.total_out));
    return out;
}

} // namespace

ContentDecoder::ContentDecoder(const QByteArray &contentEncoding, qint64 limit, Sink sink)
    : _sink(std::move(sink)), _limit(limit)
{
    // For "gzip, br" the brotli stage comes first and the gzip stage second. An empty header adds
    // no stage.
    const QList<QByteArray> codings = contentEncoding.split(',');
    // Codings are listed in the order they were applied: undo the last first.
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        const QByteArray coding = it->trimmed().toLower();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (coding == "gzip" || coding == "x-gzip")
            _stages.push_back(std::make_unique<ZlibStage>(true));
        else if (coding == "deflate")
            _stages.push_back(std::make_unique<ZlibStage>(false));
        else if (coding == "br")
            _stages.push_back(std::make_unique<BrotliStage>());
        else
            throw std::runtime_error("Unsupported content encoding: " + coding.toStdString());
    }
}

// Defined here because destroying the unique_ptr elements needs the complete Stage type.
ContentDecoder::~ContentDecoder() = default;

void ContentDecoder::count(qsizetype size)
{
    _decoded += size;
    // With a limit of 100, pieces of 60 and 40 bytes pass and one more byte throws.
    if (_limit >= 0 && _decoded > _limit)
        throw std::runtime_error("The reply is larger than the limit of " + std::to_string(_limit)
                                 + " bytes; it was refused");
}

void ContentDecoder::feed(const char *data, qsizetype size)
{
    // Each stage hands its output to the next; the last one to the sink.
    std::function<void(size_t, const char *, qsizetype)> at = [&](size_t index, const char *d, qsizetype n) {
        // Past the last stage, or at once when there are none. Counting first keeps the piece that
        // crosses the limit away from the sink.
        if (index == _stages.size()) {
            count(n);
            _sink(d, n);
            return;
        }
        _stages[index]->feed(d, n, [&, index](const char *o, qsizetype m) { at(index + 1, o, m); });
    };
    at(0, data, size);
}

void ContentDecoder::finish()
{
    // Stages hand over everything as they decode it: at the end each only
    // checks that its stream was complete.
    for (const auto &stage : _stages)
        stage->finish();
}

QByteArray ContentDecoding::gzip(const QByteArray &data) { return zlibDeflate(data, 16 + MAX_WBITS); }
QByteArray ContentDecoding::deflate(const QByteArray &data) { return zlibDeflate(data, MAX_WBITS); }

QByteArray ContentDecoding::decode(const QByteArray &body, const QByteArray &contentEncoding, qint64 limit)
{
    QByteArray out;
    // The limit is enforced while decoding, so `out` never grows past it; on a throw the partial
    // result is discarded.
    ContentDecoder decoder(contentEncoding, limit, [&out](const char *data, qsizetype size) { out.append(data, size); });
    decoder.feed(body);
    decoder.finish();
    return out;
}
