#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// How a card shows the join link's QR code; by default the kit's QR dialog
// (tests hand their own).
struct WorkgroupCardPorts {
    WorkgroupCardPorts();
    // data, title, file name, the text above the code, the hint below it.
    std::function<QCoro::Task<>(QString, QString, QString, QString, QString)> showQr;
};
