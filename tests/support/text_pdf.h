/*
 * Builds a small PDF in memory, one 400 by 300 point page for each string; an empty list skips the
 * drawing loop.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

// A PDF whose pages carry these texts, in a font the PDF library extracts
// faithfully.
inline QByteArray pdfWith(const QStringList &pages, const QString &family = QStringLiteral("DejaVu Sans"))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in this inner block so that their destructors, painter first,
        // finish the document before the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(400, 300), QPageSize::Point));
        QPainter painter(&writer);
        QFont font(family);
        font.setPixelSize(18);
        painter.setFont(font);
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            painter.drawText(QRectF(20, 20, 360, 260), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pages[i]);
        }
    }
    return bytes;
}
