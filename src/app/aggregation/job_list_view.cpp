/*
 * Draws a scrolling list of job cards by hand and turns left clicks on the drawn controls into a
 * signal. rebuild() flattens the model's jobs into rows at fixed content positions, and painting,
 * hit testing and partRect() combine those rows with the scroll value. Painting and clicking both
 * take a control's rectangle from partIn(), so what is drawn is what reacts. Rows hold indexes
 * into the model's settings, not copies, so rebuild() must run after jobs or entries change and
 * before the next paint or click.
 */
#include "app/aggregation/job_list_view.h"

#include "app/aggregation/aggregation_look.h"
#include "app/kit/controls/control_icon.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr int side = 16;
constexpr int button = 28;
constexpr int intervalWidth = 150;


} // namespace

void JobListView::drawIcon(QPainter &p, const QRect &rect, const QString &resource, const QColor &colour)
{
    // Each drawn icon is an SVG read and rendered: a screenful of cards
    // draws some forty, so each is made once and kept.
    const QString key = resource + QLatin1Char('|') + colour.name(QColor::HexArgb);
    // The colour is part of the key, so one SVG drawn in two colours has two entries.
    auto it = _icons.find(key);
    if (it == _icons.end())
        it = _icons.emplace(key, controlIcon(resource, 24, colour)).first;
    // Centres the 24 pixel icon: in a 28 pixel rectangle the offset is (28 - 24) / 2 = 2.
    p.drawPixmap(rect.topLeft() + QPoint((rect.width() - 24) / 2, (rect.height() - 24) / 2), it->second);
}

JobListView::JobListView(const AggregationSettingsModel *model, QWidget *parent)
    : QAbstractScrollArea(parent), _model(model)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // paintEvent() fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    // The bar counts pixels, and Qt's default step of 1 would barely move the list.
    verticalScrollBar()->setSingleStep(24);
    rebuild();
}

QString JobListView::intervalLabel(int minutes)
{
    // Each label is a whole literal so that Qt's translation tools can extract it; a value such as
    // 45 falls through to the numbered form.
    switch (minutes) {
    case 5:
        return QCoreApplication::translate("JobListView", "Every 5 Mins");
    case 10:
        return QCoreApplication::translate("JobListView", "Every 10 Mins");
    case 30:
        return QCoreApplication::translate("JobListView", "Every 30 Mins");
    case 60:
        return QCoreApplication::translate("JobListView", "Every 1 Hour");
    case 1440:
        return QCoreApplication::translate("JobListView", "Every 24 Hour");
    default:
        // An interval the tool holds but the program does not offer.
        return QCoreApplication::translate("JobListView", "Every %1 Mins").arg(minutes);
    }
}

// Stacks the rows from the top in content coordinates, which do not depend on scrolling. A job
// with two folders gets its header at 0 and entries at 88 and 156; the next card starts at 156 +
// 68 + 10 = 234. The tops therefore ascend, which the binary searches in rowAt() and paintEvent()
// rely on.
void JobListView::rebuild()
{
    _rows.clear();
    int y = 0;
    const auto &jobs = _model->settings();
    _rows.reserve(jobs.size() * 2);
    for (size_t j = 0; j < jobs.size(); ++j) {
        _rows.push_back(Row{int(j), -1, y, headerHeight});
        y += headerHeight;
        for (size_t e = 0; e < jobs[j].entries.size(); ++e) {
            _rows.push_back(Row{int(j), int(e), y, entryHeight});
            y += entryHeight;
        }
        y += cardGap;
    }
    _height = y;
    // The range ends at 0 when everything fits. Setting it also clamps the current value, so a
    // list that got shorter is not left scrolled past its end.
    verticalScrollBar()->setRange(0, std::max(0, _height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

// Row tops do not depend on the width, so only the scroll range and page step are refreshed;
// widths are read from the viewport when a rectangle is needed.
void JobListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    verticalScrollBar()->setRange(0, std::max(0, _height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect JobListView::rowRect(const Row &row) const
{
    return QRect(0, row.top - verticalScrollBar()->value(), viewport()->width(), row.height);
}

// Lays the controls out leftwards from the row's right edge. In a header 800 wide, right() is 799,
// so delete starts at 799 - 16 - 28 = 755, run at 711, add at 667 and the interval box at 493. A
// part that this kind of row does not have gives a null rectangle, which mouseReleaseEvent() uses
// to skip it.
QRect JobListView::partIn(const QRect &row, Part part, bool header) const
{
    const int y = row.center().y() - button / 2;
    int right = row.right() - side;
    if (header) {
        const QRect del(right - button, y, button, button);
        const QRect run(del.left() - 16 - button, y, button, button);
        const QRect add(run.left() - 16 - button, y, button, button);
        const QRect interval(add.left() - 24 - intervalWidth, row.center().y() - 16, intervalWidth, 32);
        switch (part) {
        case Part::Delete:
            return del;
        case Part::Run:
            return run;
        case Part::AddFolder:
            return add;
        case Part::Interval:
            return interval;
        default:
            return {};
        }
    }
    // Folder rows are drawn in a box inset by 12, so their buttons move in by the same amount.
    right -= 12;
    const QRect del(right - button, y, button, button);
    const QRect edit(del.left() - 16 - button, y, button, button);
    if (part == Part::DeleteFolder)
        return del;
    if (part == Part::EditFolder)
        return edit;
    return {};
}

int JobListView::rowAt(int y) const
{
    const int content = y + verticalScrollBar()->value();
    // Finds the first row starting below the point, then steps back to the one that starts at or
    // above it.
    auto it = std::upper_bound(_rows.begin(), _rows.end(), content, [](int v, const Row &r) { return v < r.top; });
    if (it == _rows.begin())
        return -1;
    --it;
    // The point may lie in the gap under a card. With a header alone at 0 to 87 and the next card
    // at 98, content position 90 steps back to the first header but is past its end, so it belongs
    // to no row.
    if (content >= it->top + it->height)
        return -1;
    return int(it - _rows.begin());
}

// Gives a null rectangle when no row matches the id and entry; a job that has no id yet never
// matches.
QRect JobListView::partRect(qint64 jobId, Part part, int entry)
{
    const auto &jobs = _model->settings();
    for (const Row &row : _rows) {
        if (jobs[size_t(row.job)].id != jobId || row.entry != entry)
            continue;
        QScrollBar *bar = verticalScrollBar();
        // A row that is partly hidden is scrolled to the top before rowRect() is called, because
        // rowRect() reads the scroll value.
        if (row.top < bar->value() || row.top + row.height > bar->value() + viewport()->height())
            bar->setValue(row.top);
        return partIn(rowRect(row), part, entry < 0);
    }
    return {};
}

// Each book's picture is made at its first paint and kept for the life of the view, so scrolling
// does not make it again.
QPixmap JobListView::coverOf(const QString &bookId)
{
    if (auto it = _covers.find(bookId); it != _covers.end())
        return it->second;
    QPixmap picture = AggregationLook::cover(_model->bookOf(bookId), QSize(52, 39));
    _covers[bookId] = picture;
    return picture;
}

void JobListView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), AggregationLook::pageBackground());
    if (_rows.empty())
        return;
    int i = std::max(0, rowAt(0));
    // The top edge can fall in the gap between cards, where rowAt() finds nothing. Then the first
    // row ending below that edge is taken: scrolled to 90 in the example of rowAt(), that is the
    // header at 98.
    if (rowAt(0) < 0) {
        const int top = verticalScrollBar()->value();
        i = int(std::lower_bound(_rows.begin(), _rows.end(), top,
                                 [](const Row &r, int v) { return r.top + r.height <= v; })
                - _rows.begin());
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (; i < int(_rows.size()); ++i) {
        const QRect rect = rowRect(_rows[size_t(i)]);
        // Rows ascend, so every later one is out of sight too.
        if (rect.top() > viewport()->height())
            break;
        if (_rows[size_t(i)].entry < 0)
            paintHeader(p, _rows[size_t(i)], rect);
        else
            paintEntry(p, _rows[size_t(i)], rect);
    }
}

void JobListView::paintHeader(QPainter &p, const Row &row, const QRect &rect)
{
    const SyncConfig &job = _model->settings()[size_t(row.job)];
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const bool alone = job.entries.empty();
    p.drawRoundedRect(rect, 4, 4);
    // With folder rows below, the lower half is filled square so that the header joins them
    // without rounded corners in between.
    if (!alone)
        p.fillRect(rect.adjusted(0, rect.height() / 2, 0, 0), Qt::white);
    const QRect cover(rect.left() + side, rect.center().y() - 19, 52, 39);
    p.drawPixmap(cover, coverOf(job.targetBookUUID));
    p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(cover), 2, 2);

    const QRect interval = partIn(rect, Part::Interval, true);
    QFont label;
    label.setPixelSize(15);
    const QString schedule = QCoreApplication::translate("JobListView", "Polling schedule");
    // On a narrow window the book's name keeps its room and the label goes.
    const int nameLeftEdge = rect.left() + side + 52 + 12;
    int labelWidth = QFontMetrics(label).horizontalAdvance(schedule);
    // At 800 wide the interval box starts at 493 and the name at 80, leaving 493 - 12 - 16 - 80 =
    // 385, so a label of up to 225 still leaves the name 160. At 600 wide the box starts at 293
    // and only 25 would be left for the label, so it is dropped.
    if (interval.left() - 12 - labelWidth - 16 - nameLeftEdge < 160)
        labelWidth = 0;
    // Without a label this shrinks to nothing at the interval box, and the name may run up to 16
    // before it.
    const QRect labelRect(interval.left() - (labelWidth ? 12 + labelWidth : 0), rect.top(), labelWidth, rect.height());
    QFont name;
    name.setPixelSize(17);
    name.setWeight(QFont::DemiBold);
    p.setFont(name);
    p.setPen(QColor(0x22, 0x22, 0x22));
    const int nameLeft = cover.right() + 12;
    const int nameWidth = std::max(0, labelRect.left() - 16 - nameLeft);
    p.drawText(QRect(nameLeft, rect.top(), nameWidth, rect.height()), Qt::AlignVCenter,
               QFontMetrics(name).elidedText(_model->bookName(job.targetBookUUID), Qt::ElideRight, nameWidth));
    p.setFont(label);
    p.setPen(QColor(0x66, 0x66, 0x66));
    if (labelWidth > 0)
        p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignRight, schedule);

    p.setPen(QPen(QColor(0xCF, 0xD8, 0xE1), 1));
    p.setBrush(Qt::white);
    // The half pixel inset puts the one pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    p.drawRoundedRect(QRectF(interval).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(AggregationLook::blue());
    p.drawText(interval.adjusted(10, 0, -28, 0), Qt::AlignVCenter, intervalLabel(job.syncInterval));
    drawIcon(p, QRect(interval.right() - 28, interval.top() + 2, 28, 28), QStringLiteral(":/icons/chevron_down.svg"));

    drawIcon(p, partIn(rect, Part::AddFolder, true), QStringLiteral(":/icons/folder.svg"), AggregationLook::blue());
    drawIcon(p, partIn(rect, Part::Run, true), QStringLiteral(":/icons/refresh.svg"), AggregationLook::blue());
    drawIcon(p, partIn(rect, Part::Delete, true), QStringLiteral(":/icons/delete.svg"), QColor(0xE5, 0x39, 0x35));
}

void JobListView::paintEntry(QPainter &p, const Row &row, const QRect &rect)
{
    const SyncConfig &job = _model->settings()[size_t(row.job)];
    const SyncConfigEntry &entry = job.entries[size_t(row.entry)];
    const bool last = size_t(row.entry) + 1 == job.entries.size();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The last folder row closes the card: its lower corners are round and its upper half is
    // squared to meet the row above.
    if (last) {
        p.drawRoundedRect(rect, 4, 4);
        p.fillRect(rect.adjusted(0, 0, 0, -rect.height() / 2), Qt::white);
    } else {
        p.fillRect(rect, Qt::white);
    }
    const QRect box = rect.adjusted(12, 4, -12, -4);
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(box, 4, 4);
    drawIcon(p, QRect(box.left() + 8, box.center().y() - 14, 28, 28), QStringLiteral(":/icons/folder.svg"));
    const QRect edit = partIn(rect, Part::EditFolder, false);
    QFont f;
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(QColor(0x22, 0x22, 0x22));
    const int x = box.left() + 48;
    // The path stops 16 before the edit button, and a very narrow window gives 0 rather than a
    // negative width.
    const int w = std::max(0, edit.left() - 16 - x);
    // The tool's text: drawn as it is, never opened.
    p.drawText(QRect(x, box.top(), w, box.height()), Qt::AlignVCenter,
               QFontMetrics(f).elidedText(entry.sourceFolder, Qt::ElideMiddle, w));
    drawIcon(p, edit, QStringLiteral(":/icons/edit.svg"));
    drawIcon(p, partIn(rect, Part::DeleteFolder, false), QStringLiteral(":/icons/delete.svg"), QColor(0xE5, 0x39, 0x35));
}

void JobListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int index = rowAt(pos.y());
    if (index < 0)
        return;
    const Row &row = _rows[size_t(index)];
    const QRect rect = rowRect(row);
    const std::optional<qint64> id = _model->settings()[size_t(row.job)].id;
    // The signal names a job by its id, so a job without one cannot be reported and the click is
    // ignored.
    if (!id)
        return;
    const bool header = row.entry < 0;
    const Part parts[] = {Part::Interval, Part::AddFolder, Part::Run, Part::Delete, Part::EditFolder, Part::DeleteFolder};
    for (Part part : parts) {
        const QRect r = partIn(rect, part, header);
        if (!r.isNull() && r.contains(pos)) {
            // The corner is passed in screen coordinates, so a receiver can place a popup under
            // the control. A directly connected slot may call rebuild(), which clears _rows and
            // invalidates the row reference, so nothing may use it after the signal.
            emit activated(*id, part, row.entry, viewport()->mapToGlobal(r.bottomLeft()));
            return;
        }
    }
}
