/*
 * Keeps one process-wide list of kiosks and asks each afresh whether it holds the window. Adding,
 * removing and asking all drop the entries of destroyed owners.
 */
#include "app/session/kiosk_lock.h"

#include <vector>

namespace {
struct Holder {
    QPointer<QObject> owner;
    std::function<bool()> holds;
};

std::vector<Holder> &holders()
{
    static std::vector<Holder> all;
    return all;
}

void prune()
{
    std::erase_if(holders(), [](const Holder &h) { return h.owner.isNull(); });
}
} // namespace

bool KioskLock::held()
{
    prune();
    // One holder answering true is enough; an entry with an empty function never holds.
    for (const Holder &h : holders())
        if (h.owner && h.holds && h.holds())
            return true;
    return false;
}

void KioskLock::add(QObject *owner, std::function<bool()> holds)
{
    if (!owner)
        return;
    prune();
    holders().push_back(Holder{QPointer<QObject>(owner), std::move(holds)});
}

void KioskLock::remove(QObject *owner)
{
    // The same owner may have been added more than once; all its entries go.
    std::erase_if(holders(), [owner](const Holder &h) { return h.owner.isNull() || h.owner == owner; });
}
