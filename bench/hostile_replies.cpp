// What refusing a compressed reply bomb costs: a 1 MB gzip body and a small
// brotli body that each decode to gigabytes, sent by the loopback server (on
// its own thread) to HttpService::httpPost with the default reply limit.
// Prints the bomb's size, the time to refuse it, the error and the process's
// peak memory. Run one case per process so the peak is that case's alone:
//   bench_hostile_replies gzip | br [quality [GiB]] | listing [MiB [plain]] | none
// "listing" sends a valid gzip-compressed JSON reply of the given size (60
// MiB by default, about the 10,000-book listing) and also prints the
// longest stretch the event loop was blocked while it was decoded.
// and compare with /usr/bin/time -v ("Maximum resident set size").

#include "bench_core.h"
#include "peak_memory.h"
#include "event_loop_meter.h"
#include "net/content_decoding.h"
#include "net/http_service.h"
#include "support/run_task.h"
#include "server/folvanex_server.h"
#include "platform/app_folders.h"
#include "base/log.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdio>

namespace {

// `size` zero bytes, gzip-compressed at the best level without holding them.
QByteArray gzipOfZeros(qint64 size)
{
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray in(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min<qint64>(in.size(), size - done);
        done += n;
        s.next_in = reinterpret_cast<Bytef *>(in.data());
        s.avail_in = uInt(n);
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            s.next_out = reinterpret_cast<Bytef *>(buffer);
            s.avail_out = sizeof buffer;
            deflate(&s, flush);
            out.append(buffer, qsizetype(sizeof buffer - s.avail_out));
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    return out;
}

QByteArray brotliOfZeros(qint64 size, int quality)
{
    BrotliEncoderState *state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, uint32_t(quality));
    BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, 24);
    QByteArray in(1 << 20, '\0');
    QByteArray out;
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min<qint64>(in.size(), size - done);
        done += n;
        size_t availableIn = size_t(n);
        const uint8_t *nextIn = reinterpret_cast<const uint8_t *>(in.constData());
        const BrotliEncoderOperation op = done == size ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        while (availableIn > 0 || BrotliEncoderHasMoreOutput(state) || (op == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(state))) {
            size_t availableOut = 0;
            BrotliEncoderCompressStream(state, op, &availableIn, &nextIn, &availableOut, nullptr, nullptr);
            size_t produced = 0;
            const uint8_t *bytes = BrotliEncoderTakeOutput(state, &produced);
            out.append(reinterpret_cast<const char *>(bytes), qsizetype(produced));
            if (op == BROTLI_OPERATION_PROCESS && availableIn == 0 && !BrotliEncoderHasMoreOutput(state))
                break;
        }
    }
    BrotliEncoderDestroyInstance(state);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchCore core;
    QLoggingCategory::setFilterRules(QStringLiteral("folvanex.*=false"));
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("gzip");
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    AppFolders::setAppDirectoryPathSync();

    QByteArray body;
    QByteArray encoding;
    qint64 decoded = 0;
    if (mode == "gzip") {
        decoded = qint64(1) << 30;
        body = gzipOfZeros(decoded);
        encoding = "gzip";
    } else if (mode == "br") {
        // The best quality makes the smallest bomb but takes a while to build.
        decoded = qint64(argc > 3 ? QByteArray(argv[3]).toLongLong() : 4) << 30;
        body = brotliOfZeros(decoded, argc > 2 ? QByteArray(argv[2]).toInt() : 5);
        encoding = "br";
    }
    if (mode == "listing") {
        // Varied records, so the body compresses about as much as real JSON.
        const qint64 size = qint64(argc > 2 ? QByteArray(argv[2]).toLongLong() : 60) << 20;
        QByteArray json = R"({"code":200,"response":[)";
        for (int i = 0; json.size() < size; ++i) {
            json += i ? "," : "";
            json += R"({"uuid":")" + QByteArray::number(i * 2654435761u, 16) + R"(","title":"Book )"
                + QByteArray::number(i) + R"(","text":")" + QByteArray::number(qint64(i) * 40503 * 40503, 36).repeated(20)
                + R"("})";
        }
        json += "]}";
        decoded = json.size();
        const bool plain = argc > 3 && QByteArray(argv[3]) == "plain";
        body = plain ? json : ContentDecoding::gzip(json);
        encoding = plain ? QByteArray() : QByteArray("gzip");
    }
    const long before = peakResidentKiB();

    ServerThread serverThread;
    const bool started = serverThread.start([&](FolvanexServer &server) {
        server.setRecordBodies(false);
        server.route(QStringLiteral("/api/bomb"), [body, encoding](const FolvanexServer::Request &, const std::optional<QString> &) {
            FolvanexServer::Reply reply;
            reply.body = body;
            if (!encoding.isEmpty())
                reply.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
            return reply;
        });
    });
    if (!started) {
        std::fprintf(stderr, "cannot start the loopback server\n");
        return 1;
    }
    const QString url = serverThread.server().baseUrl() + QStringLiteral("/api/bomb");
    HttpPostOptions options;
    options.loading = false;
    EventLoopMeter meter;
    meter.start();
    const Json reply = runTask(HttpService::httpPost(url, QStringLiteral("{}"), options), 600000);
    const qint64 elapsed = meter.elapsedNs() / 1000000;
    const qint64 longestGap = meter.stop();
    Log::flushLog();
    const auto message = reply.find("message");
    std::printf("%s reply of %lld bytes (decodes to %lld MiB); limit %lld MiB\n", mode.constData(),
                static_cast<long long>(body.size()), static_cast<long long>(decoded >> 20),
                static_cast<long long>(HttpService::maxReplySize() >> 20));
    const auto code = reply.find("code");
    const auto response = reply.find("response");
    const std::string outcome = message != reply.end() && message->is_string() ? message->get<std::string>()
        : code != reply.end() && response != reply.end() && response->is_array()
        ? "code " + code->dump() + ", " + std::to_string(response->size()) + " records"
        : reply.dump();
    std::printf("  answered in %lld ms: %s\n", static_cast<long long>(elapsed), outcome.c_str());
    std::printf("  longest event-loop block: %.1f ms\n", double(longestGap) / 1e6);
    std::printf("  peak memory: %.1f MiB (%.1f MiB before the request)\n", double(peakResidentKiB()) / 1024,
                double(before) / 1024);
    return 0;
}
