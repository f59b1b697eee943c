/*
 * Lays the built-in covers out as buttons and paints their icons itself. The constructor creates
 * the buttons without icons, so setMarked() has to be called once before a cover shows. It matches
 * each button by its object name, has cover() draw the icon and remembers the drawn state in the
 * button's "marked" property.
 */
#include "app/kit/thumbnails/default_cover_grid.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/thumbnails/default_cover.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

DefaultCoverGrid::DefaultCoverGrid(const QStringList &names, Look look, QWidget *parent)
    : QScrollArea(parent), _look(std::move(look))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Three covers fill the pane's width; when the vertical bar takes its
    // share only part of the right margin goes out of view, never a cover,
    // so a sideways bar would only scroll empty margin.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *holder = new QWidget;
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(_look.margins);
    grid->setHorizontalSpacing(_look.spacing);
    grid->setVerticalSpacing(_look.spacing);
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i];
        auto *button = new QToolButton;
        button->setObjectName(name);
        button->setAccessibleName(name);
        button->setAutoRaise(true);
        button->setIconSize(_look.coverSize);
        button->setFixedSize(_look.coverSize + QSize(4, 4));
        connect(button, &QToolButton::clicked, this, [this, name] { emit coverClicked(name); });
        // Three to a row: index 4 lands in row 1, column 1.
        grid->addWidget(button, i / 3, i % 3, Qt::AlignCenter);
        _buttons.push_back(button);
    }
    // The empty row below the covers takes the spare height, so a short list stays at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    setWidget(holder);
}

void DefaultCoverGrid::setMarked(const QString &name)
{
    for (QToolButton *button : _buttons) {
        const bool marked = name == button->objectName();
        // An unset property means the icon was never drawn, so the first call paints every button.
        // After that, moving the mark repaints two.
        if (button->property("marked").isValid() && button->property("marked").toBool() == marked)
            continue;
        button->setProperty("marked", marked);
        button->setIcon(QIcon(cover(button->objectName(), marked)));
    }
}

void DefaultCoverGrid::focusFirst()
{
    if (!_buttons.empty())
        _buttons.front()->setFocus();
}

QPixmap DefaultCoverGrid::cover(const QString &name, bool marked) const
{
    static const QColor blue(0x00, 0x7A, 0xFF);
    QPixmap pixmap(_look.coverSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame's pen is centred on this box, so a 3-pixel line reaches 1.5 pixels outside it; the
    // inset of 2 keeps that within the pixmap.
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(_look.coverSize)).adjusted(2, 2, -2, -2);
    QPainterPath clip;
    clip.addRoundedRect(box, _look.radius, _look.radius);
    p.setClipPath(clip);
    p.drawImage(box.toRect(), BookCoverCache::decode(defaultCoverResource(name), box.size().toSize()));
    // The frame is drawn unclipped, or the clip would cut off the outer half of its line.
    p.setClipping(false);
    p.setPen(QPen(marked ? blue : QColor(0, 0, 0, 30), marked ? 3 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, _look.radius, _look.radius);
    // The square sits 6 pixels in from the box's top and right: for a cover 100 wide the box ends
    // at 98 and the square spans 68 to 92.
    if (marked && _look.paintMark)
        _look.paintMark(p, QRectF(int(box.right()) - 30, int(box.top()) + 6, 24, 24));
    return pixmap;
}
