/*
 * Builds the editor for a book's title, description and cover out of two panes, and paints the
 * cover preview shown in it. Edits, picks and ticks go into BookDialogState, and redraw() carries
 * that state back to the preview and the grid. Picking and saving are coroutines started from
 * slots, so the dialog can close while one waits. A successful save closes with Accepted, which
 * open() turns into the edited book; other ways out give a null one.
 */
#include "app/booklist/book_dialog.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/thumbnails/default_cover.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/controls/control_icon.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The same blue as #007AFF in barButton()'s style sheet; change both together.
const QColor blue(0x00, 0x7A, 0xFF);

QPushButton *barButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #007AFF; font-size: 17px; padding: 6px 8px; border: none; }"));
    return button;
}

void fillTitleBar(QWidget *bar, QPushButton *left, const QString &title, QPushButton *right)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    auto *heading = new QLabel(title);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    row->addWidget(left);
    row->addWidget(heading, 1);
    row->addWidget(right);
}

// A default cover as the grid shows it: the picture in a rounded frame,
// with a check mark when ticked.
} // namespace

// ---------------------------------------------------------------- preview

BookCoverPreview::BookCoverPreview(QWidget *parent) : QWidget(parent)
{
    setFixedSize(previewWidth, previewHeight);
}

// The prefix decides the kind: "DefaultCover7" is kept in _default, and any other text is taken as
// a file path. The other member is emptied each time, because picture() looks at _file first and
// would go on showing an old picture.
void BookCoverPreview::setCover(const QString &cover, const std::optional<QString> &updateTime)
{
    if (cover.startsWith(QStringLiteral("DefaultCover"))) {
        _default = cover;
        _file.reset();
    } else {
        _default.clear();
        _file = UpdateFileImage{cover, updateTime};
    }
    update();
}

void BookCoverPreview::setTexts(const QString &title, const QString &description)
{
    _title = title;
    _description = description;
    update();
}

// Chooses between three sources: the default cover, the picture file, or the fallback default
// cover when the file gives no image. The decoded file is kept in mutable members because painting
// calls this const method on every repaint, for instance after each typed letter.
QImage BookCoverPreview::picture() const
{
    const QSize size(previewWidth, previewHeight);
    if (!_file)
        return BookCoverCache::decode(defaultCoverResource(_default), size);
    // Decoded again only when path or update time changed.
    if (_decodedFor != _file) {
        _decoded = BookCoverCache::decode(_file->path, size);
        // Recorded even when decoding gave a null image, so an unreadable file is not tried again
        // until its path or update time changes.
        _decodedFor = _file;
    }
    if (_decoded.isNull())
        return BookCoverCache::decode(defaultCoverResource(std::nullopt), size);
    return _decoded;
}

void BookCoverPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = rect();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), 12, 12);
    p.setClipPath(clip);
    const QImage cover = picture();
    p.drawImage(box, cover);

    // The band: the cover beneath it blurred (shrunk and grown back), then
    // darkened, so the texts stay readable on any picture.
    const int bandHeight = 86;
    const QRect band(0, box.height() - bandHeight, box.width(), bandHeight);
    if (!cover.isNull()) {
        // copy() counts in the image's own pixels, so the strip matches the cover beneath it when
        // picture() returns an image of the preview's size.
        const QImage strip = cover.copy(band);
        // A 355 by 86 strip shrinks to 29 by 7 and grows back smoothly, which loses the detail;
        // max() keeps a side from reaching zero.
        const QImage blurred = strip.scaled(std::max(1, band.width() / 12), std::max(1, band.height() / 12),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .scaled(band.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(band, blurred);
    }
    p.fillRect(band, QColor(0, 0, 0, 96));

    const QString title = _title.isEmpty() ? tr("Title") : _title;
    const QString description = _description.isEmpty() ? tr("Description") : _description;
    QFont titleFont = font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    QFont textFont = font();
    textFont.setPixelSize(15);
    const int side = 20;
    const int textWidth = box.width() - 2 * side;
    p.setPen(Qt::white);
    p.setFont(titleFont);
    // Each text has a single line of 355 - 40 = 315 pixels: line breaks become blanks, and what is
    // too long ends in an ellipsis.
    const QString titleLine = QFontMetrics(titleFont).elidedText(QString(title).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                                 Qt::ElideRight, textWidth);
    p.drawText(QRect(side, band.top() + 14, textWidth, 28), Qt::AlignLeft | Qt::AlignVCenter, titleLine);
    p.setFont(textFont);
    p.setPen(QColor(255, 255, 255, 220));
    const QString descriptionLine = QFontMetrics(textFont).elidedText(
        QString(description).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, textWidth);
    p.drawText(QRect(side, band.top() + 46, textWidth, 24), Qt::AlignLeft | Qt::AlignVCenter, descriptionLine);
}

// ---------------------------------------------------------------- dialog

BookDialog::BookDialog(BookPtr book, QWidget *parent)
    : BookDialog(Panes{new QWidget, new QWidget, new QWidget, new QWidget}, std::move(book), parent)
{
}

// The panes arrive as a parameter because the base class needs them before _panes exists. Both
// build steps must come before redraw(), which uses the text fields, the preview and the cover
// grid without null checks.
BookDialog::BookDialog(Panes panes, BookPtr book, QWidget *parent)
    : SwitchBaseDialog(panes.mainTitle, panes.gridTitle, panes.main, panes.grid, nullptr, parent), _panes(panes),
      _state(std::move(book))
{
    setObjectName(QStringLiteral("bookDialog"));
    // An empty title or description is stored back as the empty text.
    _state.book->setTitle(_state.title);
    _state.book->bookDescription = _state.description;
    buildMain();
    buildGrid();
    redraw();
    _titleField->setFocus();
}

BookDialog::~BookDialog() = default;

void BookDialog::buildMain()
{
    _cancel = barButton(tr("Cancel"));
    _done = barButton(tr("Done"));
    fillTitleBar(_panes.mainTitle, _cancel, tr("Editor"), _done);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_done, &QPushButton::clicked, this, [this] { fireAndForget(save()); });

    auto *column = new QVBoxLayout(_panes.main);
    column->setContentsMargins(24, 28, 24, 16);
    column->setSpacing(16);

    _preview = new BookCoverPreview;
    _photo = new QToolButton(_preview);
    _photo->setObjectName(QStringLiteral("coverMenuButton"));
    _photo->setAccessibleName(tr("Cover"));
    _photo->setToolTip(tr("Cover"));
    _photo->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/upload.svg"), 22, Qt::white)));
    _photo->setIconSize(QSize(22, 22));
    _photo->setFixedSize(40, 40);
    _photo->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,110); border-radius: 20px; border: none; }"
                                         "QToolButton:focus { border: 2px solid white; }"));
    // The button is a child of the preview outside any layout, so it is placed by hand: x = 355 -
    // 40 - 12 = 303, which leaves 12 pixels to the right edge.
    _photo->move(BookCoverPreview::previewWidth - 40 - 12, 12);
    _menu = new QMenu(this);
    QAction *album = _menu->addAction(tr("Photo Album"));
    album->setData(QStringLiteral("Album"));
    QAction *cover = _menu->addAction(tr("Default Cover"));
    cover->setData(QStringLiteral("Cover"));
    connect(album, &QAction::triggered, this, [this] { fireAndForget(pickAlbum()); });
    connect(cover, &QAction::triggered, this, &BookDialog::showCoverGrid);
    connect(_photo, &QToolButton::clicked, this, [this] {
        _menu->popup(_photo->mapToGlobal(QPoint(0, _photo->height())));
    });
    column->addWidget(_preview, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    const QString titleLabel = tr("Title");
    const QString descriptionLabel = tr("Description");
    QFont labelFont = font();
    labelFont.setPixelSize(16);
    const QFontMetrics metrics(labelFont);
    const int labelWidth = std::max(metrics.horizontalAdvance(titleLabel), metrics.horizontalAdvance(descriptionLabel)) + 12;
    // Builds one labelled field and hands it back through the reference to the member pointer. The
    // captures are references to locals, so this helper must not outlive buildMain(); the slots
    // inside capture only pointers.
    auto row = [&](const QString &label, const QString &text, QLineEdit *&field) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("fieldRow"));
        line->setStyleSheet(QStringLiteral("#fieldRow { background: white; border-radius: 8px; }"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(14, 4, 6, 4);
        auto *name = new QLabel(label);
        name->setFont(labelFont);
        name->setFixedWidth(labelWidth);
        // The text is set here, before textChanged is connected, so no redraw() runs while _covers
        // is still null.
        field = new QLineEdit(text);
        field->setPlaceholderText(label);
        field->setAccessibleName(label);
        field->setFrame(false);
        field->setStyleSheet(QStringLiteral("QLineEdit { font-size: 16px; background: transparent; }"));
        field->setCursorPosition(int(text.size()));
        name->setBuddy(field);
        auto *clear = new QToolButton;
        clear->setObjectName(QStringLiteral("clearButton"));
        clear->setAutoRaise(true);
        clear->setAccessibleName(tr("Clear"));
        clear->setToolTip(tr("Clear"));
        clear->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/close.svg"), 16, QColor(0x99, 0x99, 0x99))));
        clear->setFocusPolicy(Qt::NoFocus);
        QLineEdit *target = field;
        connect(clear, &QToolButton::clicked, target, [target] {
            target->clear();
            target->setFocus();
        });
        connect(field, &QLineEdit::textChanged, this, [this] { redraw(); });
        connect(field, &QLineEdit::returnPressed, this, [this] { fireAndForget(save()); });
        layout->addWidget(name);
        layout->addWidget(field, 1);
        layout->addWidget(clear);
        line->setFixedHeight(48);
        column->addWidget(line);
    };
    row(titleLabel, _state.title, _titleField);
    row(descriptionLabel, _state.description, _descriptionField);
    column->addStretch(1);
}

void BookDialog::buildGrid()
{
    _back = barButton(tr("Back"));
    _gridDone = barButton(tr("Done"));
    fillTitleBar(_panes.gridTitle, _back, tr("Default Cover"), _gridDone);
    connect(_back, &QPushButton::clicked, this, &BookDialog::backToMain);
    connect(_gridDone, &QPushButton::clicked, this, &BookDialog::takeTickedCover);

    auto *outer = new QVBoxLayout(_panes.grid);
    outer->setContentsMargins(0, 0, 0, 0);
    DefaultCoverGrid::Look look{.coverSize = QSize(148, 111), .margins = QMargins(24, 20, 24, 20), .spacing = 16,
                                .radius = 10, .paintMark = [](QPainter &p, const QRectF &square) {
                                    p.setPen(Qt::NoPen);
                                    p.setBrush(blue);
                                    p.drawEllipse(square);
                                    p.drawPixmap(square.adjusted(4, 4, -4, -4).toRect(),
                                                 controlIcon(QStringLiteral(":/icons/check.svg"), 16, Qt::white));
                                }};
    _covers = new DefaultCoverGrid(BookDialogState::defaultCovers, std::move(look));
    // A click only ticks a cover; the state takes it over when the pane's Done runs
    // takeTickedCover().
    connect(_covers, &DefaultCoverGrid::coverClicked, this, &BookDialog::tickCover);
    outer->addWidget(_covers);
}

// The fields are copied into the state first, because the preview is then drawn from the state.
// The grid gets an empty name when no cover is ticked.
void BookDialog::redraw()
{
    _state.title = _titleField->text();
    _state.description = _descriptionField->text();
    _preview->setCover(_state.previewCover(), _state.coverUpdateTime);
    _preview->setTexts(_state.title, _state.description);
    _covers->setMarked(_state.selectedCover.value_or(QString()));
}

QCoro::Task<> BookDialog::pickAlbum()
{
    QPointer<BookDialog> self(this);
    co_await _state.pickAlbum();
    if (self)
        redraw();
}

// The state ticks the cover in use first, since redraw() hands that tick to the grid. While
// _onMain is false, save() returns without doing anything.
void BookDialog::showCoverGrid()
{
    _state.openCoverGrid();
    _onMain = false;
    redraw();
    refresh(false);
    _covers->focusFirst();
}

// The preview does not change yet, as previewCover() reads the cover in use and not the ticked
// one.
void BookDialog::tickCover(const QString &name)
{
    _state.tickCover(name);
    redraw();
}

void BookDialog::takeTickedCover()
{
    _state.takeTickedCover();
    backToMain();
}

// Reached from Back directly and from Done after the cover was taken. A tick left over from Back
// has no effect: openCoverGrid() overwrites it next time.
void BookDialog::backToMain()
{
    _onMain = true;
    redraw();
    refresh(true);
    _titleField->setFocus();
}

QCoro::Task<> BookDialog::save()
{
    // Return in a field and the Done button both lead here, so a second press during a running
    // save is dropped.
    if (_saving || !_onMain)
        co_return;
    // Becomes null when the dialog is destroyed during a wait; writing _saving after that would
    // touch freed memory.
    QPointer<BookDialog> self(this);
    _state.title = _titleField->text();
    _state.description = _descriptionField->text();
    // Checked here although the state's save() checks too: that one answers only false, which
    // would be reported below as a picture problem.
    if (const auto problem = _state.check()) {
        co_await AlertUtil::show(*problem);
        co_return;
    }
    _saving = true;
    const bool saved = co_await _state.save();
    if (!self)
        co_return;
    // Cleared before the alert, since the dialog stays open after a failure and Done must work
    // again.
    _saving = false;
    if (!saved) {
        // The picked picture could not be read or written: the book is as it
        // was, and the user can pick another picture.
        co_await AlertUtil::show(tr("The picture could not be used as a cover."));
        co_return;
    }
    accept();
}

QCoro::Task<BookPtr> BookDialog::open(BookPtr book, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new BookDialog(book);
    // Taken from the state, which creates a book when none was given, and held across the wait so
    // that the result does not depend on the dialog.
    BookPtr edited = dialog->state().book;
    const int code = co_await nav->showDialog(dialog, dialog->routeOptions());
    co_return code == QDialog::Accepted ? edited : BookPtr();
}
