/*
 * Exercises the entity side of the framework with no window: updates and their effects, handle
 * lifetimes, timers, background work, globals and listeners. Most tests create a Counter, act on
 * it through its handle or context, and compare a log of strings or a running number with the
 * exact expected order. Callbacks write to locals of the test by reference, so those locals have
 * to outlive the tasks and entities that use them. Timers are driven by moving the test clock by
 * hand, while background work goes to a real second thread and is collected by run_until_idle.
 */
#include "framework/app/app.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/platform/test/test_app.hpp"

using namespace std::chrono_literals;

namespace {

// Logs once when the entity value itself goes, not when a temporary is moved from.
struct DropNote {
    std::vector<std::string>* log = nullptr;
    DropNote(std::vector<std::string>* l = nullptr) : log(l) {}
    // Clearing the source's pointer leaves one owner of the log, so however often a Counter is
    // moved on its way into storage, a single line is logged. Declaring this move also removes the
    // implicit copy, which makes Counter move-only.
    DropNote(DropNote&& o) noexcept : log(std::exchange(o.log, nullptr)) {}
    ~DropNote() {
        if (log) log->push_back("counter dropped");
    }
};

struct Counter {
    struct Changed {
        int value;
    };
    using Event = Changed;
    int value = 0;
    DropNote note;
};

// The subscriptions and the task are members so that they are destroyed together with the entity.
// The lifetime test relies on this to stop the callbacks.
struct Watcher {
    std::vector<std::string>* log = nullptr;
    fw::Subscription sub;
    fw::Subscription obs;
    fw::Task task;
};

TEST(App, EffectsRunAfterTheOutermostUpdateInOrder) {
    fw::TestApp t;
    std::vector<std::string> log;
    auto counter = t.app().make<Counter>([](fw::Context<Counter>&) { return Counter{}; });
    auto watcher = t.app().make<Watcher>([&](fw::Context<Watcher>& cx) {
        Watcher w;
        w.log = &log;
        w.sub = cx.subscribe(
            counter, [](Watcher& self, const fw::Entity<Counter>&, const Counter::Changed& e, fw::Context<Watcher>&) {
                self.log->push_back("event " + std::to_string(e.value));
            });
        w.obs = cx.observe(counter, [](Watcher& self, const fw::Entity<Counter>& c, fw::Context<Watcher>& cx) {
            self.log->push_back("observed " + std::to_string(c.read(cx.app()).value));
        });
        return w;
    });

    auto r = counter.update(t.app(), [&](Counter& c, fw::Context<Counter>& cx) {
        c.value = 1;
        cx.emit(Counter::Changed{1});
        cx.notify();
        c.value = 2;
        cx.emit(Counter::Changed{2});
        log.push_back("update done");
        return c.value;
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 2);
    // Effects wait in one queue until the update returns, hence "update done" comes first. The
    // notification keeps its place between the two events, but the observer reads the live value,
    // which is already 2 by then, while each event carries the number it was emitted with.
    EXPECT_EQ(log, (std::vector<std::string>{"update done", "event 1", "observed 2", "event 2"}));
    (void)watcher;
}

TEST(App, ReentrantUpdateIsRefusedWithAClearError) {
    fw::TestApp t;
    auto counter = t.app().make<Counter>([](fw::Context<Counter>&) { return Counter{}; });
    std::string inner_error;
    auto outer = counter.update(t.app(), [&](Counter& c, fw::Context<Counter>& cx) {
        // The outer update still holds the counter, so the inner call returns an error without
        // running its lambda, and 99 is never written.
        auto inner = counter.update(cx.app(), [](Counter& c2, fw::Context<Counter>&) { c2.value = 99; });
        // A failed ASSERT returns from this lambda only, not from the test, and it compiles
        // because the lambda returns void.
        ASSERT_FALSE(inner);
        inner_error = inner.error();
        c.value = 5;
    });
    EXPECT_TRUE(outer);
    EXPECT_EQ(inner_error, fw::ENTITY_BUSY);
    EXPECT_EQ(counter.read(t.app()).value, 5);
}

TEST(App, ReleaseOnLastHandleAndWeakHandlesAfterwards) {
    fw::TestApp t;
    std::vector<std::string> log;
    fw::WeakEntity<Counter> weak;
    {
        auto counter = t.app().make<Counter>([&](fw::Context<Counter>&) { return Counter{0, &log}; });
        weak = counter.downgrade();
        // A second strong handle to the same entity: the count below stays at 1, and both handles
        // must go at the closing brace before the value is destroyed.
        auto copy = counter;
        EXPECT_TRUE(weak.upgrade());
        EXPECT_EQ(t.app().entity_count(), 1u);
    }
    EXPECT_EQ(log, std::vector<std::string>{"counter dropped"});
    EXPECT_EQ(t.app().entity_count(), 0u);
    EXPECT_FALSE(weak.upgrade());
    // An update through a dead weak handle reports an error instead of running the lambda; the
    // read below likewise comes back empty.
    auto r = weak.update(t.app(), [](Counter& c, fw::Context<Counter>&) { c.value = 1; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "entity released");
    EXPECT_FALSE(weak.read(t.app(), [](const Counter& c) { return c.value; }));
}

TEST(App, DroppingTheLastHandleInsideItsOwnUpdateWaitsForTheUpdate) {
    fw::TestApp t;
    std::vector<std::string> log;
    // The optional holds the only strong handle, so the lambda below can destroy it at a chosen
    // moment.
    std::optional<fw::Entity<Counter>> holder = t.app().make<Counter>([&](fw::Context<Counter>&) {
        return Counter{0, &log};
    });
    auto weak = holder->downgrade();
    auto r = holder->update(t.app(), [&](Counter& c, fw::Context<Counter>&) {
        // The strong count reaches zero while c is still borrowed. Destruction has to wait for the
        // update to end, or the write on the next line would touch a dead object.
        holder.reset();
        c.value = 7;  // still alive here
        log.push_back("after reset");
    });
    EXPECT_TRUE(r);
    EXPECT_EQ(log, (std::vector<std::string>{"after reset", "counter dropped"}));
    EXPECT_FALSE(weak.upgrade());
}

TEST(App, SubscriptionsAndTasksAreDroppedWithTheirOwner) {
    fw::TestApp t;
    std::vector<std::string> log;
    auto counter = t.app().make<Counter>([](fw::Context<Counter>&) { return Counter{}; });
    std::optional<fw::Entity<Watcher>> watcher = t.app().make<Watcher>([&](fw::Context<Watcher>& cx) {
        Watcher w;
        w.log = &log;
        w.sub = cx.subscribe(counter, [](Watcher& self, const fw::Entity<Counter>&, const Counter::Changed&,
                                         fw::Context<Watcher>&) { self.log->push_back("event"); });
        // Armed for one second, but the watcher is released before the clock moves at all.
        w.task = cx.after(1s, [](Watcher& self, fw::Context<Watcher>&) { self.log->push_back("timer"); });
        return w;
    });
    auto emit = [&] {
        (void)counter.update(t.app(), [](Counter&, fw::Context<Counter>& cx) { cx.emit(Counter::Changed{1}); });
    };
    emit();
    EXPECT_EQ(log, std::vector<std::string>{"event"});
    watcher.reset();
    emit();
    // Two seconds go well past the one-second deadline, so a surviving timer would have logged.
    // The log keeps just the "event" from the first emit.
    t.advance_clock(2s);
    EXPECT_EQ(log, std::vector<std::string>{"event"});
}

TEST(App, TimersFireInDeadlineOrderAsTheClockAdvances) {
    fw::TestApp t;
    std::vector<std::string> log;
    // The returned tasks are kept in locals because dropping one cancels it.
    auto a = t.app().after(300ms, [&](fw::App&) { log.push_back("300"); });
    auto b = t.app().after(100ms, [&](fw::App&) { log.push_back("100"); });
    auto c = t.app().every(250ms, [&](fw::App&) { log.push_back("tick"); });
    auto same1 = t.app().after(200ms, [&](fw::App&) { log.push_back("200a"); });
    auto same2 = t.app().after(200ms, [&](fw::App&) { log.push_back("200b"); });
    // One millisecond short of the earliest deadline, to show that nothing fires early.
    t.advance_clock(99ms);
    EXPECT_TRUE(log.empty());
    t.advance_clock(1ms);
    EXPECT_EQ(log, std::vector<std::string>{"100"});
    t.advance_clock(500ms);  // now 600 ms
    // Between 100 and 600 ms the deadlines are 200 twice, 250, 300 and 500. Equal deadlines run in
    // the order they were created, and the repeating timer comes due twice within this single
    // advance.
    EXPECT_EQ(log, (std::vector<std::string>{"100", "200a", "200b", "tick", "300", "tick"}));
    EXPECT_FALSE(a.pending());
    EXPECT_TRUE(c.pending());
    // Without the cancel, the next second would add ticks at 750, 1000, 1250 and 1500 ms.
    c.cancel();
    t.advance_clock(1s);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick"), 2);
}

TEST(App, CancelledOrDroppedTasksNeverRunAndDetachedOnesDo) {
    fw::TestApp t;
    int ran = 0;
    {
        auto dropped = t.app().after(10ms, [&](fw::App&) { ++ran; });
    }
    auto cancelled = t.app().after(10ms, [&](fw::App&) { ++ran; });
    cancelled.cancel();
    auto replaced = t.app().after(10ms, [&](fw::App&) { ran += 100; });
    // Assigning over a task drops the one it held, so the 100 is never added and the new task adds
    // 10.
    replaced = t.app().after(20ms, [&](fw::App&) { ran += 10; });
    t.app().after(30ms, [&](fw::App&) { ran += 1000; }).detach();
    auto frame = t.app().on_next_frame([&](fw::App&) { ran += 10000; });
    frame.cancel();
    t.advance_clock(1s);
    // Each callback adds a different power of ten, apart from the first two which both add 1, so
    // the sum tells which ones ran: 10 from the replacement plus 1000 from the detached task.
    EXPECT_EQ(ran, 1010);
}

TEST(App, DeferRunsAfterTheCurrentUpdate) {
    fw::TestApp t;
    std::vector<std::string> log;
    auto counter = t.app().make<Counter>([](fw::Context<Counter>&) { return Counter{}; });
    (void)counter.update(t.app(), [&](Counter&, fw::Context<Counter>& cx) {
        cx.app().defer([&](fw::App&) { log.push_back("deferred"); });
        log.push_back("update");
    });
    EXPECT_EQ(log, (std::vector<std::string>{"update", "deferred"}));
}

TEST(App, BackgroundWorkReturnsOnTheUiThreadThroughAWeakHandle) {
    fw::TestApp t;
    auto ui_thread = std::this_thread::get_id();
    auto counter = t.app().make<Counter>([](fw::Context<Counter>&) { return Counter{}; });
    std::thread::id worker_thread, then_thread;
    // Declared outside the update so that the task outlives the lambda that starts it; a local
    // there would cancel the work on return.
    fw::Task task;
    (void)counter.update(t.app(), [&](Counter&, fw::Context<Counter>& cx) {
        // The first function runs on the worker and gets no entity. Its result is handed to the
        // second, which runs on the UI thread with the counter borrowed for an update.
        task = cx.background(
            [&] {
                worker_thread = std::this_thread::get_id();
                return 41;
            },
            [&](Counter& c, int result, fw::Context<Counter>&) {
                then_thread = std::this_thread::get_id();
                c.value = result + 1;
            });
    });
    t.run_until_idle();
    EXPECT_EQ(counter.read(t.app()).value, 42);
    EXPECT_NE(worker_thread, ui_thread);
    EXPECT_EQ(then_thread, ui_thread);

    // Released before the result arrives: nothing runs, nothing crashes.
    std::atomic<bool> release{false};
    int late = 0;
    {
        auto short_lived = t.app().make<Counter>([](fw::Context<Counter>&) { return Counter{}; });
        (void)short_lived.update(t.app(), [&](Counter&, fw::Context<Counter>& cx) {
            // Detached on purpose: a dropped task would be cancelled anyway, and the test would
            // then say nothing about the released entity.
            cx.background(
                  [&] {
                      while (!release) std::this_thread::yield();
                      return 1;
                  },
                  [&](Counter&, int, fw::Context<Counter>&) { ++late; })
                .detach();
        });
    }
    // The worker spins until this point, which comes after the block above has released the
    // counter, so the result is certain to arrive too late.
    release = true;
    t.run_until_idle();
    EXPECT_EQ(late, 0);

    // A cancelled task drops its result.
    int cancelled_ran = 0;
    auto cancelled = t.app().background([] { return 1; }, [&](int, fw::App&) { ++cancelled_ran; });
    cancelled.cancel();
    t.run_until_idle();
    EXPECT_EQ(cancelled_ran, 0);
    // Cancelled work is also taken off the pending count once the app is idle.
    EXPECT_EQ(t.app().pending_background(), 0u);
}

TEST(App, GlobalsByType) {
    fw::TestApp t;
    struct Settings {
        int width = 0;
    };
    EXPECT_FALSE(t.app().has_global<Settings>());
    EXPECT_EQ(t.app().try_global<Settings>(), nullptr);
    t.app().set_global(Settings{480});
    EXPECT_EQ(t.app().global<Settings>().width, 480);
    t.app().update_global<Settings>([](Settings& s, fw::App&) { s.width = 1280; });
    EXPECT_EQ(t.app().global<Settings>().width, 1280);
}

TEST(App, WeakSelfDuringConstructionAndListeners) {
    fw::TestApp t;
    // Starts as true so that the check below fails if the builder never ran.
    bool upgraded_during_build = true;
    auto counter = t.app().make<Counter>([&](fw::Context<Counter>& cx) {
        // The value does not exist until the builder returns, so the weak handle has nothing to
        // upgrade to yet.
        upgraded_during_build = cx.weak_self().upgrade().has_value();
        return Counter{};
    });
    EXPECT_FALSE(upgraded_during_build);
    auto listener = counter.update(t.app(), [](Counter&, fw::Context<Counter>& cx) {
        // The std::function gives the closure a type the update can return. It is called after the
        // update has ended, since calling it inside would find the counter busy.
        return std::function<void(const int&, fw::App&)>(
            [l = cx.listener([](Counter& self, const int& e, int&, fw::Context<Counter>&) { self.value += e; })](
                const int& e, fw::App& app) {
                int dummy = 0;
                l(e, dummy, app);
            });
    });
    ASSERT_TRUE(listener);
    (*listener)(3, t.app());
    EXPECT_EQ(counter.read(t.app()).value, 3);
}

}  // namespace
