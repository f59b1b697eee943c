#pragma once

#include <QString>

#include <utility>

// What a page inside the file viewer reports; `path` is the file path (or
// the address) of the page it comes from, so that a viewer ignores the
// reports of pages that are not its current one.
class ViewerEvent {
public:
    explicit ViewerEvent(QString path) : path(std::move(path)) {}
    QString path;
};

// An inner viewer that scrolls horizontally (a PDF scrolled sideways, a
// zoomed picture) reports which of its edges are in view, through the
// function the file viewer hands it, so that the viewer knows when a
// horizontal swipe belongs to the inner viewer and when it turns to the
// neighbouring item.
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
