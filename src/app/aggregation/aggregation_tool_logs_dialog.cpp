/*
 * Shows the tool's log as a table with filter boxes above it and page buttons below. The query,
 * the current page and its lines live in the logs model; the dialog only passes on clicks and
 * draws what the model holds. Each click starts a request on the model, and the model's changed
 * signal runs redraw(), which sets the ticks, turns the lines into texts and builds the page
 * buttons anew. The lookups at the end report what the last redraw() left on screen.
 */
#include "app/aggregation/aggregation_tool_logs_dialog.h"

#include "aggregation/aggregation_logs_model.h"
#include "app/aggregation/aggregation_look.h"
#include "base/async.h"

#include <QCheckBox>
#include <QFrame>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The names as the query and the log lines carry them; getLogOperation() turns them into words for
// the user. Their order is that of the filter boxes.
const char *const operations[] = {"Start", "Add", "Update", "Delete"};

struct Column {
    const char *title;
    int width;
};
// The titles are only marked for translation here and are translated when the dialog is built. The
// widths add up to 700: the columns start at 24, 224, 324, 524 and 624 and end at 724, where the
// header band of a table 740 wide ends too.
const Column columns[] = {{QT_TRANSLATE_NOOP("AggregationToolLogsDialog", "Time"), 200},
                          {QT_TRANSLATE_NOOP("AggregationToolLogsDialog", "Operation"), 100},
                          {QT_TRANSLATE_NOOP("AggregationToolLogsDialog", "Source Folder"), 200},
                          {QT_TRANSLATE_NOOP("AggregationToolLogsDialog", "Book"), 100},
                          {QT_TRANSLATE_NOOP("AggregationToolLogsDialog", "Section"), 100}};

} // namespace

QString AggregationToolLogsDialog::formatTime(const QDateTime &time)
{
    // A numeric date with the whole year, then the hour and the minute, in
    // the locale's order. The C locale (no language chosen) writes the month
    // as a word and the seconds: the English of the United States stands in.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // For the United States M/d/yy becomes M/d/yyyy; a pattern such as d MMM yyyy becomes d M
    // yyyy.
    QString date = locale.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QLatin1String("yyyy")))
        date.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    date.replace(QRegularExpression(QStringLiteral("M{3,}")), QStringLiteral("M"));
    QString clock = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds, so HH:mm:ss becomes HH:mm.
    clock.remove(QRegularExpression(QStringLiteral("[:.]s+")));
    // Date and time are taken as the value holds them, with no change of time zone.
    return locale.toString(time.date(), date) + QLatin1Char(' ') + locale.toString(time.time(), clock);
}

namespace {


// The log table, painted: a page is ten lines, made anew with every read.
class LogTable : public QWidget {
public:
    // A cell's place in its row is its place in columns. Whoever sets these fields has to call
    // update() afterwards, as setting them does not repaint the table.
    QList<QStringList> rows;
    QStringList titles;
    QString empty;
    // Why the page is empty when the read failed (the tool stopped, say):
    // "No logs" alone would read as a tool with nothing to report.
    QString failure;

    explicit LogTable(QWidget *parent = nullptr) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(14);
        if (rows.isEmpty()) {
            QFont big = font();
            big.setPixelSize(22);
            p.setFont(big);
            p.setPen(QColor(0x8E, 0x8E, 0x93));
            p.drawText(rect(), Qt::AlignCenter, empty);
            if (!failure.isEmpty()) {
                p.setFont(f);
                p.setPen(QColor(0xB3, 0x26, 0x1E));
                // Starts 22 below the middle to leave room for the message there: at a height of
                // 400 it runs from 222 to 400.
                const QRect below(16, height() / 2 + 22, width() - 32, height() / 2 - 22);
                // The failure is a text of ours, drawn plainly and wrapped.
                p.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, failure);
            }
            return;
        }
        const int left = 24;
        QRect header(16, 0, width() - 32, 28);
        p.fillRect(header, QColor(244, 244, 244));
        QFont bold = f;
        bold.setWeight(QFont::DemiBold);
        p.setPen(QColor(0x22, 0x22, 0x22));
        auto drawCells = [&](const QStringList &cells, int top, int height, const QFont &font) {
            p.setFont(font);
            const QFontMetrics metrics(font);
            int x = left;
            // The 5 is the length of columns; further cells are left out, as reading on would go
            // past its end.
            for (int i = 0; i < cells.size() && i < 5; ++i) {
                const int w = columns[i].width;
                // Texts of the tool: drawn as they are, never as markup.
                p.drawText(QRect(x, top, w - 8, height), Qt::AlignVCenter | Qt::TextSingleLine,
                           metrics.elidedText(cells[i], Qt::ElideRight, w - 8));
                x += w;
            }
        };
        drawCells(titles, 0, 28, bold);
        // Ten rows of 32 under the 28 of the header end at 348. There is no scrolling, so rows
        // beyond the widget's height are cut off.
        int top = 28;
        for (const QStringList &row : rows) {
            drawCells(row, top, 32, f);
            p.fillRect(QRect(16, top + 31, width() - 32, 1), QColor(0xEE, 0xEE, 0xEE));
            top += 32;
        }
    }
};

} // namespace

AggregationToolLogsDialog::AggregationToolLogsDialog(std::shared_ptr<AggregationToolService> tool,
                                                     SyncLogRequest query, const AggregationSettingsModel *names,
                                                     QWidget *parent)
    : BaseDialog(740, 560, AggregationLook::dialogBackground(), true, parent), _names(names)
{
    _model = new AggregationLogsModel(std::move(tool), std::move(query), this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _close = new QPushButton(tr("Close"));
    _close->setFlat(true);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setStyleSheet(QStringLiteral("font-size: 18px; color: #0078FF; padding: 6px;"));
    TitleBarLook look;
    look.barStyle = QStringLiteral("background: white;");
    column->addWidget(dialogTitleBar(_close, new QLabel, nullptr, look));

    auto *filter = new QWidget;
    filter->setFixedHeight(68);
    filter->setStyleSheet(QStringLiteral("background: white;"));
    auto *filterRow = new QHBoxLayout(filter);
    filterRow->setContentsMargins(16, 0, 16, 0);
    filterRow->setSpacing(12);
    auto *filterLabel = new QLabel(tr("Filter:"));
    filterLabel->setStyleSheet(QStringLiteral("font-size: 15px;"));
    filterRow->addWidget(filterLabel);
    for (const char *op : operations) {
        auto *box = new QCheckBox(getLogOperation(QString::fromLatin1(op)));
        // Holds the untranslated name, by which redraw() and filterBox() know the box whatever the
        // language.
        box->setProperty("operation", QString::fromLatin1(op));
        box->setCursor(Qt::PointingHandCursor);
        box->setStyleSheet(QStringLiteral(
            "QCheckBox { font-size: 15px; }"
            "QCheckBox::indicator { width: 18px; height: 18px; border: 1.5px solid #CFD8E1; border-radius: 3px; "
            "background: white; }"
            "QCheckBox::indicator:checked { border-color: #007CFF; image: url(:/icons/check.svg); }"));
        _filters.append(box);
        filterRow->addWidget(box);
        // clicked, not toggled: redraw() calls setChecked(), which can emit toggled and would then
        // change the query again.
        connect(box, &QCheckBox::clicked, this, [this, op] {
            fireAndForget(_model->toggle(QString::fromLatin1(op)));
        });
    }
    filterRow->addStretch(1);
    column->addWidget(filter);

    auto *table = new LogTable;
    for (const Column &c : columns)
        table->titles << QCoreApplication::translate("AggregationToolLogsDialog", c.title);
    table->empty = tr("No logs");
    _table = table;
    column->addWidget(_table, 1);

    _paging = new QWidget;
    _paging->setFixedHeight(78);
    _paging->setStyleSheet(QStringLiteral("QWidget { background: white; } QPushButton { border: none; color: black; } "
                                          "QPushButton[current=\"true\"] { background: #0078FF; color: white; "
                                          "border-radius: 4px; }"));
    _pagingLayout = new QHBoxLayout(_paging);
    _pagingLayout->setContentsMargins(16, 0, 16, 0);
    _pagingLayout->setSpacing(6);
    column->addWidget(_paging);
    setContent(content);

    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before the load, so that its answer is not missed. The first redraw() sets the
    // ticks and the table from the model as it stands before the logs arrive.
    connect(_model, &AggregationLogsModel::changed, this, &AggregationToolLogsDialog::redraw);
    redraw();
    fireAndForget(_model->loadLogs());
}

AggregationToolLogsDialog::~AggregationToolLogsDialog() = default;

// An operation of another name gives an empty string, so its cell in the table stays blank.
QString AggregationToolLogsDialog::getLogOperation(const QString &operation)
{
    if (operation == QLatin1String("Add"))
        return tr("Add");
    if (operation == QLatin1String("Delete"))
        return tr("Delete");
    if (operation == QLatin1String("Start"))
        return tr("Start");
    if (operation == QLatin1String("Update"))
        return tr("Update");
    return QString();
}

void AggregationToolLogsDialog::redraw()
{
    for (QCheckBox *box : std::as_const(_filters))
        box->setChecked(_model->query().operationType.contains(box->property("operation").toString()));

    _rows.clear();
    for (const SyncLog &line : _model->page().logs) {
        // Without names the ids of the book and the section are shown as they came.
        const QString book = _names ? _names->bookName(line.targetBookID) : line.targetBookID;
        const QString section = _names ? _names->sectionName(line.targetBookID, line.targetSectionID) : line.targetSectionID;
        _rows.append(QStringList{formatTime(line.time), getLogOperation(line.operation), line.sourceFileName, book, section});
    }
    // The constructor puts nothing but a LogTable in _table, so the casts hold.
    static_cast<LogTable *>(_table)->rows = _rows;
    static_cast<LogTable *>(_table)->failure = _model->lastFailure();
    _table->update();

    // takeAt() hands over the item, which is deleted here. Its widget waits for deleteLater(),
    // because redraw() may run inside the click of that very button. The stretches have no widget.
    while (QLayoutItem *item = _pagingLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These point at the buttons just given up, so they are emptied before the return for a log
    // without pages.
    _numbers.clear();
    _previous = nullptr;
    _next = nullptr;
    const qint64 count = _model->pageCount();
    if (count <= 0)
        return;
    _pagingLayout->addStretch(1);
    auto arrow = [this](const QString &icon, const QString &name, bool faint) {
        auto *b = new QPushButton;
        b->setFlat(true);
        b->setFixedSize(28, 28);
        b->setIcon(QIcon(icon));
        b->setIconSize(QSize(20, 20));
        b->setAccessibleName(name);
        b->setCursor(Qt::PointingHandCursor);
        // A faint arrow is dimmed but still enabled, so its tap reaches the model as well.
        if (faint) {
            auto *effect = new QGraphicsOpacityEffect(b);
            effect->setOpacity(0.2);
            b->setGraphicsEffect(effect);
        }
        _pagingLayout->addWidget(b);
        return b;
    };
    // Counted from 0, while the numbers on the buttons count from 1. On page 12 of 12 current is
    // 11: button 12 is marked and the forward arrow is faint, as 11 >= 12 - 1.
    const qint64 current = _model->currentPage();
    _previous = arrow(QStringLiteral(":/icons/back.svg"), tr("Previous page"), current == 0);
    connect(_previous, &QPushButton::clicked, this, [this] { fireAndForget(_model->previous()); });
    for (const qint64 n : _model->shownPages()) {
        auto *b = new QPushButton(QString::number(n));
        b->setFixedSize(n >= 100 ? 36 : 28, 28);
        b->setCursor(Qt::PointingHandCursor);
        b->setProperty("page", n);
        // Set before the button is first styled, so the bar's rule for the current page applies. A
        // later change would need the style applied again, which is spared here because the
        // buttons are new at each redraw().
        b->setProperty("current", n == current + 1);
        connect(b, &QPushButton::clicked, this, [this, n] { fireAndForget(_model->goTo(n)); });
        _numbers.append(b);
        _pagingLayout->addWidget(b);
    }
    _next = arrow(QStringLiteral(":/icons/forward.svg"), tr("Next page"), current >= count - 1);
    connect(_next, &QPushButton::clicked, this, [this] { fireAndForget(_model->next()); });
    _pagingLayout->addStretch(1);
}

QStringList AggregationToolLogsDialog::shownPageNumbers() const
{
    QStringList out;
    for (const QPushButton *b : _numbers)
        out << b->text();
    return out;
}

// Says only that no line is shown; whether a failed read is the reason, failureShown() tells.
bool AggregationToolLogsDialog::emptyShown() const { return _rows.isEmpty(); }

QString AggregationToolLogsDialog::failureShown() const
{
    // Empty while rows are shown, as paintEvent() draws the failure only in an empty table.
    return _rows.isEmpty() ? static_cast<const LogTable *>(_table)->failure : QString();
}

// Null for a page whose number is not on the bar. The button lasts only until the next redraw(),
// so the pointer should not be kept.
QPushButton *AggregationToolLogsDialog::pageButton(qint64 n) const
{
    for (QPushButton *b : _numbers)
        if (b->property("page").toLongLong() == n)
            return b;
    return nullptr;
}

QCheckBox *AggregationToolLogsDialog::filterBox(const QString &operation) const
{
    for (QCheckBox *box : _filters)
        if (box->property("operation").toString() == operation)
            return box;
    return nullptr;
}

QList<QStringList> AggregationToolLogsDialog::shownRows() const { return _rows; }
