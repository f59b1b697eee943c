/*
 * Builds and runs the dialog that creates a question book or edits its title, time, cover and
 * options. `_state` holds the values; the controls write into it, and redraw() copies it back to
 * the preview, the check icons and the cover marks. Two panes share the dialog, the main one and
 * the cover pane reached from the cover menu, with `_onMain` telling which is shown. save() checks
 * the state, stores it and accepts the dialog only on success, and open() wraps the whole run for
 * callers. The preview decodes its cover when painting and keeps the picture until its key
 * changes.
 */
#include "app/studio/books/question_book_basic_dialog.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/thumbnails/default_cover.h"
#include "app/kit/page_close_watch.h"
#include "app/studio/books/question_book_tile_painter.h"
#include "app/studio/home/studio_icons.h"
#include "l10n/app_localizations.h"
#include "base/async.h"
#include "base/stack_trace.h"

#include <QGridLayout>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPushButton *barButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #007AFF; font-size: 17px; padding: 6px 8px; border: none; }"
                                         "QPushButton:focus { text-decoration: underline; }"
                                         "QPushButton:disabled { color: #B0B6BA; }"));
    return button;
}

void fillTitle(QWidget *holder, QPushButton *left, QLabel *title, QPushButton *right)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialogTitleBar(left, title, right));
}

// A built-in cover as the cover pane shows it, with the check mark when
// marked.
QString checkIcon(bool on)
{
    return on ? QStringLiteral(":/images/questions/icon_check_on.svg")
              : QStringLiteral(":/images/questions/icon_check_off.svg");
}

} // namespace

// ---------------------------------------------------------------- preview

QuestionBookTilePreview::QuestionBookTilePreview(QWidget *parent) : QWidget(parent)
{
    setFixedSize(previewWidth, previewHeight);
}

void QuestionBookTilePreview::setCover(const std::optional<UpdateFileImage> &file, const QString &defaultCover)
{
    _file = file;
    _default = file ? QString() : defaultCover;
    // Only asks for a repaint; the decoding waits for paintEvent(), so several changes before the
    // next paint cost one decode.
    update();
}

void QuestionBookTilePreview::setTexts(const QString &badge, const QString &title, const QString &line)
{
    _badge = badge;
    _title = title;
    _line = line;
    update();
}

void QuestionBookTilePreview::paintEvent(QPaintEvent *)
{
    const QSize size(previewWidth, previewHeight);
    // One picture: decoded again only when the file, its time or the
    // built-in cover changes.
    const QString key = _file ? _file->path + QLatin1Char('\n') + _file->version() : _default;
    // The key of a file joins path and version with a line break, so a picture replaced under the
    // same path still counts as new once its version differs.
    if (key != _decodedKey) {
        _decoded = BookCoverCache::decode(_file ? _file->path : defaultCoverResource(_default), size);
        // An unreadable picture falls back to the cover used when no name is given.
        if (_decoded.isNull())
            _decoded = BookCoverCache::decode(defaultCoverResource(std::nullopt), size);
        // Stored after a failed decode too, so a broken file is not read again at each repaint.
        _decodedKey = key;
    }
    QPainter p(this);
    QuestionBookTilePainter::Content content;
    content.cover = _decoded;
    content.typeLabel = _badge;
    content.title = _title;
    content.detailLine = _line;
    QuestionBookTilePainter::paint(p, QRectF(rect()), content);
}

// ---------------------------------------------------------------- dialog

QuestionBookBasicDialog::QuestionBookBasicDialog(QuestionBookPtr book, QString type, QWidget *parent)
    : QuestionBookBasicDialog(Panes{new QWidget, new QWidget, new QWidget, new QWidget}, std::move(book),
                              std::move(type), parent)
{
}

// The delegating constructor makes the panes because the base class needs them before this class
// has members; they start empty and the build methods fill them.
QuestionBookBasicDialog::QuestionBookBasicDialog(Panes panes, QuestionBookPtr book, QString type, QWidget *parent)
    : SwitchBaseDialog(panes.mainTitle, panes.coverTitle, panes.main, panes.covers, nullptr, parent), _panes(panes),
      _state(std::move(book), type.isEmpty() ? std::nullopt : std::optional<QString>(type))
{
    setObjectName(QStringLiteral("questionBookBasicDialog"));
    // Both panes must be built before redraw(), which writes to the preview and check buttons of
    // the first and the cover grid of the second.
    buildMain();
    buildCoverPane();
    redraw();
    _titleField->setFocus();
}

QuestionBookBasicDialog::~QuestionBookBasicDialog() = default;

void QuestionBookBasicDialog::buildMain()
{
    _cancel = barButton(tr("Cancel"), QStringLiteral("cancelButton"));
    _save = barButton(tr("Save"), QStringLiteral("saveButton"));
    _heading = new QLabel(_state.creating ? tr("Create Question Book")
                                          : tr("Edit Question Book"));
    fillTitle(_panes.mainTitle, _cancel, _heading, _save);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A click handler cannot wait, so the coroutine is started and left to finish alone; save()
    // itself ignores a second start while the book is being stored.
    connect(_save, &QPushButton::clicked, this, [this] { fireAndForget(save()); });

    auto *column = new QVBoxLayout(_panes.main);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    _preview = new QuestionBookTilePreview;
    _coverButton = new QToolButton(_preview);
    _coverButton->setObjectName(QStringLiteral("coverMenuButton"));
    _coverButton->setAccessibleName(tr("Cover"));
    _coverButton->setToolTip(tr("Cover"));
    _coverButton->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/upload.svg"), 22, Qt::white)));
    _coverButton->setIconSize(QSize(22, 22));
    _coverButton->setFixedSize(40, 40);
    _coverButton->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,110); border-radius: 20px; border: none; }"
                                               "QToolButton:focus { border: 2px solid white; }"));
    // Placed by hand over the preview picture: its width less the 40 of the button and a 12 pixel
    // gap, the same gap as from the top.
    _coverButton->move(QuestionBookTilePreview::previewWidth - 40 - 12, 12);
    _menu = new QMenu(this);
    QAction *camera = _menu->addAction(tr("Camera"));
    camera->setData(QStringLiteral("Camera"));
    camera->setEnabled(false);
    QAction *album = _menu->addAction(tr("Photo Album"));
    album->setData(QStringLiteral("Album"));
    QAction *cover = _menu->addAction(tr("Default Cover"));
    cover->setData(QStringLiteral("Cover"));
    connect(album, &QAction::triggered, this, [this] { fireAndForget(pickAlbum()); });
    connect(cover, &QAction::triggered, this, &QuestionBookBasicDialog::showCoverPane);
    connect(_coverButton, &QToolButton::clicked, this,
            [this] { _menu->popup(_coverButton->mapToGlobal(QPoint(0, _coverButton->height()))); });
    column->addWidget(_preview, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    QFont labelFont = font();
    labelFont.setPixelSize(16);
    // Makes one white row and hands back two things: the row through the reference, to be added to
    // the column, and its layout, to be filled.
    auto rowBox = [&](QWidget *&line) {
        line = new QWidget;
        line->setObjectName(QStringLiteral("fieldRow"));
        line->setStyleSheet(QStringLiteral("#fieldRow { background: white; border-radius: 8px; }"));
        line->setFixedHeight(46);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(14, 4, 6, 4);
        return layout;
    };

    // Title: label, field, clear button.
    QWidget *titleRow = nullptr;
    QHBoxLayout *titleLayout = rowBox(titleRow);
    auto *titleLabel = new QLabel(tr("Title"));
    titleLabel->setFont(labelFont);
    titleLabel->setFixedWidth(72);
    // The starting text goes in before textChanged is connected further down, so filling the field
    // calls no redraw() while the cover grid is still missing.
    _titleField = new QLineEdit(_state.title);
    _titleField->setObjectName(QStringLiteral("titleField"));
    _titleField->setPlaceholderText(tr("Title"));
    _titleField->setAccessibleName(tr("Title"));
    _titleField->setFrame(false);
    _titleField->setStyleSheet(QStringLiteral("QLineEdit { font-size: 16px; background: transparent; }"));
    titleLabel->setBuddy(_titleField);
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setAutoRaise(true);
    clear->setAccessibleName(tr("Clear"));
    clear->setToolTip(tr("Clear"));
    clear->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/close.svg"), 16, QColor(0x99, 0x99, 0x99))));
    // Stays out of the tab order and does not take the focus when clicked.
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QToolButton::clicked, this, [this] {
        _titleField->clear();
        _titleField->setFocus();
    });
    titleLayout->addWidget(titleLabel);
    titleLayout->addWidget(_titleField, 1);
    titleLayout->addWidget(clear);
    column->addWidget(titleRow);

    // Time: label, a small digits-only field, the unit.
    QWidget *timeRow = nullptr;
    QHBoxLayout *timeLayout = rowBox(timeRow);
    auto *timeLabel = new QLabel(tr("Time"));
    timeLabel->setFont(labelFont);
    timeLabel->setFixedWidth(72);
    _timeField = new QLineEdit(_state.timeText);
    _timeField->setObjectName(QStringLiteral("timeField"));
    _timeField->setPlaceholderText(tr("Time"));
    _timeField->setAccessibleName(tr("Time"));
    _timeField->setFixedSize(60, 34);
    _timeField->setAlignment(Qt::AlignCenter);
    // Only a hint to on-screen keyboards; the filter on textChanged below is what enforces digits.
    _timeField->setInputMethodHints(Qt::ImhDigitsOnly);
    _timeField->setStyleSheet(QStringLiteral("QLineEdit { font-size: 16px; background: #F2F3F7; border-radius: 6px; border: none; }"));
    timeLabel->setBuddy(_timeField);
    auto *unit = new QLabel(tr("Minutes"));
    unit->setFont(labelFont);
    timeLayout->addWidget(timeLabel);
    timeLayout->addWidget(_timeField);
    timeLayout->addWidget(unit);
    timeLayout->addStretch(1);
    column->addWidget(timeRow);

    // These are plain push buttons: the tick is an icon chosen by redraw(), so a click flips the
    // value in `_state` and redraws, and the button is not where the choice is kept.
    auto checkRow = [&](const QString &text, const QString &name) {
        auto *button = new QPushButton(text);
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(24, 24));
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; font-size: 15px; padding: 4px 2px; border: none; }"
                                             "QPushButton:focus { color: #007AFF; }"));
        column->addWidget(button);
        return button;
    };
    _showResult = checkRow(tr("Show results."), QStringLiteral("showResultButton"));
    _once = checkRow(tr("Execution is permitted only once"), QStringLiteral("onceButton"));
    connect(_showResult, &QPushButton::clicked, this, [this] {
        _state.showResult = !_state.showResult;
        redraw();
    });
    connect(_once, &QPushButton::clicked, this, [this] {
        _state.limitToOneResponse = !_state.limitToOneResponse;
        redraw();
    });
    column->addStretch(1);

    connect(_titleField, &QLineEdit::textChanged, this, [this](const QString &text) {
        _state.title = text;
        redraw();
    });
    connect(_timeField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Digits only: anything else typed or pasted is dropped at once.
        const QString digits = QuestionBookBasicState::digitsOnly(text);
        // Pasting "9a0" sets the field to "90"; setText() emits textChanged again, and that inner
        // call stores the digits and redraws, so the outer one must stop here.
        if (digits != text) {
            _timeField->setText(digits);
            return;
        }
        _state.timeText = digits;
        redraw();
    });
    connect(_titleField, &QLineEdit::returnPressed, this, [this] { fireAndForget(save()); });
    connect(_timeField, &QLineEdit::returnPressed, this, [this] { fireAndForget(save()); });
    // Tab runs through title, time and the two options, and reaches the cover button last though
    // it stands at the top.
    setTabOrder(_titleField, _timeField);
    setTabOrder(_timeField, _showResult);
    setTabOrder(_showResult, _once);
    setTabOrder(_once, _coverButton);
}

void QuestionBookBasicDialog::buildCoverPane()
{
    _paneCancel = barButton(tr("Cancel"), QStringLiteral("paneCancelButton"));
    _paneDone = barButton(tr("Done"), QStringLiteral("paneDoneButton"));
    fillTitle(_panes.coverTitle, _paneCancel, new QLabel(tr("Default Cover")), _paneDone);
    // Cancel only goes back; Done first takes the marked cover into the state.
    connect(_paneCancel, &QPushButton::clicked, this, &QuestionBookBasicDialog::backToMain);
    connect(_paneDone, &QPushButton::clicked, this, &QuestionBookBasicDialog::takeMarkedCover);

    auto *outer = new QVBoxLayout(_panes.covers);
    outer->setContentsMargins(0, 0, 0, 0);
    // 169 : 132, three to a row.
    DefaultCoverGrid::Look look{.coverSize = QSize(152, 119), .margins = QMargins(20, 20, 20, 20), .spacing = 12,
                                .radius = 8, .paintMark = [](QPainter &p, const QRectF &square) {
                                    p.drawPixmap(square.toRect(),
                                                 StudioIcons::pixmap(QStringLiteral(":/icons/icon_checked.png"), 24));
                                }};
    // A cover of 152 by 119 keeps the ratio: 152 * 132 / 169 is 118.7, rounded to 119. Three
    // covers with two gaps of 12 and side margins of 20 take 456 + 24 + 40 = 520 pixels.
    _covers = new DefaultCoverGrid(QuestionBookBasicState::defaultCovers, std::move(look));
    connect(_covers, &DefaultCoverGrid::coverClicked, this, &QuestionBookBasicDialog::markCover);
    outer->addWidget(_covers);
}

// Pushes the state to the controls that only show it. The two text fields are left out: the text
// comes from them, and setting them while the user types would move the cursor.
void QuestionBookBasicDialog::redraw()
{
    _preview->setCover(_state.previewFile(), _state.previewDefaultCover());
    _preview->setTexts(_state.typeBadge(), _state.previewTitle(), _state.previewLine());
    _showResult->setIcon(QIcon(StudioIcons::pixmap(checkIcon(_state.showResult), 24)));
    _showResult->setProperty("checked", _state.showResult);
    _once->setIcon(QIcon(StudioIcons::pixmap(checkIcon(_state.limitToOneResponse), 24)));
    _once->setProperty("checked", _state.limitToOneResponse);
    _covers->setMarked(_state.markedCover.value_or(QString()));
}

QCoro::Task<> QuestionBookBasicDialog::pickAlbum()
{
    QPointer<QuestionBookBasicDialog> self(this);
    co_await _state.pickAlbum();
    if (self)
        redraw();
}

void QuestionBookBasicDialog::showCoverPane()
{
    _state.openCoverPane();
    // While this is false save() returns at once, so nothing is stored from the cover pane.
    _onMain = false;
    redraw();
    refresh(false);
    _covers->focusFirst();
}

void QuestionBookBasicDialog::markCover(const QString &name)
{
    _state.markCover(name);
    redraw();
}

void QuestionBookBasicDialog::takeMarkedCover()
{
    // The state changes before backToMain(), whose redraw() then shows the new cover in the
    // preview.
    _state.takeMarkedCover();
    backToMain();
}

void QuestionBookBasicDialog::backToMain()
{
    _onMain = true;
    redraw();
    refresh(true);
    _titleField->setFocus();
}

QCoro::Task<> QuestionBookBasicDialog::save()
{
    // Enter in a field and the Save button both come here, so a store in progress has to turn the
    // next call away.
    if (_saving || !_onMain)
        co_return;
    QPointer<QuestionBookBasicDialog> self(this);
    // Problems found here are told before anything is stored; the dialog stays open with its
    // values.
    if (const auto problem = _state.check()) {
        const QString message = *problem;
        co_await AlertUtil::show(message);
        co_return;
    }
    // Set just before the wait and cleared after it, on failure as well, or the dialog could not
    // be saved again.
    _saving = true;
    QString failure;
    // Waiting is not allowed inside a catch block, so only the text is kept there and the alert
    // follows later.
    try {
        co_await _state.save();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // The dialog may have been deleted during the save; its members must not be touched then.
    if (!self)
        co_return;
    _saving = false;
    if (!failure.isEmpty()) {
        // The book and its folder are as they were: the user may try again
        // or pick another picture.
        const QString message = tr("The question book could not be saved:")
                                + QStringLiteral(" ") + failure;
        co_await AlertUtil::show(message);
        co_return;
    }
    // Reached only after a successful save; the accepted code is what open() turns into a book.
    accept();
}

QCoro::Task<QuestionBookPtr> QuestionBookBasicDialog::open(QuestionBookPtr book, QString type, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new QuestionBookBasicDialog(std::move(book), std::move(type));
    // Taken before the wait, because the dialog may be deleted when it ends; the shared pointer
    // keeps the book alive.
    const QuestionBookPtr edited = dialog->state().book;
    const int code = co_await nav->showDialog(dialog, dialog->routeOptions());
    co_return code == QDialog::Accepted ? edited : QuestionBookPtr();
}
