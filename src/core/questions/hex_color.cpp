#include "questions/hex_color.h"

#include "questions/question_errors.h"

quint32 HexColor::_getColorFromHex(const QString &hexColor)
{
    QString text = hexColor.toUpper();
    text.remove(QLatin1Char('#'));
    if (text.size() == 6)
        text.prepend(QStringLiteral("FF"));
    bool ok = false;
    // Digits only: toUInt would also take a "0X" prefix or surrounding blanks.
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            throw FormatError(QStringLiteral("FormatException: Invalid radix-16 number (\"%1\")").arg(hexColor));
    }
    const qulonglong value = text.toULongLong(&ok, 16);
    if (!ok || text.isEmpty())
        throw FormatError(QStringLiteral("FormatException: Invalid radix-16 number (\"%1\")").arg(hexColor));
    // A colour keeps the low 32 bits of a longer number.
    return static_cast<quint32>(value & 0xFFFFFFFFull);
}

HexColor::HexColor(const QString &hexColor) : QColor(QColor::fromRgba(_getColorFromHex(hexColor))) {}
