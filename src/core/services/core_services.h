#pragma once

#include "base/core_ports.h"

#include <memory>

class ConfigDataManager;
class DownloadLayer;
class EventBus;
class HttpCertificateOverrides;
class HttpService;
class LoadingManager;
class MD5QueueManager;
class SPUtil;
class SQLIteService;
class SynchronizationSlot;
class TransferQueue;
class QuestionDirs;
class SearchUtil;
class ServerAddress;
class ThumbnailUtil;

// The core's objects that live once per program, owned together: the
// program's start-up makes one and keeps it while it runs; a test makes its
// own (a test that simulates a restart lets it go and makes a new one). While
// it lives the core's accessors (QuestionDirs::publishedDir,
// ApiService::serverModel, LoadingManager::instance, EventBus::instance,
// SPUtil::getInstance, ThumbnailUtil::instance, SearchUtil::instance,
// HttpService's login cookie
// and limits, SQLIteService::getInstance, SynchronizationService::getInstance,
// TransferQueue::_getInstance, ...) read its objects; nothing is made behind
// their back and nothing is put back between runs. When it goes, its objects
// go in a fixed order: the synchronisation first, then the transfers, the
// PDF index, the thumbnails, the caches and the digest queue, the HTTP layer,
// then the book store (its batch writer, then its connection).
//
// The ports are what the program gives the core. Where the core can answer
// itself, an empty port is filled here: the published root from the question
// folder tree, the device id from the book store.
class CoreServices {
public:
    explicit CoreServices(CorePorts ports = {});
    ~CoreServices();

    CoreServices(const CoreServices &) = delete;
    CoreServices &operator=(const CoreServices &) = delete;

private:
    // Made first and gone last: the others may read the ports while they go.
    CoreHost m_host;
    std::unique_ptr<LoadingManager> m_loading;
    std::unique_ptr<EventBus> m_eventBus;
    std::unique_ptr<HttpCertificateOverrides> m_httpRules;
    std::unique_ptr<SPUtil> m_preferences;
    std::unique_ptr<QuestionDirs> m_questionDirs;
    std::unique_ptr<ServerAddress> m_serverAddress;
    // The book store goes after everything that may still write to it.
    std::unique_ptr<SQLIteService> m_store;
    // Requests of the transfers and the synchronisation end before it goes.
    std::unique_ptr<HttpService> m_http;
    // Its computations are waited for when it goes.
    std::unique_ptr<MD5QueueManager> m_md5;
    std::unique_ptr<ConfigDataManager> m_bookCache;
    std::unique_ptr<ThumbnailUtil> m_thumbnails;
    std::unique_ptr<SearchUtil> m_pdfIndex;
    std::unique_ptr<DownloadLayer> m_downloads;
    std::unique_ptr<TransferQueue> m_transfers;
    // Goes first: it stops being current and empties its queues while the
    // rest is still there.
    std::unique_ptr<SynchronizationSlot> m_sync;
};
