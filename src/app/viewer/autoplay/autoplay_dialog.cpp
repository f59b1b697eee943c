/*
 * Lets the user choose which sections of a book play, for how long and whether they repeat, then
 * saves that choice and starts the run. The widgets hold no settings of their own: a click or an
 * edit goes to AutoplayDialogState, and its changed signal brings refresh(), which writes the
 * state back into the widgets. Rows and the state's offeredItems are matched by index, so
 * rebuildRows() has to run before refresh() can fill them.
 */
#include "app/viewer/autoplay/autoplay_dialog.h"

#include "app/kit/controls/action_button.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: #DDDDDD;"));
    return line;
}

// Digits and commas only; a comma makes the text no whole number, so it
// changes nothing.
QLineEdit *durationInput()
{
    auto *input = new QLineEdit;
    input->setFixedWidth(48);
    input->setAlignment(Qt::AlignCenter);
    // The pattern has to match the whole text, and the star lets the field be emptied while
    // typing. The hint below only suggests a keyboard; the validator does the filtering.
    input->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), input));
    input->setInputMethodHints(Qt::ImhDigitsOnly);
    return input;
}

// The face shows just a sign, so the tip also serves as the name for screen readers.
QToolButton *stepper(const QString &text, const QString &tip)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(28, 28);
    return button;
}

// Follows the navigator's height between 200 and 720: 600 stays 600, 150 becomes 200 and 1000
// becomes 720. Without a navigator there is nothing to measure and the full 720 is used.
int dialogHeight()
{
    if (!Navigator::hasInstance())
        return 720;
    return std::min(720, std::max(200, Navigator::instance()->height()));
}
} // namespace

AutoplayDialog::AutoplayDialog(BookPtr book, AutoPlayPorts host, QWidget *parent)
    : BaseDialog(712, dialogHeight(), QColor(Qt::white), true, parent),
      _state(new AutoplayDialogState(std::move(book), std::move(host), this))
{
    setObjectName(QStringLiteral("autoplayDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _close = new QPushButton(tr("Close"));
    _selection = new QPushButton;
    _play = new QPushButton(tr("Play"));
    _play->setObjectName(QStringLiteral("autoplayPlay"));
    for (QPushButton *b : {_close, _selection, _play}) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("color: #007AFF; font-size: 16px; padding: 6px 8px;"));
    }
    auto *left = new QWidget;
    auto *leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->addWidget(_close);
    leftRow->addWidget(_selection);
    TitleBarLook look;
    column->addWidget(dialogTitleBar(left, new QLabel(tr("Auto Play")), _play, look));
    column->addWidget(divider());

    auto *hint = new QLabel(tr("Please selection Sections to play automatically.\nTriple click at right bottom area on screen "
                                "to quit FullScreen mode. Press ESC key, if keyboard input is available"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #666666; padding: 10px 16px;"));
    column->addWidget(hint);

    // This label and the scroll area below both have stretch 1, but refresh() shows just one of
    // them, which then takes the free height.
    _empty = new QLabel(tr("No Playable Section in this Book."));
    _empty->setAlignment(Qt::AlignCenter);
    column->addWidget(_empty, 1);

    _settings = new QWidget;
    auto *settings = new QVBoxLayout(_settings);
    settings->setContentsMargins(16, 0, 16, 8);
    _repeat = new QCheckBox(tr("Repeat Play"));
    _same = new QCheckBox(tr("Set the same play duration for image sections"));
    settings->addWidget(_repeat);
    settings->addWidget(_same);
    // A widget of its own, so that refresh() can hide the field, its labels and both steppers in
    // one call.
    _durationRow = new QWidget;
    auto *durationRow = new QHBoxLayout(_durationRow);
    durationRow->setContentsMargins(0, 0, 0, 0);
    durationRow->addWidget(new QLabel(tr("Play Duration")));
    durationRow->addStretch(1);
    _general = durationInput();
    _general->setObjectName(QStringLiteral("generalDuration"));
    durationRow->addWidget(_general);
    durationRow->addWidget(new QLabel(tr("sec")));
    auto *minus = stepper(QStringLiteral("−"), tr("Shorter"));
    auto *plus = stepper(QStringLiteral("+"), tr("Longer"));
    durationRow->addWidget(minus);
    durationRow->addWidget(plus);
    settings->addWidget(_durationRow);
    auto *heading = new QLabel(tr("Select Play Sections").toUpper());
    heading->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 12px; padding-top: 10px;"));
    settings->addWidget(heading);
    column->addWidget(_settings);

    auto *scroll = new QScrollArea;
    _entries = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("autoplayRows"));
    rows->setStyleSheet(QStringLiteral("#autoplayRows { background: white; }"));
    _rowsLayout = new QVBoxLayout(rows);
    _rowsLayout->setContentsMargins(16, 0, 16, 8);
    _rowsLayout->setSpacing(0);
    // Has to stay the last item: rebuildRows() inserts before it, and it keeps a few rows at the
    // top.
    _rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    scroll->setObjectName(QStringLiteral("autoplayEntries"));
    column->addWidget(scroll, 1);
    setContent(content);

    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(_selection, &QPushButton::clicked, _state, &AutoplayDialogState::handleSelection);
    connect(_play, &QPushButton::clicked, this, [this] { fireAndForget(play()); });
    // clicked and textEdited are emitted for the user's actions, not for the setChecked() and
    // setText() calls of refresh(), so writing the state back does not feed into the state again.
    connect(_repeat, &QCheckBox::clicked, _state, &AutoplayDialogState::setRepeat);
    connect(_same, &QCheckBox::clicked, _state, &AutoplayDialogState::setUseSameDuration);
    connect(_general, &QLineEdit::textEdited, _state, &AutoplayDialogState::handleDurationTextInput);
    connect(minus, &QToolButton::clicked, _state, [this] { _state->stepGeneralDuration(-1); });
    connect(plus, &QToolButton::clicked, _state, [this] { _state->stepGeneralDuration(1); });
    connect(_state, &AutoplayDialogState::changed, this, &AutoplayDialog::refresh);

    // The order matters: the rows are built from offeredItems, then filled. The two loads start
    // last and are not awaited; by then changed is connected and the rows it refreshes exist.
    _state->loadAttachements();
    rebuildRows();
    refresh();
    fireAndForget(_state->loadFromDisk());
    fireAndForget(_state->loadFromServer());
}

// Null for an index out of range and for a section that is no image, whose row has no input. The
// negative case is tested first, because the cast would turn it into a huge number.
QLineEdit *AutoplayDialog::entryInput(int index) const
{
    if (index < 0 || std::size_t(index) >= _rows.size())
        return nullptr;
    return _rows[std::size_t(index)]->findChild<QLineEdit *>();
}

void AutoplayDialog::rebuildRows()
{
    // deleteLater() leaves the widgets in place until control is back in the event loop, so their
    // pointers are dropped from _rows right away.
    for (QWidget *row : _rows)
        row->deleteLater();
    _rows.clear();
    const auto &entries = _state->offeredItems;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const AutoPlayObjectPtr &entry = entries[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("entry%1").arg(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        auto *check = new QCheckBox;
        // The box carries no text, as the name stands in a separate label; without this a screen
        // reader would have no name for it.
        check->setAccessibleName(AutoplayDialogState::_getEntryName(*entry));
        line->addWidget(check);
        auto *name = new QLabel;
        name->setObjectName(QStringLiteral("entryName"));
        name->setMinimumWidth(100);
        // Ignoring the text's own width keeps a long name from widening the row; refresh() cuts
        // the text to the space the label has.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(name, 1);
        // The handlers keep the index, not the entry, so row i must remain the row of
        // offeredItems[i].
        const int index = int(i);
        connect(check, &QCheckBox::clicked, _state, [this, index](bool on) { _state->setSelected(index, on); });
        // Other sections get just a box and a name; refresh() tells them apart by the missing
        // input.
        if (entry->isImage) {
            QLineEdit *input = durationInput();
            line->addWidget(input);
            line->addWidget(new QLabel(tr("sec")));
            auto *minus = stepper(QStringLiteral("−"), tr("Shorter"));
            auto *plus = stepper(QStringLiteral("+"), tr("Longer"));
            // refresh() finds the two buttons by these names, so a change has to be made there
            // too.
            minus->setObjectName(QStringLiteral("entryMinus"));
            plus->setObjectName(QStringLiteral("entryPlus"));
            line->addWidget(minus);
            line->addWidget(plus);
            connect(input, &QLineEdit::textEdited, _state,
                    [this, index](const QString &text) { _state->setEntryDurationText(index, text); });
            connect(minus, &QToolButton::clicked, _state, [this, index] { _state->stepEntryDuration(index, -1); });
            connect(plus, &QToolButton::clicked, _state, [this, index] { _state->stepEntryDuration(index, 1); });
        }
        // count() - 1 is the place before the closing stretch: on a fresh layout 0 for the first
        // row, 1 for the divider, 2 for the next row. Three entries get two dividers.
        _rowsLayout->insertWidget(_rowsLayout->count() - 1, row);
        if (i + 1 < entries.size())
            _rowsLayout->insertWidget(_rowsLayout->count() - 1, divider());
        _rows.push_back(row);
    }
}

// Reads the state and changes only widgets, so it can be repeated after any change, however small.
void AutoplayDialog::refresh()
{
    const AutoplayDialogState &s = *_state;
    _selection->setText(s.allSelected ? tr("Deselect All") : tr("Select All"));
    const bool none = s.offeredItems.empty();
    _empty->setVisible(none);
    _settings->setVisible(!none);
    _entries->setVisible(!none);
    _repeat->setChecked(s.playlist->repeat);
    _same->setChecked(s.useSameDuration);
    _durationRow->setVisible(s.useSameDuration);
    // The number is written back unless the user is in the middle of
    // typing one (an emptied field, say).
    const auto showNumber = [](QLineEdit *input, int value) {
        // With a value of 5, an 8 in the field is replaced and a 5 is left alone; an empty field
        // is left while it has the focus and filled when it has not.
        const std::optional<int> typed = AutoplayDialogState::parseDuration(input->text());
        if (!(input->hasFocus() && !typed) && typed != value)
            input->setText(QString::number(value));
    };
    showNumber(_general, s.generalDuration);
    // Bounded by both sizes, so a differing number of rows and items reads past the end of
    // neither.
    for (std::size_t i = 0; i < _rows.size() && i < s.offeredItems.size(); ++i) {
        const AutoPlayObject &entry = *s.offeredItems[i];
        QWidget *row = _rows[i];
        row->findChild<QCheckBox *>()->setChecked(entry.selected);
        auto *name = row->findChild<QLabel *>(QStringLiteral("entryName"));
        const QString text = AutoplayDialogState::_getEntryName(entry);
        // The width used is never below the label's minimum of 100; the whole name remains in the
        // tooltip.
        name->setText(name->fontMetrics().elidedText(text, Qt::ElideRight, std::max(100, name->width())));
        name->setToolTip(text);
        // Null in the row of a section that is no image, which has no duration to show.
        if (QLineEdit *input = row->findChild<QLineEdit *>()) {
            showNumber(input, entry.duration);
            // While one duration is shared, the entry's own number stays visible but cannot be
            // edited, and its steppers are hidden.
            input->setEnabled(!s.useSameDuration);
            for (const char *step : {"entryMinus", "entryPlus"})
                row->findChild<QToolButton *>(QString::fromLatin1(step))->setVisible(!s.useSameDuration);
        }
    }
}

QCoro::Task<> AutoplayDialog::play()
{
    QPointer<AutoplayDialog> self(this);
    // Saved before the run starts, so playing begins only once the save has ended.
    co_await _state->savePlaylist();
    // The dialog can be destroyed during the save. Then _state, its child, is gone as well and
    // nothing may be started.
    if (!self)
        co_return;
    _state->startAutoPlay(this);
}

QCoro::Task<> AutoplayDialog::open(BookPtr book, AutoPlayPorts host, Navigator *navigator)
{
    // A null navigator means the shared instance; the task ends when showDialog() does.
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new AutoplayDialog(std::move(book), std::move(host));
    co_await nav->showDialog(dialog, dialog->routeOptions());
}
