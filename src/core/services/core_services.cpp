#include "services/core_services.h"

#include "base/event_bus.h"
#include "base/loading_manager.h"
#include "base/sp_util.h"
#include "base/workers/md5_queue_manager.h"
#include "books/store/sqlite_service.h"
#include "media/thumbnail_util.h"
#include "search/search_util.h"
#include "net/download_layer.h"
#include "net/http_certificate_overrides.h"
#include "net/http_service.h"
#include "questions/config_data_manager.h"
#include "net/server_address.h"
#include "net/transfer_queue.h"
#include "library/published_book_service.h"
#include "questions/published_question_book_database.h"
#include "questions/question_dirs.h"
#include "sync/synchronization_service.h"

namespace {
// The lower layers of the core reach the question store, the published
// books' folder, the published books' order and the device id kept in the
// book store through the ports;
// the core answers those itself (a test may give answers of its own).
CorePorts withCoreAnswers(CorePorts ports)
{
    if (!ports.publishedRoot)
        ports.publishedRoot = [] { return QuestionDirs::publishedRoot(); };
    if (!ports.publishedQuestionBooks)
        ports.publishedQuestionBooks = [](QString userId) { return PublishedBookService::load(std::move(userId)); };
    // An imported book comes first in the list: the published question
    // books listed with the books move one place down for it.
    if (!ports.shiftPublishedQuestionBooks)
        ports.shiftPublishedQuestionBooks = [](QString userId) -> QCoro::Task<> {
            PublishedQuestionBookDatabase database;
            co_await database.shiftManualOrders(std::move(userId));
        };
    if (!ports.loadDeviceId)
        ports.loadDeviceId = []() -> QCoro::Task<QString> {
            co_return co_await SQLIteService::getInstance().getDeviceId();
        };
    return ports;
}
} // namespace

CoreServices::CoreServices(CorePorts ports)
    : m_host(withCoreAnswers(std::move(ports)))
    , m_loading(std::make_unique<LoadingManager>())
    , m_eventBus(std::make_unique<EventBus>())
    , m_httpRules(std::make_unique<HttpCertificateOverrides>())
    , m_preferences(std::make_unique<SPUtil>())
    , m_questionDirs(std::make_unique<QuestionDirs>())
    , m_serverAddress(std::make_unique<ServerAddress>())
    , m_store(std::make_unique<SQLIteService>())
    , m_http(std::make_unique<HttpService>())
    , m_md5(std::make_unique<MD5QueueManager>())
    , m_bookCache(std::make_unique<ConfigDataManager>())
    , m_thumbnails(std::make_unique<ThumbnailUtil>())
    , m_pdfIndex(std::make_unique<SearchUtil>())
    , m_downloads(std::make_unique<DownloadLayer>())
    , m_transfers(std::make_unique<TransferQueue>())
    , m_sync(std::make_unique<SynchronizationSlot>())
{
}

CoreServices::~CoreServices() = default;
