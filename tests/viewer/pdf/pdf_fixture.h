#pragma once

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// PDFs for the viewer tests, written here so their content is known: every
// page is filled with a colour of its own (pdfPageColour) around a white
// margin, with its number on it, so a picture of a page tells which page it
// is.
namespace PdfFixture {

inline QColor pageColour(int page)
{
    return QColor::fromHsv((page * 67) % 360, 200, 220);
}

inline QString write(const QString &path, int pages, const QSizeF &points = QSizeF(300, 400))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        const QRectF area(0, 0, points.width(), points.height());
        painter.fillRect(area.adjusted(20, 20, -20, -20), pageColour(page));
        painter.setPen(Qt::black);
        QFont font = painter.font();
        font.setPixelSize(24);
        painter.setFont(font);
        painter.drawText(area.adjusted(30, 30, -30, -30), Qt::AlignLeft | Qt::AlignTop, QString::number(page + 1));
    }
    painter.end();
    return path;
}

// Close enough to tell one page's colour from another's after scaling.
inline bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace PdfFixture
