#pragma once

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QWidget>

#include <functional>

// The screen gallery: renders a widget offscreen at a given size and writes
// it to build/screens/<name>-<language>-<width>.png, so a reviewer can see
// every screen without a display. A shot that came out blank (one colour)
// fails the test.
namespace Gallery {

inline QString screensDir()
{
    const QString dir = QStringLiteral(FOLVANEX_SCREENS_DIR);
    QDir().mkpath(dir);
    return dir;
}

inline QString language()
{
    return L10n::isJapanese() ? QStringLiteral("ja") : QStringLiteral("en");
}

// Distinct colours in a sample of the picture; 1 means blank.
inline int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    const int stepX = qMax(1, image.width() / 200);
    const int stepY = qMax(1, image.height() / 200);
    for (int y = 0; y < image.height(); y += stepY)
        for (int x = 0; x < image.width(); x += stepX) {
            colours.insert(image.pixel(x, y));
            if (colours.size() > 16)
                return int(colours.size());
        }
    return int(colours.size());
}

// Lays the widget out at width x height (height 0: its height for that
// width, or its size hint), grabs it and saves the picture.
inline QImage shoot(QWidget &widget, const QString &name, int width, int height = 0)
{
    if (height <= 0) {
        height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
        if (height <= 0)
            height = 400;
    }
    widget.resize(width, height);
    widget.setAttribute(Qt::WA_DontShowOnScreen, false);
    widget.show();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const QString file = screensDir() + QLatin1Char('/') + name + QLatin1Char('-') + language()
                         + QLatin1Char('-') + QString::number(width) + QStringLiteral(".png");
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    EXPECT_GT(colourCount(image), 1) << "blank screen: " << file.toStdString();
    widget.hide();
    return image;
}

// Runs the body once in English and once in Japanese, restoring English.
inline void inEachLanguage(const std::function<void()> &body)
{
    for (const char *code : {"en", "ja"}) {
        L10n::load(QLocale(QString::fromLatin1(code)));
        body();
    }
    L10n::load(QLocale(QStringLiteral("en")));
}

} // namespace Gallery

// A sample text of a shot (a book's title, a question) in the language being
// shown. The program's own texts come from its catalogue; the samples are the
// gallery's data, written in both languages.
inline QString sampleText(const QString &en, const QString &ja)
{
    return L10n::isJapanese() ? ja : en;
}

inline QString sampleText(const char *en, const char *ja)
{
    return sampleText(QString::fromUtf8(en), QString::fromUtf8(ja));
}
