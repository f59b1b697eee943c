/*
 * Aborts a network reply after a silent span, using a single-shot timer that signs of traffic
 * restart; the shared flag lets the caller tell this abort from other failures.
 */
#include "net/reply_watchdog.h"

#include <QNetworkReply>
#include <QTimer>

namespace ReplyWatchdog {

std::shared_ptr<bool> watch(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    auto fired = std::make_shared<bool>(false);
    if (timeout.count() <= 0 || reply->isFinished())
        return fired;
    // A child of the reply, so it is deleted along with it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(timeout);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, fired] {
        if (reply->isFinished())
            return;
        *fired = true;
        // The flag is set before this call because abort() emits finished(), whose handlers may
        // read it.
        reply->abort();
    });
    const auto restart = [timer] {
        // A stopped or expired timer is left alone, so a late signal cannot begin a new wait.
        if (timer->isActive())
            timer->start();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
    QObject::connect(reply, &QNetworkReply::readyRead, timer, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start();
    return fired;
}

QString message(std::chrono::milliseconds timeout)
{
    const qint64 ms = timeout.count();
    const QString span = ms % 1000 == 0 ? QStringLiteral("%1 seconds").arg(ms / 1000)
                                        : QStringLiteral("%1 ms").arg(ms);
    return QStringLiteral("The server sent nothing for %1; the request was given up").arg(span);
}

} // namespace ReplyWatchdog
