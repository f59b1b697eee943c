#pragma once

#include "base/live_instance.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <utility>

// The base of every event on the bus; each kind of event derives from it.
class AppEvent {
public:
    virtual ~AppEvent() = default;
};

class EventBus;

// One listener's hold on the bus. Cancelling (or destroying) it stops the
// deliveries at once, also of events fired but not yet delivered.
class [[nodiscard]] EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(EventSubscription &&other) noexcept;
    EventSubscription &operator=(EventSubscription &&other) noexcept;
    EventSubscription(const EventSubscription &) = delete;
    EventSubscription &operator=(const EventSubscription &) = delete;
    ~EventSubscription();

    void cancel();
    bool isActive() const;

private:
    friend class EventBus;
    EventSubscription(EventBus *bus, quint64 id) : _bus(bus), _id(id) {}
    QPointer<EventBus> _bus;
    quint64 _id = 0;
};

// A view of the bus that lets through the events of type T (or of a type
// derived from it) and presents them as T. Each listen() is a subscription
// of its own, which the listener cancels itself.
template <typename T>
class EventStream {
public:
    EventSubscription listen(std::function<void(const T &)> onEvent) const;

private:
    friend class EventBus;
    explicit EventStream(EventBus *bus) : _bus(bus) {}
    EventBus *_bus;
};

// One broadcast channel of events for the whole program, for parts that hold
// no reference to each other (the pages inside the file viewer and the
// viewer). An event reaches the listeners present when it was fired, in a
// later turn of the event loop, in the order the events were fired; a
// listener never runs inside the code that fired, and nothing is kept for
// listeners that come later. The bus does not close while it lives; the
// program's CoreServices owns it (a test's core, or a test, its own). When it
// goes, its listeners and the events not yet delivered go with it, and the
// subscriptions still held let go of nothing. User-interface thread only.
class EventBus : public QObject, public LiveInstance<EventBus> {
    Q_OBJECT
public:
    EventBus() = default;
    // The bus that lives now; with none the program stops, naming its owner.
    static EventBus &instance();

    void fire(std::shared_ptr<const AppEvent> event);
    template <typename T, typename... Args>
    void fire(Args &&...args)
    {
        fire(std::make_shared<const T>(std::forward<Args>(args)...));
    }

    // The events of type T and of the types derived from it.
    template <typename T = AppEvent>
    EventStream<T> on()
    {
        return EventStream<T>(this);
    }
    // Every event.
    EventStream<AppEvent> stream() { return on<AppEvent>(); }

    using RawListener = std::function<void(const std::shared_ptr<const AppEvent> &)>;
    EventSubscription subscribe(RawListener listener);

    int listenerCount() const { return int(_listeners.size()); }

private:
    friend class EventSubscription;
    void _cancel(quint64 id);
    bool _has(quint64 id) const { return _listeners.count(id) != 0; }

    std::map<quint64, RawListener> _listeners;
    quint64 _nextId = 1;
};

template <typename T>
EventSubscription EventStream<T>::listen(std::function<void(const T &)> onEvent) const
{
    return _bus->subscribe([onEvent = std::move(onEvent)](const std::shared_ptr<const AppEvent> &event) {
        if (const T *typed = dynamic_cast<const T *>(event.get()))
            onEvent(*typed);
    });
}
