#pragma once

#include "books/file_or_web_section.h"
#include "base/records/record_ptr.h"
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The dialogs the item page reaches, kept by the section pages' host
// (ItemPage fills in its own where one is left empty).
struct ItemPorts {
    // The headline dialog; the headline to store, none when cancelled.
    std::function<QCoro::Task<HeadlinePtr>(HeadlinePtr)> headlineDialog;
    // The book list's information dialog.
    std::function<QCoro::Task<>(AttachmentsPtr)> infoDialog;
    // One picked file path, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> pickFile;
};
