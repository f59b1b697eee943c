#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The studio's pictures (PNG resources) at a size, optionally in one colour
// (the picture gives the shape, the colour replaces its own). Kept once made.
namespace StudioIcons {

QPixmap pixmap(const QString &resource, int size, qreal devicePixelRatio = 1.0);
QPixmap tinted(const QString &resource, int size, const QColor &colour, qreal devicePixelRatio = 1.0);

} // namespace StudioIcons
