/*
 * Pages through the tool's sync log and keeps the query, the last page read and the position. The
 * public operations set the query's offset, wait for read(), then emit changed() whether the read
 * worked or failed. _current counts from 0, while shownPages and goTo count from 1. The model may
 * be destroyed during a wait, so a QPointer is checked before members are touched again.
 */
#include "aggregation/aggregation_logs_model.h"

#include <QPointer>

AggregationLogsModel::AggregationLogsModel(std::shared_ptr<AggregationToolService> tool, SyncLogRequest query,
                                           QObject *parent)
    : QObject(parent), _tool(std::move(tool)), _query(std::move(query))
{
    _query.limit = pageSize;
}

// Rounds up without adding to total first, which could overflow for a huge count: 20 gives 2 and
// 21 gives 3.
qint64 AggregationLogsModel::pagesFor(qint64 total)
{
    if (total <= 0)
        return 0;
    return total / pageSize + (total % pageSize ? 1 : 0);
}

std::vector<qint64> AggregationLogsModel::shownPages() const
{
    std::vector<qint64> out;
    if (_pageCount <= 0)
        return out;
    const qint64 span = std::min<qint64>(shownNumbers, _pageCount);
    // Centres the window, then pushes it back inside the range. With 20 pages, _current 10 shows 7
    // to 15; _current 19 starts at 15, is capped at 11 and shows 12 to 20.
    qint64 first = std::max<qint64>(0, _current - span / 2);
    first = std::min(first, _pageCount - span);
    for (qint64 i = 0; i < span; ++i)
        out.push_back(first + i + 1);
    return out;
}

QCoro::Task<> AggregationLogsModel::read()
{
    QPointer<AggregationLogsModel> self(this);
    // A copy, so a filter or page change during the wait does not alter the request under way.
    const SyncLogRequest query = _query;
    ToolResult<SyncLogResponse> page = co_await _tool->getLogs(query);
    if (!self)
        co_return;
    if (page) {
        _page = std::move(*page.value);
        // A page is ten lines whatever the tool sends: the dialog formats
        // and paints only those.
        if (_page.logs.size() > size_t(pageSize))
            _page.logs.resize(size_t(pageSize));
        _failure.clear();
    } else {
        _page = SyncLogResponse{};
        _failure = page.failure;
    }
    _pageCount = pagesFor(_page.totalResult);
}

QCoro::Task<> AggregationLogsModel::loadLogs()
{
    QPointer<AggregationLogsModel> self(this);
    _query.offset = 0;
    co_await read();
    if (!self)
        co_return;
    _current = 0;
    emit changed();
}

QCoro::Task<> AggregationLogsModel::previous()
{
    if (_current <= 0)
        co_return;
    QPointer<AggregationLogsModel> self(this);
    --_current;
    _query.offset = _current * pageSize;
    co_await read();
    if (self)
        emit changed();
}

QCoro::Task<> AggregationLogsModel::next()
{
    // With no pages the limit is -1, so an empty log stops here too.
    if (_current >= _pageCount - 1)
        co_return;
    QPointer<AggregationLogsModel> self(this);
    ++_current;
    _query.offset = _current * pageSize;
    co_await read();
    if (self)
        emit changed();
}

QCoro::Task<> AggregationLogsModel::goTo(qint64 n)
{
    if (n < 1)
        co_return;
    QPointer<AggregationLogsModel> self(this);
    _query.offset = (n - 1) * pageSize;
    co_await read();
    if (!self)
        co_return;
    _current = n - 1;
    emit changed();
}

QCoro::Task<> AggregationLogsModel::toggle(QString operation)
{
    QPointer<AggregationLogsModel> self(this);
    if (_query.operationType.contains(operation))
        _query.operationType.removeAll(operation);
    else
        _query.operationType.append(operation);
    // An offset from the old filter could lie past the end of the newly filtered list.
    _query.offset = 0;
    co_await read();
    if (!self)
        co_return;
    _current = 0;
    emit changed();
}
