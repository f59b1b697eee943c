/*
 * Assembles what the aggregation tool's screens call: the client and the installer address are
 * fixed when ports() runs, while version, user and books are looked up at each call.
 */
#include "app/shell/wiring/aggregation_wiring.h"

#include "account/current_user.h"
#include "app/session/global_config.h"
#include "app/session/server_addresses.h"
#include "base/app_info.h"
#include "books/store/sqlite_service.h"
#include "net/aggregation/aggregation_tool_service.h"
#include "platform/file_picking.h"

#include <QDesktopServices>

AggregationToolPorts AggregationWiring::ports()
{
    AggregationToolPorts ports;
    ports.tool = std::make_shared<AggregationToolService>();
    // The path is appended without a separator, so webSite has to end in a slash.
    ports.installerUrl = ServerAddresses::current().webSite + QStringLiteral("downloads/content-aggregation-tool");
    ports.openUrl = [](QUrl url) { return QDesktopServices::openUrl(url); };
    ports.programVersion = [] {
        // Without a configuration the built-in version answers.
        if (GlobalConfig::exists())
            return GlobalConfig::getInitilazedInstance().appInfo.packageInfo().version;
        return AppInfo::builtVersion();
    };
    ports.userId = &CurrentUser::signedInId;
    ports.writableBooks = []() -> QCoro::Task<std::vector<BookPtr>> {
        // Whole trees are read on the store's workers when there are many.
        std::vector<BookPtr> books = co_await SQLIteService::getInstance().getBookBeans();
        // The user is read after the load, so a sign-in change during the wait counts.
        co_return writableOnly(std::move(books), CurrentUser::signedInId());
    };
    ports.chooseFolder = [] { return FilePicking::getDirectoryPath(); };
    return ports;
}
