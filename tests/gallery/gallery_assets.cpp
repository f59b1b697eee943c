/*
 * Checks the SVG drawings built into the program's resources and draws them as contact sheets. For
 * each folder the test lists the files, requires that there are some and that each one loads, and
 * then has an AssetSheet paint them at every gallery width.
 */
#include "gallery_fixture.h"

#include <QDirIterator>
#include <QGridLayout>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QStringList assetFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(QStringLiteral(":/") + folder, {QStringLiteral("*.svg")}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting keeps each picture in the same place from run to
    // run.
    files.sort();
    return files;
}

// Draws each picture of a folder in a grid with its name.
class AssetSheet : public QWidget {
public:
    AssetSheet(QStringList files, QSize cell)
        : _files(std::move(files))
        , _cell(cell)
    {
        setAutoFillBackground(true);
        setPalette(QPalette(Qt::white));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Each column takes the cell plus a 16 pixel gap: at a width of 600, 48 pixel icons fit
        // 600 / 64 = 9 across. At least one column is kept, since the count is a divisor below.
        const int columns = qMax(1, width() / (_cell.width() + 16));
        for (int i = 0; i < _files.size(); ++i) {
            // With 9 columns of 48 pixel icons, picture 10 falls in column 1 of row 1, at x = 64 +
            // 8 = 72 and y = 80 + 8 = 88.
            const QRect cell((i % columns) * (_cell.width() + 16) + 8, (i / columns) * (_cell.height() + 32) + 8,
                             _cell.width(), _cell.height());
            QSvgRenderer renderer(_files[i]);
            renderer.render(&painter, cell);
            // The name lies in the 32 pixel gap under the picture and may be 8 pixels wider on
            // either side.
            painter.drawText(QRect(cell.left() - 8, cell.bottom() + 2, cell.width() + 16, 24),
                             Qt::AlignHCenter | Qt::AlignTop, QFileInfo(_files[i]).baseName());
        }
    }

private:
    QStringList _files;
    QSize _cell;
};

} // namespace

TEST(AssetsGallery, EveryDrawingIsValidAndShown)
{
    struct Sheet {
        const char *folder;
        QSize cell;
    };
    for (const Sheet &sheet : {Sheet{"icons", {48, 48}}, Sheet{"covers", {120, 160}},
                               Sheet{"backgrounds", {320, 180}}}) {
        const QStringList files = assetFiles(QString::fromLatin1(sheet.folder));
        // Without this an empty folder would pass, because the loop below would check nothing.
        ASSERT_FALSE(files.isEmpty()) << sheet.folder;
        for (const QString &file : files)
            EXPECT_TRUE(QSvgRenderer(file).isValid()) << file.toStdString();
        for (int width : galleryWidths) {
            AssetSheet widget(files, sheet.cell);
            Gallery::shoot(widget, QStringLiteral("assets-") + QString::fromLatin1(sheet.folder), width, 720);
        }
    }
}
