#pragma once

#include "base/core_ports.h"

#include <memory>

class HttpCertificateOverrides;
class HttpService;
class LoadingManager;
class SPUtil;
class QuestionDirs;
class SearchUtil;
class ServerAddress;
class ThumbnailUtil;

// The core's objects that live once per program, owned together: the
// program's start-up makes one and keeps it while it runs; a test makes its
// own (a test that simulates a restart lets it go and makes a new one). While
// it lives the core's accessors (QuestionDirs::publishedDir,
// ApiService::serverModel, LoadingManager::instance, SPUtil::getInstance,
// ThumbnailUtil::instance, SearchUtil::instance, HttpService's login cookie
// and limits, ...) read its objects; nothing is made behind their back and
// nothing is put back between runs.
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
    std::unique_ptr<HttpCertificateOverrides> m_httpRules;
    std::unique_ptr<SPUtil> m_preferences;
    std::unique_ptr<QuestionDirs> m_questionDirs;
    std::unique_ptr<ServerAddress> m_serverAddress;
    std::unique_ptr<ThumbnailUtil> m_thumbnails;
    std::unique_ptr<SearchUtil> m_pdfIndex;
    std::unique_ptr<HttpService> m_http;
};
