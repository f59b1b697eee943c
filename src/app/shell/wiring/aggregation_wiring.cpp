#include "app/shell/wiring/aggregation_wiring.h"

#include "app/session/global_config.h"
#include "app/session/server_addresses.h"
#include "base/app_info.h"

AggregationToolPorts AggregationWiring::ports()
{
    AggregationToolPorts ports;
    ports.installerUrl = ServerAddresses::current().webSite + QStringLiteral("downloads/content-aggregation-tool");
    ports.programVersion = [] {
        if (GlobalConfig::exists())
            return GlobalConfig::getInitilazedInstance().appInfo.packageInfo().version;
        return AppInfo::builtVersion();
    };
    return ports;
}
