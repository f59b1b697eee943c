// folvanex-pdfpages: draws the first pages of a PDF as PNG pictures for the
// server's document preview. The PDF library cannot be interrupted while it
// draws, and a crafted page can keep it busy for minutes: the server runs
// this in a process of its own and ends it once the preview's time is up.
//
//   folvanex-pdfpages <pdf> <most pages> <width>
//
// writes, for each page drawn, its PNG's length as 4 bytes (big-endian)
// followed by the PNG; a page that cannot be drawn is a length of 0.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPdfDocument>

#include <cstdio>

namespace {

void put(const QByteArray &bytes)
{
    const quint32 size = quint32(bytes.size());
    const unsigned char length[4] = {uchar(size >> 24), uchar(size >> 16), uchar(size >> 8), uchar(size)};
    std::fwrite(length, 1, 4, stdout);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Each page is the server's as soon as it is drawn.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const int most = args.at(2).toInt();
    const int width = args.at(3).toInt();
    if (most <= 0 || width <= 0)
        return 2;
    QPdfDocument document;
    document.load(args.at(1));
    if (document.status() != QPdfDocument::Status::Ready)
        return 1;
    for (int i = 0; i < std::min(document.pageCount(), most); ++i) {
        const QSizeF points = document.pagePointSize(i);
        QByteArray png;
        if (!points.isEmpty()) {
            const QSize size = points.scaled(QSizeF(width, width * 4), Qt::KeepAspectRatio).toSize();
            const QImage image = document.render(i, size);
            if (!image.isNull()) {
                QBuffer out(&png);
                out.open(QIODevice::WriteOnly);
                image.save(&out, "PNG");
            }
        }
        put(png);
    }
    return 0;
}
