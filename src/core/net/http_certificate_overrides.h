#pragma once

#include "base/live_instance.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QObject;
class QSslCertificate;

// The two rules every HTTP connection of the program follows: it goes through
// the proxy the system settings name (or the environment's), and it accepts
// only server certificates that pass normal verification. Whether the rules
// are in place is the live HttpCertificateOverrides' (CoreServices owns it).
class HttpCertificateOverrides : public LiveInstance<HttpCertificateOverrides> {
public:
    HttpCertificateOverrides() = default;

    // Installs the proxy finder as the process-wide proxy factory and makes
    // sure the default TLS configuration verifies the peer. Done once by the
    // live object; later calls do nothing.
    static void install();
    // Whether install() has run for the live object.
    static bool installed();

    // A new HTTP client: normal certificate verification, the proxy rule as
    // its per-request proxy finder, and a cookie jar that never keeps nor
    // sends anything (the login cookie is set by hand, only to the server).
    static QNetworkAccessManager *createHttpClient(QObject *parent = nullptr);

    // The answer for a certificate that failed verification: always false,
    // the connection ends.
    static bool checkCertificate(const QSslCertificate &certificate, const QString &host, int port);

    // The rule derived from the system proxy server text ("" when empty).
    static QString getProxyURL();
    // The rule for one request: the system proxy when it is on and names a
    // server, otherwise the environment's.
    static QString findProxy(const QUrl &url);

    using EnvironmentReader = std::function<QString(const char *name)>;
    // http_proxy / https_proxy (either letter case) with the no_proxy
    // exclusions; "DIRECT" when none applies.
    static QString findProxyFromEnvironment(const QUrl &url, const EnvironmentReader &env = {});

    // The proxies a rule text names, in order. A rule that names no route
    // gives a proxy that cannot be reached, so the connection fails.
    static QList<QNetworkProxy> proxiesForRule(const QString &rule);

private:
    bool m_installed = false;
};

// The per-request proxy finder installed by HttpCertificateOverrides.
class ProxyRuleFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};
