#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

// The question studio's colours and text styles.
namespace StudioStyle {

// A button that applies to the selection, the delete button when it
// applies, and any button that does not (still tappable).
inline const QColor active{0x00, 0x7A, 0xFF};
inline const QColor deleteActive{0xFF, 0x3B, 0x30};
inline const QColor inactive{0x99, 0x99, 0x99};
// Behind the cards.
inline const QColor pageBackground{0xF2, 0xF3, 0xF7};

inline QFont font(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// A page of the studio: the grey behind the cards.
inline void fillPage(QWidget *page)
{
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, pageBackground);
    page->setPalette(palette);
}

} // namespace StudioStyle
