/*
 * Lets many callers await one load of the viewer settings or of the book list. share() starts a
 * task and exposes its outcome as a QFuture, which can be copied and awaited more than once. The
 * settings future stays until resetSettings(), whereas the book future is dropped when its load
 * ends, so a later getBooks() reads the store anew. Nothing here locks the two members.
 */
#include "questions/config_data_manager.h"

#include "account/current_user.h"
#include "base/async.h"
#include "base/core_ports.h"

#include <QCoroFuture>
#include <QPromise>

#include <memory>

namespace {
// Runs a task and hands its result or failure to a future that any number
// of callers may await.
template <class T>
QCoro::Task<> settle(std::shared_ptr<QPromise<T>> promise, QCoro::Task<T> task)
{
    try {
        promise->addResult(co_await std::move(task));
    } catch (...) {
        // The task runs detached, so the failure is stored for the awaiting callers, who get it
        // rethrown.
        promise->setException(std::current_exception());
    }
    // Needed after success and failure alike: callers awaiting the future resume only once it is
    // finished.
    promise->finish();
}

template <class T>
QFuture<T> share(QCoro::Task<T> task)
{
    // Shared with the settle coroutine, which keeps the promise alive after this function has
    // returned.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    fireAndForget(settle<T>(promise, std::move(task)));
    return future;
}
} // namespace

ConfigDataManager &ConfigDataManager::instance()
{
    ConfigDataManager *manager = requireLive("ConfigDataManager");
    return *manager;
}

QCoro::Task<SQLIteService::SettingsMap> ConfigDataManager::getSettings()
{
    if (!_settings)
        _settings = share(SQLIteService::getInstance().getSetting());
    // A local copy, so resetSettings() during the wait cannot destroy the future being awaited.
    const QFuture<SQLIteService::SettingsMap> future = *_settings;
    co_return co_await future;
}

void ConfigDataManager::resetSettings() { _settings.reset(); }

QCoro::Task<std::vector<BookWrapperPtr>> ConfigDataManager::getBooks()
{
    if (_booksLoad) {
        const QFuture<std::vector<BookWrapperPtr>> running = *_booksLoad;
        co_return co_await running;
    }
    const QFuture<std::vector<BookWrapperPtr>> load = share(_getBooks());
    _booksLoad = load;
    // The caller that began the load clears it on both paths, so a failure is not handed to
    // callers who come later.
    try {
        std::vector<BookWrapperPtr> books = co_await load;
        _booksLoad.reset();
        co_return books;
    } catch (...) {
        _booksLoad.reset();
        throw;
    }
}

QCoro::Task<std::vector<BookWrapperPtr>> ConfigDataManager::_getBooks()
{
    SQLIteService &store = SQLIteService::getInstance();
    // The signed-in account goes first, then the stored id; with neither, the list is empty and no
    // error is raised.
    std::optional<QString> userId = CurrentUser::signedInId();
    if (!userId) {
        const std::optional<DBConfigEntry> stored = co_await store.getConfig(QStringLiteral("coordinatorUserIdKey"));
        if (stored)
            userId = stored->value;
    }
    std::vector<BookWrapperPtr> out;
    if (!userId)
        co_return out;
    const std::vector<BookPtr> books = co_await store.getBookBeans(*userId);
    // Taken once: the ports stay as they are for this load even when the
    // program's host changes while it waits.
    const CorePorts &ports = CoreHost::ports();
    const auto questionBooks = ports.publishedQuestionBooks;
    // Told before the question books are awaited, so the receiver gets the normal books even if
    // that second load fails.
    if (const auto &told = ports.booksLoaded)
        told(books);
    for (const BookPtr &book : books)
        out.push_back(std::make_shared<NormalBookWrapper>(book));
    // When this port is not set, the list holds the normal books alone.
    if (questionBooks) {
        const std::vector<PublishedQuestionBookPtr> published = co_await questionBooks(*userId);
        for (const PublishedQuestionBookPtr &book : published)
            out.push_back(std::make_shared<QuestionBookWrapper>(book));
    }
    co_return out;
}
