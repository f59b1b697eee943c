#pragma once

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// One running program per application-support folder. The first start takes
// a lock file and listens on a local socket named from that folder; a second
// start hands its links (folvanex:// or server links) to the first and
// exits. The first answers once it holds the links, so the second reports
// success only for links that arrived. The first listens from its lock on,
// while it is still starting: links that arrive before it accepts them are
// kept and delivered when it does.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: the application-support folder (lock file and socket name).
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket name of a folder: distinct folders never share one, so
    // parallel tests with their own folders do not meet.
    static QString socketName(const QString &folder);

    // True when this process is the first (it now listens); false when
    // another one runs, after the links were handed to it (or could not be).
    bool start(const QStringList &links = {});
    // After a start that found another instance: whether the links reached it.
    bool forwarded() const { return _forwarded; }
    // Sends links to the running instance; true when it answered that it
    // holds them.
    bool forward(const QStringList &links, int timeoutMs = 3000);
    // From now on handed-over links are emitted; those that arrived earlier
    // are emitted first, in their order.
    void acceptLinks();

    // The links given to a program start: arguments that parse as a URL with
    // a scheme (the rest are options or file names).
    static QStringList linksFromArguments(const QStringList &arguments);

signals:
    // A link handed over by a later start.
    void linkReceived(const QUrl &link);

private:
    void readFrom(class QLocalSocket *socket);

    QString _folder;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer _server;
    bool _forwarded = false;
    bool _accepting = false;
    QList<QUrl> _pending;
};
