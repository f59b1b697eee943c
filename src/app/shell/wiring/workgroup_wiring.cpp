#include "app/shell/wiring/workgroup_wiring.h"

#include "app/session/global_config.h"
#include "app/workgroups/workgroup_page.h"
#include "base/loading_manager.h"

#include <QPointer>

namespace WorkgroupWiring {

WorkgroupPage *makePage(QWidget *parent)
{
    WorkgroupPorts ports;
    ports.refreshTabs = []() -> QCoro::Task<> {
        if (GlobalConfig::exists())
            co_await GlobalConfig::getInitilazedInstance().getTabs();
    };
    WorkgroupPagePorts pagePorts;
    auto *page = new WorkgroupPage(std::make_unique<WorkgroupModel>(std::move(ports)), std::move(pagePorts), parent);
    if (GlobalConfig::exists()) {
        QPointer<WorkgroupModel> model(&page->model());
        // Another account's lists are not this one's: fetch again (a reply
        // still on its way for the old account is dropped).
        QObject::connect(&GlobalConfig::getInitilazedInstance(), &GlobalConfig::userChanged, &page->model(), [model] {
            if (model)
                model->notify();
        });
    }
    return page;
}

} // namespace WorkgroupWiring
