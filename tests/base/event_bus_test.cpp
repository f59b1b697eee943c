#include "support/run_task.h"
#include "base/event_bus.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

// Event kinds of these tests: a base kind, one derived from it, and an
// unrelated one.
struct PageEvent : AppEvent {
    explicit PageEvent(int page = 0) : page(page) {}
    int page;
};
struct EdgeEvent : PageEvent {
    EdgeEvent(int page, int flags) : PageEvent(page), flags(flags) {}
    int flags;
};
struct OtherEvent : AppEvent {};

// Lets every delivery queued so far run.
void settle()
{
    bool done = false;
    QTimer::singleShot(0, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// Each test owns its bus: the live one while the test runs.
class EventBusTest : public testing::Test {
protected:
    EventBus ownBus;
};

} // namespace

TEST_F(EventBusTest, AViewPassesItsTypeAndDerivedTypesInFiringOrder)
{
    EventBus &bus = EventBus::instance();
    EXPECT_EQ(&bus, &EventBus::instance()); // one bus
    QList<int> pages;
    QList<int> edgeFlags;
    int all = 0;
    EventSubscription page = bus.on<PageEvent>().listen([&](const PageEvent &e) { pages << e.page; });
    EventSubscription edges = bus.on<EdgeEvent>().listen([&](const EdgeEvent &e) { edgeFlags << e.flags; });
    EventSubscription everything = bus.stream().listen([&](const AppEvent &) { ++all; });

    bus.fire<PageEvent>(1);
    bus.fire<OtherEvent>();
    bus.fire<EdgeEvent>(2, 3);
    bus.fire(std::make_shared<const PageEvent>(4));
    settle();
    // The derived kind arrives as its base, the other kind not at all.
    EXPECT_EQ(pages, (QList<int>{1, 2, 4}));
    EXPECT_EQ(edgeFlags, QList<int>{3});
    EXPECT_EQ(all, 4);
}

TEST_F(EventBusTest, ListenersRunInALaterTurnNeverInsideFire)
{
    EventBus &bus = EventBus::instance();
    QList<int> received;
    EventSubscription sub = bus.on<PageEvent>().listen([&](const PageEvent &e) {
        received << e.page;
        // Fired from a listener: delivered after this one returns.
        if (e.page == 1) {
            bus.fire<PageEvent>(2);
            received << -1;
        }
    });
    bus.fire<PageEvent>(1);
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QList<int>{1, -1, 2}));
}

TEST_F(EventBusTest, OnlyListenersPresentAtFireTimeReceiveTheEvent)
{
    EventBus &bus = EventBus::instance();
    bus.fire<PageEvent>(1); // nobody listens: lost
    QList<int> late;
    EventSubscription sub = bus.on<PageEvent>().listen([&](const PageEvent &e) { late << e.page; });
    settle();
    EXPECT_TRUE(late.isEmpty());

    // Fired before a second listener came: only the first hears it.
    bus.fire<PageEvent>(2);
    int second = 0;
    EventSubscription added = bus.on<PageEvent>().listen([&](const PageEvent &) { ++second; });
    settle();
    EXPECT_EQ(late, QList<int>{2});
    EXPECT_EQ(second, 0);
}

TEST_F(EventBusTest, CancelledListenersHearNothingMoreEvenWhatWasAlreadyFired)
{
    EventBus &bus = EventBus::instance();
    int kept = 0;
    int cancelled = 0;
    int selfCancelled = 0;
    EventSubscription keep = bus.on<PageEvent>().listen([&](const PageEvent &) { ++kept; });
    EventSubscription gone = bus.on<PageEvent>().listen([&](const PageEvent &) { ++cancelled; });
    EventSubscription self;
    self = bus.on<PageEvent>().listen([&](const PageEvent &) {
        ++selfCancelled;
        self.cancel();
    });
    bus.fire<PageEvent>(1);
    bus.fire<PageEvent>(2);
    gone.cancel(); // before the delivery
    EXPECT_FALSE(gone.isActive());
    settle();
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(selfCancelled, 1);
    EXPECT_FALSE(self.isActive());

    {
        EventSubscription scoped = bus.on<PageEvent>().listen([&](const PageEvent &) { ++cancelled; });
        EXPECT_TRUE(scoped.isActive());
        bus.fire<PageEvent>(3);
    } // destroying the subscription cancels it
    settle();
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(bus.listenerCount(), 1);
}

// The bus is one of the core's objects: the program's core (here the test
// program's) owns one, a core made later takes over while it lives, and
// a bus that goes takes its listeners and undelivered events with it.
TEST(EventBusOwner, TheCoreOwnsTheBusAndABusThatGoesTakesItsListenersAlong)
{
    EventBus *programs = EventBus::live();
    ASSERT_NE(programs, nullptr);
    int heard = 0;
    EventSubscription sub;
    {
        TestCore core;
        EventBus &bus = EventBus::instance();
        EXPECT_NE(&bus, programs);
        sub = bus.on<PageEvent>().listen([&](const PageEvent &) { ++heard; });
        bus.fire<PageEvent>(1);
        EXPECT_EQ(heard, 0);
    }
    EXPECT_EQ(EventBus::live(), programs);
    EventBus::instance().fire<PageEvent>(2);
    settle();
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(sub.isActive());
    sub.cancel(); // harmless on a bus that is gone
    EXPECT_EQ(programs->listenerCount(), 0);
}
