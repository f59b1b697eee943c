#pragma once

#include <QColor>
#include <QString>

// A colour made from a hexadecimal text: "#1578e2",
// "FF1578E2", "801578E2" (half transparent). Throws FormatError for a text
// that is not hexadecimal.
class HexColor : public QColor {
public:
    explicit HexColor(const QString &hexColor);
    // The 32-bit ARGB value: upper-cased, every "#" removed, "FF" put in
    // front of exactly 6 digits, then parsed as base 16 (other lengths as
    // they are: "#FFF" gives 0xFFF, a transparent colour).
    static quint32 _getColorFromHex(const QString &hexColor);
};
