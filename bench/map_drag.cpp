// Dragging and resizing one area among 200 in the map editor: each pointer
// movement changes the working map view, republishes the model (every
// area's section looked up again), lets the page follow and repaints the
// picture box. Prints the time per movement; the goal is under 16 ms.

#include "report.h"
#include "bench_core.h"
#include "support/temp_home.h"

#include "app/kit/navigator.h"
#include "app/mapview/map_canvas.h"
#include "app/mapview/map_config_page.h"
#include "app/mapview/map_geometry.h"
#include "app/mapview/map_view_logic.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/headline.h"
#include "books/sections.h"
#include "base/async.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Gives each area a section of its own with one attachment, and its map item refers to that
// section by id. The sections go into the same book, so a lookup by id finds one for each item.
BookPtr benchBook(int areas)
{
    Book::Args args;
    args.title = QStringLiteral("Bench map");
    BookPtr book = Book::create(args);
    MapViewConfig map;
    map.defaultImage = 1;
    map.exitCode = QStringLiteral("123456");
    // The fixed seed lays the areas out alike in every run, so timings of different runs can be
    // compared.
    QRandomGenerator random(7);
    for (int i = 0; i < areas; ++i) {
        Sections::Args s;
        s.bookId = book->id;
        s.title = QStringLiteral("Section %1").arg(i);
        SectionsPtr section = Sections::create(s);
        Headline::Args h;
        h.headlineTitle = QStringLiteral("Headline %1").arg(i);
        Attachments::Args item;
        item.headline = Headline::create(h);
        section->attachments.push_back(Attachments::create(item));
        book->sections->push_back(section);
        // Centres lie between 0.1 and 0.9, so with a height of 0.06 an area reaches at most 0.9 +
        // 0.03 = 0.93 and none sticks out over the edge.
        const ItemLocation location(ItemLocation::Args{.centerX = 0.1 + random.bounded(0.8),
                                                       .centerY = 0.1 + random.bounded(0.8),
                                                       .height = 0.06,
                                                       .width = 0.05});
        // The colour index starts again every 15 areas (area 15 gets colour 0), so presetColours()
        // must hold at least 15.
        map.items.push_back(MapViewItem(AreaItem(false, location, MapGeometry::colourText(MapGeometry::presetColours()[size_t(i % 15)])),
                                        *section->id));
    }
    book->mapView = map;
    return book;
}

// Needs at least one time, as it indexes into the list. With 400 sorted times the median is entry
// 200 and the p95 entry 380.
void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[ms.size() * 95 / 100];
    std::printf("%-34s %4zu moves  median %6.2f ms  p95 %6.2f ms\n", what, ms.size(), median, p95);
    // Once sorted, the last time is the slowest. The goal is held against it and not the median,
    // so a single slow movement misses it.
    benchreport::report(QString::fromUtf8(what) + QStringLiteral(": slowest move"), ms.back(), QStringLiteral("ms"),
                        benchreport::below(16));
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchCore core;
    TempHome home;
    BookPtr book = benchBook(200);
    MapViewState mapState;
    fireAndForget(MapViewLogic::initEditor(book, {}));
    Navigator navigator;
    Navigator *nav = &navigator;
    nav->resize(1200, 900);
    nav->push(new QWidget, Navigator::homeRoute());
    auto *page = new MapViewConfigPage;
    nav->push(page, QStringLiteral("/mapViewConfig"));
    nav->show();
    QApplication::processEvents();

    MapCanvas *canvas = page->canvas();
    const QRectF box = canvas->pictureBox();
    MapViewState &state = mapState;
    // Select the area in the middle of the list (it moves to the top).
    const MapViewItem target = state.mapViewConfigModel.value().mapViewConfig->items[100];
    {
        MapViewConfigModel model = state.mapViewConfigModel.value();
        model.setResisableItemId(target.id);
        state.setModel(model);
    }
    // Start it in the middle of the box, where it can move freely.
    const auto location = [&] { return state.mapViewConfigModel.value().mapViewConfig->items.back().areaItem.location; };
    // Looks the area up afresh on each call. It is the last item because selecting it moved it to
    // the top, so each run presses the handle where the run before left it.
    const auto shown = [&] { return MapGeometry::areaRect(location(), box.width(), box.height()); };

    const auto run = [&](MapGeometry::Handle handle, int moves, QPointF step) {
        std::vector<double> times;
        QPointF at = canvas->toWidget(MapGeometry::handleRect(handle, shown()).center());
        canvas->pressAt(at);
        // The direction flips every 20 moves: 0 to 19 add the step, 20 to 39 take it off again.
        // With a step of (3, 2) the pointer gets at most 60 by 40 away, and after 400 moves it is
        // back where it started.
        for (int i = 0; i < moves; ++i) {
            // Back and forth, so the area stays inside the box.
            at += (i / 20) % 2 ? -step : step;
            QElapsedTimer timer;
            timer.start();
            canvas->dragTo(at);
            QApplication::processEvents();
            // repaint() paints at once instead of queueing an update, so the painting falls within
            // this movement's time.
            canvas->repaint();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        canvas->release();
        return times;
    };
    report("move (centre handle), 200 areas", run(MapGeometry::Handle::centre, 400, QPointF(3, 2)));
    report("resize (bottom-right), 200 areas", run(MapGeometry::Handle::bottomRight, 400, QPointF(1, 1)));
    report("resize (middle-left), 200 areas", run(MapGeometry::Handle::middleLeft, 400, QPointF(1, 0)));
    return 0;
}
