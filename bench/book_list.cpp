// Opens a library of 20,000 books (one in ten with a cover picture of its
// own) in the book page (title bar, tabs, list view) and in the bare book
// list view offscreen and measures: the time to the first
// painted page, a re-sort by name, and a scroll through the whole grid page
// by page (frame times), beside a plain QListView over the same 20,000 titles
// painted with a plain delegate. A 1 ms timer runs all along and reports the
// longest stretch the event loop was blocked.
//
// Goals: first paint under 1 s and within 5x the plain view; re-sort under
// 50 ms; scrolling frames under 16 ms at the 95th percentile; the event loop
// never blocked more than 50 ms.

#include "app/booklist/book_logic.h"
#include "app/booklist/book_page.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_cover_cache.h"
#include "app/booklist/book_list_view.h"
#include "app/shell/global_config.h"
#include "util/file_util.h"
#include "util/format_util.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kBooks = 20000;

// Measures the longest gap between 1 ms timer ticks.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (last)
                worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    double worstMs() const { return worst / 1e6; }
    void reset() { last = 0, worst = 0; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
};

class PlainDelegate : public QStyledItemDelegate {
public:
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {390, 298}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect tile = option.rect.adjusted(12, 12, -12, -12);
        p->fillRect(tile, QColor(0xDD, 0xE3, 0xEA));
        p->fillRect(QRect(tile.left(), tile.bottom() - 64, tile.width(), 64), QColor(0, 0, 0, 0x50));
        p->setPen(Qt::white);
        p->drawText(tile.adjusted(20, 0, -16, 0), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Pages through the view; the frame time of each page.
std::vector<double> scrollThrough(QAbstractItemView &view)
{
    std::vector<double> frames;
    QScrollBar *bar = view.verticalScrollBar();
    QElapsedTimer t;
    for (int value = 0; value <= bar->maximum(); value += view.viewport()->height()) {
        t.start();
        bar->setValue(value);
        view.viewport()->repaint();
        frames.push_back(t.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    return frames;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("FOLVANEX_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    FileUtil::setAppDirectoryPathSync();
    // The settings the page reads (sort key, size step) live here.
    GlobalConfig &config = GlobalConfig::initialGlobalInstance();
    for (int i = 0; i < 500 && !config.settingsApplied(); ++i) {
        QApplication::processEvents();
        QThread::msleep(2);
    }

    // The library: every tenth book with a 1600 x 1200 cover of its own.
    std::vector<BookWrapperPtr> entries;
    QStringList titles;
    QImage picture(1600, 1200, QImage::Format_RGB32);
    for (int i = 0; i < kBooks; ++i) {
        auto book = std::make_shared<Book>();
        book->id = FormatUtil::getUUID();
        book->setTitle(QStringLiteral("Book %1").arg((i * 7919) % kBooks, 5, 10, QLatin1Char('0')));
        book->bookDescription = QStringLiteral("Description of book %1").arg(i);
        book->manualOrder = i;
        book->sections = std::vector<SectionsPtr>{};
        if (i % 10 == 0) {
            picture.fill(QColor::fromHsv((i / 10) % 360, 160, 200));
            const QString path = book->cover();
            QDir().mkpath(QFileInfo(path).absolutePath());
            picture.save(path, "JPG", 85);
            book->coverUpdateTime = QStringLiteral("2026-01-01T00:00:00.000000Z");
        }
        titles << book->title();
        entries.push_back(std::make_shared<NormalBookWrapper>(book));
    }

    StallMeter stalls;
    // ---- the book list view ----
    BookModel model;
    model.allBooks = entries;
    model.books = entries;
    QElapsedTimer t;
    t.start();
    BookListView view(model);
    view.resize(1280, 900);
    view.show();
    QApplication::processEvents();
    view.viewport()->repaint();
    const double firstPaint = t.nsecsElapsed() / 1e6;
    const double firstStall = stalls.worstMs();

    // Re-sort by name and back by manual order, as the page does.
    GlobalConfig &global = GlobalConfig::getInitilazedInstance();
    global.sort = QStringLiteral("Name");
    global.asc = true;
    t.start();
    model.logic().sort();
    const double nameSort = t.nsecsElapsed() / 1e6;
    global.sort = QStringLiteral("Manually");
    t.start();
    model.logic().sort();
    const double manualSort = t.nsecsElapsed() / 1e6;
    t.start();
    model.refresh();
    view.viewport()->repaint();
    const double redrawAfterSort = t.nsecsElapsed() / 1e6;

    stalls.reset();
    const std::vector<double> frames = scrollThrough(view);
    view.covers().waitForDone();
    QApplication::processEvents();
    const double scrollStall = stalls.worstMs();

    // ---- the whole page ----
    view.hide();
    stalls.reset();
    BookModel pageModel;
    pageModel.allBooks = entries;
    pageModel.books = entries;
    t.start();
    BookPage page(&pageModel);
    page.resize(1280, 900);
    page.show();
    QApplication::processEvents();
    page.listView()->viewport()->repaint();
    const double pageFirst = t.nsecsElapsed() / 1e6;
    const double pageFirstStall = stalls.worstMs();
    // A choice in the sort menu: the key is stored, the page rebuilds,
    // sorts and repaints.
    t.start();
    page.onSort(QStringLiteral("Name"));
    page.listView()->viewport()->repaint();
    const double pageSort = t.nsecsElapsed() / 1e6;
    t.start();
    page.onSort(QStringLiteral("Name")); // the same key again: descending
    page.listView()->viewport()->repaint();
    const double pageSortBack = t.nsecsElapsed() / 1e6;
    stalls.reset();
    const std::vector<double> pageFrames = scrollThrough(*page.listView());
    page.listView()->covers().waitForDone();
    QApplication::processEvents();
    const double pageScrollStall = stalls.worstMs();
    page.hide();

    // ---- the plain view ----
    QStringListModel plainModel(titles);
    QListView plain;
    PlainDelegate delegate;
    plain.setItemDelegate(&delegate);
    plain.setViewMode(QListView::IconMode);
    plain.setUniformItemSizes(true);
    plain.setResizeMode(QListView::Adjust);
    t.start();
    plain.setModel(&plainModel);
    plain.resize(1280, 900);
    plain.show();
    QApplication::processEvents();
    plain.viewport()->repaint();
    const double plainFirst = t.nsecsElapsed() / 1e6;
    const std::vector<double> plainFrames = scrollThrough(plain);

    std::printf("books: %d (covers: %d), view 1280 x 900, %d columns\n", kBooks, kBooks / 10, model.columns);
    std::printf("first paint: book list %.1f ms, plain view %.1f ms (ratio %.2f)\n", firstPaint, plainFirst,
                plainFirst > 0 ? firstPaint / plainFirst : 0.0);
    std::printf("re-sort: by name %.1f ms, by manual order %.1f ms, redraw after it %.1f ms\n", nameSort, manualSort,
                redrawAfterSort);
    std::printf("scroll: %zu frames, p50 %.2f ms, p95 %.2f ms, max %.2f ms; plain p95 %.2f ms\n", frames.size(),
                percentile(frames, 0.5), percentile(frames, 0.95), percentile(frames, 1.0),
                percentile(plainFrames, 0.95));
    std::printf("longest event-loop stall: %.1f ms at open, %.1f ms while scrolling\n", firstStall, scrollStall);
    std::printf("book page: first paint %.1f ms (ratio to plain %.2f), re-sort from the menu %.1f ms, descending %.1f ms\n",
                pageFirst, plainFirst > 0 ? pageFirst / plainFirst : 0.0, pageSort, pageSortBack);
    std::printf("book page scroll: %zu frames, p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", pageFrames.size(),
                percentile(pageFrames, 0.5), percentile(pageFrames, 0.95), percentile(pageFrames, 1.0));
    std::printf("book page longest event-loop stall: %.1f ms at open, %.1f ms while scrolling\n", pageFirstStall,
                pageScrollStall);
    std::printf("cover cache: %.1f MiB of %.1f MiB\n", view.covers().cachedBytes() / 1048576.0,
                view.covers().maxBytes() / 1048576.0);
    return 0;
}
