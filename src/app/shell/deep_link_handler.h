#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class GlobalModel;
class NavigationLogic;

// Handles the links the system hands to the program (folvanex:// links and
// server links): opens books, sections and files, adds access codes, and
// leads new or invited users into the sign-in dialog.
class DeepLinkHandler {
public:
    DeepLinkHandler(GlobalModel *model, NavigationLogic *navigation) : _model(model), _navigation(navigation) {}

    // The product's web domain: hosts in it (and its subdomains) have a
    // server label and are trusted as sign-in servers.
    static QString productDomain();

    // The part of the host before its first dot, for hosts inside the
    // product domain; none for any other host.
    static std::optional<QString> serverLabel(const QString &hostOrUrl);
    // An access code as the server issues them: 1 to 64 letters, digits,
    // "-" or "_".
    static bool validAccessCode(const QString &code);

    QCoro::Task<> dealUri(QUrl uri);
    QCoro::Task<> _appLogin(QUrl uri);
    QCoro::Task<> _appSignUp(QUrl uri);
    QCoro::Task<> addAccessCode(std::optional<QString> code);

    // The sign-in server a link names: its host, and its port when it has
    // one.
    static QString linkServer(const QUrl &uri);

private:
    // Whether a sign-in link may name this host without a question: the
    // product domain, the default server, or a server an account of this
    // machine signed in to (exact host).
    QCoro::Task<bool> knownServer(QString host);
    // Asks before a sign-in screen is aimed at an unknown host.
    QCoro::Task<bool> acceptServer(QString host);

    GlobalModel *_model;
    NavigationLogic *_navigation;
};
