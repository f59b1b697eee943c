#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "app/sharing/access_code_item.h"
#include "app/sharing/sharing_time.h"
#include "net/records/sharing_book.h"
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the share dialog asks of the program around it.
struct ShareDialogPorts {
    // The owner's code list under the access-code block; empty: a plain
    // menu of the codes.
    AccessCodeItem::CodeList codeList;
    SharingTime::Pickers pickers = SharingTime::Pickers::standard();
    // The server address of the access code's link in the QR block; empty:
    // the signed-in configuration's server.
    std::function<QString()> serverUrl;
    // Tells the user why Done (or adding) was refused; empty: the
    // program's alert.
    std::function<QCoro::Task<>(QString)> alert;
    // Asks before something the user set up is dropped; true goes on.
    // Empty: the program's choice dialog.
    std::function<QCoro::Task<bool>(QString)> confirm;
    // The debounce of the name field's suggestions.
    int suggestionDelayMs = 500;
};
