#include "app/viewer/autoplay/autoplay_util.h"

#include "app/kit/debounce_clock.h"
#include "app/kit/error_view.h"
#include "app/viewer/file_viewer.h"
#include "base/async.h"

namespace {
// The viewer of one entry: it carries the run's list, reports when the
// entry is done (the next step then replaces it) and ends the run when the
// user closes it.
void openViewer(const AutoPlayListPtr &list, const FileOrWebSection &item, bool first, const AutoPlayPorts &h)
{
    FileViewer::Options options;
    options.fullScreen = list->fullScreen;
    options.clock = h.clock;
    options.autoPlayList = list;
    options.firstOfRun = first;
    std::vector<FileOrWebSection> items;
    items.push_back(item);
    // A viewer that throws while it is built opens as the error view, which
    // ends the run where it failed.
    QWidget *shown = ErrorView::build([&]() -> QWidget * {
        auto *viewer = new FileViewer(std::move(items), 0, options);
        QPointer<QWidget> guard(viewer);
        // Queued: the viewer is closed by the next step, never inside its own
        // signal.
        QObject::connect(
            viewer, &FileViewer::autoPlayEntryDone, viewer,
            [list, guard, h] { fireAndForget(AutoPlayUtil::queuePlaylistForVideo(list, guard, false, h)); },
            Qt::QueuedConnection);
        QObject::connect(viewer, &FileViewer::closeRequested, viewer, [guard, close = h.close] {
            if (guard && close)
                close(guard);
        });
        return viewer;
    });
    if (shown && h.open)
        h.open(shown);
    else
        delete shown;
}
} // namespace

QCoro::Task<> AutoPlayUtil::queuePlaylistForVideo(AutoPlayListPtr list, QPointer<QWidget> context, bool first, AutoPlayPorts host)
{
    if (!list)
        co_return;
    // Each step advances its own copy: the caller's list stays as it is.
    const AutoPlayListPtr step = list->clone();
    co_await handleNavigation(step, context, first, std::move(host));
}

QCoro::Task<> AutoPlayUtil::handleNavigation(AutoPlayListPtr list, QPointer<QWidget> context, bool first, AutoPlayPorts host)
{
    if (list->items.empty())
        co_return;
    const AutoPlayPorts &h = host;
    if (list->index >= int(list->items.size())) {
        if (!list->repeat) {
            if (h.setFullScreen)
                co_await h.setFullScreen(false);
            if (context && h.close)
                h.close(context);
            co_return;
        }
        list->index = 0;
    }
    const AutoPlayObjectPtr entry = list->items[std::size_t(list->index)];
    const FileOrWebSection item = entry->viewerItem();
    ++list->index;
    if (first) {
        if (h.setFullScreen)
            co_await h.setFullScreen(true);
        // The dialog was closed meanwhile: nothing to play over.
        if (!context)
            co_return;
    } else {
        // The run was ended (its viewer closed) before this step came due.
        if (!context)
            co_return;
        if (h.close)
            h.close(context);
    }
    openViewer(list, item, first, h);
}
