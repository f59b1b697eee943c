#pragma once

#include "aggregation/aggregation_tool_ports.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class AggregationSettingsModel;

// What the aggregation tool's menu entry asks of the tool and the program
// before it shows anything, without a widget: whether the tool answers, and
// for the settings page the version test, the user's writable books and the
// jobs, all for the user who was signed in when it began. The entry shows
// only the outcome.
namespace AggregationToolOpening {
// Whether the tool answered its ping, and with yes.
QCoro::Task<bool> ping(std::shared_ptr<AggregationToolService> tool);

struct Prepared {
    enum class Outcome {
        // Nobody is signed in, or another user is now: nothing is shown.
        nobody,
        // The tool is too old (or did not say): the update notice.
        update,
        // The settings page, over `model`.
        page,
    };
    Outcome outcome = Outcome::nobody;
    // With `page`: the model, its jobs read; the caller owns it.
    QPointer<AggregationSettingsModel> model;
};
// The version test, then the books and the jobs of the signed-in user.
QCoro::Task<Prepared> prepare(AggregationToolPorts ports);
} // namespace AggregationToolOpening
