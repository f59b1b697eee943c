#pragma once

#include "base/event_bus.h"

#include <QString>

#include <utility>

// Fired on the event bus by a page inside the file viewer; `path` is the
// file path (or the address) of the page that fires it, so that a viewer
// ignores the events of pages that are not its current one.
class ViewerEvent : public AppEvent {
public:
    explicit ViewerEvent(QString path) : path(std::move(path)) {}
    QString path;
};

// An inner viewer that scrolls horizontally (a PDF scrolled sideways, a
// zoomed picture) fires which of its edges are in view, so that the file
// viewer knows when a horizontal swipe belongs to the inner viewer and when
// it turns to the neighbouring item.
class ViewerScrollPhysicsChangeEvent : public ViewerEvent {
public:
    // The inner viewer shows its start (first page, left edge).
    static constexpr int atStart = 1;
    // The inner viewer shows its end (last page, right edge).
    static constexpr int atEnd = 2;

    ViewerScrollPhysicsChangeEvent(QString path, int flags) : ViewerEvent(std::move(path)), flags(flags) {}
    int flags;

    // Both edges in view means there is nothing to scroll sideways: the
    // swipe may turn the page. Anything else keeps the swipe inside.
    bool shouldDisableScroll() const { return flags != (atStart | atEnd); }
};
