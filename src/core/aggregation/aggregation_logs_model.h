#pragma once

#include "books/book.h"
#include "net/aggregation/aggregation_tool_service.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <vector>

// The log dialog's state: the query (changed in place by the filter and the
// paging), the page last read and the paging. The tool's total is not
// trusted to be small: the page count is only a number, and the paging bar
// shows a window of page numbers around the current one.
class AggregationLogsModel : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 10;
    // How many page numbers the bar shows at most, the current one among them.
    static constexpr int shownNumbers = 9;

    AggregationLogsModel(std::shared_ptr<AggregationToolService> tool, SyncLogRequest query,
                         QObject *parent = nullptr);

    const SyncLogRequest &query() const { return _query; }
    const SyncLogResponse &page() const { return _page; }
    qint64 pageCount() const { return _pageCount; }
    qint64 currentPage() const { return _current; }
    QString lastFailure() const { return _failure; }

    // The page numbers (from 1) the bar shows: a window of at most
    // shownNumbers around the current page.
    std::vector<qint64> shownPages() const;

    QCoro::Task<> loadLogs();
    QCoro::Task<> previous();
    QCoro::Task<> next();
    // Page n, counted from 1.
    QCoro::Task<> goTo(qint64 n);
    // Adds the operation to the filter or takes it out; back to page 1.
    QCoro::Task<> toggle(QString operation);

    static qint64 pagesFor(qint64 total);

signals:
    void changed();

private:
    QCoro::Task<> read();

    std::shared_ptr<AggregationToolService> _tool;
    SyncLogRequest _query;
    SyncLogResponse _page;
    qint64 _pageCount = 0;
    qint64 _current = 0;
    QString _failure;
};
