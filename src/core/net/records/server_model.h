#pragma once

#include <QObject>
#include <QString>

// Holds the server base URL (scheme and host, possibly a port) that every
// API path is appended to. Empty until a sign-in or the stored setting sets
// it. The program's holder lives in the global configuration; the API
// client reaches it through the core's ports (CorePorts::serverModel).
class ServerModel : public QObject {
    Q_OBJECT
public:
    explicit ServerModel(QObject *parent = nullptr) : QObject(parent) {}

    QString url() const { return _url; }
    void setUrl(const QString &url)
    {
        if (url == _url)
            return;
        _url = url;
        emit changed();
    }

signals:
    void changed();

private:
    QString _url;
};
