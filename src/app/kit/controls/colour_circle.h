#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>
#include <vector>

class QToolButton;

// The colour a colour name of a bookmark or headline stands for; black for a
// name we do not know or none.
QColor namedColour(const std::optional<QString> &name);

// A 44 x 44 colour choice: a filled circle with a faint edge (black at
// edgeAlpha, the circle `inset` in from the pixmap's border) and, when chosen,
// a white check in the middle.
QPixmap colourCircle(const QColor &colour, bool chosen, int edgeAlpha, qreal inset);

// A 48 x 48 button for one colour choice, named after the colour for screen
// readers; it keeps the name in its "colorName" property.
QToolButton *colourChoiceButton(const QString &name);

// Gives each choice button its circle (see colourCircle), checked for the
// colour `chosen`.
void showColourChoices(const std::vector<QToolButton *> &buttons, const QString &chosen, int edgeAlpha, qreal inset);
