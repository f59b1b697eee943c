#include "services/core_services.h"

#include "books/store/sqlite_service.h"
#include "net/server_address.h"
#include "questions/question_dirs.h"

namespace {
CorePorts withCoreDefaults(CorePorts ports)
{
    if (!ports.publishedRoot)
        ports.publishedRoot = [] { return QuestionDirs::publishedRoot(); };
    if (!ports.loadDeviceId)
        ports.loadDeviceId = []() -> QCoro::Task<QString> {
            co_return co_await SQLIteService::getInstance().getDeviceId();
        };
    return ports;
}
} // namespace

CoreServices::CoreServices(CorePorts ports)
    : m_host(withCoreDefaults(std::move(ports)))
    , m_questionDirs(std::make_unique<QuestionDirs>())
    , m_serverAddress(std::make_unique<ServerAddress>())
{
}

CoreServices::~CoreServices() = default;
