/*
 * Builds the service's addresses and recognises names under its domain. The settings come from the
 * live object or, without one, from shared defaults; label lookup keeps the case as written, while
 * a typed name is lowercased first.
 */
#include "app/session/server_addresses.h"

#include "net/api_service.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>

const ServerAddresses &ServerAddresses::current()
{
    if (const ServerAddresses *own = live())
        return *own;
    static const ServerAddresses defaults;
    return defaults;
}

QString ServerAddresses::publicUrl() const { return ApiService::defaultServerUrl(); }

QString ServerAddresses::developmentUrl() const
{
    if (!developmentServerUrl.isEmpty())
        return developmentServerUrl;
    return QStringLiteral("https://") + developmentLabel + QLatin1Char('.') + serviceDomain;
}

QString ServerAddresses::serverLabel(const QString &urlOrHost) const
{
    QString text = urlOrHost;
    if (text.startsWith(QLatin1String("https://")))
        text = text.mid(8);
    else if (text.startsWith(QLatin1String("http://")))
        text = text.mid(7);
    const QString suffix = QLatin1Char('.') + serviceDomain;
    const int at = text.indexOf(suffix);
    // -1 means no suffix and 0 means no label before it; at 0, the search below would get -1,
    // which Qt takes as the last character.
    if (at <= 0)
        return QString();
    // The run of characters other than "." right before ".domain".
    const int start = text.lastIndexOf(QLatin1Char('.'), at - 1) + 1;
    // In "eu.acme.folvanex.example" the suffix is at 7 and the previous dot at 2, so start is 3
    // and the result "acme". Without a previous dot, -1 + 1 starts at 0.
    return text.mid(start, at - start);
}

bool ServerAddresses::checkUrl(const QString &text) const
{
    if (text.isEmpty())
        return false;
    const QString label = serverLabel(text);
    if (label.isEmpty())
        return false;
    return label != publicLabel && label != developmentLabel;
}

std::optional<QString> ServerAddresses::dedicatedServerUrl(const QString &typed) const
{
    // One to 63 characters, with no hyphen at either end. A slash, colon or "@" fails the match,
    // which keeps paths, ports and users out.
    static const QRegularExpression dnsLabel(QStringLiteral("\\A[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\\z"));
    QString host = typed.toLower();
    const QString suffix = QLatin1Char('.') + serviceDomain.toLower();
    // A bare name is one label; a longer one must already end with the
    // service domain, so a foreign host is refused rather than rewritten.
    const bool underDomain = host.endsWith(suffix);
    if (underDomain)
        host.chop(suffix.size());
    if (host.isEmpty() || (!underDomain && host.contains(QLatin1Char('.'))))
        return std::nullopt;
    // Splitting keeps empty parts, so "a..b" is refused for its empty middle label.
    for (const QString &label : host.split(QLatin1Char('.'))) {
        if (!dnsLabel.match(label).hasMatch())
            return std::nullopt;
    }
    return QStringLiteral("https://") + host + suffix;
}

QString ServerAddresses::webPage(const QString &page) const
{
    const bool japanese = L10n::current() && L10n::current()->localeName.startsWith(QLatin1String("ja"));
    return webSite + (japanese ? QStringLiteral("jp") : QStringLiteral("en")) + page;
}
