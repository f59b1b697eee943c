/*
 * Keeps one process-wide list of held player ids; an id stays reserved from getId() until
 * freeId().
 */
#include "app/viewer/media/vlc_view_page_util.h"

#include <random>

QList<int> VlcViewPageUtil::_usedIds;

int VlcViewPageUtil::getId(const std::function<int()> &draw)
{
    // Ends only when a draw is free, so a supplied draw must eventually return an unheld number.
    for (;;) {
        int id;
        if (draw) {
            id = draw();
        } else {
            std::mt19937 generator{std::random_device{}()};
            id = std::uniform_int_distribution<int>(0, 2147483646)(generator);
        }
        if (!_usedIds.contains(id)) {
            _usedIds.append(id);
            return id;
        }
    }
}

void VlcViewPageUtil::freeId(int id) { _usedIds.removeOne(id); }

bool VlcViewPageUtil::isUsed(int id) { return _usedIds.contains(id); }
