#pragma once

#include "base/live_instance.h"
#include "books/store/sqlite_service.h"
#include "questions/book_wrapper.h"

#include <QFuture>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// A small cache beside the global configuration: the viewer settings, read
// from books.db once, and the one book-list load that navigation by id shares
// among callers that ask at the same time. The program's core
// (CoreServices) owns it, so its cache goes with the book store it was read
// from.
class ConfigDataManager : public LiveInstance<ConfigDataManager> {
public:
    ConfigDataManager() = default;

    // The live core's manager.
    static ConfigDataManager &instance();

    // The six viewer and import settings; read once, then served from the
    // cache until resetSettings.
    QCoro::Task<SQLIteService::SettingsMap> getSettings();
    void resetSettings();

    // The current account's book list as navigation by id needs it: its
    // books, then its published question books. One load at a time; callers
    // that come while it runs share its result (or its failure).
    QCoro::Task<std::vector<BookWrapperPtr>> getBooks();
    // The published question books come from, and the books read go to,
    // the core's ports (CorePorts::publishedQuestionBooks, booksLoaded).

private:
    QCoro::Task<std::vector<BookWrapperPtr>> _getBooks();

    std::optional<QFuture<SQLIteService::SettingsMap>> _settings;
    std::optional<QFuture<std::vector<BookWrapperPtr>>> _booksLoad;
};
