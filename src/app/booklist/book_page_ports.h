#pragma once

#include "questions/book_wrapper.h"
#include "base/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Dialogs and pages of this and other features, handed in by the shell's
// wiring. One left empty gets the page's own (the information dialog,
// the bookmark list); every other one the wiring fills, and its test
// catches one left empty (the page leaves out what nobody handed it).
struct BookPagePorts {
    // Opens an entry (its section page or question book); completes when
    // the user comes back. Empty: a tapped entry opens nothing.
    using OpenEntry = std::function<QCoro::Task<>(BookWrapperPtr)>;
    OpenEntry openEntry;
    // The information dialog of an entry (a book or a published question
    // book); the entry with its edited record, or none.
    std::function<QCoro::Task<BookWrapperPtr>(BookWrapperPtr)> infoDialog;
    std::function<QCoro::Task<>()> bookmarkList;
    // Quick share of an entry id; the sharing settings to send, or none.
    std::function<QCoro::Task<std::optional<Json>>(QString)> quickShare;
    // The import dialog for the picked archive paths; completes when it
    // closes.
    std::function<QCoro::Task<>(QStringList)> importFiles;
    // The QR scanner page; completes when it is left, with the text of the
    // code read (none when it was left without one).
    std::function<QCoro::Task<std::optional<QString>>()> scanner;
    // The search page with the stored search history.
    std::function<QCoro::Task<>(QStringList)> searchPage;
};
