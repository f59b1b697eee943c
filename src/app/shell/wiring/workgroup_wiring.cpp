/*
 * Ties the workgroup model and its page to the signed-in account, the server addresses and the
 * book list's tabs. makePage() builds the model on ports() and the page on pagePorts(), then links
 * account changes to a new fetch. The account and address ports are callbacks that look their
 * values up when called, so an answer follows a later sign-in.
 */
#include "app/shell/wiring/workgroup_wiring.h"

#include "account/record_context.h"
#include "account/user_bean.h"
#include "app/session/global_config.h"
#include "app/session/server_addresses.h"
#include "app/workgroups/workgroup_card.h"
#include "app/workgroups/workgroup_page.h"
#include "workgroups/workgroup_logic.h"
#include "workgroups/workgroup_rules.h"

#include <QPointer>

namespace WorkgroupWiring {

WorkgroupPorts ports()
{
    WorkgroupPorts ports;
    ports.userName = []() -> std::optional<QString> {
        const std::optional<UserBean> user = RecordContext::signedInUser();
        return user ? user->userName : std::nullopt;
    };
    ports.userKey = [] { return RecordContext::signedInUserId(); };
    ports.refreshTabs = []() -> QCoro::Task<> {
        // Without a GlobalConfig there are no tabs to fetch, and the task completes at once.
        if (GlobalConfig::exists())
            co_await GlobalConfig::getInitilazedInstance().getTabs();
    };
    return ports;
}

WorkgroupPagePorts pagePorts()
{
    WorkgroupPagePorts ports;
    ports.dedicatedServer = [] {
        // With nobody signed in the rule gets no user address, only the public and development
        // ones.
        const std::optional<UserBean> user = RecordContext::signedInUser();
        const ServerAddresses &addresses = ServerAddresses::current();
        return WorkgroupRules::isDedicatedServer(user ? user->url : std::nullopt, addresses.publicUrl(),
                                                 addresses.developmentUrl());
    };
    ports.card.showQr = &showJoinLinkQr;
    return ports;
}

WorkgroupPage *makePage(QWidget *parent)
{
    auto *page = new WorkgroupPage(std::make_unique<WorkgroupModel>(ports()), pagePorts(), parent);
    // Without a GlobalConfig the page is still built, but no account change reaches its model.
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
