/*
 * Ties the message store to the configuration's unread count in both directions: the configuration
 * asks the store for it, and the messages page writes changes back.
 */
#include "app/shell/wiring/messages_wiring.h"

#include "app/session/global_config.h"
#include "base/error_capture.h"
#include "base/file_util.h"
#include "messages/messages_db.h"

std::unique_ptr<MessagesDB> MessagesWiring::open(GlobalConfig &config)
{
    auto store = std::make_unique<MessagesDB>(FileUtil::appSupportPath);
    // Looks the store up at each call instead of capturing it, so a call without a live store
    // counts 0.
    config.unreadMessageCounter = [](QString userId) -> QCoro::Task<int> {
        MessagesDB *store = MessagesDB::live();
        if (!store)
            co_return 0;
        try {
            // Awaited inside the try, so a failed merge is reported and counts as 0.
            co_return co_await store->mergeReceivedMessageAndGetCount(userId);
        } catch (...) {
            ErrorCapture::report(std::current_exception());
        }
        co_return 0;
    };
    return store;
}

MessagePorts MessagesWiring::ports()
{
    MessagePorts ports;
    ports.store = MessagesDB::live();
    ports.unreadCountChanged = [](int count) {
        if (!GlobalConfig::exists())
            return;
        GlobalConfig &config = GlobalConfig::getInitilazedInstance();
        config.unreadMessageCount = count;
        config.refresh();
    };
    return ports;
}
