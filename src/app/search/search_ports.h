#pragma once

#include "app/search/search_page_model.h"
#include "books/file_or_web_section.h"
#include "search/file_content_matching.h"
#include <QPointer>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

// Where results lead: the shell's wiring hands them in; one left empty
// does nothing.
struct SearchPorts {
    std::function<QCoro::Task<>(BookPtr)> openBook;
    std::function<QCoro::Task<>(BookPtr, SectionsPtr)> openItemPage;
    std::function<QCoro::Task<>(std::vector<FileOrWebSection>, int)> openViewer;
    // Asks before background indexing is allowed; true after OK.
    std::function<QCoro::Task<std::optional<bool>>(QString message)> confirm;
};
