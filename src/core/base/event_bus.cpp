/*
 * Delivers fired events to subscribed listeners on a later turn of the event loop. Subscribing
 * files a listener under a fresh id and hands back the object that holds it; firing notes the ids
 * present, and the queued call looks each one up again, so cancelled listeners drop out.
 */
#include "base/event_bus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <vector>

EventSubscription::EventSubscription(EventSubscription &&other) noexcept : _bus(other._bus), _id(other._id)
{
    // The source must forget the id, or its destructor would cancel the listener that moved here.
    other._bus = nullptr;
    other._id = 0;
}

EventSubscription &EventSubscription::operator=(EventSubscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        _bus = other._bus;
        _id = other._id;
        other._bus = nullptr;
        other._id = 0;
    }
    return *this;
}

EventSubscription::~EventSubscription() { cancel(); }

void EventSubscription::cancel()
{
    // The QPointer is null once the bus is destroyed, so a late cancel does nothing.
    if (_bus && _id)
        _bus->_cancel(_id);
    _bus = nullptr;
    _id = 0;
}

bool EventSubscription::isActive() const { return _bus && _id && _bus->_has(_id); }

EventBus &EventBus::instance() { return *requireLive("EventBus"); }

EventSubscription EventBus::subscribe(RawListener listener)
{
    // Ids start at 1, so 0 can mean no subscription, and are not reused, so a queued delivery
    // cannot reach a later listener.
    const quint64 id = _nextId++;
    _listeners.emplace(id, std::move(listener));
    return EventSubscription(this, id);
}

void EventBus::_cancel(quint64 id) { _listeners.erase(id); }

void EventBus::fire(std::shared_ptr<const AppEvent> event)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!event)
        return;
    // The listeners of now: one that comes before the delivery has missed
    // this event.
    std::vector<quint64> receivers;
    receivers.reserve(_listeners.size());
    for (const auto &entry : _listeners)
        receivers.push_back(entry.first);
    if (receivers.empty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, receivers = std::move(receivers), event = std::move(event)] {
            for (const quint64 id : receivers) {
                const auto it = _listeners.find(id);
                if (it == _listeners.end())
                    continue; // cancelled meanwhile
                // A copy: the listener may cancel itself (or others) while
                // it runs.
                const RawListener listener = it->second;
                listener(event);
            }
        },
        Qt::QueuedConnection);
}
