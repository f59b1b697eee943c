/*
 * Checks how the event bus hands events to listeners: fire() only queues them, and the listeners
 * run in a later turn of the event loop, which settle() waits for. The bus is one shared instance,
 * so what separates the tests is that their subscriptions end with the scope that holds them.
 */
#include "support/run_task.h"
#include "base/event_bus.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {
struct ViewerEvent : AppEvent {
    explicit ViewerEvent(int page = 0) : page(page) {}
    int page;
};
struct ViewerScrollPhysicsChangeEvent : ViewerEvent {
    using ViewerEvent::ViewerEvent;
};
struct OtherEvent : AppEvent {};

// Lets the queued deliveries run.
void settle()
{
    bool done = false;
    // A zero timer fires only from the event loop, so waiting for it makes the loop turn.
    QTimer::singleShot(0, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}
} // namespace

TEST(EventBus, ListenersReceiveTheirTypeAndDerivedTypesOnly)
{
    EventBus &bus = EventBus::instance();
    QList<int> viewerPages;
    int all = 0;
    EventSubscription viewer = bus.on<ViewerEvent>().listen([&](const ViewerEvent &e) { viewerPages << e.page; });
    EventSubscription everything = bus.stream().listen([&](const AppEvent &) { ++all; });

    bus.fire<ViewerEvent>(1);
    bus.fire<OtherEvent>();
    bus.fire<ViewerScrollPhysicsChangeEvent>(2);
    bus.fire(std::make_shared<const ViewerEvent>(3));
    settle();
    EXPECT_EQ(viewerPages, (QList<int>{1, 2, 3})); // in firing order
    // The unfiltered stream also counts OtherEvent: four events against three pages.
    EXPECT_EQ(all, 4);
}

TEST(EventBus, DeliveryIsAlwaysInALaterStep)
{
    EventBus &bus = EventBus::instance();
    int received = 0;
    EventSubscription sub = bus.on<ViewerEvent>().listen([&](const ViewerEvent &) { ++received; });
    bus.fire<ViewerEvent>();
    EXPECT_EQ(received, 0);
    settle();
    EXPECT_EQ(received, 1);
}

TEST(EventBus, OnlyListenersPresentAtFireTimeReceiveTheEvent)
{
    EventBus &bus = EventBus::instance();
    bus.fire<ViewerEvent>(1); // nobody listens: lost
    int late = 0;
    EventSubscription sub = bus.on<ViewerEvent>().listen([&](const ViewerEvent &) { ++late; });
    settle();
    EXPECT_EQ(late, 0);

    int cancelled = 0;
    EventSubscription gone = bus.on<ViewerEvent>().listen([&](const ViewerEvent &) { ++cancelled; });
    bus.fire<ViewerEvent>(2);
    gone.cancel(); // cancelled before delivery: nothing arrives
    EXPECT_FALSE(gone.isActive());
    settle();
    EXPECT_EQ(late, 1);
    EXPECT_EQ(cancelled, 0);

    {
        EventSubscription scoped = bus.on<ViewerEvent>().listen([&](const ViewerEvent &) { ++cancelled; });
        EXPECT_TRUE(scoped.isActive());
    } // destroying the subscription cancels it
    bus.fire<ViewerEvent>(3);
    settle();
    // Both ended listeners, `gone` and `scoped`, share this counter.
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(late, 2);
}

TEST(EventBus, AListenerMayCancelItselfWhileItRuns)
{
    EventBus &bus = EventBus::instance();
    int calls = 0;
    // Declared first and assigned after, because the lambda refers to it and must find the
    // finished subscription when it runs.
    EventSubscription self;
    self = bus.on<ViewerEvent>().listen([&](const ViewerEvent &) {
        ++calls;
        self.cancel();
    });
    bus.fire<ViewerEvent>();
    bus.fire<ViewerEvent>();
    settle();
    // Both events were queued while the subscription was active; cancelling during the first
    // delivery must still stop the second.
    EXPECT_EQ(calls, 1);
}
