/*
 * Lays out a title bar once, with the widgets of the normal, edit and reorder modes side by side,
 * and then shows or hides them by the model's mode. build() does that switching and also registers
 * the bar as the model's redraw target, so a refresh of the model comes back through refresh() to
 * build(). Showing, reparenting, a window resize and a language change run build() as well. Clicks
 * go to the page's callbacks, chosen by the mode at the time of the click, and the destructor
 * withdraws the registration.
 */
#include "app/kit/common_app_bar.h"

#include "l10n/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QColor textColor(0, 0, 0, qRound(255 * 0.87));
// The pressed rule in textButton() spells the same colour out as rgba(0,122,255,30), so a change
// here needs one there too.
const QColor buttonColor(0x00, 0x7A, 0xFF);

QFont displayFont(const QFont &base, int pixelSize)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Medium);
    return f;
}

// The buttons' style: size 17, regular weight.
QFont buttonFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(17);
    f.setWeight(QFont::Normal);
    return f;
}

// A flat button in the bar's text style. A single arg() call fills both %1 markers, so the text
// and the focus border get the same colour.
QPushButton *textButton(QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(buttonFont(parent->font()));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; background: transparent; }"
                                    "QPushButton:focus { border: 1px solid %1; border-radius: 4px; }"
                                    "QPushButton:pressed { background: rgba(0,122,255,30); border-radius: 4px; }")
                          .arg(buttonColor.name()));
    return b;
}
} // namespace

// Creates each widget once, from left to right: leading area, titles, actions, then the optional
// strip below. The closing build() touches all of them and writes to the model, so the widgets
// must exist by then and the model must not be null.
CommonAppBar::CommonAppBar(CommonAppBarModel *model, QWidget *leading, QString title, Options options,
                           QWidget *parent)
    : QWidget(parent), model_(model), leading_(leading), title_(std::move(title)), options_(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    toolbar_ = new QWidget(this);
    auto *row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    leadingArea_ = new QWidget(toolbar_);
    leadingLayout_ = new QHBoxLayout(leadingArea_);
    leadingLayout_->setContentsMargins(0, 0, 0, 0);
    if (leading_)
        leadingLayout_->addWidget(leading_, 0, Qt::AlignCenter);
    modeLeading_ = textButton(leadingArea_);
    leadingLayout_->addWidget(modeLeading_);
    // One button serves two modes: it cancels in reorder mode and otherwise selects or unselects.
    // The mode is read at the click, so the connection needs no change when the mode does. A
    // callback the page left empty is skipped.
    connect(modeLeading_, &QPushButton::clicked, this, [this] {
        if (model_->mode == EditState::reorder) {
            if (options_.reorderCancel)
                options_.reorderCancel();
        } else if (options_.select) {
            options_.select();
        }
    });
    row->addWidget(leadingArea_);

    normalTitle_ = new QWidget(toolbar_);
    auto *titleColumn = new QVBoxLayout(normalTitle_);
    titleColumn->setContentsMargins(16, 0, 8, 0);
    titleColumn->setSpacing(0);
    titleColumn->addStretch(1);
    titleLabel_ = new QLabel(normalTitle_);
    titleLabel_->setTextFormat(Qt::PlainText);
    subtitleLabel_ = new QLabel(normalTitle_);
    subtitleLabel_->setTextFormat(Qt::PlainText);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(14);
    subtitleFont.setWeight(QFont::Normal);
    subtitleLabel_->setFont(subtitleFont);
    subtitleLabel_->setStyleSheet(QStringLiteral("color: rgba(0,0,0,153);"));
    titleColumn->addWidget(titleLabel_);
    titleColumn->addWidget(subtitleLabel_);
    titleColumn->addStretch(1);
    row->addWidget(normalTitle_, 1);

    modeTitle_ = new QLabel(toolbar_);
    modeTitle_->setTextFormat(Qt::PlainText);
    modeTitle_->setAlignment(Qt::AlignCenter);
    modeTitle_->setFont(displayFont(font(), 17));
    modeTitle_->setStyleSheet(QStringLiteral("color: rgba(0,0,0,222);"));
    row->addWidget(modeTitle_, 1);

    actionsArea_ = new QWidget(toolbar_);
    auto *actionsRow = new QHBoxLayout(actionsArea_);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(0);
    // Adding the actions to the layout makes them children of actionsArea_, so they are deleted
    // with the bar.
    for (QWidget *action : options_.actions)
        actionsRow->addWidget(action);
    modeActions_ = new QWidget(actionsArea_);
    auto *modeRow = new QHBoxLayout(modeActions_);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    done_ = textButton(modeActions_);
    // setStyleSheet() replaces the whole sheet, so the rule is appended to the one textButton()
    // has set.
    done_->setStyleSheet(done_->styleSheet() + QStringLiteral("QPushButton { text-align: right; }"));
    connect(done_, &QPushButton::clicked, this, [this] {
        if (model_->mode == EditState::reorder) {
            if (options_.reorderDone)
                options_.reorderDone();
        } else if (options_.save) {
            options_.save();
        }
    });
    modeRow->addWidget(done_);
    // An empty spacer to the right of "Done"; build() gives it its width.
    gap_ = new QWidget(modeActions_);
    gap_->setFixedHeight(1);
    modeRow->addWidget(gap_);
    actionsRow->addWidget(modeActions_);
    row->addWidget(actionsArea_);

    // The stretch lets the toolbar take the height that the bottom strip leaves of the fixed
    // preferredHeight.
    column_->addWidget(toolbar_, 1);
    if (options_.bottom) {
        options_.bottom->setParent(this);
        column_->addWidget(options_.bottom);
    }

    setFixedHeight(qRound(options_.preferredHeight));
    build();
}

CommonAppBar::~CommonAppBar()
{
    // Another bar on the same model may have registered itself before this one goes away. Clearing
    // the pointer only when it still names this bar keeps the newer one redrawing.
    if (model_ && model_->state == this)
        model_->state = nullptr;
}

QSize CommonAppBar::preferredSize() const
{
    return {QWIDGETSIZE_MAX, qRound(options_.preferredHeight)};
}

QSize CommonAppBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), qRound(options_.preferredHeight)};
}

void CommonAppBar::setPreferredHeight(double height)
{
    options_.preferredHeight = height;
    setFixedHeight(qRound(height));
    updateGeometry();
}

void CommonAppBar::refresh()
{
    build();
}

// Reads the label of the current mode. After a mode change without a redraw, this is still the
// text the last build() put there.
QString CommonAppBar::shownTitle() const
{
    return model_->mode == EditState::normal ? titleLabel_->text() : modeTitle_->text();
}

int CommonAppBar::leadingWidth() const
{
    // setFixedWidth() in build() sets the minimum width as well, so this is right even before the
    // layout has run.
    return leadingArea_->minimumWidth();
}

int CommonAppBar::gapWidth() const
{
    return gap_->minimumWidth();
}

// Brings every widget in line with the model and the options. It reads the mode and never changes
// it, and it can run any number of times, since each call sets texts, fonts, widths and visibility
// anew.
void CommonAppBar::build()
{
    // The bar built last receives the model's redraws.
    model_->state = this;
    const EditState mode = model_->mode;
    const bool normal = mode == EditState::normal;

    // Normal title block: the large style alone, the medium one above a
    // subtitle.
    const bool hasSubtitle = options_.subtitle.has_value();
    titleLabel_->setText(title_);
    titleLabel_->setFont(displayFont(font(), hasSubtitle ? 17 : 20));
    titleLabel_->setStyleSheet(QStringLiteral("color: rgba(0,0,0,222);"));
    subtitleLabel_->setText(options_.subtitle.value_or(QString()));
    subtitleLabel_->setVisible(hasSubtitle);

    // The mode buttons carry words such as "Select All" and need more room than the page's leading
    // button.
    const int leadingWidth = normal ? 56 : 110;
    leadingArea_->setFixedWidth(leadingWidth);
    if (leading_)
        leading_->setVisible(normal);
    modeLeading_->setVisible(!normal);
    normalTitle_->setVisible(normal);
    modeTitle_->setVisible(!normal);
    // Both conditions must hold: an action the page has withheld stays hidden when the bar returns
    // to normal mode.
    for (QWidget *action : options_.actions)
        action->setVisible(normal && !withheld_.contains(action));
    modeActions_->setVisible(!normal);
    // The centred mode title stays centred on the bar.
    actionsArea_->setMinimumWidth(normal ? 0 : leadingWidth);

    // The width of the window counts, not that of the bar, which is why window resizes are
    // watched. A window exactly 600 wide still gets no gap.
    const int gap = window()->width() > 600 ? 24 : 0;
    gap_->setFixedWidth(gap);
    done_->setText(tr("Done"));

    if (mode == EditState::reorder) {
        modeTitle_->setText(getReorderTitle());
        modeLeading_->setText(tr("Cancel"));
        // Edit mode may have shrunk the font of this shared button, so the full size is set again.
        modeLeading_->setFont(buttonFont(font()));
    } else if (mode == EditState::edit) {
        modeTitle_->setText(getEditTitle(model_->selectedCount));
        const QString text = model_->allSelected ? tr("Unselect all") : tr("Select All");
        modeLeading_->setText(text);
        // Scaled down to fit the 110-px leading area.
        QFont f = buttonFont(font());
        // The 16 is the 8-pixel padding on both sides from textButton(), which leaves 94 of 110. A
        // text 120 wide at size 17 gets 17 * 94 / 120 = 13 in whole numbers; the size does not go
        // below 8.
        const int room = leadingWidth - 16;
        const int needed = QFontMetrics(f).horizontalAdvance(text);
        if (needed > room)
            f.setPixelSize(qMax(8, 17 * room / needed));
        modeLeading_->setFont(f);
    }
    modeLeading_->setAccessibleName(modeLeading_->text());
    update();
}

void CommonAppBar::setActionOffered(QWidget *action, bool offered)
{
    // Removing first keeps the action in the list at most once, however often it is withheld.
    withheld_.removeAll(action);
    if (!offered)
        withheld_.append(action);
    // Applies the choice at once; the list makes later calls of build() keep to it.
    action->setVisible(offered && model_->mode == EditState::normal);
}

bool CommonAppBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        // Either event can put the bar in another window, so the watch is brought up to date
        // before build() reads the window's width.
        windowWatch_.follow();
        build();
        break;
    case QEvent::Resize:
        // When the bar is itself the window, its own resize is the window's. As a child it learns
        // of window resizes through eventFilter().
        if (window() == this)
            build();
        break;
    case QEvent::LanguageChange:
        build();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool CommonAppBar::eventFilter(QObject *watched, QEvent *event)
{
    if (windowWatch_.isWindowResize(watched, event))
        build();
    // The event goes on to the base class, so watching does not swallow the window's resize.
    return QWidget::eventFilter(watched, event);
}

void CommonAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}
