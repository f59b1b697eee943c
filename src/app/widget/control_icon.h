#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// Renders one of our single-colour vector icons at a size, in a colour: the
// drawing gives the shape, the colour replaces its own.
QPixmap controlIcon(const QString &resource, int size, const QColor &color, qreal devicePixelRatio = 1.0);
