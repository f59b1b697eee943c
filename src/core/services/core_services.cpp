#include "services/core_services.h"

#include "base/loading_manager.h"
#include "base/sp_util.h"
#include "books/store/sqlite_service.h"
#include "media/thumbnail_util.h"
#include "search/search_util.h"
#include "net/http_certificate_overrides.h"
#include "net/http_service.h"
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
    , m_loading(std::make_unique<LoadingManager>())
    , m_httpRules(std::make_unique<HttpCertificateOverrides>())
    , m_preferences(std::make_unique<SPUtil>())
    , m_questionDirs(std::make_unique<QuestionDirs>())
    , m_serverAddress(std::make_unique<ServerAddress>())
    , m_thumbnails(std::make_unique<ThumbnailUtil>())
    , m_pdfIndex(std::make_unique<SearchUtil>())
    , m_http(std::make_unique<HttpService>())
{
}

CoreServices::~CoreServices() = default;
