#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

// The base of every event on the bus; each kind of event derives from it.
class AppEvent {
public:
    virtual ~AppEvent() = default;
};

class EventBus;

// One listener's hold on the bus. Cancelling (or destroying) it stops the
// deliveries, also of events fired but not yet delivered.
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

// A view of the bus that lets through the events of type T (or derived from
// it) and presents them as T.
template <typename T>
class EventStream {
public:
    EventSubscription listen(std::function<void(const T &)> onEvent) const;

private:
    friend class EventBus;
    explicit EventStream(EventBus *bus) : _bus(bus) {}
    EventBus *_bus;
};

// One broadcast channel of events for the whole program. Delivery is always
// later, in a step of the event loop after fire, in the order of firing;
// only the listeners present at fire time receive an event. UI thread only.
class EventBus : public QObject {
    Q_OBJECT
public:
    // The one bus (its "_instance").
    static EventBus &instance();

    void fire(std::shared_ptr<const AppEvent> event);
    template <typename T, typename... Args>
    void fire(Args &&...args)
    {
        fire(std::make_shared<const T>(std::forward<Args>(args)...));
    }

    template <typename T = AppEvent>
    EventStream<T> on()
    {
        return EventStream<T>(this);
    }
    EventStream<AppEvent> stream() { return on<AppEvent>(); }

    using RawListener = std::function<void(const std::shared_ptr<const AppEvent> &)>;
    EventSubscription subscribe(RawListener listener);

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
