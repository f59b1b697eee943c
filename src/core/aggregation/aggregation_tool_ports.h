#pragma once

#include "books/book.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AggregationToolService;

// What the aggregation tool's screens need from the program around them,
// handed in by the shell when it builds the menu. The shell's wiring fills
// every member; a test fills what it walks through.
struct AggregationToolPorts {
    // The client of the tool (the wiring's: 127.0.0.1:8089).
    std::shared_ptr<AggregationToolService> tool;
    // Where the tool's installer is downloaded (a setting of the program).
    QString installerUrl;
    // Opens an address in the browser; false when no browser could be
    // started.
    std::function<bool(QUrl)> openUrl;
    // The program's own version, for the version test.
    std::function<QString()> programVersion;
    // The signed-in user's id, none while nobody is signed in.
    std::function<std::optional<QString>()> userId;
    // The signed-in user's books that the user may write to, with their
    // sections, read off the event loop.
    std::function<QCoro::Task<std::vector<BookPtr>>()> writableBooks;
    // The folder chooser of the folder dialog (the wiring's: the system one).
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
};

// The books the user may write to, in the order read: the user's own
// (owned by `me`) and those whose permission has the edit bit (2).
std::vector<BookPtr> writableOnly(std::vector<BookPtr> books, const std::optional<QString> &me);
