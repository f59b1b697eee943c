/*
 * Draws a running import and turns clicks on its one button into requests to the run.
 * ImportFileDialogState holds the facts; the list model, the delegate and the dialog read them
 * through the same pointer and add little more than the turn of the ring and whether the run was
 * started. The state's changed signal leads to rebuild(), which sets title, bar, rows, list
 * height, button and timer together. Between those signals the timer turns the ring by repainting
 * one row. The constructor only shows the waiting state; start() sets the run going.
 */
#include "app/transfer/import_file_dialog.h"

#include "app/kit/navigator.h"
#include "app/transfer/import_file_dialog_state.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// With the one-pixel separator a plain row is 45 high, the rowHeight from which the state computes
// its scroll offsets; the two have to change together.
constexpr int lineHeight = 44;
constexpr int sidePadding = 20;
constexpr int resultArea = 104;
const QColor grey(0x8E, 0x8E, 0x93);
const QColor lightGrey(0xAE, 0xAE, 0xB2);
const QColor separator(0xE5, 0xE5, 0xEA);

QString busyText() { return QCoreApplication::translate("ImportFileDialog", "Importing…"); }
} // namespace

// ---------------------------------------------------------------- rows

ImportFileListModel::ImportFileListModel(ImportFileDialogState *state, QObject *parent)
    : QAbstractListModel(parent), _state(state)
{
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int ImportFileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_state->files.size());
}

QVariant ImportFileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_state->files.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return _state->files.at(index.row()).name;
    if (role == Qt::AccessibleDescriptionRole) {
        // A null slot means that this file's import has not ended. Only the current one is then
        // described as busy, and none is once the run is over.
        const ImportResultPtr &result = _state->success[size_t(index.row())];
        if (!result)
            return index.row() == _state->current && !_state->canceled ? busyText() : QString();
        return result->isSuccess() ? QString() : result->message.value_or(QString());
    }
    return {};
}

// The state's file list is const, so rows never come or go; the layout signals are enough to make
// the view ask sizeHint() again.
void ImportFileListModel::refresh()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

ImportFileDelegate::ImportFileDelegate(ImportFileDialogState *state, QObject *parent)
    : QStyledItemDelegate(parent), _state(state)
{
}

// Must match what paint() draws: 44 pixels for the name, another 44 for the message of a failure
// and 1 for the separator, so 45 or 89 in total.
QSize ImportFileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ImportResultPtr &result = _state->success[size_t(index.row())];
    const int failedLine = result && !result->isSuccess() ? lineHeight : 0;
    return QSize(option.rect.width(), lineHeight + failedLine + 1);
}

void ImportFileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for several rows, so the font, pen and render hint set here are
    // put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    painter->fillRect(rect, Qt::white);
    const int row = index.row();
    const ImportResultPtr &result = _state->success[size_t(row)];
    // In a row 460 pixels wide this line is 420; the right 104 belong to the result and, after a
    // gap of 8, the name gets 308.
    const QRect line(rect.left() + sidePadding, rect.top(), rect.width() - sidePadding * 2, lineHeight);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 here and in the icon's
    // position.
    const QRect right(line.right() - resultArea + 1, line.top(), resultArea, lineHeight);

    QFont font = option.font;
    font.setPixelSize(17);
    painter->setFont(font);
    painter->setPen(Qt::black);
    const QRect nameRect(line.left(), line.top(), line.width() - resultArea - 8, lineHeight);
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(font).elidedText(_state->files.at(row).name, Qt::ElideRight, nameRect.width()));

    if (result) {
        const QPixmap icon(result->isSuccess() ? QStringLiteral(":/icons/icon_import_succeed.png")
                                               : QStringLiteral(":/icons/icon_import_failed.png"));
        const QRect iconRect(right.right() - 28 + 1, right.center().y() - 14, 28, 28);
        painter->drawPixmap(iconRect, icon);
    } else if (row == _state->current && !_state->canceled) {
        // The busy indicator, in grey: the ring turns while the file is
        // unpacked and fills as it is copied.
        const QRectF ring(right.left() + 1, right.center().y() - 9 + 1, 16, 16);
        painter->setPen(QPen(grey, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, so 90 *
        // 16 is the top and a negative span runs clockwise: 25 percent gives -1440, a quarter
        // turn. At 0 percent an arc of fixed length, 270 degrees, is turned by angle instead.
        if (_state->percent > 0)
            painter->drawArc(ring, 90 * 16, -int(360 * 16 * _state->percent / 100.0));
        else
            painter->drawArc(ring, -angle * 16, 270 * 16);
        QFont busy = font;
        // QRectF::right() is left plus width, unlike QRect's: the ring ends 17 pixels into the
        // result area, the text starts at 22 and has 82 pixels up to the edge.
        const QRect textRect(int(ring.right()) + 1 + 4, right.top(), right.right() - int(ring.right()) - 4, lineHeight);
        // Scaled down until it fits beside the ring.
        while (QFontMetrics(busy).horizontalAdvance(busyText()) > textRect.width() && busy.pixelSize() > 8)
            busy.setPixelSize(busy.pixelSize() - 1);
        painter->setFont(busy);
        painter->setPen(grey);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, busyText());
    }
    if (result && !result->isSuccess()) {
        QFont small = option.font;
        small.setPixelSize(12);
        small.setWeight(QFont::Light);
        painter->setFont(small);
        painter->setPen(lightGrey);
        const QRect messageRect(line.left(), line.bottom() + 1, line.width(), lineHeight);
        // At most two lines, the second cut with an ellipsis.
        const QFontMetrics metrics(small);
        const QString message = result->message.value_or(QString());
        QString first = message;
        QString second;
        // The number of leading characters that fit on the first line, found by dropping them from
        // the end one at a time. The cut may fall inside a word; the remainder goes to the second
        // line.
        const int fit = metrics.horizontalAdvance(message) <= messageRect.width() ? int(message.size()) : [&] {
            int n = int(message.size());
            while (n > 0 && metrics.horizontalAdvance(message.left(n)) > messageRect.width())
                --n;
            return n;
        }();
        if (fit < message.size()) {
            first = message.left(fit);
            second = metrics.elidedText(message.mid(fit), Qt::ElideRight, messageRect.width());
        }
        // The one or two lines are centred in the 44 pixels: with a font height of 15, two lines
        // start 7 below the top and a single one 14 below it.
        const int h = metrics.height();
        const int top = messageRect.top() + (lineHeight - h * (second.isEmpty() ? 1 : 2)) / 2;
        painter->drawText(QRect(messageRect.left(), top, messageRect.width(), h), Qt::AlignLeft, first);
        if (!second.isEmpty())
            painter->drawText(QRect(messageRect.left(), top + h, messageRect.width(), h), Qt::AlignLeft, second);
    }
    // The separator, indented like the text.
    if (row + 1 < int(_state->files.size()))
        painter->fillRect(QRect(rect.left() + sidePadding, rect.bottom(), rect.width() - sidePadding, 1), separator);
    painter->restore();
}

// ---------------------------------------------------------------- dialog

ImportFileDialog::ImportFileDialog(QList<PickedFile> files, QWidget *parent)
    : BaseDialog(dialogWidth, dialogHeight, QColor(greyBackground), false, parent)
{
    setObjectName(QStringLiteral("importFileDialog"));
    // Created before the model and the delegate, which keep this pointer. The parameter is moved
    // away here, so the code below reads _state->files.
    _state = new ImportFileDialogState(std::move(files), this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleBar = new QFrame;
    titleBar->setFixedHeight(52);
    titleBar->setStyleSheet(QStringLiteral("background: white;"));
    auto *titleRow = new QVBoxLayout(titleBar);
    titleRow->setContentsMargins(12, 0, 12, 0);
    _title = new QLabel;
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600; color: black;"));
    titleRow->addWidget(_title);
    column->addWidget(titleBar);

    _bar = new QProgressBar;
    _bar->setFixedHeight(1);
    _bar->setTextVisible(false);
    // Qt shows an endless busy bar for a range of 0 to 0, so an empty list gets a maximum of 1.
    _bar->setRange(0, qMax(1, int(_state->files.size())));
    _bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                       "QProgressBar::chunk { background: #34C759; }"));
    column->addWidget(_bar);

    auto *label = new QLabel(tr("Question List"));
    label->setStyleSheet(QStringLiteral("font-size: 13px; color: #8E8E93;"));
    label->setContentsMargins(sidePadding, 10, sidePadding, 6);
    column->addWidget(label);

    _model = new ImportFileListModel(_state, this);
    _delegate = new ImportFileDelegate(_state, this);
    _list = new QListView;
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    // Ten plain rows of 45 less the last separator; rebuild() applies the same limit.
    _list->setMaximumHeight(449);
    _list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    column->addWidget(_list);
    column->addStretch(1);

    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #E5E5EA;"));
    column->addWidget(rule);
    column->addSpacing(21);
    _button = new QPushButton;
    _button->setFixedHeight(48);
    // Reached with Tab: a key pressed as the dialog appears stops nothing.
    _button->setAutoDefault(false);
    column->addWidget(_button);
    setContent(content);

    _spin = new QTimer(this);
    _spin->setInterval(50);
    connect(_spin, &QTimer::timeout, this, [this] {
        // 18 degrees every 50 ms make a full turn in one second. Once current is past the last
        // file the index is invalid and nothing is repainted.
        _delegate->angle = (_delegate->angle + 18) % 360;
        const QModelIndex index = _model->index(_state->current);
        if (index.isValid())
            _list->update(index);
    });
    // press() either asks the run to stop or, after its end, answers that the dialog may close;
    // accept() waits for that answer.
    connect(_button, &QPushButton::clicked, this, [this] {
        if (_state->press())
            accept();
    });
    connect(_state, &ImportFileDialogState::changed, this, &ImportFileDialog::rebuild);
    connect(_state, &ImportFileDialogState::scrollTo, this, [this](int offset) {
        // No start value is set, so the animation begins where the scroll bar stands; the scroll
        // bar itself limits an offset beyond its range.
        auto *animation = new QPropertyAnimation(_list->verticalScrollBar(), "value", this);
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::Linear);
        animation->setEndValue(offset);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
    // Comes last because it uses the widgets, the model, the delegate and the timer created above.
    rebuild();
}

// Runs on each changed signal, so also on each step of a file's progress. It derives what it shows
// from the state afresh and needs nothing from the call before.
void ImportFileDialog::rebuild()
{
    _title->setText(tr("Import Book") + QStringLiteral(" (")
                    + QString::number(_state->succeed) + QLatin1Char('/') + QString::number(_state->files.size())
                    + QLatin1Char(')'));
    // Counts successes, not files handled: with one failure among three files the bar ends at 2 of
    // 3.
    _bar->setValue(_state->succeed);
    _model->refresh();
    // The list is as high as its rows, up to ten of them.
    int rows = 0;
    // Measured through the delegate, so the message lines count: two plain rows and a failed one
    // give 45 + 45 + 89 = 179.
    for (int i = 0; i < _model->rowCount(); ++i)
        rows += _list->sizeHintForRow(i);
    _list->setFixedHeight(qMin(449, rows));
    // Square, white, across the dialog; only the text says the state.
    auto look = [this](const QString &text, bool enabled, const char *colour) {
        _button->setText(text);
        _button->setEnabled(enabled);
        _button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 0;"
                                              " font-size: 17px; color: %1; }")
                                   .arg(QLatin1String(colour)));
    };
    switch (_state->phase()) {
    case ImportFileDialogState::Phase::Running:
        look(tr("Cancel Import"), true, "#FF3B30");
        break;
    case ImportFileDialogState::Phase::Stopping:
        look(tr("Cancel Import") + QStringLiteral("……"), false, "#8E8E93");
        break;
    case ImportFileDialogState::Phase::Finished:
        look(tr("Done"), true, "#007AFF");
        break;
    }
    // The phase is already Running before start(), so _started is what keeps the timer off until
    // then. Stopping still counts as busy, since the current file is finished first.
    const bool busy = _started && _state->phase() != ImportFileDialogState::Phase::Finished;
    if (busy && !_spin->isActive())
        _spin->start();
    else if (!busy)
        _spin->stop();
}

// A second call does nothing, so the files are not imported twice.
void ImportFileDialog::start()
{
    if (_started)
        return;
    // Set before rebuild(), which starts the timer only when it finds this true.
    _started = true;
    rebuild();
    // Not awaited: progress and the end of the run arrive through the state's signals.
    fireAndForget(_state->generateFile());
}

QCoro::Task<> ImportFileDialog::open(QList<PickedFile> files, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new ImportFileDialog(std::move(files));
    // The run goes on beside the dialog; this task waits for showDialog() alone.
    dialog->start();
    co_await nav->showDialog(dialog, dialog->routeOptions());
}
