#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <utility>
#include <vector>
#include <QStringList>

// Files of the demo organisation, every one drawn or written here, so that
// their content is known and nothing is copied from elsewhere. The pictures
// and PDFs need a QGuiApplication (fonts).
namespace DemoMedia {

// A PDF with one page per entry of `pages` (title, then body text).
QByteArray pdf(const QString &title, const QStringList &pages);
// A PNG picture of the given size with a colour gradient and a caption.
QByteArray picture(int width, int height, const QColor &colour, const QString &caption);
// A PNG town map: land, a river, streets and a labelled spot for each
// place at the given fractions of the picture.
QByteArray townMap(int width, int height, const std::vector<std::pair<QString, QPointF>> &places);
// A JPEG picture, the same drawing.
QByteArray jpeg(int width, int height, const QColor &colour, const QString &caption);
// A mono 16-bit PCM WAV of a rising tone.
QByteArray wav(double seconds);
// A Motion-JPEG AVI clip of `frames` frames at `fps`: a moving bar.
QByteArray avi(int width, int height, int frames, int fps);
// The AVI container around ready JPEG frames of the given size, shown at
// `fps`, with an index.
QByteArray mjpegAvi(int width, int height, const QList<QByteArray> &jpegs, int fps);
// A minimal Word document (.docx: a zip of three XML parts) with one
// paragraph per entry.
QByteArray docx(const QStringList &paragraphs);

} // namespace DemoMedia
