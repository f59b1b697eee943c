#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// How a card shows the join link's QR code: the wiring hands the card's own
// QR dialog (showJoinLinkQr), tests hand theirs.
struct WorkgroupCardPorts {
    // data, title, file name, the text above the code, the hint below it.
    std::function<QCoro::Task<>(QString, QString, QString, QString, QString)> showQr;
};
