// A section of 200 text and web files (100 of each, every one its own
// content) in a tile list painted as the lists paint files (TileThumbnails):
// the first paint, the scroll frames while the previews are drawn and once
// they are all there, the longest the event loop was blocked, and how many
// previews were drawn (once per content: a second list over the same files
// draws none).
//
// Goals: scroll frames p95 under 16 ms, the longest block at most 50 ms, the
// first paint under 1 s, at most one drawing per content.
#include "report.h"
#include "scroll_frames.h"
#include "bench_core.h"
#include "loop_watch.h"
#include "app/kit/thumbnails/file_preview_render.h"
#include "app/kit/thumbnails/thumbnail_widget.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "platform/app_folders.h"
#include "media/thumbnail_util.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int fileCount = 200;

struct Entry {
    QString path;
    QString type;
};

class Files : public QAbstractListModel {
public:
    explicit Files(std::vector<Entry> entries) : _entries(std::move(entries)) {}
    int rowCount(const QModelIndex &) const override { return int(_entries.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QFileInfo(_entries[size_t(index.row())].path).fileName()) : QVariant();
    }
    const Entry &at(int row) const { return _entries[size_t(row)]; }

private:
    std::vector<Entry> _entries;
};

// A tile as the item list draws it: the title above the preview.
class Tile : public QStyledItemDelegate {
public:
    Tile(const Files *files, TileThumbnails **thumbnails) : _files(files), _thumbnails(thumbnails) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {220, 230}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect.adjusted(6, 6, -6, -6);
        p->fillRect(r, Qt::white);
        p->drawText(QRect(r.left() + 8, r.top(), r.width() - 16, 40), Qt::AlignVCenter, index.data().toString());
        const QRect preview(r.left() + 2, r.top() + 44, r.width() - 4, r.height() - 46);
        const Entry &entry = _files->at(index.row());
        const QPixmap picture = (*_thumbnails)->pictureAt(entry.path, entry.type, preview.size());
        if (!picture.isNull()) {
            // Fitted as the file lists fit it (FileCollage): a picture into
            // the preview's box, an icon at its own size unless the box is
            // smaller; drawn into its place, without a scaled copy per paint.
            QSizeF fitted = picture.deviceIndependentSize();
            if (fitted.width() > preview.width() || fitted.height() > preview.height())
                fitted = fitted.scaled(preview.size(), Qt::KeepAspectRatio);
            p->save();
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawPixmap(QRectF(QPointF(preview.center()) - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                          picture, QRectF(picture.rect()));
            p->restore();
        }
    }

private:
    const Files *_files;
    TileThumbnails **_thumbnails;
};

using benchframes::percentile;

// Half a page at a time: each step paints tiles that were just out of view.
std::vector<double> scrollThrough(QListView &view)
{
    return benchframes::scrollThrough(view, view.viewport()->height() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    BenchCore core;
    AppFolders::setAppDirectoryPathSync();
    ThumbnailUtil generator;

    const QString in = QDir(home.path()).filePath(QStringLiteral("section"));
    QDir().mkpath(in);
    std::vector<Entry> entries;
    for (int i = 0; i < fileCount; ++i) {
        const bool text = i % 2 == 0;
        const QString path = QDir(in).filePath(QStringLiteral("file%1.%2").arg(i).arg(text ? "txt" : "html"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        if (text) {
            for (int line = 0; line < 60; ++line)
                file.write(QStringLiteral("Note %1, line %2: the text of a file shows on its tile.\n").arg(i).arg(line).toUtf8());
        } else {
            file.write(QStringLiteral("<html><body><h1>Page %1</h1><p>A page of the section, drawn as its tile.</p>"
                                      "<table border=1><tr><td>cell</td><td>%1</td></tr></table><ul>")
                           .arg(i)
                           .toUtf8());
            for (int item = 0; item < 20; ++item)
                file.write(QStringLiteral("<li>item %1</li>").arg(item).toUtf8());
            file.write("</ul></body></html>");
        }
        entries.push_back({path, text ? QStringLiteral("Text") : QStringLiteral("html")});
    }

    Files files(entries);
    int arrived = 0;
    // The list opens on a page of a window already on screen, which has
    // drawn its texts: the window's first painting (its back buffer and the
    // font system's start-up) is not the list's.
    QWidget window;
    window.resize(1200, 840);
    QLabel heading(QStringLiteral("Section"), &window);
    heading.setGeometry(0, 0, 1200, 40);
    QListView view(&window);
    view.setGeometry(0, 40, 1200, 800);
    view.hide();
    TileThumbnails *thumbnails = new TileThumbnails([&] {
        ++arrived;
        view.viewport()->update();
    }, &view);
    Tile tile(&files, &thumbnails);
    view.setViewMode(QListView::IconMode);
    view.setResizeMode(QListView::Adjust);
    view.setUniformItemSizes(true);
    view.setModel(&files);
    view.setItemDelegate(&tile);
    window.show();
    window.repaint();
    QApplication::processEvents();

    LoopWatch watch;
    watch.start();
    QElapsedTimer first;
    first.start();
    view.show();
    view.viewport()->repaint();
    const double firstPaint = first.nsecsElapsed() / 1e6;

    // Scrolled while the previews are drawn, as a user who opened the
    // section goes through it; then until every one has come.
    std::vector<double> frames = scrollThrough(view);
    QElapsedTimer all;
    all.start();
    while (FilePreviewRender::renderCount() < fileCount && all.elapsed() < 120000) {
        std::vector<double> more = scrollThrough(view);
        frames.insert(frames.end(), more.begin(), more.end());
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const double allDrawnSeconds = all.nsecsElapsed() / 1e9;
    const std::vector<double> ready = scrollThrough(view);
    frames.insert(frames.end(), ready.begin(), ready.end());
    const qint64 stall = watch.stop();
    const int drawn = FilePreviewRender::renderCount();

    // Another list over the same files: every preview is found by its content.
    {
        TileThumbnails second([] {});
        int found = 0;
        QElapsedTimer t;
        t.start();
        while (found < fileCount && t.elapsed() < 60000) {
            found = 0;
            for (const Entry &entry : entries)
                found += second.pictureAt(entry.path, entry.type, QSize(200, 180)).toImage().convertToFormat(QImage::Format_ARGB32)
                    != ThumbnailWidget::placeholder(entry.type).convertToFormat(QImage::Format_ARGB32);
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    const int drawnAgain = FilePreviewRender::renderCount() - drawn;

    std::printf("tile previews of %d text and web files:\n", fileCount);
    std::printf("  first paint %.1f ms; all drawn after %.2f s (%d repaints asked)\n", firstPaint, allDrawnSeconds, arrived);
    std::printf("  scroll: %zu frames, p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", frames.size(), percentile(frames, 0.5),
                percentile(frames, 0.95), percentile(frames, 1.0));
    std::printf("  longest event-loop block: %lld ms (%s)\n", stall, qPrintable(watch.worstGaps()));
    std::printf("  previews drawn: %d for %d contents; a second list drew %d more\n", drawn, fileCount, drawnAgain);

    benchreport::report(QStringLiteral("tile previews: first paint"), firstPaint, QStringLiteral("ms"), benchreport::below(1000));
    benchreport::report(QStringLiteral("tile previews scroll: frames p95"), percentile(frames, 0.95), QStringLiteral("ms"),
                        benchreport::below(16));
    benchreport::report(QStringLiteral("tile previews: longest event-loop block"), double(stall), QStringLiteral("ms"),
                        benchreport::atMost(50));
    benchreport::report(QStringLiteral("tile previews: drawings per content"), double(drawn + drawnAgain) / fileCount,
                        QStringLiteral("x"), benchreport::atMost(1));
    return 0;
}
