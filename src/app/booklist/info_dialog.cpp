/*
 * Builds the information dialog for one object and keeps its widgets in step with an
 * InfoDialogState. The constructor reads the state's data to decide which rows exist; initList
 * then fills them, and runs again at each changed signal. User actions go to the state instead of
 * altering the labels directly, and Done applies the flags before it accepts. The static open
 * functions wrap this in a coroutine that answers with the object on Done and with an empty result
 * otherwise.
 */
#include "app/booklist/info_dialog.h"

#include "app/kit/dialogs/qr_dialog.h"
#include "app/booklist/info_dialog_state.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/controls/spinner_ring.h"
#include "l10n/app_localizations.h"
#include "books/file.h"
#include "base/async.h"
#include "media/common_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr QSize kPreview(64, 51);

// The preview label passes its taps to the hidden gesture.
class PreviewLabel : public QLabel {
public:
    // May be left empty; a press then does only what QLabel does.
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onTap)
            onTap();
        QLabel::mousePressEvent(event);
    }
};

// One line, cut with an ellipsis at whatever width the row gives it; text()
// keeps the whole text.
class ElidedLabel : public QLabel {
public:
    // Ignored makes the layout disregard the width of the text, so a long title or link is cut
    // instead of widening its row.
    ElidedLabel() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }

protected:
    // Replaces QLabel's painting altogether: the text is drawn plain on one line, and a pixmap or
    // rich text set on this label would not appear. The cut is worked out at each paint, so it
    // follows a resize without any stored state.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// Fills the preview area and crops what overhangs, so the picture is never distorted. A null
// picture gives a transparent pixmap of the same size.
QPixmap rounded(const QPixmap &picture)
{
    QPixmap out(kPreview);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kPreview)), 3, 3);
    p.setClipPath(clip);
    if (!picture.isNull()) {
        // Expanding makes the picture cover both sides: 200x100 becomes 102x51 for the 64x51 area
        // and is drawn at x = (64 - 102) / 2 = -19, which cuts 19 pixels from each side.
        const QPixmap filled = picture.scaled(kPreview, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap((kPreview.width() - filled.width()) / 2, (kPreview.height() - filled.height()) / 2, filled);
    }
    return out;
}

QPixmap loadPicture(const QString &path)
{
    // An SVG is rendered at twice the preview size, 128x102, and scaled down later by rounded().
    // Other formats load at their own size, and a failed load leaves the pixmap null.
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return QIcon(path).pixmap(QSize(kPreview.width() * 2, kPreview.height() * 2));
    QPixmap picture;
    picture.load(path);
    return picture;
}

QCheckBox *makeSwitch(const QString &name)
{
    auto *box = new QCheckBox;
    // The box carries no text of its own, so a screen reader needs this name to tell the switches
    // apart.
    box->setAccessibleName(name);
    box->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator { width: 44px; height: 24px; border-radius: 12px; background: #E5E5EA; }"
        "QCheckBox::indicator:checked { background: #34C759; }"));
    return box;
}

QLabel *sectionHeading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #6D6D72; font-size: 13px; padding: 16px 16px 6px 16px;"));
    return label;
}

QPushButton *barButton(const QString &text)
{
    auto *b = new QPushButton(text);
    b->setFlat(true);
    // In a QDialog an auto-default button takes over Enter when it gets the focus; switched off,
    // Enter stays with the button made default explicitly.
    b->setAutoDefault(false);
    b->setStyleSheet(QStringLiteral("color: #007AFF; font-size: 17px; padding: 6px 8px;"));
    return b;
}
} // namespace

// Takes the object into the state first, because the choice of rows below depends on the data read
// from it. The set of rows is fixed here; later changes only alter texts, switches and visibility.
// Rows are registered in rows_ in the order they appear, which is the order rowLabels() reports.
InfoDialog::InfoDialog(InfoObject object, QWidget *parent)
    : BaseDialog(712, 746, QColor(greyBackground), true, parent)
{
    state_ = new InfoDialogState(std::move(object), this);
    // A reference into the state, so it stays valid only as long as state_, which is a child of
    // this dialog.
    const InfoData &data = state_->data;
    const bool isBook = data.type == DataType::book;
    const bool hasSync = isBook || data.type == DataType::questionBook;

    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    cancel_ = barButton(tr("Cancel"));
    done_ = barButton(tr("Done"));
    done_->setDefault(true); // Enter is Done, Escape closes without a result
    outer->addWidget(dialogTitleBar(cancel_, new QLabel(tr("Info")), done_));
    outer->addWidget(dialogTitleLine());

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body take the width of the viewport; with the horizontal scroll bar off, content
    // that is too wide could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("infoBody"));
    body->setStyleSheet(QStringLiteral("QWidget#infoBody { background: #F5F6F9; }"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    heading_ = sectionHeading(QString());
    column->addWidget(heading_);

    // 1. Preview with title and description.
    {
        auto *row = new QWidget;
        row->setStyleSheet(QStringLiteral("background: white;"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(16, 8, 16, 8);
        auto *preview = new PreviewLabel;
        preview->setFixedSize(kPreview);
        preview->setCursor(Qt::PointingHandCursor);
        // The state gets the time of each tap in milliseconds and decides from it when the gesture
        // is complete; the label itself counts nothing.
        preview->onTap = [this] { state_->tap(QDateTime::currentMSecsSinceEpoch()); };
        preview_ = preview;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        title_ = new ElidedLabel;
        title_->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 500;"));
        description_ = new ElidedLabel;
        description_->setStyleSheet(QStringLiteral("font-size: 15px; color: grey;"));
        texts->addWidget(title_);
        texts->addWidget(description_);
        h->addWidget(preview_);
        h->addSpacing(12);
        h->addLayout(texts, 1);
        column->addWidget(row);
    }

    // 2. Universal link with the QR-code and copy buttons.
    {
        auto *value = new QWidget;
        auto *h = new QHBoxLayout(value);
        h->setContentsMargins(0, 0, 0, 0);
        link_ = valueLabel();
        qr_ = new QToolButton;
        qr_->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/qr_code.svg"), 20, QColor(0x00, 0x7A, 0xFF))));
        qr_->setAutoRaise(true);
        qr_->setAccessibleName(tr("QR Code"));
        copy_ = new QToolButton;
        copy_->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/copy.svg"), 20, QColor(0x00, 0x7A, 0xFF))));
        copy_->setAutoRaise(true);
        copy_->setAccessibleName(tr("Copy"));
        h->addWidget(link_, 1);
        h->addWidget(qr_);
        h->addWidget(copy_);
        // Registers the text label, not the container that also holds the buttons, so rowValue()
        // can read the link.
        rows_.emplace_back(tr("Universal Link"), link_);
        addRow(column, rows_.back().first, value);
    }
    // Only a file item has this row, and its text is set once here because initList does not touch
    // it.
    if (data.type == DataType::file) {
        QLabel *v = valueLabel();
        v->setText(data.fileType.value_or(QString()));
        rows_.emplace_back(tr("File Type"), v);
        addRow(column, rows_.back().first, v);
    }
    // The access code and the export switch exist for books only. For other kinds export_ and
    // exportText_ stay null, which is why later code tests them before use.
    if (isBook) {
        QLabel *v = valueLabel();
        v->setText(data.accessCode.value_or(QString()));
        rows_.emplace_back(tr("Access Code"), v);
        addRow(column, rows_.back().first, v);

        auto *value = new QWidget;
        auto *h = new QHBoxLayout(value);
        h->setContentsMargins(0, 0, 0, 0);
        exportText_ = valueLabel();
        export_ = makeSwitch(tr("Export"));
        h->addWidget(exportText_, 1);
        h->addWidget(export_);
        rows_.emplace_back(tr("Export"), exportText_);
        addRow(column, rows_.back().first, value);
    }
    created_ = valueLabel();
    rows_.emplace_back(tr("Created Date"), created_);
    addRow(column, rows_.back().first, created_);
    updated_ = valueLabel();
    rows_.emplace_back(tr("Update Date"), updated_);
    addRow(column, rows_.back().first, updated_);
    creator_ = valueLabel();
    rows_.emplace_back(tr("Creator"), creator_);
    addRow(column, rows_.back().first, creator_);
    size_ = valueLabel();
    rows_.emplace_back(state_->sizeLabel(), size_);
    QWidget *sizeRow = addRow(column, rows_.back().first, size_);
    // Finds the caption by the object name that addRow gives it; the two names must stay the same
    // or this becomes null.
    sizeLabel_ = sizeRow->findChild<QLabel *>(QStringLiteral("rowLabel"));
    count_ = valueLabel();
    // The state decides whether the object has a count and what it is called. Without a caption no
    // row is added or registered.
    if (const auto label = state_->countLabel()) {
        rows_.emplace_back(*label, count_);
        countRow_ = addRow(column, *label, count_);
        countLabel_ = countRow_->findChild<QLabel *>(QStringLiteral("rowLabel"));
    }

    // Books and question books can be synchronised; for sections and file items sync_ stays null.
    if (hasSync) {
        column->addWidget(sectionHeading(tr("Sync")));
        sync_ = makeSwitch(tr("Sync to coordinator"));
        auto *row = new QWidget;
        row->setFixedHeight(42);
        row->setStyleSheet(QStringLiteral("background: white;"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(16, 0, 16, 0);
        auto *label = new QLabel(tr("Sync to coordinator"));
        label->setStyleSheet(QStringLiteral("font-size: 15px;"));
        h->addWidget(label, 1);
        h->addWidget(sync_);
        column->addWidget(row);
        // The Japanese names the service's domain ("%1") where the English
        // says "server side".
        auto *caption = new QLabel(
            tr("Sync the book to server side").replace(QStringLiteral("%1"), CommonUtil::productWebDomain));
        caption->setStyleSheet(QStringLiteral("color: #6D6D72; font-size: 13px; padding: 6px 16px;"));
        column->addWidget(caption);
    }

    // The consistency check, revealed by the hidden gesture.
    checkBlock_ = new QWidget;
    {
        auto *v = new QVBoxLayout(checkBlock_);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(sectionHeading(tr("Consistency Check")));
        auto *row = new QWidget;
        row->setFixedHeight(44);
        row->setStyleSheet(QStringLiteral("background: white;"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(16, 0, 16, 0);
        checkNow_ = barButton(QStringLiteral("Check Now"));
        checkNow_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // setStyleSheet replaces the whole sheet, so the button's existing style is repeated with
        // the alignment added.
        checkNow_->setStyleSheet(checkNow_->styleSheet() + QStringLiteral(" text-align: left;"));
        checkStatus_ = new QLabel;
        spinner_ = new SpinnerRing(22);
        recovered_ = new QLabel;
        recovered_->setPixmap(controlIcon(QStringLiteral(":/icons/check.svg"), 28, QColor(0x34, 0xC7, 0x59)));
        checkCancel_ = barButton(tr("Cancel"));
        fix_ = barButton(QStringLiteral("Fix"));
        h->addWidget(checkNow_, 1);
        h->addWidget(checkStatus_, 1);
        h->addWidget(spinner_);
        h->addWidget(recovered_);
        h->addWidget(checkCancel_);
        h->addWidget(fix_);
        v->addWidget(row);
    }
    // The block is built for every kind of object and stays in the layout; initList shows or hides
    // it, so revealing it needs no rebuilding.
    column->addWidget(checkBlock_);
    column->addStretch(1);
    setContent(content);

    // The callback draws the preview again when the thumbnails have news. thumbnails_ has to be
    // set before showPreview runs, since that asks it for a picture when the data holds a file and
    // no image path.
    thumbnails_ = new TileThumbnails([this] { showPreview(); }, this);
    showPreview();

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The flags are applied before accept(), so they are in place by the time the coroutine
    // waiting in open() resumes. Cancel goes to reject() and skips this step.
    connect(done_, &QPushButton::clicked, this, [this] {
        state_->applyFlags();
        accept();
    });
    // The link is asked from the state at each click, not read from the label.
    connect(copy_, &QToolButton::clicked, this, [this] { QApplication::clipboard()->setText(state_->universalLink()); });
    connect(qr_, &QToolButton::clicked, this, [this] {
        QrContent content;
        content.text = state_->universalLink();
        content.title = tr("Book's URL QR Code");
        content.icon = QStringLiteral(":/icons/qr_code.svg");
        content.fileName = QStringLiteral("QRCode");
        content.front = qrTitlePart(state_->data.title.value_or(QString()));
        // The QR dialog is started without waiting for it, because a signal handler cannot await;
        // the content is moved into the call and owes nothing to this handler's locals.
        fireAndForget(QRDialog::open(std::move(content)));
    });
    if (export_)
        connect(export_, &QCheckBox::toggled, this, [this](bool on) {
            // The checkbox has already flipped when toggled arrives, so a refusal has to put it
            // back. initList does so from isCanExport with signals blocked, which keeps this
            // handler from running again.
            if (!state_->setExport(on))
                initList(); // refused: the switch goes back
        });
    if (sync_)
        connect(sync_, &QCheckBox::toggled, this, [this](bool on) { state_->setSync(on); });
    connect(checkNow_, &QPushButton::clicked, this, [this] { state_->checkNow(); });
    connect(checkCancel_, &QPushButton::clicked, this, [this] { state_->cancelCheck(); });
    connect(fix_, &QPushButton::clicked, this, [this] { state_->uploadFiles(); });
    // Connected before the first fill, so both the initial contents and later changes pass through
    // the same method.
    connect(state_, &InfoDialogState::changed, this, &InfoDialog::initList);
    initList();
}

InfoDialog::~InfoDialog() = default;

QWidget *InfoDialog::preview() const
{
    return preview_;
}

// The label has no parent yet; it gets one when the caller puts it into a row.
QLabel *InfoDialog::valueLabel()
{
    auto *label = new ElidedLabel;
    label->setStyleSheet(QStringLiteral("font-size: 15px;"));
    return label;
}

// Adds a divider and then the row, so each row is separated from what is above it. The height is a
// minimum, not a fixed size. The returned row lets a caller look up the caption by its object
// name.
QWidget *InfoDialog::addRow(QVBoxLayout *column, const QString &label, QWidget *value, int height)
{
    auto *row = new QWidget;
    row->setMinimumHeight(height);
    row->setStyleSheet(QStringLiteral("background: white;"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 4, 16, 4);
    auto *name = new QLabel(label);
    name->setObjectName(QStringLiteral("rowLabel"));
    name->setStyleSheet(QStringLiteral("font-size: 15px; color: #3C3C43;"));
    // Ignoring the caption's own width leaves the split to the stretch factors, one part caption
    // to two parts value, so the values line up from row to row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(name, 1);
    h->addWidget(value, 2);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E5E5EA;"));
    column->addWidget(divider);
    column->addWidget(row);
    return row;
}

// An image path goes before a file's thumbnail. With neither, or while no picture is available,
// the label gets the transparent pixmap from rounded(). It runs once at construction and again
// whenever the thumbnails report back.
void InfoDialog::showPreview()
{
    const InfoData &data = state_->data;
    QPixmap picture;
    if (data.imagePath)
        picture = loadPicture(*data.imagePath);
    else if (data.imageFile)
        picture = thumbnails_->picture(data.imageFile, kPreview);
    preview_->setPixmap(rounded(picture));
}

// Copies the whole state into the widgets and keeps nothing itself, so it may be called at any
// time after construction and as often as needed. The preview is not included; showPreview handles
// that.
void InfoDialog::initList()
{
    const InfoData &data = state_->data;
    heading_->setText(state_->heading());
    title_->setText(data.title.value_or(QString()));
    description_->setText(data.description.value_or(QString()));
    link_->setText(state_->universalLink());
    // The label may show the link cut short, while text() keeps it whole for the tooltip.
    link_->setToolTip(link_->text());
    if (exportText_)
        exportText_->setText(state_->exportText());
    if (export_) {
        // Without the block, setChecked would emit toggled and send a value that came from the
        // state back to it as if the user had clicked.
        const QSignalBlocker block(export_);
        export_->setChecked(data.isCanExport);
    }
    if (sync_) {
        const QSignalBlocker block(sync_);
        sync_->setChecked(data.isCanSync);
    }
    created_->setText(InfoData::displayTime(data.createTime));
    updated_->setText(InfoData::displayTime(data.updateTime));
    creator_->setText(state_->creatorName());
    size_->setText(data.size.value_or(QString()));
    if (const auto count = state_->countValue())
        count_->setText(*count);

    checkBlock_->setVisible(state_->showConsistencyCheck);
    const auto check = state_->checkState;
    // No check yet is treated as 0 in the comparisons below; has_value() still tells the two apart
    // where the status text is concerned.
    const int value = check.value_or(0);
    // The row changes its parts with the check: while checking, the button gives way to the status
    // and the spinner; with differences found, to the status, Cancel and Fix; in other states the
    // button is back, so a new check can be started.
    checkNow_->setVisible(value != InfoDialogState::checking && value != InfoDialogState::differences);
    // A cancelled check shows no status, as if none had been run.
    const bool statusShown = check.has_value() && value != InfoDialogState::cancelled;
    checkStatus_->setVisible(statusShown);
    checkStatus_->setText(InfoDialogState::checkText(check));
    spinner_->setVisible(value == InfoDialogState::checking);
    recovered_->setVisible(value == InfoDialogState::repaired);
    checkCancel_->setVisible(value == InfoDialogState::differences);
    fix_->setVisible(value == InfoDialogState::differences);
}

// Compares with the translated caption, so the label must be in the dialog's current language. The
// first match wins, and an unknown caption gives a null string. The text is the full one, even
// where the row shows it cut.
QString InfoDialog::rowValue(const QString &label) const
{
    for (const auto &[name, value] : rows_)
        if (name == label)
            return value->text();
    return {};
}

QStringList InfoDialog::rowLabels() const
{
    QStringList labels;
    for (const auto &row : rows_)
        labels << row.first;
    return labels;
}

QString InfoDialog::headingText() const
{
    return heading_->text();
}

// isVisibleTo asks whether the label would show once the dialog does, so the answer is right
// before the dialog is on screen. A hidden check block hides its status as well, and the result is
// then empty.
QString InfoDialog::checkStatusText() const
{
    return checkStatus_->isVisibleTo(const_cast<InfoDialog *>(this)) ? checkStatus_->text() : QString();
}

// The dialog receives a copy of the object, and the coroutine keeps its own to return after the
// wait. Any result code but Accepted gives nullopt.
QCoro::Task<std::optional<InfoObject>> InfoDialog::open(InfoObject object, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new InfoDialog(object);
    // The navigator shows the dialog and answers with its result code; the dialog is not touched
    // after this await.
    const int code = co_await nav->showDialog(dialog, dialog->routeOptions());
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return object;
}

namespace {
// Turns the variant answer back into the caller's own type: the value itself on Done, a
// default-constructed one, an empty pointer for the types used here, on cancel. The value is
// copied into the variant, not moved, because it is needed again for the return.
template <typename T>
QCoro::Task<T> openAs(T value, Navigator *navigator)
{
    InfoObject object(value);
    const std::optional<InfoObject> result = co_await InfoDialog::open(std::move(object), navigator);
    if (!result)
        co_return T();
    co_return value;
}
} // namespace

// Not a coroutine itself: it hands on the task of openAs, whose frame owns the moved pointer until
// the dialog closes. The three functions below work the same way for their types.
QCoro::Task<BookPtr> InfoDialog::openBook(BookPtr book, Navigator *navigator)
{
    return openAs(std::move(book), navigator);
}

QCoro::Task<PublishedQuestionBookPtr> InfoDialog::openQuestionBook(PublishedQuestionBookPtr book, Navigator *navigator)
{
    return openAs(std::move(book), navigator);
}

QCoro::Task<SectionsPtr> InfoDialog::openSection(SectionsPtr section, Navigator *navigator)
{
    return openAs(std::move(section), navigator);
}

QCoro::Task<AttachmentsPtr> InfoDialog::openItem(AttachmentsPtr item, Navigator *navigator)
{
    return openAs(std::move(item), navigator);
}
