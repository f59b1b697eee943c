#include "aggregation/aggregation_tool_opening.h"

#include "aggregation/aggregation_settings_model.h"
#include "net/aggregation/aggregation_tool_service.h"

QCoro::Task<bool> AggregationToolOpening::ping(std::shared_ptr<AggregationToolService> tool)
{
    const ToolResult<bool> answer = co_await tool->isServerRunning();
    co_return answer.value.value_or(false);
}

QCoro::Task<AggregationToolOpening::Prepared> AggregationToolOpening::prepare(AggregationToolPorts ports)
{
    Prepared prepared;
    const QString version = ports.programVersion ? ports.programVersion() : QString();
    const ToolResult<bool> compatible = co_await ports.tool->isServerVersionCompatible(version);
    const std::optional<QString> userId = ports.userId ? ports.userId() : std::nullopt;
    // Signed out while the tool was asked: there is no one to open the page
    // for, and nothing to tell about the tool's version.
    if (!userId)
        co_return prepared;
    if (!compatible.value.value_or(false)) {
        prepared.outcome = Prepared::Outcome::update;
        co_return prepared;
    }
    std::vector<BookPtr> books;
    if (ports.writableBooks)
        books = co_await ports.writableBooks();
    QPointer<AggregationSettingsModel> model(new AggregationSettingsModel(ports.tool, std::move(books), *userId));
    co_await model->init();
    // The user may have signed out, or another signed in, while the books
    // and jobs were read: those are not the present user's to see.
    if (!ports.userId || ports.userId() != userId) {
        delete model.data();
        co_return prepared;
    }
    prepared.outcome = Prepared::Outcome::page;
    prepared.model = model;
    co_return prepared;
}
