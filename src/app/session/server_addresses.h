#pragma once

#include "base/live_instance.h"

#include <QString>

#include <optional>

// Where the service lives: the service domain, the host labels of the public
// and the development server under it, and the product web site. All are
// settings with example defaults; tests point the public and development
// server URLs at the loopback server.
//
// The public server URL is the program's default server, which has one home:
// ApiService's default server URL (set from "--server" or FOLVANEX_SERVER at
// start). Every request that falls back to the default and every screen that
// names it read that one value, so the sign-in goes where the requests go.
//
// The program reads the defaults; a test that points an address elsewhere
// makes its own ServerAddresses, which is current() while it lives.
struct ServerAddresses : public LiveInstance<ServerAddresses> {
    QString serviceDomain = QStringLiteral("folvanex.example");
    QString publicLabel = QStringLiteral("app");
    QString developmentLabel = QStringLiteral("dev");
    // Empty: "https://" + the development label + "." + service domain.
    QString developmentServerUrl;
    // Ends with "/".
    QString webSite = QStringLiteral("https://www.folvanex.example/");

    ServerAddresses() = default;

    // The addresses that live now, else the defaults.
    static const ServerAddresses &current();

    // The default server (ApiService::defaultServerUrl()).
    QString publicUrl() const;
    QString developmentUrl() const;
    // The default server of a sign-in action.
    QString defaultUrl(bool development) const { return development ? developmentUrl() : publicUrl(); }

    // Whether a URL or host names a dedicated server: a host label directly
    // under the service domain that is neither the public nor the
    // development label (case-sensitive).
    bool checkUrl(const QString &text) const;
    // The first label of a host directly under the service domain, as
    // written; empty when the host is not under it.
    QString serverLabel(const QString &urlOrHost) const;

    // The address of a dedicated server from what the user typed: either a
    // single DNS label ("acme") or a host name ending with the service domain
    // ("acme.folvanex.example"), in any case. Always https, never a path,
    // port, user or query, so the password goes only to a server of the
    // service. None for anything else.
    std::optional<QString> dedicatedServerUrl(const QString &typed) const;

    // A page of the product web site by the language of the active locale
    // ("jp" for Japanese, "en" otherwise): "/terms-of-service" or "/privacy".
    QString webPage(const QString &page) const;
};
