#pragma once

#include "base/live_instance.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Book;
class PublishedQuestionBook;
class ServerModel;
class UserBean;

// What the core asks of the program around it, as one struct of functions.
// The program's start-up fills it from its global configuration and screens;
// a test fills only what it watches. Every member may stay empty: the class
// that asks then does what it does without a program (the defaults named
// with each member).
struct CorePorts {
    // ---- the values records read (RecordContext, CurrentUser) ----
    // The platform text; empty: "windows/<OS version>/Unknown (Unknown)".
    std::function<QString()> platformInfo;
    // The active locale's language code; empty: none.
    std::function<std::optional<QString>()> languageCode;
    // This installation's device id; empty: the one start-up loaded.
    std::function<std::optional<QString>()> deviceId;
    // The signed-in user; empty: nobody.
    std::function<std::optional<UserBean>()> signedInUser;
    // The id the book store acts for; empty: the signed-in user's.
    std::function<std::optional<QString>()> signedInId;
    // The root of the published question books' folders; empty: the
    // question folder tree's once it is set up (CoreServices fills it in).
    std::function<QString()> publishedRoot;

    // ---- the server (ServerAddress, ApiService) ----
    // The program's server URL holder; empty, or none given: one of the
    // core's own.
    std::function<ServerModel *()> serverModel;
    // The stored server URL ("" when none; the program reads the book
    // store's row). Empty: none stored.
    std::function<QCoro::Task<QString>()> storedServerUrl;
    // The server refused a sign-in with "may be deleted": the account refused
    // (which need not be the signed-in one) and the server it was tried
    // against. Empty: nothing happens.
    std::function<void(const UserBean &refused, const QString &baseUrl)> userRemoved;
    // Signs the account `userId` in again, silently, after a reply of its
    // found the session expired: true only when that account, still the
    // signed-in one, has a new session (its cookie held by the HTTP layer).
    // Credentials it cannot read back whole are never sent: no renewal then.
    // Empty: an expired session is not renewed.
    std::function<QCoro::Task<bool>(QString userId)> renewLogin;

    // ---- the machine ----
    // No secure storage is available: the sign-in is kept in memory for this
    // run. Called once, when that is found. Empty: nothing is said.
    std::function<void()> keyringUnavailable;
    // Reads this installation's device id where it is kept, creating it when
    // missing. Empty: loading the id fails (CoreServices reads the book
    // store's).
    std::function<QCoro::Task<QString>()> loadDeviceId;

    // ---- the archives and the synchronisation ----
    // Moves the published question books of the given user one place down
    // the book list, for a book an archive import put first. The core
    // answers it itself (CoreServices: the published question-book store).
    std::function<QCoro::Task<>(QString userId)> shiftPublishedQuestionBooks;
    // The books loaded for navigation, whose files are marked uploaded in
    // place after an upload. Empty: none.
    std::function<std::vector<std::shared_ptr<Book>>()> loadedBooks;
    // Starts the background PDF text index; not awaited. Empty: none starts.
    std::function<void()> startSearchIndexForPdfs;

    // ---- navigation by id (ConfigDataManager) ----
    // The published question books of an account, listed after its books.
    // Empty: none (CoreServices fills in the question store's).
    std::function<QCoro::Task<std::vector<std::shared_ptr<PublishedQuestionBook>>>(QString userId)>
        publishedQuestionBooks;
    // Receives the books each load read, for the program's list of loaded
    // books. Empty: nobody is told.
    std::function<void(const std::vector<std::shared_ptr<Book>> &books)> booksLoaded;
};

// The holder of the ports while a program (or a test) runs: made with them,
// current while it lives (see LiveInstance). Without one every member counts
// as empty.
class CoreHost : public LiveInstance<CoreHost> {
public:
    explicit CoreHost(CorePorts ports = {}) : m_ports(std::move(ports)) {}

    // The live host's ports, or none at all.
    static const CorePorts &ports()
    {
        static const CorePorts none;
        const CoreHost *host = live();
        return host ? host->m_ports : none;
    }

private:
    const CorePorts m_ports;
};
