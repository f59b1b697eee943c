#pragma once

#include "aggregation/aggregation_settings_model.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPixmap>

#include <map>
#include <vector>

// The job cards of the settings page, painted row by row: a header row per
// job and a row per source folder. Only the rows in sight are painted, and
// a tap is told by the job's id (never by a position, which may be stale
// by the time an answer comes).
class JobListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Part { None, Interval, AddFolder, Run, Delete, EditFolder, DeleteFolder };
    static constexpr int headerHeight = 88;
    static constexpr int entryHeight = 68;
    static constexpr int cardGap = 10;

    explicit JobListView(const AggregationSettingsModel *model, QWidget *parent = nullptr);

    // Lays the rows out again from the model.
    void rebuild();
    // The rectangle of a part of a job's card, in viewport coordinates
    // (scrolled into view first); entry counts from 0 for folder rows.
    QRect partRect(qint64 jobId, Part part, int entry = -1);
    // Labels of the intervals, in the order offered.
    static QString intervalLabel(int minutes);

signals:
    void activated(qint64 jobId, JobListView::Part part, int entry, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Row {
        int job;
        int entry; // -1: the header
        int top;
        int height;
    };
    QRect rowRect(const Row &row) const;
    QRect partIn(const QRect &row, Part part, bool header) const;
    int rowAt(int y) const;
    void paintHeader(QPainter &p, const Row &row, const QRect &rect);
    void paintEntry(QPainter &p, const Row &row, const QRect &rect);
    QPixmap coverOf(const QString &bookId);
    void drawIcon(QPainter &p, const QRect &rect, const QString &resource,
                  const QColor &colour = QColor(0x55, 0x55, 0x55));

    const AggregationSettingsModel *_model;
    std::vector<Row> _rows;
    int _height = 0;
    std::map<QString, QPixmap> _covers;
    std::map<QString, QPixmap> _icons;
};
