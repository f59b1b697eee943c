#pragma once

#include "net/aggregation/sync_config.h"

#include <QCoroTask>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// The answer of one call to the tool: the value, or why there is none (a
// text of ours, never one the tool sent).
template <typename T>
struct ToolResult {
    std::optional<T> value;
    QString failure;
    explicit operator bool() const { return value.has_value(); }
};

// The client of the local content aggregation tool, an HTTP service of
// another program on this machine.
//
// The tool is a peer we do not control, and it is handed the user's stored
// password. So: only the literal address 127.0.0.1 is reached, never through
// a proxy, and a redirect is a failure like any status but 200; every call
// has a time-out and every reply a size cap; no cookie or header of the
// account server ever goes to the tool; the password goes only with the sign
// in (signIn), which the screens call only on the user's own action. A
// request that carries a secret (the password, or the tokens the tool put
// into a job) goes on a connection of its own, and its body is written only
// once the far end of that very connection was found to belong to this
// operating-system account: a check of the port made earlier says nothing
// about who took the port since. Nothing here logs a request body, and the
// tokens live only in the jobs held in memory.
//
// What the tool sends back is checked as it is read (see sync_config.h):
// jobs of another user are dropped from a listing, and texts are only shown.
class AggregationToolService {
public:
    struct Options {
        // The tool's port on 127.0.0.1.
        quint16 port = 8089;
        // How long a call may take in all, answer included.
        std::chrono::milliseconds timeout{5000};
        // Replies larger than this are refused while they arrive.
        qint64 replyCap = qint64(32) << 20;
        // The owners of the listeners on a port (the platform's socket
        // tables), and this process's own account.
        std::function<QList<uint>(quint16)> listenerOwners;
        std::function<uint()> currentUid;
        // The owner of the socket that took one of our connections: given
        // the tool's port and our end's port.
        std::function<std::optional<uint>(quint16, quint16)> connectionOwner;
    };

    AggregationToolService();
    explicit AggregationToolService(Options options);
    ~AggregationToolService();
    AggregationToolService(const AggregationToolService &) = delete;
    AggregationToolService &operator=(const AggregationToolService &) = delete;

    const Options &options() const { return _options; }
    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

    // GET /api/ping: true on 200.
    QCoro::Task<ToolResult<bool>> isServerRunning();
    // GET /api/version: the tool's version text, at most 64 characters.
    QCoro::Task<ToolResult<QString>> getServerVersion();
    // The version test against the program's own version.
    QCoro::Task<ToolResult<bool>> isServerVersionCompatible(QString programVersion);
    // POST /api/config: the job as the tool stored it.
    QCoro::Task<ToolResult<SyncConfig>> saveConfig(SyncConfig config);
    // DELETE /api/config with the job as body.
    QCoro::Task<ToolResult<bool>> deleteConfig(SyncConfig config);
    // GET /api/config/<user id>: the user's jobs in the tool's order; jobs
    // of any other user in the reply are left out.
    QCoro::Task<ToolResult<std::vector<SyncConfig>>> getConfigs(QString userId);
    // POST /api/runConfig.
    QCoro::Task<ToolResult<bool>> runConfig(SyncConfig config);
    // POST /api/logs: one page; on any failure an empty page and the reason.
    QCoro::Task<ToolResult<SyncLogResponse>> getLogs(SyncLogRequest request);

    // The tool sign-in of the signed-in user for the given (stored) job: the
    // listener's owner is checked first and nothing is sent when it is not
    // this account; then the server address, the platform text and the
    // stored password are gathered and POSTed to /api/login. The job as the
    // tool will use it, when it is still the user's job on the same book.
    QCoro::Task<ToolResult<SyncConfig>> signIn(SyncConfig config);

    // Whether the job carries anything the tool must keep to itself (the
    // tokens it put there).
    static bool carriesSecret(const SyncConfig &config);

    // Whether the listener on the tool's port belongs to this account.
    bool listenerIsOurs() const;

    // The version test: equal texts, 1.0.0 with 1.0.0.0, a version accepted
    // by name, or a build number of 1876 or more; always the same major
    // number, and every number readable.
    static bool isCompatible(const QString &programVersion, const QString &toolVersion);

    // The failure texts the screens show.
    static QString notRunningText();
    static QString notOursText();

private:
    struct Reply {
        int status = 0;
        QByteArray body;
        QString contentType;
        QString failure;
    };
    QCoro::Task<Reply> send(QByteArray verb, QString path, std::optional<QByteArray> body);
    // The same on a connection of its own whose far end is checked to be
    // this account's before the body goes out; the body is blanked after.
    QCoro::Task<Reply> sendChecked(QByteArray verb, QString path, QByteArray body);
    // sendChecked when the job carries a secret, send otherwise.
    QCoro::Task<Reply> sendJob(QByteArray verb, QString path, const SyncConfig &config);
    QNetworkAccessManager *client();

    Options _options;
    std::unique_ptr<QNetworkAccessManager> _client;
};
