#pragma once

#include "sharing/share_model.h"
#include "sharing/share_page_logic.h"
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

// What the sharing page asks of the program around it.
struct SharePageScreenPorts {
    // Opens the burger menu.
    std::function<void()> openMenu;
    // The server address of the access-code links.
    std::function<QString()> serverUrl;
    // Asks before all sharing of a book stops; empty: the program's choice
    // dialog.
    std::function<QCoro::Task<bool>(QString title)> confirmStop;
    // Tells the user what failed; empty: the program's error toast.
    std::function<void(QString)> report;
};
