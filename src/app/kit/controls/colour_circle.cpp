/*
 * Draws colour choices as round icons and puts them on buttons. Each button carries its colour
 * name as a property, from which showColourChoices() later finds the colour and decides on the
 * check.
 */
#include "app/kit/controls/colour_circle.h"

#include "app/kit/controls/control_icon.h"
#include "media/common_util.h"

#include <QIcon>
#include <QPainter>
#include <QToolButton>

QColor namedColour(const std::optional<QString> &name)
{
    // A missing name is looked up like any other key; whatever is not found ends as black.
    auto it = CommonUtil::colorMap.find(name);
    return it == CommonUtil::colorMap.end() ? QColor(Qt::black) : it->second;
}

QPixmap colourCircle(const QColor &colour, bool chosen, int edgeAlpha, qreal inset)
{
    constexpr int side = 44;
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, edgeAlpha), 1));
    p.setBrush(colour);
    // The inset is taken off on both sides: with 4 the circle is 44 - 8 = 36 wide.
    p.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    // The 20-pixel check starts at 12, since 12 + 20 + 12 = 44 centres it.
    if (chosen)
        p.drawPixmap(12, 12, controlIcon(QStringLiteral(":/icons/check.svg"), 20, Qt::white));
    return pm;
}

QToolButton *colourChoiceButton(const QString &name)
{
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setIconSize(QSize(44, 44));
    b->setFixedSize(48, 48);
    b->setProperty("colorName", name);
    b->setAccessibleName(name);
    return b;
}

void showColourChoices(const std::vector<QToolButton *> &buttons, const QString &chosen, int edgeAlpha, qreal inset)
{
    // Every button gets a new icon, so the one chosen before loses its check.
    for (QToolButton *b : buttons) {
        const QString name = b->property("colorName").toString();
        b->setIcon(QIcon(colourCircle(namedColour(name), name == chosen, edgeAlpha, inset)));
    }
}
