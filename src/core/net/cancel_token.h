#pragma once

#include <QObject>
#include <QString>

// Lets the owner of a streamed download stop it. The reason travels with the
// cancellation so that the downloader can tell a closed viewer from other
// stops.
class CancelToken : public QObject {
    Q_OBJECT
public:
    // The reason the file viewer gives when it is closed during its download.
    static const QString viewerCloseReason;

    explicit CancelToken(QObject *parent = nullptr);

    // Stops the download; later calls do nothing.
    void cancel(const QString &reason = QString());
    bool isCancelled() const { return _cancelled; }
    QString reason() const { return _reason; }

signals:
    void cancelled(const QString &reason);

private:
    bool _cancelled = false;
    QString _reason;
};
