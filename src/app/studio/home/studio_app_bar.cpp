/*
 * Lays out a title bar by hand: one box sits at the left edge, one at the right, and the title
 * label gets the room between them. Setting the title, adding a control and resizing the bar all
 * end in placeTitle, the one place that sets geometry and cuts the text. The full title is stored
 * apart from the label, which may show a shortened form. The static helpers build styled buttons,
 * and editBar puts together a whole bar from them.
 */
#include "app/studio/home/studio_app_bar.h"

#include "app/studio/home/studio_focus_ring.h"
#include "app/studio/home/studio_icons.h"
#include "app/studio/home/studio_style.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

StudioAppBar::StudioAppBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("studioAppBar"));
    setFixedHeight(barHeight);
    // The two boxes are in no outer layout, so they stay where placeTitle puts them.
    _leadingBox = new QWidget(this);
    _leading = new QHBoxLayout(_leadingBox);
    _leading->setContentsMargins(8, 0, 0, 0);
    _leading->setSpacing(0);
    _trailingBox = new QWidget(this);
    _trailing = new QHBoxLayout(_trailingBox);
    _trailing->setContentsMargins(0, 0, 8, 0);
    _trailing->setSpacing(4);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("studioTitle"));
    _title->setFont(StudioStyle::font(20, QFont::Bold));
    _title->setAlignment(Qt::AlignCenter);
    QPalette palette = _title->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    _title->setPalette(palette);
}

void StudioAppBar::setLeading(QWidget *leading)
{
    // The box becomes the owner of the control, and a second call places its control beside the
    // first.
    leading->setParent(_leadingBox);
    _leading->addWidget(leading);
    placeTitle();
}

void StudioAppBar::setTitle(const QString &title)
{
    _fullTitle = title;
    placeTitle();
}

QString StudioAppBar::title() const { return _fullTitle; }

void StudioAppBar::addTrailing(QWidget *widget)
{
    widget->setParent(_trailingBox);
    _trailing->addWidget(widget);
    placeTitle();
}

void StudioAppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTitle();
}

void StudioAppBar::placeTitle()
{
    const int h = height();
    const int lead = _leadingBox->sizeHint().width();
    const int trail = _trailingBox->sizeHint().width();
    _leadingBox->setGeometry(0, 0, lead, h);
    // In a bar too narrow for both sides the trailing box starts where the leading one ends and
    // runs off the right edge: with sides of 120 and 60 in a width of 150 it starts at 120, not at
    // 90.
    _trailingBox->setGeometry(qMax(lead, width() - trail), 0, trail, h);
    // Centred over the whole bar while it fits between the two sides;
    // otherwise in the room between them, cut with an ellipsis.
    const int side = qMax(lead, trail);
    const QFontMetrics metrics(_title->font());
    // Example: width 400, sides 128 and 60. The centred box is 400 - 2 * 128 = 144 wide; a title
    // of 180 does not fit, so it gets the 212 between the sides and is shown whole, though off
    // centre.
    QRect box(side, 0, qMax(0, width() - 2 * side), h);
    if (metrics.horizontalAdvance(_fullTitle) > box.width())
        box = QRect(lead, 0, qMax(0, width() - lead - trail), h);
    _title->setGeometry(box);
    _title->setText(metrics.elidedText(_fullTitle, Qt::ElideRight, box.width()));
    // The full title is offered as a tool tip only while the label shows a cut one; the empty
    // string clears the tip left from a narrower width.
    _title->setToolTip(_title->text() == _fullTitle ? QString() : _fullTitle);
}

void StudioAppBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A plain QWidget subclass paints no background of its own here, so without this fill the
    // parent would show through.
    painter.fillRect(rect(), Qt::white);
}

void StudioAppBar::addMenuButton()
{
    auto *button = new WithFocusRing<QToolButton>(this);
    button->setObjectName(QStringLiteral("menuButton"));
    button->setIcon(QIcon(QStringLiteral(":/icons/menu.svg")));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(tr("Menu"));
    button->setAccessibleName(tr("Menu"));
    connect(button, &QToolButton::clicked, this, &StudioAppBar::menuRequested);
    setLeading(button);
}

QPushButton *StudioAppBar::textButton(const QString &text, QWidget *parent)
{
    auto *button = new WithFocusRing<QPushButton>(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(StudioStyle::font(17));
    button->setStyleSheet(QStringLiteral("QPushButton { color: #007AFF; border: none; padding: 4px 8px; text-align: left; }"));
    return button;
}

// Both reference parameters are outputs and are overwritten. The buttons belong to the returned
// bar, so the pointers last only as long as it does, and connecting them is left to the caller.
StudioAppBar *StudioAppBar::editBar(const QString &title, QPushButton *&selectAll, QPushButton *&done, QWidget *parent)
{
    auto *bar = new StudioAppBar(parent);
    bar->setObjectName(QStringLiteral("studioEditAppBar"));
    selectAll = textButton(tr("Select All"), bar);
    selectAll->setObjectName(QStringLiteral("selectAllButton"));
    // With the width fixed, another text on this button cannot change the leading side and so
    // cannot shift the title.
    selectAll->setFixedWidth(120);
    bar->setLeading(selectAll);
    bar->setTitle(title);
    done = textButton(tr("Done"), bar);
    done->setObjectName(QStringLiteral("doneButton"));
    bar->addTrailing(done);
    return bar;
}

QToolButton *StudioAppBar::iconButton(const QString &resource, const QString &tip, QWidget *parent)
{
    auto *button = new WithFocusRing<QToolButton>(parent);
    button->setAutoRaise(true);
    // The picture is made for the parent's pixel ratio at this moment, or for 1.0 without a
    // parent.
    button->setIcon(QIcon(StudioIcons::pixmap(resource, 28, parent ? parent->devicePixelRatioF() : 1.0)));
    button->setIconSize(QSize(28, 28));
    button->setToolTip(tip);
    // The button has no text, so assistive tools need the tip as its name.
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
