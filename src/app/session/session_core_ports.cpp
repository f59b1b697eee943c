/*
 * Answers the core's questions from the live configuration. Each port looks it up when called
 * instead of capturing it, so the ports can be made before the configuration and outlast it; while
 * none lives they give an empty, null or false answer, or do nothing.
 */
#include "app/session/session_core_ports.h"

#include "account/user_bean.h"
#include "app/session/global_config.h"
#include "base/async.h"

CorePorts SessionCorePorts::make()
{
    CorePorts ports;
    ports.signedInUser = []() -> std::optional<UserBean> {
        return GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().user() : std::nullopt;
    };
    ports.signedInId = []() -> std::optional<QString> {
        // Checked first because getting the instance throws when there is none.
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
    // Points into the configuration itself, so the pointer must not be kept beyond the
    // configuration's life.
    ports.serverModel = []() -> ServerModel * {
        return GlobalConfig::exists() ? &GlobalConfig::getInitilazedInstance().server : nullptr;
    };
    // Returns without waiting for the sign-out to finish; the second argument is not used.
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
        // Replaces the whole previous list rather than adding to it.
        if (GlobalConfig::exists())
            GlobalConfig::getInitilazedInstance().books = loaded;
    };
    return ports;
}
