#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// Renders one of our single-colour vector icons at a size, in a colour: the
// drawing gives the shape, the colour replaces its own.
QPixmap controlIcon(const QString &resource, int size, const QColor &color, qreal devicePixelRatio = 1.0);

class QWidget;
// Whether a control should draw its focus ring: it has the focus and the
// user moved it there with the keyboard (not a click, not a window becoming
// active).
bool showsFocusRing(const QWidget *widget);
