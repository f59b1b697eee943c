#pragma once

#include "base/json.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

// A stand-in for the local content aggregation tool, written from the
// requests and replies the program relies on: it stores jobs (giving them
// and their new entries ids), lists them per user, deletes them, takes the
// sign-in and run requests and pages a log. Every request is recorded. Any
// route can be scripted to answer otherwise (another status, a body that is
// not JSON, a huge body, a redirect, or nothing at all).
class AggregationToolStandIn : public QAbstractHttpServer {
public:
    struct Request {
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool hasHeader(const QByteArray &name) const;
    };

    // A scripted answer.
    struct Answer {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        // A generated body of this many bytes, written as the socket drains
        // (so the stand-in itself never holds it).
        qint64 generatedSize = 0;
        // Whether a Content-Length is sent (else the body ends with the
        // connection).
        bool withLength = true;
        // Answer nothing and keep the connection open.
        bool silent = false;
        QByteArray location;
        // Answer only after this many milliseconds.
        int delayMs = 0;
        // A Content-Length that lies: sent instead of the body's true size.
        std::optional<qint64> lengthSent;
        // Close the connection once the body is written (a reply cut short
        // when the length promised more).
        bool closeAfterBody = false;
        // Write the body one byte at a time, one every this many
        // milliseconds.
        int trickleMs = 0;
    };

    AggregationToolStandIn();
    ~AggregationToolStandIn() override;

    // Listens on 127.0.0.1 on a free port.
    bool start();
    quint16 port() const { return _port; }
    // Stops listening and drops every open connection, as a tool that quits.
    void stop();

    // Every later request of `route` ("GET /api/ping", "POST /api/login",
    // "GET /api/config/<id>", ...) gets this answer.
    void script(const QString &route, Answer answer) { _scripts.insert(route, std::move(answer)); }
    void unscript(const QString &route) { _scripts.remove(route); }
    // Every later request of `route` is handled at once but answered late.
    void delay(const QString &route, int ms) { _delays.insert(route, ms); }

    std::vector<Request> requests;
    // The requests of one route, in order.
    std::vector<Request> requestsOf(const QString &route) const;

    // The tool's own state.
    QString version = QStringLiteral("1.0.1880.0");
    std::vector<Json> jobs;
    std::vector<Json> logLines;
    // Answered as totalResult instead of the true count, when set.
    std::optional<qint64> totalResult;
    // GET /api/config/<id> lists every stored job, whoever's it is.
    bool listEveryone = false;

private:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void answer(QTcpSocket *socket, const Answer &answer);
    Answer route(const Request &request);

    quint16 _port = 0;
    qint64 _nextId = 1;
    QHash<QString, Answer> _scripts;
    QHash<QString, int> _delays;
};
