/*
 * Builds a bar of tool buttons from a list of entries and recolours them one at a time on request.
 * The constructor moves the entries in, makes one button per entry inside a sideways scroll area,
 * and ends by sending each through setColour(). Entries, buttons and colours are three vectors
 * that share one index, so the order given to the constructor is the index setColour() expects.
 */
#include "app/studio/home/studio_bottom_bar.h"

#include "app/studio/home/studio_focus_ring.h"
#include "app/studio/home/studio_icons.h"
#include "app/studio/home/studio_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

StudioBottomBar::StudioBottomBar(std::vector<Button> buttons, QWidget *parent)
    : QWidget(parent), _entries(std::move(buttons))
{
    setObjectName(QStringLiteral("studioBottomBar"));
    setFixedHeight(barHeight);
    auto *outer = new QHBoxLayout(this);
    // The one free pixel at the top keeps the white scroll area from covering the hairline that
    // paintEvent() draws.
    outer->setContentsMargins(0, 1, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    auto *row = new QWidget(scroll);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(16);
    // One stretch before the first button and one after each: three buttons get four equal shares
    // of the spare width.
    layout->addStretch(1);
    for (const Button &entry : _entries) {
        auto *button = new WithFocusRing<QToolButton>(row);
        button->setObjectName(entry.objectName);
        button->setText(entry.label);
        button->setAccessibleName(entry.label);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(24, 24));
        button->setFont(StudioStyle::font(13, QFont::Medium));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(44);
        // The lambda keeps its own copy of the action, and an entry without one makes the click do
        // nothing.
        const std::function<void()> action = entry.action;
        connect(button, &QToolButton::clicked, this, [action] {
            if (action)
                action();
        });
        layout->addWidget(button);
        layout->addStretch(1);
        _buttons.push_back(button);
        _colours.push_back(StudioStyle::inactive);
    }
    scroll->setWidget(row);
    outer->addWidget(scroll);
    for (int i = 0; i < int(_buttons.size()); ++i)
        setColour(i, StudioStyle::inactive);
}

void StudioBottomBar::setColour(int index, const QColor &colour)
{
    // The index is not checked: it must lie between 0 and the number of entries less one.
    QToolButton *button = _buttons[size_t(index)];
    _colours[size_t(index)] = colour;
    button->setIcon(QIcon(StudioIcons::tinted(_entries[size_t(index)].icon, 24, colour, devicePixelRatioF())));
    // The label's colour; the picture above draws in the same one.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 4px 8px; spacing: 8px; }")
                              .arg(colour.name()));
}

void StudioBottomBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // A hairline on top, black at 26 % opacity.
    QColor line(0, 0, 0);
    // A pen 0.5 wide centred on y = 0.25 covers 0 to 0.5, within the free top pixel.
    line.setAlphaF(0.26);
    painter.setPen(QPen(line, 0.5));
    painter.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
}
