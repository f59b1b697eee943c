#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace fixtures {
// Writes bytes to a file, creating its folders; returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// A PNG picture of one colour.
QByteArray png(int width, int height, QColor colour = Qt::red);
}
