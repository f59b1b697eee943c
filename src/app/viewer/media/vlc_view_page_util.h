#pragma once

#include <QList>

#include <functional>

// The ids libVLC players are made with: random, never two alike at once
// (the viewer and a question preview may each have a player). Touched only
// on the event loop's thread.
class VlcViewPageUtil {
public:
    // A fresh id from 0 to 2,147,483,646 that no open player holds: drawn at
    // random, or by `draw` when one is given (tests make two pages draw the
    // same number), until one is free.
    static int getId(const std::function<int()> &draw = {});
    // Gives the id back; an id not held is left alone.
    static void freeId(int id);
    static bool isUsed(int id);

private:
    static QList<int> _usedIds;
};
