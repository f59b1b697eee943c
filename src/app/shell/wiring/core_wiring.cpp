/*
 * Answers the core's questions from the global configuration, which may not exist yet, or no
 * longer, when a port is called. The session callbacks therefore check for it at the moment of the
 * call and fall back to an empty value, a null pointer, false or no action. program() starts from
 * session() and adds the ports that reach the store, the screens, the search index and the window.
 */
#include "app/shell/wiring/core_wiring.h"

#include "account/user_bean.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/session/global_config.h"
#include "app/shell/wiring/section_wiring.h"
#include "base/async.h"
#include "books/store/sqlite_service.h"
#include "search/search_util.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
// The note shown when no secure storage is available.
QString unrememberedSignInText()
{
    return QCoreApplication::translate("AppStartup",
                                       "No secure storage (keyring) is available on this desktop, so your sign-in is "
                                       "kept only until Folvane X closes. You will have to sign in again next time.");
}
} // namespace

CorePorts CoreWiring::session()
{
    CorePorts ports;
    ports.signedInUser = []() -> std::optional<UserBean> {
        return GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().user() : std::nullopt;
    };
    // Three cases look the same to the caller: no configuration, nobody signed in, and a user
    // without a userId.
    ports.signedInId = []() -> std::optional<QString> {
        if (!GlobalConfig::exists())
            return std::nullopt;
        const std::optional<UserBean> &user = GlobalConfig::getInitilazedInstance().user();
        return user ? user->userId : std::nullopt;
    };
    ports.platformInfo = [] {
        return GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().platformInfo() : QString();
    };
    ports.languageCode = []() -> std::optional<QString> {
        return GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().locale : std::nullopt;
    };
    // Hands out the configuration's own server object, not a copy, so the pointer must not be kept
    // beyond the configuration.
    ports.serverModel = []() -> ServerModel * {
        return GlobalConfig::exists() ? &GlobalConfig::getInitilazedInstance().server : nullptr;
    };
    // The sign-out is started and not awaited: the core goes on without knowing when it has
    // finished.
    ports.userRemoved = [](const UserBean &refused, const QString &) {
        if (GlobalConfig::exists())
            fireAndForget(GlobalConfig::getInitilazedInstance().userRemoved(refused));
    };
    ports.renewLogin = [](QString userId) -> QCoro::Task<bool> {
        if (!GlobalConfig::exists())
            co_return false;
        co_return co_await GlobalConfig::renewLogin(userId);
    };
    // The books navigation by id read are the configuration's loaded books.
    ports.booksLoaded = [](const std::vector<BookPtr> &loaded) {
        if (GlobalConfig::exists())
            GlobalConfig::getInitilazedInstance().books = loaded;
    };
    return ports;
}

CorePorts CoreWiring::program(std::function<Navigator *()> navigator)
{
    CorePorts ports = session();
    ports.storedServerUrl = []() -> QCoro::Task<QString> {
        co_return co_await SQLIteService::getInstance().getCoordinatorUrl();
    };
    // A finished upload marks its file in the books the screens hold.
    ports.loadedBooks = [] { return loadedBooksOfScreens(); };
    ports.startSearchIndexForPdfs = [] { fireAndForget(SearchUtil::instance().startSearchIndexForPdfs()); };
    // Without any secure storage the program keeps the sign-in in memory for
    // this run; the user is told so once, in plain words.
    ports.keyringUnavailable = [navigator = std::move(navigator)] {
        // Deferred to the event loop, so the note does not open inside the code that found the
        // keyring missing. The navigator is asked for just then, when the window may have appeared
        // in the meantime.
        QTimer::singleShot(0, qApp, [navigator] {
            const QString text = unrememberedSignInText();
            // Null both when no function was given and when the function has no navigator yet.
            Navigator *pages = navigator ? navigator() : nullptr;
            if (!pages) {
                std::fprintf(stderr, "Folvane X: %s\n", qPrintable(text));
                return;
            }
            fireAndForget(AlertUtil::show(text, QCoreApplication::translate("AppStartup", "Sign-in will not be remembered"), pages));
        });
    };
    return ports;
}
