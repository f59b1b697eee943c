#pragma once

#include <QByteArray>
#include <QString>

namespace fixtures {
// Writes bytes to a file, creating its folders; returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
}
