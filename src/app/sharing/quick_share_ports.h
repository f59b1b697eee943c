#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "net/records/permission.h"
#include "net/records/sharing_book.h"
#include "sharing/sharing_ports.h"
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// What the quick share dialog asks of the program around it.
struct QuickSharePorts {
    // Tells the user why Done was refused; empty: the program's alert.
    std::function<QCoro::Task<>(QString)> alert;
    int suggestionDelayMs = 500;
};
