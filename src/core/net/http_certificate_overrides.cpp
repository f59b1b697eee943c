#include "net/http_certificate_overrides.h"

#include "platform/system_proxy.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSslConfiguration>

namespace {

// Neither keeps nor hands out cookies: the only cookie the program sends is
// the login cookie, set by hand and only to the server it came from.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};


QString envValue(const HttpCertificateOverrides::EnvironmentReader &env, const char *name)
{
    return env ? env(name) : qEnvironmentVariable(name);
}

// Lower case first, as curl and most tools do.
QString envEither(const HttpCertificateOverrides::EnvironmentReader &env, const char *lower, const char *upper)
{
    const QString value = envValue(env, lower).trimmed();
    if (!value.isEmpty())
        return value;
    return envValue(env, upper).trimmed();
}

bool excludedByNoProxy(const QString &host, const QString &noProxy)
{
    const QString name = host.toLower();
    const QString bare = name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')) ? name.mid(1, name.size() - 2) : name;
    for (QString entry : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
            entry = entry.mid(1, entry.size() - 2);
        if (entry.startsWith(QLatin1Char('.')))
            entry = entry.mid(1);
        if (bare == entry || bare.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

// "http://user:pass@host:port/" or "host:port" -> "user:pass@host:port".
QString proxyAddressFromVariable(const QString &value)
{
    QUrl url = QUrl::fromUserInput(value.contains(QLatin1String("://")) ? value : QStringLiteral("http://") + value);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    QString address;
    if (!url.userName().isEmpty())
        address = url.userName() + QLatin1Char(':') + url.password() + QLatin1Char('@');
    QString host = url.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    address += host + QLatin1Char(':') + QString::number(url.port(1080));
    return address;
}

} // namespace

void HttpCertificateOverrides::install()
{
    HttpCertificateOverrides *rules = requireLive("HttpCertificateOverrides");
    if (rules->m_installed)
        return;
    rules->m_installed = true;
    QNetworkProxyFactory::setApplicationProxyFactory(new ProxyRuleFactory());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(tls);
}

bool HttpCertificateOverrides::installed()
{
    const HttpCertificateOverrides *rules = live();
    return rules && rules->m_installed;
}

QNetworkAccessManager *HttpCertificateOverrides::createHttpClient(QObject *parent)
{
    install();
    auto *client = new QNetworkAccessManager(parent);
    client->setCookieJar(new NoCookieJar(client));
    client->setProxyFactory(new ProxyRuleFactory());
    // Redirects are not followed: the server API answers in place, and a
    // redirect must not carry the Cookie header to another host.
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // No transfer time-out: requests may take as long as the server needs.
    client->setTransferTimeout(0);
    // Certificate errors are never ignored: nothing connects sslErrors to
    // ignoreSslErrors, so a failed verification ends the connection
    // (checkCertificate's answer).
    return client;
}

bool HttpCertificateOverrides::checkCertificate(const QSslCertificate &, const QString &, int)
{
    return false;
}

QString HttpCertificateOverrides::getProxyURL()
{
    const QString server = SystemProxy::systemProxyServer;
    if (server.isEmpty())
        return {};
    const QStringList entries = server.split(QLatin1Char(';'));
    QString address;
    if (entries.size() == 1) {
        address = server;
        address.remove(QStringLiteral("https="));
        address.remove(QStringLiteral("http="));
    } else {
        bool found = false;
        for (const char *prefix : {"https=", "http="}) {
            for (const QString &entry : entries) {
                const QString lower = entry.toLower();
                if (lower.startsWith(QLatin1String(prefix))) {
                    address = lower;
                    address.remove(QLatin1String(prefix));
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found)
            return {};
    }
    address.remove(QStringLiteral("https://"));
    address.remove(QStringLiteral("http://"));
    return QStringLiteral("PROXY ") + address;
}

QString HttpCertificateOverrides::findProxy(const QUrl &url)
{
    if (SystemProxy::systemProxyEnabled && !SystemProxy::systemProxyServer.isEmpty())
        return getProxyURL();
    return findProxyFromEnvironment(url);
}

QString HttpCertificateOverrides::findProxyFromEnvironment(const QUrl &url, const EnvironmentReader &env)
{
    const QString noProxy = envEither(env, "no_proxy", "NO_PROXY");
    if (!noProxy.isEmpty() && excludedByNoProxy(url.host(), noProxy))
        return QStringLiteral("DIRECT");
    const QString scheme = url.scheme().toLower();
    QString value;
    if (scheme == QLatin1String("http"))
        value = envEither(env, "http_proxy", "HTTP_PROXY");
    else if (scheme == QLatin1String("https"))
        value = envEither(env, "https_proxy", "HTTPS_PROXY");
    if (!value.isEmpty()) {
        const QString address = proxyAddressFromVariable(value);
        if (!address.isEmpty())
            return QStringLiteral("PROXY ") + address;
    }
    return QStringLiteral("DIRECT");
}

QList<QNetworkProxy> HttpCertificateOverrides::proxiesForRule(const QString &rule)
{
    QList<QNetworkProxy> proxies;
    for (const QString &raw : rule.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0) {
            proxies << QNetworkProxy(QNetworkProxy::NoProxy);
            continue;
        }
        if (!entry.startsWith(QLatin1String("PROXY "), Qt::CaseInsensitive))
            continue;
        const QUrl url(QStringLiteral("http://") + entry.mid(6).trimmed());
        if (!url.isValid() || url.host().isEmpty())
            continue;
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(1080)), url.userName(), url.password());
        proxies << proxy;
    }
    if (proxies.isEmpty()) {
        // A rule that names no route: a proxy at a reserved, unreachable
        // address, so every connection fails as a connection error instead of
        // quietly going direct.
        proxies << QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("0.0.0.0"), 1);
    }
    return proxies;
}

QList<QNetworkProxy> ProxyRuleFactory::queryProxy(const QNetworkProxyQuery &query)
{
    return HttpCertificateOverrides::proxiesForRule(HttpCertificateOverrides::findProxy(query.url()));
}
